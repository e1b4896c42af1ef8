/*
 * Turns a profile's feature list into live registers whose write and set handlers keep integer and
 * float values in step. The constructor defines zeroed slots first, then installs the profile's
 * features and the trigger over them. A handler changes its partner register's value directly,
 * without running the partner's handler, so an update does not bounce back. Handlers capture this
 * and find registers by address, so the object must stay in place as long as the register space or
 * the clock can call them.
 */
#include "sim/camera/featureregisters.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sim {
namespace {

constexpr std::uint32_t kPresent = 1u << 31;
constexpr std::uint32_t kAbsControl = 1u << 30;
constexpr std::uint32_t kFrameRateFeature = 15;
constexpr std::uint32_t kOnePush = 1u << 26;
constexpr std::uint32_t kOn = 1u << 25;
constexpr std::uint32_t kAuto = 1u << 24;
constexpr std::uint32_t kValueMask = 0xFFF;
constexpr std::uint32_t kValue2Mask = 0xFFF000;
constexpr std::uint32_t kWhiteBalance = 3;

// Linear map between a feature's integer and float ranges; absMin belongs to min even when it is
// the larger float. With 0..4095 mapped onto 0..10, toInt(5.0) rounds 2047.5 to 2048, but
// toAbs(2048) gives about 5.0012, so a round trip can shift the float.
struct Mapping {
    std::uint32_t min, max;
    float absMin, absMax;

    float toAbs(std::uint32_t v) const {
        if (max == min) return absMin;
        return absMin + static_cast<float>(static_cast<double>(v - min) * (absMax - absMin) / (max - min));
    }
    std::uint32_t toInt(float a) const {
        if (absMax == absMin) return min;
        const double t = (static_cast<double>(a) - absMin) / (static_cast<double>(absMax) - absMin);
        const double v = std::round(min + t * (max - min));
        return static_cast<std::uint32_t>(std::clamp(v, static_cast<double>(min), static_cast<double>(max)));
    }
    std::uint32_t clampInt(std::uint32_t v) const { return std::clamp(v, min, max); }
    float clampAbs(float a) const {
        return std::clamp(a, std::min(absMin, absMax), std::max(absMin, absMax));
    }
};

}  // namespace

std::uint32_t floatBits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
float bitsFloat(std::uint32_t q) {
    return std::bit_cast<float>(q);
}

FeatureRegisters::FeatureRegisters(RegisterSpace& space, SimClock& clock, std::uint32_t base,
                                   const CameraProfile& profile)
    : space_(space), clock_(clock), base_(base) {
    // Every slot answers; absent features read as zero inquiry and control.
    for (const auto& slot : featureSlots()) {
        // installTrigger() defines slot 12 itself, whether or not the profile has a trigger.
        if (slot.id == 12) continue;
        space_.define(base_ + slot.inquiry, 0);
        space_.define(base_ + slot.control, 0);
        space_.define(base_ + slot.pointer, 0);
    }
    // White shading, optical filter, capture size and quality: slots the profiles never fill.
    for (std::uint32_t inquiry : {0x538u, 0x58Cu, 0x5C0u, 0x5C4u}) {
        // Adding 0x200 and 0x300 to an inquiry offset gives the pointer and the control offset:
        // 0x538, 0x738, 0x838.
        for (std::uint32_t part : {0x000u, 0x200u, 0x300u}) space_.define(base_ + inquiry + part, 0);
    }
    for (const auto& setup : profile.features) installFeature(setup);
    installTrigger(profile.trigger);
}

