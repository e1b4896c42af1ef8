// What one frame of the camera's current mode looks like on the wire: size, pixel coding and how many
// packets carry it, worked out from the camera's stream state and the IIDC fixed-mode table.
#pragma once

#include <cstdint>

#include "sim/camera/simcamera.h"

namespace sim {

// Pixel codings by IIDC colour coding identifier (Format 7 COLOR_CODING_ID).
enum class PixelCoding : std::uint32_t {
    Mono8 = 0, Yuv411 = 1, Yuv422 = 2, Yuv444 = 3, Rgb8 = 4, Mono16 = 5, Rgb16 = 6,
    SignedMono16 = 7, SignedRgb16 = 8, Raw8 = 9, Raw16 = 10,
};

// How a multi-sensor camera's mode carries its sensor images: one image, the images one under the other
// (the frame's height is that of all of them), or two 8-bit images woven into 16-bit pixels (the first
// sensor's sample, then the second's).
enum class SensorLayout : std::uint32_t { Single, Stacked, PixelPairs };

struct FrameGeometry {
    std::uint32_t width = 0, height = 0;
    std::uint32_t sensors = 1;  // sensor images in one frame
    SensorLayout layout = SensorLayout::Single;
    PixelCoding coding = PixelCoding::Mono8;
    std::uint32_t frameBytes = 0;  // image bytes (no padding)
    std::uint32_t packetBytes = 0;
    std::uint32_t packets = 0;     // per frame
    std::uint64_t intervalUs = 0;  // time between frames
    bool valid = false;

    // Bytes per pixel times 8 (YUV 4:1:1 has 12 bits per pixel).
    static std::uint32_t bitsPerPixel(PixelCoding coding);
    static FrameGeometry of(const StreamState& state);
};

// One fixed mode (the IIDC formats 0 to 2, and the maker's format 5).
struct FixedModeGeometry {
    std::uint32_t format, mode, width, height;
    PixelCoding coding;
    std::uint32_t sensors = 1;
    SensorLayout layout = SensorLayout::Single;
};
const FixedModeGeometry* findFixedMode(std::uint32_t format, std::uint32_t mode);

}  // namespace sim
