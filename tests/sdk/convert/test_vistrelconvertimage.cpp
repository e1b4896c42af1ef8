// The C function: null records, the context's tile order, and the codes hosts and the graph
// pages see.
#include <gtest/gtest.h>

#include "convertfixture.h"
#include "sdk/convert/contexttileorder.h"

namespace {

using converttest::bgruTarget;
using converttest::pixels;
using converttest::record;
using converttest::rgb;

// A 2 x 2 mosaic R=200 G=100 G=100 B=50 in RGGB order; read as BGGR its red and blue swap.
struct Mosaic {
    Mosaic() : buffer(16) {
        const std::uint8_t values[4] = {200, 100, 100, 50};
        sites.assign(values, values + 4);
        in = record(2, 2, 2, PixelFormatRaw8, sites.data());
        out = bgruTarget(buffer);
    }
    std::vector<std::uint8_t> sites;
    std::vector<std::uint8_t> buffer;
    ImageRecord in;
    ImageRecord out;
    std::uint32_t first() const { return pixels(buffer.data(), 1)[0]; }
};

// Stand-ins for two contexts: only their addresses are used.
ZYNCameraContext* fakeContext(int which) {
    static char storage[2];
    return reinterpret_cast<ZYNCameraContext*>(&storage[which]);
}

class ContextLookup : public ::testing::Test {
  protected:
    void TearDown() override { sdk::setContextTileOrderLookup(nullptr); }
};

TEST_F(ContextLookup, NullRecordsAreRefused) {
    Mosaic m;
    EXPECT_EQ(vistrelConvertImage(nullptr, nullptr, &m.out), VistrelInvalidArgument);
    EXPECT_EQ(vistrelConvertImage(nullptr, &m.in, nullptr), VistrelInvalidArgument);
}

TEST_F(ContextLookup, WithoutAContextMosaicsAreReadAsBggr) {
    Mosaic m;
    ASSERT_EQ(vistrelConvertImage(nullptr, &m.in, &m.out), VistrelOk);
    EXPECT_EQ(m.first(), rgb(50, 100, 200));
}

TEST_F(ContextLookup, ContextGivesTheTileOrder) {
    sdk::setContextTileOrderLookup([](const ZYNCameraContext* ctx, sdk::TileOrder* order) -> VistrelResult {
        if (ctx != fakeContext(0)) return VistrelNotInitialized;
        *order = sdk::TileOrder::Rggb;
        return VistrelOk;
    });
    Mosaic m;
    ASSERT_EQ(vistrelConvertImage(fakeContext(0), &m.in, &m.out), VistrelOk);
    EXPECT_EQ(m.first(), rgb(200, 100, 50));
    // A context the lookup refuses fails the conversion with its code, and nothing is written.
    Mosaic refused;
    EXPECT_EQ(vistrelConvertImage(fakeContext(1), &refused.in, &refused.out), VistrelNotInitialized);
    EXPECT_EQ(refused.first(), 0u);
    // Formats without a mosaic never ask the context.
    std::vector<std::uint8_t> grey = {9};
    const ImageRecord mono = record(1, 1, 1, PixelFormatMono8, grey.data());
    EXPECT_EQ(vistrelConvertImage(fakeContext(1), &mono, &refused.out), VistrelOk);
    EXPECT_EQ(refused.first(), rgb(9, 9, 9));
}

TEST_F(ContextLookup, NonNullContextWithoutLookupUsesTheDefaultOrder) {
    Mosaic m;
    ASSERT_EQ(vistrelConvertImage(fakeContext(0), &m.in, &m.out), VistrelOk);
    EXPECT_EQ(m.first(), rgb(50, 100, 200));
}

TEST_F(ContextLookup, RecordFaultsGiveTheirCodes) {
    Mosaic m;
    m.in.pixelFormat = 0x12345;
    EXPECT_EQ(vistrelConvertImage(nullptr, &m.in, &m.out), VistrelUnknownMode);
    Mosaic small;
    small.out.rows = 1;
    EXPECT_EQ(vistrelConvertImage(nullptr, &small.in, &small.out), VistrelBufferTooSmall);
    Mosaic tight;
    tight.in.rowIncrement = 1;
    EXPECT_EQ(vistrelConvertImage(nullptr, &tight.in, &tight.out), VistrelInvalidArgument);
}

}  // namespace
