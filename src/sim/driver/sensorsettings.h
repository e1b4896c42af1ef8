// The settings a simulated sensor images with, read as one snapshot through the camera's register
// accessors (so it holds wherever the camera's register state lives): exposure, gain, black level,
// gamma, saturation and hue, white balance, the look-up table, the maker's image format and test
// pattern, and where on the sensor the current mode's pixels lie. Two equal snapshots give the same
// picture, which is what the renderer caches on.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/camera/simcamera.h"
#include "sim/driver/framegeometry.h"

namespace sim {

// One IIDC feature as its inquiry, control and absolute registers show it.
struct FeatureReading {
    bool present = false, on = false, autoOn = false, onePush = false;
    bool absoluteCapable = false, absoluteControl = false;
    std::uint32_t value = 0, value2 = 0, min = 0, max = 0;
    float absolute = 0.0F;
    std::uint32_t controlOffset = 0, absoluteOffset = 0;  // from the command base; 0: none

    static FeatureReading read(const SimCamera& camera, std::uint32_t id);
    // The value as a fraction of its range (0 at min, 1 at max).
    double fraction() const { return max > min ? (static_cast<double>(value) - min) / (max - min) : 0.0; }
};

// Which sensor pixels the frame's pixels show: output (x, y) shows sensor (left + x step, top + y step).
// A camera of several sensors sends one image per sensor (y counts within the image); sensor i sees
// the scene moved by i x `shift` sensor pixels to the left, and where `panorama` is not 0 the scene
// goes round every `panorama` sensor pixels, as it does for sensors looking out from one head.
struct SensorView {
    std::uint32_t sensorWidth = 0, sensorHeight = 0;
    double left = 0, top = 0, stepX = 1, stepY = 1;
    double shift = 0, panorama = 0;
    bool operator==(const SensorView&) const = default;
};

struct SensorSettings {
    // Light: shutter time and gain; the relative exposure is 1 at 10 ms and 0 dB.
    double shutterUs = 10000, gainDb = 0;
    double black = 0;          // black level, a fraction of full scale
    double gamma = 1;          // 1: linear
    bool colourAdjust = false; // saturation and hue apply
    double saturation = 1, hueDegrees = 0;
    double red = 1, blue = 1;  // channel gains after white balance, green 1
    bool colourSensor = false;
    std::uint32_t tile = 0;    // the sensor's Bayer tile ("RGGB" big-endian)
    bool rawBayer = false;     // mono codings carry the mosaic
    bool mirror = false, bigEndian16 = true;
    std::uint32_t testPattern = 0;   // 1: grey ramp, 2: checkerboard; replaces the scene
    std::uint32_t significantBits = 12;  // of 16-bit samples, left-aligned
    // The look-up table, when on: `lutEntries` entries per channel, channel after channel.
    bool lutOn = false;
    std::uint32_t lutChannels = 0, lutBits = 0, lutEntries = 0;
    std::vector<std::uint32_t> lut;
    std::uint32_t seed = 0;  // the camera's serial number: its own noise
    SensorView view;

    double exposure() const;  // relative light before white balance
    bool operator==(const SensorSettings&) const = default;

    static SensorSettings read(const SimCamera& camera, const StreamState& state, const FrameGeometry& g);
};

// Register offsets of the features the sensor follows.
namespace feature {
constexpr std::uint32_t kBrightness = 0, kAutoExposure = 1, kWhiteBalance = 3, kHue = 4, kSaturation = 5,
                        kGamma = 6, kShutter = 7, kGain = 8;
}

// Raw shutter and gain units of cameras without absolute values.
constexpr double kRawShutterUs = 15.0;
constexpr double kRawGainRangeDb = 24.0;
// White balance settings (V/R, U/B) at which the sensor's own colour cast is cancelled.
constexpr double kNeutralRed = 560.0, kNeutralBlue = 704.0;

}  // namespace sim
