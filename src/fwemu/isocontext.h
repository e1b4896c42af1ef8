// One isochronous receive context: the packet slots a program queued in its mapped buffer, filled
// with the camera's packets the way a controller's receive DMA fills packet-per-buffer descriptors.
// The packets come from the channel's tap: one thread per card and channel that takes the camera's
// frames from the bus driver and hands each packet to every context started on that channel, as the
// bus carries a channel to every listener.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace fwemu {

struct IsoSlot {
    std::size_t offset = 0;    // into the mapped buffer
    std::uint32_t payload = 0; // bytes the slot takes
    bool interrupt = false;
    bool sync = false;
};

// What a camera sends on its channel, from its registers.
struct StreamShape {
    int node = -1;                 // device index of the camera
    std::uint32_t speedCode = 2;
    std::uint32_t packetBytes = 0;
    std::uint32_t frameBytes = 0;  // image bytes; the last packet is padded
    // A fixed mode's frame rate index (1.875 x 2^rate frames/s); -1 in Format 7, whose frames follow
    // one another packet after packet.
    int rate = -1;
    bool valid() const { return node >= 0 && packetBytes > 0 && frameBytes > 0; }
};

class IsoContext {
  public:
    // Receives completed-packet headers: (cycle, header bytes); called with the context's lock held.
    using InterruptSink = std::function<void(std::uint32_t cycle, const std::vector<std::uint8_t>& headers)>;

    IsoContext(int card, std::uint32_t channel, std::uint32_t headerSize, std::uint32_t clientVersion,
               InterruptSink sink);
    ~IsoContext();
    IsoContext(const IsoContext&) = delete;
    IsoContext& operator=(const IsoContext&) = delete;

    std::uint32_t headerSize() const { return headerSize_; }
    void setBuffer(std::uint8_t* buffer, std::size_t size);
    void queue(const std::vector<IsoSlot>& slots);
    // The sync value SYNC slots wait for and the tags accepted (bit t = tag t).
    void setFilter(std::uint32_t sync, std::uint32_t tags);
    // Sets the filter and starts taking the camera's packets.
    void start(std::uint32_t sync, std::uint32_t tags);
    void stop();
    void flush();
    std::uint64_t dropped() const { return dropped_.load(); }

    // One packet as the controller receives it (also the unit tests' way in).
    void receive(std::uint8_t sy, std::uint8_t tag, const std::uint8_t* payload, std::uint32_t length,
                 std::uint32_t cycle);
    // Consecutive packets of `packetBytes` each from `data`, in consecutive cycles from `cycle`; the
    // first has sy 1 when it starts a frame.
    void receivePackets(bool frameStart, std::uint8_t tag, const std::uint8_t* data, std::uint32_t packets,
                        std::uint32_t packetBytes, std::uint32_t cycle);
    // Waits until `count` slots are queued (true) or `until` has passed (false); one waiter at a time
    // (the channel's tap).
    bool waitForSlots(std::size_t count, std::chrono::steady_clock::time_point until);

  private:
    void receiveLocked(std::uint8_t sy, std::uint8_t tag, const std::uint8_t* payload, std::uint32_t length,
                       std::uint32_t cycle);
    void emitLocked(std::uint32_t cycle);

    const int card_;
    const std::uint32_t channel_, headerSize_, version_;
    InterruptSink sink_;
    std::mutex mutex_;
    std::condition_variable queued_;  // the slots waitForSlots wants are queued
    std::size_t wanted_ = 0;          // what it wants; 0 while nothing waits
    std::uint8_t* buffer_ = nullptr;
    std::size_t bufferSize_ = 0;
    std::deque<IsoSlot> slots_;
    std::atomic<std::size_t> slotCount_{0};  // slots_.size(), for watching without the lock
    std::vector<std::uint8_t> headers_;
    bool headerOverflow_ = false;
    std::uint32_t sync_ = 0, tags_ = 0;
    std::uint32_t lastCycle_ = 0;
    std::atomic<std::uint64_t> dropped_{0};
    bool started_ = false;  // subscribed to its channel's tap; changed by start and stop only
};

// The camera streaming on `channel` of `card` and the shape of its packets; invalid when none is.
StreamShape findStreamingCamera(int card, std::uint32_t channel);
// The cycle timer register now: 7 bits seconds, 13 bits cycles, 12 bits offset.
std::uint32_t cycleTimer();

}  // namespace fwemu
