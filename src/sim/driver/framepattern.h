// The simulated sensor's picture. Monochrome frames encode the pixel position and the camera's serial
// number in every pixel; colour frames show eight vertical colour bars, as a Bayer mosaic when the
// camera sends raw sensor data. The first eight bytes of each frame are then stamped with the serial
// number and the frame's sequence number (big-endian), so a test can tell which frame landed where.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/driver/framegeometry.h"

namespace sim {

class FramePattern {
  public:
    static constexpr std::uint32_t kStampBytes = 8;

    // How the camera's image data format and test pattern registers shape the picture.
    struct Options {
        std::uint32_t tileFourcc = 0;  // raw mosaic of this tile order ("RGGB" big-endian); 0: none
        bool mirror = false;           // rows run right to left
        bool bigEndian16 = true;       // 16-bit samples most significant byte first
        std::uint32_t testPattern = 0; // 1: grey ramp (x + y), 2: 8 x 8 checkerboard; replaces the scene
    };
    static std::vector<std::uint8_t> render(const FrameGeometry& g, std::uint32_t serial, const Options& options);
    // The grey level of a test pattern at (x, y).
    static std::uint8_t testPatternLevel(std::uint32_t pattern, std::uint32_t x, std::uint32_t y) {
        return pattern == 1 ? static_cast<std::uint8_t>(x + y) : (((x >> 3) ^ (y >> 3)) & 1) ? 255 : 0;
    }
    // The 8-bit and 16-bit values of monochrome pixels.
    static std::uint8_t mono8(std::uint32_t x, std::uint32_t y, std::uint32_t serial) {
        return static_cast<std::uint8_t>(x + 3 * y + serial);
    }
    static std::uint16_t mono16(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t serial) {
        return static_cast<std::uint16_t>(x + y * width + serial);
    }
    // The colour of the bar at column x: red, green, blue.
    static void barColour(std::uint32_t x, std::uint32_t width, std::uint8_t rgb[3]);
    static void stamp(std::uint8_t* frame, std::uint32_t bytes, std::uint32_t serial, std::uint32_t sequence);
    static bool readStamp(const std::uint8_t* frame, std::uint32_t* serial, std::uint32_t* sequence);
};

}  // namespace sim
