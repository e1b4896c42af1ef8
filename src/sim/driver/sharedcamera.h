// One camera of the bus all processes share, as this process sees it: a local copy of the camera,
// brought up to date before every access by replaying the writes other processes made (each at the
// bus time it was made, the camera clock held there, so delayed effects such as one-push completion
// and Format 7 validation fall exactly where they fell for the writer), and every write that took
// effect added to the camera's journal. When the journal has wrapped past what the copy has seen, the
// copy takes the latest snapshot of the camera's state and replays from there. Request faults, the
// access log and a manual clock stay with this process's copy.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "sim/camera/simcamera.h"
#include "sim/driver/sharedbus.h"

namespace sim {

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
    void reportLost() const;  // once, on stderr
    void reportCutShort() const;

    std::shared_ptr<SharedBus> bus_;
    std::size_t index_;
    SharedCameraArea* area_;
    Builder build_;
    CameraIdentity identity_;
    mutable std::unique_ptr<SimCamera> copy_;
    mutable std::uint64_t seen_ = 0;   // journal entries applied to the copy
    mutable std::uint64_t power_ = 0;  // the power cycle the copy belongs to
    mutable std::atomic<bool> lostReported_{false};
};

}  // namespace sim
