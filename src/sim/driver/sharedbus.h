// The simulated bus that every process of the user shares, as every program on a machine shares a real
// bus. Its state lives in one file in the user's runtime directory, mapped by each process that loads
// the driver, named after the bus description's content: processes of one description meet on one bus,
// another description is another bus.
//
// Each process keeps its own copy of every camera (the register behaviour is code), and the mapping
// holds what makes the copies one camera: per camera a journal of the bus writes it took, each stamped
// with the bus clock, and a snapshot of the whole camera state taken now and then so that the journal
// can wrap. Before any access a process replays what it has not seen yet, with the camera clock held
// at each write's time, so delayed effects (one-push, Format 7 validation) fall exactly where they fell
// for the writer. Beside the cameras the mapping holds which camera is plugged in and which process
// holds which isochronous channel.
//
// Locks are process-shared robust mutexes: a holder that dies leaves them to the next taker. Every
// change is committed by one store after its data, so a process killed half-way leaves no half-made
// state behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/simcamera.h"
#include "sim/driver/isochronousengine.h"

namespace sim {

struct SharedBusLayout;
struct SharedCameraArea;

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
    // state file that cannot be used (corrupt, foreign, of another version) is replaced.
    static bool resetConfigured(std::string* error);

    const std::string& file() const { return file_; }
    std::size_t cameraCount() const;
    SharedCameraArea& cameraArea(std::size_t index);
    // CLOCK_MONOTONIC when the bus started: the origin of every camera clock on it.
    std::chrono::steady_clock::time_point origin() const;
    std::chrono::microseconds now() const;

    // Hot-plug state, by camera index in description order. setPlugged is false when nothing changed.
    bool plugged(std::size_t index) const;
    bool setPlugged(std::size_t index, bool plugged);
    std::uint64_t plugEpoch() const;
    // Every camera back to its factory state and plugged in; flash keeps its contents.
    void powerCycle();
    std::uint64_t powerCycles() const;

    // Isochronous resources of the whole bus, charged to the calling process.
    std::optional<std::uint8_t> claim(const Bus& bus, int channel, std::uint32_t bandwidth,
                                      std::uint32_t serial) override;
    void release(const Bus& bus, std::uint8_t channel) override;

    SharedBusStatus status() const;

  private:
    SharedBus(std::string file, void* base, std::size_t size);
    static std::shared_ptr<SharedBus> open(const std::string& file, const std::string& label,
                                           std::uint64_t keyHash, std::size_t cameraCount,
                                           const std::vector<std::uint32_t>& serials, bool replace,
                                           std::string* error);

    std::string file_;
    SharedBusLayout* layout_;
    std::size_t size_;
};

// One camera of the shared bus as this process sees it: a local copy brought up to date before every
// access, and every write that took effect added to the camera's journal. Faults, the access log and
// a manual clock stay with this process's copy.
class SharedCamera final : public SimCamera {
  public:
    using Builder = std::function<std::unique_ptr<SimCamera>()>;
    SharedCamera(std::shared_ptr<SharedBus> bus, std::size_t index, Builder build);
    ~SharedCamera() override;

    os::Status readQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t& value) override;
    os::Status writeQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) override;
    os::Status readBlock(std::uint16_t high, std::uint32_t low, std::uint32_t* quadlets,
                         std::uint32_t count) override;
    os::Status writeBlock(std::uint16_t high, std::uint32_t low, const std::uint32_t* quadlets,
                          std::uint32_t count) override;

    const CameraIdentity& identity() const override { return identity_; }
    std::vector<std::uint32_t> configRom() const override;

    RequestFaults faults() const override;
    void setFaults(const RequestFaults& faults) override;
    bool takeDataError() override;

    void setRegister(std::uint32_t offset, std::uint32_t value) override;
    std::uint32_t registerValue(std::uint32_t offset) const override;
    std::vector<Access> accessLog() const override;
    std::vector<std::uint32_t> writesTo(std::uint32_t offset) const override;
    void clearAccessLog() override;

    void setManualClock(bool manual) override;
    void advance(std::chrono::microseconds by) override;
    std::chrono::microseconds now() const override;
    void setOnePushDelay(std::chrono::microseconds delay) override;
    void setValueSettingDelay(std::chrono::microseconds delay) override;

    StreamState streamState() const override;

  private:
    class Session;
    enum class EntryKind : std::uint32_t { Write = 1, Set = 2 };
    // Brings the copy up to date; false when the journal lost entries that no snapshot covers.
    bool catchUp() const;
    void append(EntryKind kind, std::uint32_t address, const std::uint32_t* values, std::uint32_t count,
                std::chrono::microseconds at);
    void maybeSnapshot();
    void rebuild() const;

    std::shared_ptr<SharedBus> bus_;
    SharedCameraArea* area_;
    Builder build_;
    CameraIdentity identity_;
    mutable std::unique_ptr<SimCamera> copy_;
    mutable std::uint64_t seen_ = 0;   // journal entries applied to the copy
    mutable std::uint64_t power_ = 0;  // the power cycle the copy belongs to
};

}  // namespace sim