void FeatureRegisters::installFeature(const FeatureSpec& setup) {
    const FeatureSlot* slot = featureSlot(setup.id);
    if (slot == nullptr || setup.id == 12) return;
    (slot->lowInquiry ? featureLo_ : featureHi_) |= 1u << slot->inquiryBit;

    // The ability bits sit at other positions than the control bits they permit: one-push is bit
    // 28 here but bit 26 in the control register.
    std::uint32_t inquiry = kPresent | (setup.min & 0xFFF) << 12 | (setup.max & 0xFFF);
    if (setup.absolute) inquiry |= 1u << 30;
    if (setup.onePush) inquiry |= 1u << 28;
    if (setup.readOut) inquiry |= 1u << 27;
    if (setup.onOff) inquiry |= 1u << 26;
    if (setup.autoMode) inquiry |= 1u << 25;
    if (setup.manual) inquiry |= 1u << 24;
    space_.define(base_ + slot->inquiry, inquiry);

    const bool whiteBalance = setup.id == kWhiteBalance;
    // Collects the bits a write may change, limited to the abilities the profile offers. The
    // presence bit is never among them, so a write cannot clear it.
    std::uint32_t mask = 0;
    if (setup.absolute) mask |= kAbsControl;
    if (setup.onePush) mask |= kOnePush;
    if (setup.onOff) mask |= kOn;
    if (setup.autoMode) mask |= kAuto;
    if (setup.manual) mask |= kValueMask | (whiteBalance ? kValue2Mask : 0);

    std::uint32_t control = kPresent | (setup.value & kValueMask);
    if (whiteBalance) control |= (setup.value2 & 0xFFF) << 12;
    if (setup.on || !setup.onOff) control |= kOn;
    if (setup.autoOn && setup.autoMode) control |= kAuto;

    const Mapping map{setup.min, setup.max, setup.absMin, setup.absMax};
    const std::uint32_t controlAddress = base_ + slot->control;
    const std::uint32_t valueAddress = base_ + setup.absBlock + 8;

    // This reference is used again after the absolute block is defined below, so references from
    // define() must survive later calls to it.
    Register& ctl = space_.define(controlAddress, control, mask, true);
    if (setup.absolute) {
        // The pointer counts quadlets from the start of the register space, hence the division by
        // 4. The block holds minimum, maximum and value at +0, +4 and +8.
        space_.define(base_ + slot->pointer, (base_ + setup.absBlock - kRegisterSpaceBase) / 4);
        space_.define(base_ + setup.absBlock, floatBits(std::min(setup.absMin, setup.absMax)));
        space_.define(base_ + setup.absBlock + 4, floatBits(std::max(setup.absMin, setup.absMax)));
        Register& val =
            space_.define(valueAddress, floatBits(map.toAbs(setup.value)), setup.manual ? 0xFFFFFFFF : 0, true);
        // A NaN is refused before clamping because it has no integer equivalent; both registers
        // then keep their values. Other floats are clamped first, so the integer is derived from
        // the float that is stored.
        val.onWrite = [this, map, controlAddress](Register& r, std::uint32_t written) {
            const float f = bitsFloat(written);
            if (std::isnan(f)) return;
            const float a = map.clampAbs(f);
            r.value = floatBits(a);
            if (Register* c = space_.find(controlAddress)) {
                c->value = (c->value & ~kValueMask) | map.toInt(a);
            }
        };
        // A restored or overridden absolute value carries the integer value with it; one that is not
        // a number leaves the integer as it was, as a written one does.
        val.onSet = [this, map, controlAddress](Register& r) {
            if (std::isnan(bitsFloat(r.value))) return;
            if (Register* c = space_.find(controlAddress)) {
                c->value = (c->value & ~kValueMask) | map.toInt(map.clampAbs(bitsFloat(r.value)));
            }
        };
    }

    const bool absolute = setup.absolute;
    auto syncAbs = [this, map, valueAddress, absolute](const Register& c) {
        if (!absolute) return;
        if (Register* v = space_.find(valueAddress)) v->value = floatBits(map.toAbs(c.value & kValueMask));
    };
    std::optional<std::pair<std::uint32_t, std::uint32_t>> result = setup.onePushResult;
    if (result && !whiteBalance) result->second = 0;
    ctl.onWrite = [this, map, mask, whiteBalance, controlAddress, syncAbs, result](Register& r,
                                                                                   std::uint32_t written) {
        const std::uint32_t old = r.value;
        // Bits outside the mask keep their old state, and the value fields are clamped afterwards.
        // With mask 0xFFF and a range of 0..1023, writing 0x00000FFF over 0x82000064 gives
        // 0x820003FF.
        std::uint32_t next = (old & ~mask) | (written & mask);
        if (mask & kValueMask) {
            next = (next & ~kValueMask) | map.clampInt(next & kValueMask);
            if (whiteBalance) next = (next & ~kValue2Mask) | map.clampInt((next & kValue2Mask) >> 12) << 12;
        }
        r.value = next;
        // The float is recomputed only when the integer changed, so switching a feature on or off
        // does not replace an exact 5.0 by the rounded 5.0012.
        if ((next & kValueMask) != (old & kValueMask)) syncAbs(r);
        // Only the step from clear to set starts an adjustment; setting the bit again while it is
        // still set schedules nothing more. The delay is read here, so setOnePushDelay() affects
        // only later pushes.
        if ((next & kOnePush) && !(old & kOnePush)) {
            // The camera finishes its one-push adjustment after a while and clears the bit itself.
            clock_.schedule(onePushDelay_, [this, controlAddress, result, map, syncAbs] {
                Register* c = space_.find(controlAddress);
                if (c == nullptr) return;
                c->value &= ~kOnePush;
                if (result) {
                    c->value = (c->value & ~(kValueMask | kValue2Mask)) | map.clampInt(result->first) |
                               map.clampInt(result->second) << 12;
                    syncAbs(*c);
                }
            });
        }
    };
    // Under absolute control the float is the setting; a restore must not round it to the integer.
    ctl.onSet = [syncAbs](Register& r) {
        if (!(r.value & kAbsControl)) syncAbs(r);
    };
    // Only a rate in frames per second can follow; an integer-only feature's scale is the camera's own.
    if (setup.id == kFrameRateFeature && absolute) {
        frameRateFollower_ = [this, map, controlAddress, valueAddress](float fps) {
            Register* c = space_.find(controlAddress);
            if (c == nullptr) return;
            const float rate = map.clampAbs(fps);
            c->value = (c->value & ~kValueMask) | map.clampInt(map.toInt(rate));
            // The physical value is the rate itself, not the integer value's rounding of it.
            if (Register* v = space_.find(valueAddress)) v->value = floatBits(rate);
        };
    }
}

