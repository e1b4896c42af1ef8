// A fixed-capacity first-in-first-out ring of 32-bit buffer indices. The camera stream passes buffer
// indices between its stages through these and guards them with its own mutex; the queue has no lock.
#pragma once

#include <cstdint>
#include <memory>

class IndexQueue {
  public:
    // What pop and peek give when the queue is empty, whatever the empty value.
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    IndexQueue() = default;
    virtual ~IndexQueue();
    IndexQueue(const IndexQueue&) = delete;
    IndexQueue& operator=(const IndexQueue&) = delete;

    // Empties the queue for n entries, each holding emptyValue. n < 1: false and nothing changes.
    bool reset(int32_t n, uint32_t emptyValue);
    int32_t count() const { return count_; }
    // False when full; a queue never reset has room for nothing.
    bool push(uint32_t index);
    bool peek(uint32_t& out) const;
    bool pop(uint32_t& out);

    int32_t capacity() const { return capacity_; }
    // The entry at ring position i (0 <= i < capacity): lets the owner check that freed slots hold
    // the empty value.
    uint32_t entryAt(int32_t i) const { return entries_[i]; }

  private:
    std::unique_ptr<uint32_t[]> entries_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
    int32_t head_ = -1;
    int32_t tail_ = -1;
    uint32_t emptyValue_ = kNone;
};
