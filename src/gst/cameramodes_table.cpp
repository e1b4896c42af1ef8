// The fixed video modes a camera may offer, the frame rates, and how each pixel format is named in
// GStreamer caps.
#include "gst/cameramodes.h"

namespace zyngst {

namespace {

// Formats 0 to 2 in the order of enum VistrelVideoMode.
constexpr FixedMode kFixedModes[] = {
    {VideoMode160x120Yuv444, 160, 120, PixelFormatYuv444, "160x120-yuv444"},
    {VideoMode320x240Yuv422, 320, 240, PixelFormatYuv422, "320x240-yuv422"},
    {VideoMode640x480Yuv411, 640, 480, PixelFormatYuv411, "640x480-yuv411"},
    {VideoMode640x480Yuv422, 640, 480, PixelFormatYuv422, "640x480-yuv422"},
    {VideoMode640x480Rgb, 640, 480, PixelFormatRgb8, "640x480-rgb"},
    {VideoMode640x480Y8, 640, 480, PixelFormatMono8, "640x480-mono8"},
    {VideoMode640x480Y16, 640, 480, PixelFormatMono16, "640x480-mono16"},
    {VideoMode800x600Yuv422, 800, 600, PixelFormatYuv422, "800x600-yuv422"},
    {VideoMode800x600Rgb, 800, 600, PixelFormatRgb8, "800x600-rgb"},
    {VideoMode800x600Y8, 800, 600, PixelFormatMono8, "800x600-mono8"},
    {VideoMode800x600Y16, 800, 600, PixelFormatMono16, "800x600-mono16"},
    {VideoMode1024x768Yuv422, 1024, 768, PixelFormatYuv422, "1024x768-yuv422"},
    {VideoMode1024x768Rgb, 1024, 768, PixelFormatRgb8, "1024x768-rgb"},
    {VideoMode1024x768Y8, 1024, 768, PixelFormatMono8, "1024x768-mono8"},
    {VideoMode1024x768Y16, 1024, 768, PixelFormatMono16, "1024x768-mono16"},
    {VideoMode1280x960Yuv422, 1280, 960, PixelFormatYuv422, "1280x960-yuv422"},
    {VideoMode1280x960Rgb, 1280, 960, PixelFormatRgb8, "1280x960-rgb"},
    {VideoMode1280x960Y8, 1280, 960, PixelFormatMono8, "1280x960-mono8"},
    {VideoMode1280x960Y16, 1280, 960, PixelFormatMono16, "1280x960-mono16"},
    {VideoMode1600x1200Yuv422, 1600, 1200, PixelFormatYuv422, "1600x1200-yuv422"},
    {VideoMode1600x1200Rgb, 1600, 1200, PixelFormatRgb8, "1600x1200-rgb"},
    {VideoMode1600x1200Y8, 1600, 1200, PixelFormatMono8, "1600x1200-mono8"},
    {VideoMode1600x1200Y16, 1600, 1200, PixelFormatMono16, "1600x1200-mono16"},
};

// Raw formats carry their tile order, filled in from the camera; the 16-bit samples come low byte
// first, as the SDK delivers them.
constexpr CapsFormat kCapsFormats[] = {
    {PixelFormatMono8, "video/x-raw", "GRAY8", 1, 1},
    {PixelFormatMono16, "video/x-raw", "GRAY16_LE", 2, 1},
    {PixelFormatMono16, "video/x-raw", "GRAY16_BE", 2, 1, true},
    {PixelFormatRgb8, "video/x-raw", "RGB", 3, 1},
    {PixelFormatYuv422, "video/x-raw", "UYVY", 2, 1},
    {PixelFormatYuv411, "video/x-raw", "IYU1", 3, 2},
    {PixelFormatYuv444, "video/x-raw", "IYU2", 3, 1},
    {PixelFormatRaw8, "video/x-bayer", nullptr, 1, 1},
    {PixelFormatRaw16, "video/x-bayer", nullptr, 2, 1},
};

constexpr const char* kTileNames[] = {"rggb", "grbg", "gbrg", "bggr"};

}  // namespace

std::span<const FixedMode> fixedModes() {
    return kFixedModes;
}

std::span<const CapsFormat> capsFormats() {
    return kCapsFormats;
}

const char* tileName(std::uint32_t order) {
    return order < 4 ? kTileNames[order] : kTileNames[3];
}

}  // namespace zyngst
