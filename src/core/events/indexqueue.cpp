// The ring keeps head one place after tail once reset, so the first push lands at position 1 and
// pops take the positions in the same order.
#include "core/events/indexqueue.h"

#include <algorithm>

IndexQueue::~IndexQueue() = default;

bool IndexQueue::reset(int32_t n, uint32_t emptyValue) {
    if (n < 1) return false;
    if (!entries_ || capacity_ < n) entries_ = std::make_unique<uint32_t[]>(static_cast<size_t>(n));
    capacity_ = n;
    emptyValue_ = emptyValue;
    count_ = 0;
    tail_ = 0;
    head_ = 1 % n;
    std::fill_n(entries_.get(), n, emptyValue);
    return true;
}

bool IndexQueue::push(uint32_t index) {
    if (count_ >= capacity_) return false;
    tail_ = (tail_ + 1) % capacity_;
    entries_[tail_] = index;
    ++count_;
    return true;
}

bool IndexQueue::peek(uint32_t& out) const {
    if (count_ <= 0) {
        out = kNone;
        return false;
    }
    out = entries_[head_];
    return true;
}

bool IndexQueue::pop(uint32_t& out) {
    if (count_ <= 0) {
        out = kNone;
        return false;
    }
    out = entries_[head_];
    entries_[head_] = emptyValue_;
    --count_;
    head_ = (head_ + 1) % capacity_;
    return true;
}
