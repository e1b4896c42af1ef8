// The IIDC feature registers of a simulated camera: inquiry, control and absolute-value pointer per
// feature, the IEEE float absolute blocks, the trigger pair, and one-push completion on the camera
// clock. Integer and absolute values are kept consistent: writing one recomputes the other.
#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <vector>

#include "sim/camera/cameraprofile.h"
#include "sim/camera/registerspace.h"
#include "sim/camera/simclock.h"

namespace sim {

// Offsets of one feature's registers from the command base, and its FEATURE_HI/LO_INQ bit.
struct FeatureSlot {
    std::uint32_t id;
    std::uint32_t inquiry, control, pointer;
    bool lowInquiry;  // FEATURE_LO_INQ (zoom, pan, tilt) rather than FEATURE_HI_INQ
    std::uint32_t inquiryBit;
};
const FeatureSlot* featureSlot(std::uint32_t id);
const std::vector<FeatureSlot>& featureSlots();

class FeatureRegisters {
public:
    FeatureRegisters(RegisterSpace& space, SimClock& clock, std::uint32_t base, const CameraProfile& profile);

    void setOnePushDelay(std::chrono::microseconds delay) { onePushDelay_ = delay; }
    std::uint32_t featureHiInquiry() const { return featureHi_; }
    std::uint32_t featureLoInquiry() const { return featureLo_; }
    // The frame rate feature reports the rate the camera runs at: a new video frame rate (frames per
    // second) becomes its value, within its range. Nothing without the feature or its absolute control.
    void followVideoRate(float framesPerSecond);

private:
    void installFeature(const FeatureSpec& setup);
    void installTrigger(const TriggerSpec& setup);

    RegisterSpace& space_;
    SimClock& clock_;
    std::uint32_t base_;
    std::chrono::microseconds onePushDelay_{50000};
    std::uint32_t featureHi_ = 0, featureLo_ = 0;
    std::function<void(float)> frameRateFollower_;
};

// Bit-exact float <-> quadlet.
std::uint32_t floatBits(float f);
float bitsFloat(std::uint32_t q);

}  // namespace sim
