// The simulated bus that every process of the user shares, as every program on a machine shares a real
// bus. Its state lives in one file in the user's runtime directory, mapped by each process that loads
// the driver, named after the bus description's content: processes of one description meet on one bus,
// another description is another bus.
//
// Each process keeps its own copy of every camera (SharedCamera), and the mapping holds what makes the
// copies one camera: per camera a journal of the bus writes it took and a snapshot now and then. Beside
// the cameras the mapping holds which camera is plugged in and which process holds which isochronous
// channel.
//
// Locks are process-shared robust mutexes: a holder that dies leaves them to the next taker. Every
// change is committed by one store after its data, so a process killed half-way leaves no half-made
// state behind.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/simcamera.h"
#include "sim/driver/isochronousengine.h"

namespace sim {

struct SharedBusLayout;
struct SharedCameraArea;
namespace shared {
struct GuardedMapping;
}

// What `zyncam sim status` shows.
struct SharedBusStatus {
    std::string file;
    std::string description;
    std::uint64_t powerCycles = 0;
    struct Camera {
        std::uint32_t serial = 0;
        bool plugged = true;
        std::uint64_t writes = 0;  // bus writes since the last power cycle
    };
    std::vector<Camera> cameras;
    struct Channel {
        std::uint32_t bus = 0;
        bool usb = false;
        std::uint32_t channel = 0;
        std::uint32_t bandwidth = 0;
        std::uint32_t serial = 0;
        std::int32_t pid = 0;
    };
    std::vector<Channel> channels;  // held by live processes
    std::string problem;  // not empty when the bus cannot be used: what is wrong
};

class SharedBus final : public ChannelArbiter {
  public:
    static constexpr std::size_t kMaxCameras = 32;
    // Per camera: journal entries before it wraps, and the largest camera state a snapshot holds.
    static constexpr std::size_t kJournalEntries = std::size_t{1} << 16;
    static constexpr std::size_t kSnapshotWords = std::size_t{1} << 17;

    ~SharedBus() override;
    SharedBus(const SharedBus&) = delete;
    SharedBus& operator=(const SharedBus&) = delete;

    // The bus of the configured description (ZYN_SIM_BUS or the default cameras), created on first use.
    // On failure: null, with a message that names the file and what to do.
    static std::shared_ptr<SharedBus> openConfigured(std::size_t cameraCount, const std::vector<std::uint32_t>& serials,
                                                     std::string* error);
    // The state file of the configured description, whether or not it exists.
    static std::string configuredPath(std::string* error);
    // Power cycle of the configured bus: every camera back to factory defaults, all plugged in. A
    // state file that cannot be used or trusted (corrupt, foreign, of another version, a camera lock
    // that cannot be taken) is replaced, and `replaced` (when given) says why.
    static bool resetConfigured(std::string* error, std::string* replaced = nullptr);

    const std::string& file() const { return file_; }
    // True once the file was cut short under the mapping: nothing of it can be trusted any more, and
    // every request on the bus fails with lostMessage().
    bool lost() const;
    std::string lostMessage() const;
    // False when the file holds what no simulated bus of these cameras writes: a damaged file.
    bool sound(const std::vector<std::uint32_t>& serials) const;
    std::size_t cameraCount() const;
    SharedCameraArea& cameraArea(std::size_t index);
    // This process's mark that the camera's lock (or the bus's) stayed taken past the bound.
    std::atomic<bool>& cameraStalled(std::size_t index) const { return cameraStalled_[index]; }
    const SharedCameraArea& cameraArea(std::size_t index) const;
    // CLOCK_MONOTONIC when the bus started: the origin of every camera clock on it.
    std::chrono::steady_clock::time_point origin() const;
    std::chrono::microseconds now() const;

    // Hot-plug state, by camera index in description order. setPlugged is false when nothing changed.
    bool plugged(std::size_t index) const;
    bool setPlugged(std::size_t index, bool plugged);
    std::uint64_t plugEpoch() const;
    // Every camera back to its factory state and plugged in; flash keeps its contents. False when a
    // camera's lock could not be taken, so that camera kept its state.
    bool powerCycle();
    std::uint64_t powerCycles() const;

    // Isochronous resources of the whole bus, charged to the calling process.
    std::optional<std::uint8_t> claim(const Bus& bus, int channel, std::uint32_t bandwidth,
                                      std::uint32_t serial) override;
    void release(const Bus& bus, std::uint8_t channel) override;
    std::optional<std::uint32_t> irmLock(const Bus& bus, IrmRegister reg, const IrmUpdate& update) override;

    SharedBusStatus status() const;

  private:
    SharedBus(std::string file, void* base, std::size_t size, std::size_t cameras);
    static std::shared_ptr<SharedBus> open(const std::string& file, const std::string& label,
                                           std::uint64_t keyHash, std::size_t cameraCount,
                                           const std::vector<std::uint32_t>& serials, bool replace,
                                           std::string* error);

    std::string file_;
    SharedBusLayout* layout_;
    std::size_t size_;
    std::size_t cameras_;  // as opened: the count in the file is never trusted again after the checks
    shared::GuardedMapping* guard_;
    mutable std::atomic<bool> stalled_{false};
    mutable std::atomic<bool> cameraStalled_[kMaxCameras]{};
};

}  // namespace sim
