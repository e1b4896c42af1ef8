// The automatic software white balance: a grey-world estimate. A scene is taken to average to grey, so
// the red and blue gains are moved until the red and blue means of the balanced image meet its green
// mean. Each frame gives one step; a few frames settle it, and a frame that is clipped or noisy only
// moves the gains part of the way.
#pragma once

#include <array>
#include <cstdint>

#include <zyn/vistrel.h>

#include "sdk/convert/tileorder.h"

namespace sdk {

struct ChannelMeans {
    double red = 0, green = 0, blue = 0;
    std::uint64_t samples = 0;  // colour sites (or pixels) looked at
};

// The means of an image's colour channels, red and blue through the context's gain tables. Raw8
// mosaics (in `order`), RGB8 and the 3-byte blue-green-red rows carry colour; any other format, a
// null image or an empty one gives false.
bool balancedChannelMeans(const ImageRecord& image, TileOrder order,
                          const std::array<std::uint8_t, 256>& redTable,
                          const std::array<std::uint8_t, 256>& blueTable, ChannelMeans& out);

struct GreyWorldStep {
    std::uint8_t red = 100, blue = 100;  // percent, 1 to 200
    bool settled = false;                // both means within 1% of green, or at a gain's limit
};

// The gains after one step from (red, blue) for means measured through them.
GreyWorldStep greyWorldStep(const ChannelMeans& means, std::uint8_t red, std::uint8_t blue);

}  // namespace sdk
