// The driver's isochronous side: channels and bandwidth per bus, one stream per camera with its own
// delivery thread, and the buffer requests that the thread fills with the camera's frames. Frames
// follow the camera's state (mode and rate, Format 7 region, ISO_EN, trigger) and its clock; tests may
// stop the clock and advance it by hand, benchmarks may switch pacing off.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "os/device.h"
#include "sim/camera/simcamera.h"
#include "sim/driver/framegeometry.h"
#include "sim/driver/framepattern.h"
#include "sim/driver/sensorsettings.h"

namespace sim {

class Bus;

// The isochronous resource manager's registers, as the host serves them at 0xFFFFF0000220..0x22B.
enum class IrmRegister { Bandwidth, ChannelsHi, ChannelsLo };
// The register at a CSR offset (low 32 bits of the address), if it is one of them.
std::optional<IrmRegister> irmRegisterAt(std::uint32_t low);
// A lock request's new value from the old one; false when the operation or its arguments are unknown.
bool applyLockOperation(std::uint32_t extendedTcode, std::uint32_t old, std::uint32_t arg, std::uint32_t data,
                        std::uint32_t& result);
// A channel register's value for channels in use (bit c: channel c), high or low word.
std::uint32_t irmChannelWord(std::uint64_t used, bool hi);
// What a register's change from `old` to `now` takes from the IRM and gives back.
struct IrmChange {
    std::uint64_t take = 0, give = 0;  // channels, bit c: channel c
    std::uint32_t takeBandwidth = 0, giveBandwidth = 0;
};
IrmChange irmChange(IrmRegister reg, std::uint32_t old, std::uint32_t now);
// What a lock on an IRM register asks for: the new value from the old one.
using IrmUpdate = std::function<std::uint32_t(std::uint32_t)>;

// Decides channels and bandwidth when other processes share the bus.
class ChannelArbiter {
  public:
    virtual ~ChannelArbiter() = default;
    // `channel` < 0: any free channel. nullopt when the channel is taken, the bandwidth is not left or
    // the camera streams for another process. A channel the caller holds through the IRM is the
    // stream's without further charge.
    virtual std::optional<std::uint8_t> claim(const Bus& bus, int channel, std::uint32_t bandwidth,
                                              std::uint32_t serial) = 0;
    virtual void release(const Bus& bus, std::uint8_t channel) = 0;
    // One atomic read-modify-write of an IRM register: the old value, and what the update takes or
    // gives back is charged to or freed from the calling process. nullopt when the bus cannot be reached.
    virtual std::optional<std::uint32_t> irmLock(const Bus& bus, IrmRegister reg, const IrmUpdate& update) = 0;
};

// Faults the engine injects, consumed one per request (for the stream's failure paths).
struct IsochFaults {
    std::deque<std::uint32_t> startStatuses;       // status field of the next start requests
    std::deque<os::Status> startFailures;          // the next start requests fail with these
    std::deque<os::Status> submitFailures;         // the next buffer submissions fail with these
    std::uint32_t zeroByteFrames = 0;              // the next frames complete with no data
    std::uint32_t immediateCompletions = 0;        // the next submissions complete before returning
};

class IsochronousEngine {
  public:
    enum class Pacing { RealTime, Manual, Unpaced };
    // Per-cycle bandwidth of a bus, in bytes at S400 (80 % of a 125 us cycle).
    static constexpr std::uint32_t kBusBandwidth = 4915;
    static constexpr std::uint32_t kChannels = 64;

    IsochronousEngine();
    ~IsochronousEngine();
    IsochronousEngine(const IsochronousEngine&) = delete;
    IsochronousEngine& operator=(const IsochronousEngine&) = delete;

