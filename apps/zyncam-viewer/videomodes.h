// Names of video modes and frame rates for the status bar and file names.
#pragma once

#include <QString>
#include <cstdint>

// "640x480 Y8", or "Format 7 mode N" for the custom image mode.
QString videoModeName(std::uint32_t mode, std::uint32_t customMode);
// "30 fps"; empty for the custom image rate and unknown indices.
QString frameRateName(std::uint32_t rate);
// Frames per second of a fixed rate index; 0 when it has none.
double frameRateValue(std::uint32_t rate);
