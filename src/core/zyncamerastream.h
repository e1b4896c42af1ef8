// The camera's isochronous stream: a channel from the bus driver, a ring of image buffers handed to
// the driver, and five index queues that say which ring entries are with the driver, being assembled
// from segments, held by the host, free, or holding complete frames. Lock-next runs the buffer cycle
// when the host asks for a frame; lock-latest keeps it turning on a worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "core/events/indexqueue.h"
#include "os/device.h"
#include "os/sync.h"
#include "os/thread.h"

class ZYNCamera;
class ZYNMessageManager;

class ZYNCameraStream {
  public:
    enum Fashion : std::uint32_t { kLockLatest = 0, kLockNext = 1, kNotSet = 2 };
    static constexpr std::uint32_t kMaxSegmentBytes = 99999999;
    static constexpr std::uint32_t kSegmentWords = 16;  // per segment; word 2 is its byte size
    static constexpr std::uint32_t kIsoEn = 0x614;
    static constexpr std::uint32_t kIsoChannelSpeed = 0x60C;
    static constexpr std::uint32_t kCurVFrmRate = 0x600;
    static constexpr os::Milliseconds kMutexWait{4000};
    static constexpr os::Milliseconds kThreadStartWait{10000};
    static constexpr os::Milliseconds kThreadEndWait{5000};

    // What the host learns of a frame it locked.
    struct Frame {
        std::uint32_t buffer = 0;  // buffer index
        std::uint8_t* data = nullptr;
        std::uint32_t bytes = 0;  // delivered bytes, all segments
        std::uint32_t sequence = 0;
        std::uint64_t captureTime = 0;  // UTC file time
    };

    explicit ZYNCameraStream(ZYNCamera& camera);
    virtual ~ZYNCameraStream();
    ZYNCameraStream(const ZYNCameraStream&) = delete;
    ZYNCameraStream& operator=(const ZYNCameraStream&) = delete;

    // Core error codes (Part of the context's starts): 8 too few buffers or a bad state, 9 no buffer
    // addresses, 12/13/14/22/23/28/31/5 from the start itself.
    VistrelResult startLockNext(std::uint32_t bufferCount, std::uint8_t* const* buffers);
    VistrelResult startLockLatest(std::uint32_t bufferCount, std::uint8_t* const* buffers);
    // 13 when not started (what was acquired is released all the same); a worker's error otherwise.
    VistrelResult stopStream();
    VistrelResult setSegments(std::uint32_t count, const std::uint32_t* table);
    void setPacketLimit(bool on, std::uint32_t limit);
    void setChannelSuppression(bool suppressed);
    bool isHeld(std::uint32_t index);

    // The host's grab: the oldest ready frame (lock-next; runs the cycle until one is ready) or the
    // newest (lock-latest). 29 on time-out, 21 when not started, 8 on a failed lock.
    VistrelResult lockFrame(std::uint32_t timeoutMs, Frame& out);
    // Hands a locked buffer back to the ring (9 when it is not held).
    VistrelResult unlockFrame(std::uint32_t buffer);

    // One pass over what the driver finished; returns a core error code.
    VistrelResult doIsochCycle();

    bool started() const { return started_.load(); }
    std::uint32_t fashion() const { return fashion_; }
    std::uint8_t channel() const { return channel_; }
    bool channelAllocated() const { return channelAllocated_; }
    VistrelResult threadResult() const { return threadResult_.load(); }
    std::uint32_t readyCount();
    std::uint32_t segmentCount() const { return segmentCount_; }

    // The start request as built for the camera now (for the driver and for tests).
    VistrelResult buildStartRequest(std::uint8_t* request, std::uint32_t bufferCount);
    // ISO_CHANNEL_ISO_SPEED for a channel at a speed value.
    static std::uint32_t channelRegisterValue(std::uint8_t channel, std::uint32_t speed);

  private:
    struct Entry;
    VistrelResult setupRing(std::uint32_t bufferCount, std::uint8_t* const* buffers);
    VistrelResult start();
    VistrelResult submit(std::uint32_t index);
    VistrelResult cycleStep(os::Milliseconds wait, bool& progressed);
    void complete(std::uint32_t index, std::uint32_t bytes);
    VistrelResult resubmitFree();
    void releaseChannel();
    void closeDevice();
    void worker(std::stop_token token);
    std::uint32_t wholeFrameBytes();
    std::uint16_t bufferNodeId() const;
    bool isGuidDevice() const;
    void reportWait(int line, const char* where, os::WaitResult r);

    ZYNCamera& camera_;
    ZYNMessageManager* messenger_ = nullptr;

    std::uint32_t fashion_ = kNotSet;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopRequested_{true};
    std::atomic<VistrelResult> threadResult_{VistrelOk};
    bool channelSuppressed_ = false;
    bool packetLimitOn_ = false;
    std::uint32_t packetLimit_ = 0;
    std::uint8_t channel_ = 0;
    bool channelAllocated_ = false;

    std::uint32_t bufferCount_ = 0;
    std::uint32_t segmentCount_ = 1;
    std::vector<std::uint32_t> segmentTable_;  // kSegmentWords per segment
    std::uint32_t segmentCursor_ = 0;
    std::vector<std::unique_ptr<Entry>> ring_;
    std::uint32_t ringEntries_ = 0;
    std::uint32_t frameBytes_ = 0;

    IndexQueue submitted_, assembling_, held_, free_, ready_;
    bool assemblyBroken_ = false;

    os::Device device_;
    os::TimedMutex mutex_;
    os::Event threadStarted_{os::EventReset::Auto};
    os::Event threadEnded_{os::EventReset::Manual, true};
    os::Event frameReady_{os::EventReset::Manual};
    os::Event stopEvent_{os::EventReset::Manual};
    os::Thread thread_;
    std::string lastReport_;
};
