#include "sim/driver/sensorcontrol.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace sim {

namespace {
constexpr double kDefaultTarget = 0.4;
constexpr double kTolerance = 0.03;  // relative: closer than this the exposure stays

float absoluteBound(const SimCamera& camera, const FeatureReading& f, std::uint32_t at) {
    return std::bit_cast<float>(camera.registerValue(f.absoluteOffset - 8 + at));
}

// Writes a feature's new value: the float when the camera holds one (the integer follows), else the
// integer field of the control register.
void writeValue(SimCamera& camera, const FeatureReading& f, double absolute, std::uint32_t raw) {
    if (f.absoluteCapable) {
        camera.setRegister(f.absoluteOffset, std::bit_cast<std::uint32_t>(static_cast<float>(absolute)));
        return;
    }
    const std::uint32_t control = camera.registerValue(f.controlOffset);
    camera.setRegister(f.controlOffset, (control & ~0xFFFu) | std::clamp(raw, f.min, f.max));
}

bool automatic(const FeatureReading& f) { return f.present && (f.autoOn || f.onePush); }

// The range of the feature in its own unit (seconds or dB for absolute values).
std::pair<double, double> absoluteRange(const SimCamera& camera, const FeatureReading& f) {
    const double a = absoluteBound(camera, f, 0), b = absoluteBound(camera, f, 4);
    return {std::min(a, b), std::max(a, b)};
}

// Scales the shutter by `ratio` within its range; returns the part of the ratio it could not take.
double stepShutter(SimCamera& camera, const FeatureReading& f, const SensorSettings& s, double ratio) {
    double us = s.shutterUs * ratio;
    if (f.absoluteCapable) {
        const auto [lo, hi] = absoluteRange(camera, f);
        us = std::clamp(us, lo * 1e6, hi * 1e6);
        writeValue(camera, f, us / 1e6, 0);
    } else {
        const auto raw = static_cast<std::uint32_t>(std::clamp(std::lround(us / kRawShutterUs), long{f.min}, long{f.max}));
        us = raw * kRawShutterUs;
        writeValue(camera, f, 0, raw);
    }
    return ratio * s.shutterUs / std::max(1.0, us);
}

void stepGain(SimCamera& camera, const FeatureReading& f, const SensorSettings& s, double ratio) {
    double db = s.gainDb + 20.0 * std::log10(ratio);
    if (f.absoluteCapable) {
        const auto [lo, hi] = absoluteRange(camera, f);
        writeValue(camera, f, std::clamp(db, lo, hi), 0);
    } else {
        const double range = f.max > f.min ? f.max - f.min : 1;
        const long raw = std::lround(f.min + std::max(0.0, db) / kRawGainRangeDb * range);
        writeValue(camera, f, 0, static_cast<std::uint32_t>(std::clamp(raw, long{f.min}, long{f.max})));
    }
}
}  // namespace

double SensorControl::exposureTarget(const SimCamera& camera) {
    const FeatureReading ae = FeatureReading::read(camera, feature::kAutoExposure);
    if (!ae.present) return kDefaultTarget;
    return std::clamp(ae.fraction(), 0.05, 0.95);
}

void SensorControl::adjust(SimCamera& camera, const SensorSettings& s, double mean) {
    if (s.testPattern) return;
    const FeatureReading shutter = FeatureReading::read(camera, feature::kShutter);
    const FeatureReading gain = FeatureReading::read(camera, feature::kGain);
    if (automatic(shutter) || automatic(gain)) {
        // The light above the black level is what the exposure scales.
        const double target = exposureTarget(camera) - s.black;
        const double seen = std::max(0.002, mean - s.black);
        double ratio = std::clamp(target / seen, 0.25, 4.0);
        if (mean > 0.97) ratio = std::min(ratio, 0.5);  // saturated: the mean says too little
        if (target > 0 && std::abs(ratio - 1.0) > kTolerance) {
            if (automatic(shutter)) ratio = stepShutter(camera, shutter, s, ratio);
            if (automatic(gain) && std::abs(ratio - 1.0) > kTolerance) stepGain(camera, gain, s, ratio);
        }
    }
    const FeatureReading wb = FeatureReading::read(camera, feature::kWhiteBalance);
    if (s.colourSensor && automatic(wb) && wb.on) {
        // The neutral patch's red and blue against its green are the channel gains themselves.
        const auto red = static_cast<std::uint32_t>(std::clamp(std::lround(wb.value / s.red), long{wb.min}, long{wb.max}));
        const auto blue =
            static_cast<std::uint32_t>(std::clamp(std::lround(wb.value2 / s.blue), long{wb.min}, long{wb.max}));
        if (red != wb.value || blue != wb.value2) {
            const std::uint32_t control = camera.registerValue(wb.controlOffset);
            camera.setRegister(wb.controlOffset, (control & ~0xFFFFFFu) | blue << 12 | red);
        }
    }
}

}  // namespace sim
