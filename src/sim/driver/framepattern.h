// The simulated sensor's picture: the scene (scene.h) imaged through the camera's own settings
// (sensorsettings.h) in the order a camera applies them: exposure and gain scale the light and
// saturate at full scale, sensor noise grows with gain, then the black level, gamma, saturation and
// hue, the look-up table and the output's bit depth; colour sensors see through their Bayer tile. The
// maker's test patterns replace the scene. The first eight bytes of each frame are then stamped with
// the serial number and the frame's sequence number (big-endian), so a test can tell which frame
// landed where.
//
// Cameras of several sensors send one image per sensor in a frame (framegeometry.h): each is rendered
// as a sensor of its own seeing the scene from its own place (sensorsettings.h), with its own noise.
//
// A FramePattern keeps what has not changed: the still scene at the mode's pixels, the value tables of
// the current settings, the frame they give without noise and one frame of the sensor's noise at
// each pixel (its size follows the pixel's light and the gain). Each frame has noise of its own: every
// sensor row takes that noise added or taken away, by a choice seeded by the camera's serial number
// and the frame's sequence number, so the noise of two frames is uncorrelated and of the same spread,
// the mean of n frames has 1/n of its variance, a sensor pixel has the same noise in every mode that
// shows it, and a test repeats a sequence exactly. A new frame costs one pass that adds the noise while
// it copies, and the turning bar drawn at its time; a frame larger than the processor's cache is
// copied past the cache, to the memory its receiver reads from.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/driver/framegeometry.h"
#include "sim/driver/sensorsettings.h"

namespace sim {

class FramePattern {
  public:
    static constexpr std::uint32_t kStampBytes = 8;
    // The turning bar's noise changes as it moves, between this many noise patterns.
    static constexpr std::uint32_t kNoiseFrames = 2;

    // Makes frame `sequence` at `timeUs` (the camera's clock) ready for copy().
    void prepare(const FrameGeometry& g, const SensorSettings& s, std::uint64_t timeUs, std::uint64_t sequence);
    // Bytes [offset, offset + n) of the prepared frame.
    void copy(std::uint8_t* out, std::uint32_t offset, std::uint32_t n) const;
    std::uint32_t frameBytes() const { return geometry_.frameBytes; }
    // The prepared frame's mean level (luminance), 0 black to 1 full scale.
    double meanLevel() const { return mean_; }

    // One whole frame, unstamped.
    static std::vector<std::uint8_t> render(const FrameGeometry& g, const SensorSettings& s, std::uint64_t timeUs,
                                            std::uint64_t sequence);

    // The grey level of a test pattern at (x, y).
    static std::uint8_t testPatternLevel(std::uint32_t pattern, std::uint32_t x, std::uint32_t y) {
        return pattern == 1 ? static_cast<std::uint8_t>(x + y) : (((x >> 3) ^ (y >> 3)) & 1) ? 255 : 0;
    }
    static void stamp(std::uint8_t* frame, std::uint32_t bytes, std::uint32_t serial, std::uint32_t sequence);
    static bool readStamp(const std::uint8_t* frame, std::uint32_t* serial, std::uint32_t* sequence);

  private:
    struct Tables {
        std::array<std::vector<std::int32_t>, 3> light, noise;  // per channel, by scene level
        std::vector<std::uint16_t> tone;                        // linear light -> 12-bit (black, gamma)
        std::array<std::vector<std::uint16_t>, 3> out;          // 12-bit -> output code (LUT, bit depth)
        std::int32_t m[3][3] = {};                              // saturation and hue, Q12 on (Y, U, V)
    };
    // The turning bar at one angle step: per row the pixels x0..x1 it covers, packed as the frame is,
    // back to back in `bytes`.
    struct Span {
        std::uint32_t y, x0, x1;
        std::size_t at;
    };
    struct Overlay {
        bool ready = false;
        std::uint32_t step = 0;
        std::vector<Span> spans;
        std::vector<std::uint8_t> bytes;
    };

    bool sameGeometry(const FrameGeometry& g) const;
    // The 8-bit images one under the other that a frame of woven pairs is made from.
    static FrameGeometry pairGeometry(const FrameGeometry& g);
    // `streaming` writes past the processor's cache (driver/framecopy.h).
    void copyPrepared(std::uint8_t* out, std::uint32_t offset, std::uint32_t n, bool streaming) const;
    // Frames too large for the cache are handed on past it: the receiver reads them on another processor.
    bool streamed() const;
    template <class ColourAt>
    void sampleRow(std::uint32_t y, std::uint32_t x0, std::uint32_t x1, ColourAt colourAt, std::uint16_t* levels);
    void buildStill();
    // Row y of a further sensor from the first sensor's, where the views allow; false where not.
    template <class ColourAt>
    bool reuseFirstSensor(std::uint32_t y, std::uint16_t* row, ColourAt colourAt);
    void buildTables();
    // The frame without noise and the noise at each sample.
    void buildFrames();
    // Bytes [offset, offset + n) of the frame without noise, with this frame's noise added.
    void copyNoisy(std::uint8_t* out, std::uint32_t offset, std::uint32_t n, bool streaming) const;
    // The signs of sensor rows 64 * word ... 64 * word + 63 in the prepared frame, one bit each.
    std::uint64_t noiseSigns(std::uint64_t word) const;
    void buildRuns();
    void buildOverlay(std::uint32_t step);
    // Renders pixels x0..x1 of row y with noise k (kNoNoise: none) into `dst` (the byte of pixel x0);
    // `levels` holds the scene levels of those pixels (channels() per pixel).
    static constexpr std::uint32_t kNoNoise = 0xFFFFFFFF;
    void shadeRow(std::uint32_t y, std::uint32_t x0, std::uint32_t x1, const std::uint16_t* levels, std::uint32_t k,
                  std::uint8_t* dst, double* sum);
    void pack(const std::uint16_t* codes, std::uint32_t count, std::uint8_t* dst) const;
    std::uint32_t channels() const;
    std::uint32_t rowsPerSensor() const;
    // The scene's x seen by sensor `sensor` at its own sensor x.
    double sceneX(std::uint32_t sensor, double x) const;
    void weavePairs();
    int channelAt(std::uint32_t x, std::uint32_t y) const;  // raw mosaic: the tile's colour there
    double sensorX(std::uint32_t x) const;
    double sensorY(std::uint32_t y) const;
    std::uint32_t bytesFor(std::uint32_t pixels) const;

    FrameGeometry geometry_;
    SensorSettings settings_;
    bool haveStill_ = false, haveTables_ = false;
    std::vector<std::uint16_t> still_;  // channels() levels per pixel
    Tables tables_;
    std::vector<std::uint8_t> clean_;      // the frame without noise
    std::vector<std::int8_t> residual8_;   // the noise of each byte of 8-bit samples
    std::vector<std::int16_t> residual_;   // the noise of each 16-bit sample of wide codings
    // The frame's bytes by the sensor row they show: run i ends before byte runs_[i].end.
    struct NoiseRun {
        std::uint32_t end;
        std::uint64_t cell;
    };
    std::vector<NoiseRun> runs_;
    bool framesReady_ = false;
    bool noisy_ = false;                   // the prepared frame carries noise (test patterns do not)
    std::uint64_t noiseKey_ = 0;           // the prepared frame's noise: serial number and sequence
    Overlay overlay_;
    std::vector<std::uint16_t> scratch_;  // one row's output codes
    // Two sensors woven into 16-bit pixels: rendered as two 8-bit images one under the other, then woven.
    bool pairs_ = false;
    std::vector<std::uint8_t> woven_;
    double mean_ = 0;
};

}  // namespace sim
