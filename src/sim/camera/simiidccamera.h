// A simulated IIDC camera built from a profile: configuration ROM, IIDC status and control registers,
// memory channels, and the parts that own the features, Format 7 modes, look-up table and the
// maker's registers. One mutex guards the whole camera; every public operation takes it.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/camera/cameraprofile.h"
#include "sim/camera/featureregisters.h"
#include "sim/camera/format7mode.h"
#include "sim/camera/lookuptable.h"
#include "sim/camera/makerregisters.h"
#include "sim/camera/registerspace.h"
#include "sim/camera/simcamera.h"
#include "sim/camera/simclock.h"

namespace sim {

class SimIidcCamera final : public SimCamera {
public:
    // `rawRom`: a ROM image served instead of the profile's own (quadlets from 0xF0000400 on).
    SimIidcCamera(const CameraProfile& profile, std::uint32_t serial, std::uint32_t bus,
                  const std::vector<std::uint32_t>* rawRom = nullptr, bool serialGiven = true);
    SimIidcCamera(const SimIidcCamera&) = delete;
    SimIidcCamera& operator=(const SimIidcCamera&) = delete;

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
    // True when the camera has a register at the offset from its command base.
    bool hasRegister(std::uint32_t offset) const;
    std::vector<Access> accessLog() const override;
    std::vector<std::uint32_t> writesTo(std::uint32_t offset) const override;
    void clearAccessLog() override;

    void setManualClock(bool manual) override;
    void advance(std::chrono::microseconds by) override;
    std::chrono::microseconds now() const override;
    void setOnePushDelay(std::chrono::microseconds delay) override;
    void setValueSettingDelay(std::chrono::microseconds delay) override;

    StreamState streamState() const override;
    void captureFactoryDefaults() override;

    void setClockOrigin(std::chrono::steady_clock::time_point origin) override;
    void holdClock(std::optional<std::chrono::microseconds> at) override;
    bool exportState(std::vector<std::uint32_t>& out, bool settle = false) const override;
    bool importState(const std::vector<std::uint32_t>& words) override;

    static constexpr std::size_t kAccessLogLimit = 1 << 16;

private:
    void installIidcRegisters(const CameraProfile& profile);
    bool modeOffered(std::uint32_t format, std::uint32_t mode, std::uint32_t rate) const;
    void saveChannel(std::uint32_t channel);
    void loadChannel(std::uint32_t channel);
    void log(bool write, std::uint16_t high, std::uint32_t low, std::uint32_t value);
    std::uint32_t stored(std::uint32_t offset) const;

    mutable std::mutex mutex_;
    CameraIdentity identity_;
    std::uint32_t base_;
    std::vector<std::uint32_t> rom_;  // the image as built or given
    MemoryRegion* romRegion_ = nullptr;
    mutable SimClock clock_;
    mutable RegisterSpace space_;
    std::chrono::microseconds valueSettingDelay_{2000};
    CameraCounters counters_;
    std::unique_ptr<FeatureRegisters> features_;
    std::vector<std::unique_ptr<Format7Mode>> format7_;
    std::unique_ptr<LookUpTable> lut_;
    std::unique_ptr<MakerRegisters> maker_;
    std::vector<FixedModeSpec> fixedModes_;
    std::uint32_t memoryChannels_ = 0;
    std::vector<std::map<std::uint32_t, std::uint32_t>> channels_;  // 0 = factory defaults
    std::vector<bool> channelSaved_;
    RequestFaults faults_;
    std::deque<Access> log_;
};

// The cameras of a built-in profile as the concrete type (bus files need its extra set-up).
std::vector<std::unique_ptr<SimIidcCamera>> makeIidcCameras(const std::string& profile, std::uint32_t serial,
                                                            std::uint32_t bus, const ProfileOptions& options,
                                                            const std::vector<std::uint32_t>* rawRom,
                                                            bool serialGiven, std::string* error);

}  // namespace sim
