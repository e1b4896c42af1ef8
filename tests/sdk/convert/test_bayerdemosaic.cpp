// Bilinear demosaicing: the four tile orders, exact interpolation on a small mosaic, 16-bit
// precision, and the vectorised interior against the neighbour rule on larger mosaics.
#include <gtest/gtest.h>

#include <random>

#include "convertfixture.h"
#include "sdk/convert/bayerdemosaic.h"
#include "sdk/convert/imageconverter.h"

namespace {

using converttest::bgruTarget;
using converttest::pixels;
using converttest::record;
using converttest::rgb;
using sdk::BayerColour;
using sdk::TileOrder;

constexpr TileOrder kOrders[] = {TileOrder::Rggb, TileOrder::Grbg, TileOrder::Gbrg, TileOrder::Bggr};

struct Colour16 {
    std::uint16_t r, g, b;
};

std::uint16_t siteOf(const Colour16& c, BayerColour colour) {
    return colour == BayerColour::Red ? c.r : colour == BayerColour::Green ? c.g : c.b;
}

// The mosaic a sensor with this tile order records of a scene of one colour.
std::vector<std::uint8_t> uniformMosaic(TileOrder order, int rows, int columns, Colour16 c, int bytes) {
    std::vector<std::uint8_t> sites(static_cast<std::size_t>(rows) * columns * bytes);
    for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < columns; ++col) {
            const std::uint16_t v = siteOf(c, sdk::bayerColourAt(order, r, col));
            std::uint8_t* p = sites.data() + (static_cast<std::size_t>(r) * columns + col) * bytes;
            p[0] = static_cast<std::uint8_t>(v);
            if (bytes == 2) p[1] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return sites;
}

std::vector<std::uint32_t> demosaic(std::vector<std::uint8_t>& sites, int rows, int columns, int bytes,
                                    TileOrder order) {
    const ImageRecord in =
        record(rows, columns, columns * bytes, bytes == 2 ? PixelFormatRaw16 : PixelFormatRaw8, sites.data());
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(rows) * columns * 4, 0xEE);
    ImageRecord out = bgruTarget(buffer);
    EXPECT_EQ(sdk::convertImage(in, out, order), VistrelOk);
    return pixels(buffer.data(), static_cast<std::size_t>(rows) * columns);
}

class EveryTileOrder : public ::testing::TestWithParam<TileOrder> {};

// A scene of one colour comes back as that colour at every pixel, the edges included, only when
// the mosaic is read with its own tile order.
TEST_P(EveryTileOrder, SceneOfOneColourComesBackEverywhere) {
    const TileOrder order = GetParam();
    for (const auto& [rows, columns] : {std::pair{4, 4}, std::pair{37, 66}}) {
        auto sites = uniformMosaic(order, rows, columns, {200, 100, 50}, 1);
        const auto out = demosaic(sites, rows, columns, 1, order);
        EXPECT_EQ(std::count(out.begin(), out.end(), rgb(200, 100, 50)), rows * columns)
            << rows << "x" << columns;
    }
    auto sites = uniformMosaic(order, 4, 4, {200, 100, 50}, 1);
    for (const TileOrder other : kOrders) {
        if (other == order) continue;
        const auto out = demosaic(sites, 4, 4, 1, other);
        EXPECT_NE(out[5], rgb(200, 100, 50)) << "read as order " << static_cast<int>(other);
    }
}

TEST_P(EveryTileOrder, SixteenBitSceneKeepsTheHighBytes) {
    const TileOrder order = GetParam();
    auto sites = uniformMosaic(order, 9, 34, {0xC8FF, 0x6400, 0x3280}, 2);
    const auto out = demosaic(sites, 9, 34, 2, order);
    EXPECT_EQ(std::count(out.begin(), out.end(), rgb(0xC8, 0x64, 0x32)), 9 * 34);
}