void FeatureRegisters::followVideoRate(float framesPerSecond) {
    // The follower is empty unless the profile has a frame rate feature with absolute control.
    if (frameRateFollower_) frameRateFollower_(framesPerSecond);
}

void FeatureRegisters::installTrigger(const TriggerSpec& setup) {
    const std::uint32_t inquiry = setup.present ? (setup.inquiry | kPresent) : 0;
    space_.define(base_ + 0x530, inquiry);
    space_.define(base_ + 0x730, 0);
    if (!setup.present) {
        space_.define(base_ + 0x830, 0);
        return;
    }
    featureHi_ |= 1u << 19;
    // The mask is 0 because the handler below decides field by field, from the inquiry bits, what
    // a write may change.
    Register& ctl = space_.define(base_ + 0x830, setup.control | kPresent, 0, true);
    ctl.onWrite = [inquiry](Register& r, std::uint32_t w) {
        std::uint32_t next = r.value;
        if (inquiry & (1u << 26)) next = (next & ~kOn) | (w & kOn);
        if (inquiry & (1u << 25)) next = (next & ~(1u << 24)) | (w & (1u << 24));
        const std::uint32_t source = (w >> 21) & 7;
        // Sources 0 to 3 are offered by inquiry bits 23 down to 20 and source 7 by bit 16; 4 to 6
        // are never accepted. A refused source leaves the old one in place, while the write's
        // other fields still apply.
        const bool sourceOffered =
            (source <= 3 && (inquiry & (1u << (23 - source)))) || (source == 7 && (inquiry & (1u << 16)));
        if (sourceOffered) next = (next & ~(7u << 21)) | source << 21;
        const std::uint32_t mode = (w >> 16) & 0xF;
        // Mode 0 is checked at inquiry bit 15 and mode 15 at bit 0, so mode 3 needs bit 12. A mode
        // not offered leaves the current one.
        if (inquiry & (1u << (15 - mode))) next = (next & ~(0xFu << 16)) | mode << 16;
        next = (next & ~0xFFFu) | (w & 0xFFF);
        r.value = next;
    };
}

}  // namespace sim
