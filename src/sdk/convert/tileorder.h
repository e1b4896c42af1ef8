// The Bayer tile order of a raw image: which colour each site of the repeating 2 x 2 tile holds. The
// values are the camera context's stippled tile order field, read from BAYER_TILE_MAPPING.
#pragma once

#include <cstdint>

namespace sdk {

enum class TileOrder : std::uint32_t {
    Rggb = 0,  // row 0: R G, row 1: G B
    Grbg = 1,
    Gbrg = 2,
    Bggr = 3,  // also what the context records for an unknown mapping
};

// What a raw image is demosaiced with when nothing says otherwise: the context's value for
// "BGGR or unknown".
constexpr TileOrder kDefaultTileOrder = TileOrder::Bggr;

enum class BayerColour : std::uint8_t { Red, Green, Blue };

// The colour of the site at (row, column) for the given order.
constexpr BayerColour bayerColourAt(TileOrder order, int row, int column) {
    constexpr BayerColour R = BayerColour::Red, G = BayerColour::Green, B = BayerColour::Blue;
    constexpr BayerColour tiles[4][4] = {{R, G, G, B}, {G, R, B, G}, {G, B, R, G}, {B, G, G, R}};
    return tiles[static_cast<std::uint32_t>(order) & 3u][(row & 1) * 2 + (column & 1)];
}

constexpr bool isValidTileOrder(std::uint32_t value) {
    return value <= 3u;
}

}  // namespace sdk
