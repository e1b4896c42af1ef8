/*
 * Maps a fixed video mode, given by format and mode numbers, to its picture size, pixel coding and
 * sensor arrangement. The table is constant and the lookup returns pointers into it, so they stay
 * valid for the whole run. FrameGeometry::of() takes the formats other than 7 through here and
 * leaves the frame invalid when nothing matches.
 */
#include "sim/driver/framegeometry.h"

namespace sim {

namespace {
// Entries that leave out the last two values carry one sensor's single image. A stacked mode's
// height is the whole stack's: 4608 = 6 x 768.
constexpr FixedModeGeometry kFixedModes[] = {
    {0, 0, 160, 120, PixelCoding::Yuv444},   {0, 1, 320, 240, PixelCoding::Yuv422},
    {0, 2, 640, 480, PixelCoding::Yuv411},   {0, 3, 640, 480, PixelCoding::Yuv422},
    {0, 4, 640, 480, PixelCoding::Rgb8},     {0, 5, 640, 480, PixelCoding::Mono8},
    {0, 6, 640, 480, PixelCoding::Mono16},   {1, 0, 800, 600, PixelCoding::Yuv422},
    {1, 1, 800, 600, PixelCoding::Rgb8},     {1, 2, 800, 600, PixelCoding::Mono8},
    {1, 3, 1024, 768, PixelCoding::Yuv422},  {1, 4, 1024, 768, PixelCoding::Rgb8},
    {1, 5, 1024, 768, PixelCoding::Mono8},   {1, 6, 800, 600, PixelCoding::Mono16},
    {1, 7, 1024, 768, PixelCoding::Mono16},  {2, 0, 1280, 960, PixelCoding::Yuv422},
    {2, 1, 1280, 960, PixelCoding::Rgb8},    {2, 2, 1280, 960, PixelCoding::Mono8},
    {2, 3, 1600, 1200, PixelCoding::Yuv422}, {2, 4, 1600, 1200, PixelCoding::Rgb8},
    {2, 5, 1600, 1200, PixelCoding::Mono8},  {2, 6, 1280, 960, PixelCoding::Mono16},
    {2, 7, 1600, 1200, PixelCoding::Mono16},
    // The spherical camera's modes: its six sensor images stacked, each a Bayer image.
    {5, 0, 1024, 4608, PixelCoding::Raw8, 6, SensorLayout::Stacked},
    {5, 2, 512, 2304, PixelCoding::Raw8, 6, SensorLayout::Stacked},
    {5, 3, 256, 1152, PixelCoding::Raw8, 6, SensorLayout::Stacked},
    {5, 4, 128, 576, PixelCoding::Raw8, 6, SensorLayout::Stacked},
    // The two-sensor stereo camera's older low-resolution mode: both 640 x 480 images in one 16-bit pixel.
    {5, 1, 640, 480, PixelCoding::Mono16, 2, SensorLayout::PixelPairs},
};
}  // namespace

const FixedModeGeometry* findFixedMode(std::uint32_t format, std::uint32_t mode) {
    // The first match wins, so row order matters only between duplicates.
    for (const auto& m : kFixedModes)
        if (m.format == format && m.mode == mode) return &m;
    return nullptr;
}

}  // namespace sim
