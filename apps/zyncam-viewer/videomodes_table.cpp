// The names the status bar gives the fixed video modes and frame rates.
#include "videomodes.h"

#include <zyn/vistrel.h>

namespace {

// Indexed by the mode's distance from VideoMode160x120Yuv444, so the order must follow the
// library's numbering and a new name goes in at its own number.
constexpr const char* kModeNames[] = {
    "160x120 YUV444",  "320x240 YUV422",  "640x480 YUV411",   "640x480 YUV422",  "640x480 RGB",
    "640x480 Y8",      "640x480 Y16",     "800x600 YUV422",   "800x600 RGB",     "800x600 Y8",
    "800x600 Y16",     "1024x768 YUV422", "1024x768 RGB",     "1024x768 Y8",     "1024x768 Y16",
    "1280x960 YUV422", "1280x960 RGB",    "1280x960 Y8",      "1280x960 Y16",    "1600x1200 YUV422",
    "1600x1200 RGB",   "1600x1200 Y8",    "1600x1200 Y16",    "1024x768 Orbinax", "512x384 Orbinax",
    "256x192 Orbinax", "128x96 Orbinax",  "old firmware low resolution",
};

// Indexed by the rate itself; each entry is twice the one before, which frameRateValue relies on
// too.
constexpr const char* kRateNames[] = {"1.875 fps", "3.75 fps", "7.5 fps", "15 fps",
                                      "30 fps",    "60 fps",   "120 fps", "240 fps"};

}  // namespace

QString videoModeName(std::uint32_t mode, std::uint32_t customMode) {
    if (mode == VideoModeCustomImage) return QString("Format 7 mode %1").arg(customMode);
    const std::uint32_t i = mode - VideoMode160x120Yuv444;
    // The subtraction is unsigned and would wrap for a mode below the first one; such modes, like
    // those past the table, get the plain number.
    if (mode >= VideoMode160x120Yuv444 && i < sizeof kModeNames / sizeof *kModeNames) return kModeNames[i];
    return QString("mode %1").arg(mode);
}

QString frameRateName(std::uint32_t rate) {
    if (rate < sizeof kRateNames / sizeof *kRateNames) return kRateNames[rate];
    return {};
}

double frameRateValue(std::uint32_t rate) {
    // Doubles 1.875 once per index: rate 4 gives 1.875 * 16 = 30, rate 7 gives 240.
    return rate < 8 ? 1.875 * (1 << rate) : 0;
}