    // The 176-byte start request for `camera` on `bus`.
    os::Status start(SimCamera& camera, Bus* bus, std::uint8_t* request, std::uint32_t size, std::uint32_t* bytes);
    // Frees the camera's channel and bandwidth and ends its stream; outstanding buffers complete with 995.
    // A given channel must be the stream's (else 87).
    os::Status release(SimCamera& camera, std::optional<std::uint8_t> channel);
    // The 48-byte buffer request, in and out through `request`. `handle` names the open handle it came
    // through (cancelled with it). 997 once queued; Success when completed at once.
    os::Status submitBuffer(const void* handle, SimCamera& camera, std::uint8_t* request, std::uint32_t size,
                            os::Overlapped* ov);
    // An overlapped read on an interface-GUID device: its stream starts with the first read.
    os::Status submitRead(const void* handle, SimCamera& camera, void* buffer, std::uint32_t size, os::Overlapped* ov);
    // Completes the handle's outstanding requests with 995 and waits until none is being filled; ends
    // the streams that its reads started.
    void cancel(const void* handle);

    // Real time counts from `origin` (the clock of a bus that other processes share); before any stream.
    void setOrigin(std::chrono::steady_clock::time_point origin);
    void setPacing(Pacing pacing);
    Pacing pacing() const;
    // Manual pacing: moves the clock on and returns once every stream has delivered what fell due.
    void advance(std::chrono::microseconds by);
    std::chrono::microseconds now() const;

    void setFaults(IsochFaults faults);
    // Channels and bandwidth are then also claimed from `arbiter`.
    void setArbiter(std::shared_ptr<ChannelArbiter> arbiter);

    // The IRM's registers of `bus`: the bus's own accounting (the arbiter's when there is one), so
    // channels and bandwidth taken by lock requests and by streams exclude each other.
    std::optional<std::uint32_t> irmLock(Bus* bus, IrmRegister reg, const IrmUpdate& update);

    // What tests look at.
    std::optional<std::uint8_t> channelOf(const SimCamera& camera) const;
    std::uint32_t bandwidthUsed(const Bus* bus) const;
    std::uint64_t framesDelivered(const SimCamera& camera) const;
    std::size_t pendingCount(const SimCamera& camera) const;
    bool streaming(const SimCamera& camera) const;

  private:
    struct Pending {
        const void* handle = nullptr;
        os::Overlapped* ov = nullptr;
        std::uint8_t* request = nullptr;  // null for reads
        std::uint8_t* data = nullptr;
        std::uint32_t bytes = 0;
        bool first = true;
        std::uint64_t submittedAt = 0;  // us on the engine's clock
        std::uint64_t id = 0;           // which submission it is (an overlapped is used again)
    };
    struct Stream;
    struct BusUse {
        std::uint64_t channels = 0;  // bit c: channel c in use by a stream
        std::uint32_t bandwidth = 0;
        std::uint64_t irmChannels = 0;  // taken by lock requests on the IRM
        std::uint32_t irmBandwidth = 0;
    };
    enum class Activity { Idle, Running, WaitingForTime, Blocked };

    std::uint64_t clockUs() const;  // under mutex_
    os::Status queue(Stream& s, Pending p);
    void stopStream(std::unique_lock<std::mutex>& lock, SimCamera* camera);
    void run(Stream& s);
    // Watches briefly, without the lock, for a buffer to be queued; true when one was (or on stop).
    bool watchForBuffer(Stream& s, std::unique_lock<std::mutex>& lock);
    void fill(Stream& s, const Pending& p, const StreamState& state, std::uint64_t sequence, std::uint64_t due,
              bool zero);
    bool quiet() const;

    mutable std::mutex mutex_;
    std::uint64_t submissions_ = 0;  // under mutex_
    std::condition_variable changed_;  // any stream's activity changed
    std::map<const SimCamera*, std::unique_ptr<Stream>> streams_;
    std::map<const Bus*, BusUse> buses_;
    Pacing pacing_ = Pacing::RealTime;
    std::uint64_t manualNow_ = 0;
    std::chrono::steady_clock::time_point epoch_;
    std::uint64_t epochFileTime_ = 0;
    IsochFaults faults_;
    std::shared_ptr<ChannelArbiter> arbiter_;
};

}  // namespace sim
