// One camera's isochronous stream through the kernel: the channel and bandwidth taken from the bus's
// resource manager for as long as the stream lives (the kernel takes them again after a bus reset),
// a receive context whose mapped ring of packet slots a thread turns into the caller's frame buffers
// (a frame starts at the packet with sync 1), and the buffer requests it fills in order. A frame
// that loses packets completes with no bytes, the way the stream counts a broken frame. Frames are
// numbered by the cycles of their first packets: a frame lost whole (a ring overrun) leaves a gap in
// the numbers, as the camera's frames were sent.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "linuxfw/descriptor.h"
#include "os/device.h"

namespace linuxfw {

class IsoStream {
  public:
    // Packet slots in the ring: room for four frames, within these bounds. At least 256 slots hold
    // 32 ms of the bus's packets (8000 a second), the time the receiving thread may be held up without
    // a loss; at most about 2 MiB of them, so the packets the controller has just written are still
    // in the processor's cache when this thread copies them into the frame buffers (a larger ring
    // makes every packet a trip to memory for both).
    static constexpr std::uint32_t kRingFrames = 4;
    static constexpr std::uint32_t kMinSlots = 256, kMaxSlots = 16384;
    static constexpr std::uint64_t kMaxRingBytes = 2u << 20;
    // How often the context reports completed packets: an eighth of a frame and at most a quarter of
    // the ring (so three quarters stay queued while this thread takes the quarter reported), within
    // these bounds: few events per frame, and a frame's end is heard soon.
    static constexpr std::uint32_t kMinInterruptEvery = 8, kMaxInterruptEvery = 128;
    // A frame that starts while no buffer is queued waits this long in the ring for one, so a host
    // that hands its buffers back a little late loses nothing: the kernel goes on filling the ring,
    // which holds 32 ms of packets at least.
    static constexpr int kBufferWaitMs = 20;

    IsoStream() = default;
    ~IsoStream();
    IsoStream(const IsoStream&) = delete;
    IsoStream& operator=(const IsoStream&) = delete;

    // The 176-byte start request for the camera /dev/fw<index>: takes a channel (any free one, or
    // the request's) and the bandwidth of its packets, then starts receiving. NoSystemResources when
    // the resource manager refuses; other failures as the kernel's errno maps.
    os::Status start(Kernel& kernel, int index, std::uint8_t* request);
    // Ends reception and frees the channel; outstanding buffers complete with OperationAborted.
    void stop();
    bool running() const { return started_.load(); }
    std::uint8_t channel() const { return channel_; }

    // A 48-byte buffer request through the handle `handle`; IoPending once queued.
    os::Status submit(const void* handle, std::uint8_t* request, os::Overlapped* ov);
    // Completes the handle's outstanding buffers with OperationAborted.
    void cancel(const void* handle);

    std::uint64_t framesDelivered() const { return frames_.load(); }
    std::uint64_t brokenFrames() const { return broken_.load(); }

  private:
    struct Pending {
        const void* handle = nullptr;
        std::uint8_t* request = nullptr;
        os::Overlapped* ov = nullptr;
        std::uint8_t* data = nullptr;
        std::uint32_t size = 0;
        std::uint32_t flags = 0;
        std::uint32_t filled = 0;
    };

    // Takes the camera for this process's stream; NoSystemResources while another process streams it.
    os::Status claimCamera(std::uint64_t guid);
    void releaseCamera();
    os::Status allocate(std::uint64_t channels, std::uint32_t bandwidth);
    bool queueSlots(std::uint32_t first, std::uint32_t count);
    void run();
    void onPackets(const std::uint32_t* headers, std::uint32_t count);
    // Under mutex_ (held by `lock`).
    void packet(std::uint32_t header, std::uint32_t timestamp, const std::uint8_t* payload,
                std::unique_lock<std::mutex>& lock);
    // Under mutex_: the number of the frame whose first packet came in the timestamp's cycle.
    void numberFrame(std::uint32_t timestamp);
    // Under mutex_: completes the front buffer with `bytes`.
    void completeFront(std::uint32_t bytes, os::Status status = os::status::Success);
    void failAll(os::Status status);

    Descriptor fd_;
    int claim_ = -1;  // the lock held on the camera while it streams for this process
    int context_ = -1;
    std::uint8_t* ring_ = nullptr;
    std::size_t ringBytes_ = 0;
    std::uint32_t slotBytes_ = 0;
    std::uint32_t slots_ = kMinSlots;
    std::uint32_t interruptEvery_ = kMinInterruptEvery;
    std::uint32_t nextSlot_ = 0;  // the oldest slot not yet reported
    std::uint8_t channel_ = 0;
    std::uint32_t bandwidth_ = 0;
    std::uint32_t resourceHandle_ = 0;

    std::mutex mutex_;
    std::condition_variable submitted_;  // a buffer was queued, or the stream stops
    std::deque<Pending> pending_;
    bool gone_ = false;           // the camera left: further buffers fail at once
    bool inFrame_ = false;        // packets go to the front buffer
    // The current frame's number: the first frame of a stream is number 0, as the simulated driver
    // numbers a stream's frames, and each next one counts the frame periods since the last frame's
    // start (at least one). The period is the shortest seen between two frame starts.
    std::uint32_t frameSequence_ = 0xFFFFFFFFu;
    bool numbered_ = false;
    std::uint32_t lastStartCycle_ = 0;  // seconds x 8000 + cycles, within the timestamps' 8 seconds
    std::uint32_t framePeriod_ = 0;     // cycles; 0 before a second frame
    std::atomic<std::uint64_t> frames_{0}, broken_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> started_{false};  // between a start and the next stop
    std::thread thread_;
};

}  // namespace linuxfw