std::string orderName(const ::testing::TestParamInfo<TileOrder>& info) {
    constexpr const char* kNames[] = {"RGGB", "GRBG", "GBRG", "BGGR"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Orders, EveryTileOrder, ::testing::ValuesIn(kOrders), orderName);

// An RGGB mosaic with values picked so that every mean is checked by hand:
//   R100  G50  R120  G60
//   G40   B10  G80   B31
//   R140  G70  R160  G90
//   G20   B50  G100  B70
TEST(BayerDemosaic, InterpolatesTheNeighboursOfEachSite) {
    std::vector<std::uint8_t> sites = {100, 50, 120, 60, 40, 10, 80, 31, 140, 70, 160, 90, 20, 50, 100, 70};
    const auto out = demosaic(sites, 4, 4, 1, TileOrder::Rggb);
    auto at = [&](int r, int c) { return out[r * 4 + c]; };
    EXPECT_EQ(at(1, 1), rgb(130, 60, 10));  // blue site: four greens, four diagonal reds
    EXPECT_EQ(at(1, 2), rgb(140, 80, 21));  // green in a blue row: reds above and below, (10+31)/2 rounds up
    EXPECT_EQ(at(2, 1), rgb(150, 70, 30));  // green in a red row: reds left and right
    EXPECT_EQ(at(2, 2), rgb(160, 85, 40));  // red site: (10+31+50+70)/4 = 40.25
    // Edges count only the neighbours inside the image.
    EXPECT_EQ(at(0, 0), rgb(100, 45, 10));
    EXPECT_EQ(at(0, 2), rgb(120, 63, 21));  // greens 50, 60, 80
    EXPECT_EQ(at(0, 3), rgb(120, 60, 31));
    EXPECT_EQ(at(3, 0), rgb(140, 20, 50));
    EXPECT_EQ(at(3, 3), rgb(160, 95, 70));
}

// Means are taken over the 16-bit values before the high byte is kept.
TEST(BayerDemosaic, SixteenBitMeansUseTheFullValues) {
    // 3 x 3 RGGB; the centre is blue, its four greens are 0x01FF, 0x01FF, 0x01FF and 0x0203.
    const std::uint16_t v[9] = {0, 0x01FF, 0, 0x01FF, 0x0500, 0x01FF, 0, 0x0203, 0};
    std::vector<std::uint8_t> sites;
    for (const std::uint16_t s : v) sites.insert(sites.end(), {std::uint8_t(s), std::uint8_t(s >> 8)});
    const auto out = demosaic(sites, 3, 3, 2, TileOrder::Rggb);
    EXPECT_EQ(out[4], rgb(0, 2, 5));
}

TEST(BayerDemosaic, TinyMosaicsLeaveMissingColoursAtZero) {
    std::vector<std::uint8_t> one = {77};
    EXPECT_EQ(demosaic(one, 1, 1, 1, TileOrder::Rggb), (std::vector<std::uint32_t>{rgb(77, 0, 0)}));
    std::vector<std::uint8_t> line = {10, 20, 30};  // G B G of a GBRG first row
    EXPECT_EQ(demosaic(line, 1, 3, 1, TileOrder::Gbrg),
              (std::vector<std::uint32_t>{rgb(0, 10, 20), rgb(0, 20, 20), rgb(0, 30, 20)}));
}

// The rule in its plainest form, to hold the vectorised rows against on random mosaics.
std::uint32_t referencePixel(const std::vector<std::uint8_t>& sites, int rows, int columns, int bytes,
                             TileOrder order, int r, int c) {
    auto site = [&](int rr, int cc) {
        const std::uint8_t* p = sites.data() + (static_cast<std::size_t>(rr) * columns + cc) * bytes;
        return bytes == 2 ? p[0] | (p[1] << 8) : p[0];
    };
    int value[3];
    for (int k = 0; k < 3; ++k) {
        if (static_cast<int>(sdk::bayerColourAt(order, r, c)) == k) {
            value[k] = site(r, c);
            continue;
        }
        int sum = 0, n = 0;
        for (int rr = std::max(0, r - 1); rr <= std::min(rows - 1, r + 1); ++rr)
            for (int cc = std::max(0, c - 1); cc <= std::min(columns - 1, c + 1); ++cc)
                if (static_cast<int>(sdk::bayerColourAt(order, rr, cc)) == k) sum += site(rr, cc), ++n;
        value[k] = n ? (sum + n / 2) / n : 0;
    }
    const int shift = bytes == 2 ? 8 : 0;
    return rgb(value[0] >> shift, value[1] >> shift, value[2] >> shift);
}

TEST(BayerDemosaic, RandomMosaicsFollowTheNeighbourRule) {
    std::mt19937 random(3);
    for (const int bytes : {1, 2}) {
        for (const TileOrder order : kOrders) {
            const int rows = 13, columns = 71;
            std::vector<std::uint8_t> sites(std::size_t{rows} * columns * bytes);
            for (auto& s : sites) s = static_cast<std::uint8_t>(random());
            const auto out = demosaic(sites, rows, columns, bytes, order);
            int wrong = 0;
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c)
                    wrong += out[r * columns + c] != referencePixel(sites, rows, columns, bytes, order, r, c);
            EXPECT_EQ(wrong, 0) << "bytes " << bytes << " order " << static_cast<int>(order);
        }
    }
}

}  // namespace
