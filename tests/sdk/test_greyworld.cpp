// The automatic software white balance: the grey-world estimate on images with a known colour cast,
// and on the frames a host grabs from a simulated colour camera without white balance of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "core/zyncameracontext.h"
#include "core/zyncontextstream.h"
#include "modelcontext.h"
#include "sdk/convert/convertfixture.h"
#include "sdk/greyworld.h"
#include "sim/camera/simiidccamera.h"

namespace {

using converttest::record;
using sdk::TileOrder;

const std::array<std::uint8_t, 256> kIdentity = ZYNCameraContext::gainTable(100);

// A grey scene seen through a cast: red at `r` and blue at `b` of green's level, as a mosaic.
std::vector<std::uint8_t> castMosaic(TileOrder order, int w, int h, double r, double b, std::uint8_t green) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = sdk::bayerColourAt(order, y, x);
            const double level = green * (c == sdk::BayerColour::Red    ? r
                                          : c == sdk::BayerColour::Blue ? b
                                                                        : 1.0);
            px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(std::min(255.0, level));
        }
    return px;
}

// Steps the estimate on one image until it settles; the number of steps taken.
int settle(const ImageRecord& image, TileOrder order, std::uint8_t& red, std::uint8_t& blue) {
    for (int step = 1; step <= 8; ++step) {
        sdk::ChannelMeans m;
        EXPECT_TRUE(sdk::balancedChannelMeans(image, order, ZYNCameraContext::gainTable(red),
                                              ZYNCameraContext::gainTable(blue), m));
        const sdk::GreyWorldStep s = sdk::greyWorldStep(m, red, blue);
        red = s.red;
        blue = s.blue;
        if (s.settled) return step;
    }
    return 99;
}

TEST(GreyWorld, ACastMosaicSettlesOnTheGainsThatUndoIt) {
    struct Case {
        TileOrder order;
        double red, blue;  // the cast, relative to green
        std::uint8_t startRed, startBlue;
        int wantRed, wantBlue;
    };
    const Case cases[] = {
        {TileOrder::Rggb, 0.5, 0.8, 100, 100, 200, 125},
        {TileOrder::Bggr, 0.5, 0.8, 100, 100, 200, 125},
        {TileOrder::Grbg, 1.25, 1.0, 100, 100, 80, 100},
        {TileOrder::Gbrg, 1.0, 2.0, 180, 30, 100, 50},
        // Gains that clip the red sites at the start get there over a few frames all the same.
        {TileOrder::Rggb, 1.0, 1.0, 190, 100, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        auto px = castMosaic(c.order, 64, 48, c.red, c.blue, 120);
        const ImageRecord image = record(48, 64, 64, PixelFormatRaw8, px.data());
        std::uint8_t red = c.startRed, blue = c.startBlue;
        EXPECT_LE(settle(image, c.order, red, blue), 4);
        EXPECT_NEAR(red, c.wantRed, 2);
        EXPECT_NEAR(blue, c.wantBlue, 2);
    }
}

TEST(GreyWorld, RgbRowsBalanceAndFormatsWithoutColourAreRefused) {
    // RGB8 and the 3-byte blue-green-red rows: a cast of red 0.8, blue 1.25.
    for (const std::uint32_t format :
         {std::uint32_t{PixelFormatRgb8}, std::uint32_t{PixelFormatUnlabelled}}) {
        SCOPED_TRACE(format);
        std::vector<std::uint8_t> px;
        for (int i = 0; i < 32 * 8; ++i) {
            const std::uint8_t r = 80, g = 100, b = 125;
            px.insert(px.end(), format == PixelFormatRgb8 ? std::initializer_list<std::uint8_t>{r, g, b}
                                                          : std::initializer_list<std::uint8_t>{b, g, r});
        }
        const ImageRecord image = record(8, 32, 96, format, px.data());
        std::uint8_t red = 100, blue = 100;
        EXPECT_LE(settle(image, TileOrder::Bggr, red, blue), 3);
        EXPECT_EQ(red, 125);
        EXPECT_EQ(blue, 80);
    }
    std::vector<std::uint8_t> px(64 * 4, 100);
    sdk::ChannelMeans m;
    for (const std::uint32_t format : {std::uint32_t{PixelFormatMono8}, std::uint32_t{PixelFormatYuv422}, 0u})
        EXPECT_FALSE(sdk::balancedChannelMeans(record(4, 16, 64, format, px.data()), TileOrder::Rggb,
                                               kIdentity, kIdentity, m))
            << format;
    EXPECT_FALSE(sdk::balancedChannelMeans(record(4, 16, 16, PixelFormatRaw8, nullptr), TileOrder::Rggb,
                                           kIdentity, kIdentity, m));
    EXPECT_FALSE(sdk::balancedChannelMeans(record(1, 16, 16, PixelFormatRaw8, px.data()), TileOrder::Rggb,
                                           kIdentity, kIdentity, m));
}

TEST(GreyWorld, ABlackFrameLeavesTheGains) {
    std::vector<std::uint8_t> px(16 * 16, 0);
    sdk::ChannelMeans m;
    ASSERT_TRUE(sdk::balancedChannelMeans(record(16, 16, 16, PixelFormatRaw8, px.data()), TileOrder::Rggb,
                                          kIdentity, kIdentity, m));
    const sdk::GreyWorldStep s = sdk::greyWorldStep(m, 140, 70);
    EXPECT_TRUE(s.settled);
    EXPECT_EQ(s.red, 140);
    EXPECT_EQ(s.blue, 70);
}

// A colour camera of the simulated bus that has no White Balance feature, so the context balances in
// software. Its colour bars average to grey: gains set off neutral are a known cast that the automatic
// balance must take back out over the frames the host grabs.
std::unique_ptr<sim::SimCamera> colourCameraWithoutWhiteBalance() {
    sim::CameraProfile p = sim::builtInProfile("colour-f7")[0];
    p.features.erase(
        std::remove_if(p.features.begin(), p.features.end(),
                       [](const sim::FeatureSpec& f) { return f.id == CameraPropertyWhiteBalance; }),
        p.features.end());
    return std::make_unique<sim::SimIidcCamera>(p, 4321, 0);
}

TEST(AutoSoftwareWhiteBalance, SettlesOnLiveFramesWithinAFewGrabs) {
    modeltest::ModelContext m(colourCameraWithoutWhiteBalance());
    bool present = false;
    ASSERT_EQ(vistrelQueryProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, &present, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);
    ASSERT_TRUE(present);
    ASSERT_EQ(vistrelStartCustomImage(&m.ctx, 0, 0, 0, 640, 480, 4096, PixelFormatRaw8), 0u);
    // The cast: red and blue gains far from neutral, then one automatic balance.
    ASSERT_EQ(
        vistrelSetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, false, true, true, 150, 60, false),
        0u);
    int grabs = 0;
    while (m.ctx.autoBalanceFrames.load() > 0 && grabs < 20) {
        ImageRecord image{};
        ASSERT_EQ(vistrelGrabImage(&m.ctx, &image, 3000), 0u);
        ASSERT_EQ(image.pixelFormat, static_cast<std::uint32_t>(PixelFormatRaw8));
        ASSERT_EQ(vistrelReleaseImage(&m.ctx, &image), 0u);
        ++grabs;
    }
    EXPECT_LE(grabs, 5);
    bool onePush = false, onOff = false, autoMode = false;
    std::uint32_t red = 0, blue = 0;
    ASSERT_EQ(vistrelGetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, &onePush, &onOff, &autoMode,
                                 &red, &blue),
              0u);
    // The scene seen through the settled gains is grey on average: red and blue meet green. (The
    // sensor's own cast is part of what they undo, so they need not come back to 100.)
    EXPECT_NE(red, 150u);
    EXPECT_NE(blue, 60u);
    EXPECT_EQ(m.ctx.shared.redTable[100], static_cast<std::uint8_t>(std::min(255u, red)));
    {
        ImageRecord image{};
        ASSERT_EQ(vistrelGrabImage(&m.ctx, &image, 3000), 0u);
        const auto order = static_cast<TileOrder>(m.ctx.shared.tileOrder);
        sdk::ChannelMeans means;
        ASSERT_TRUE(sdk::balancedChannelMeans(image, sdk::isValidTileOrder(m.ctx.shared.tileOrder)
                                                         ? order
                                                         : sdk::kDefaultTileOrder,
                                              m.ctx.shared.redTable, m.ctx.shared.blueTable, means));
        ASSERT_EQ(vistrelReleaseImage(&m.ctx, &image), 0u);
        EXPECT_NEAR(means.red / means.green, 1.0, 0.02);
        EXPECT_NEAR(means.blue / means.green, 1.0, 0.02);
    }

    // Without auto nothing moves them again.
    ASSERT_EQ(
        vistrelSetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, false, true, false, 150, 60, false),
        0u);
    ImageRecord image{};
    ASSERT_EQ(vistrelGrabImage(&m.ctx, &image, 3000), 0u);
    ASSERT_EQ(vistrelReleaseImage(&m.ctx, &image), 0u);
    ASSERT_EQ(vistrelGetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, &onePush, &onOff, &autoMode,
                                 &red, &blue),
              0u);
    EXPECT_EQ(red, 150u);
    EXPECT_EQ(blue, 60u);
    EXPECT_EQ(vistrelStop(&m.ctx), 0u);
}

// The host's capture thread runs the automatic balance while the page's thread sets and reads the
// gains: the tables always belong to the gains beside them, and what the page set last stays once the
// balance has nothing more to do. (Under the thread sanitizer this shows an unguarded field at once.)
TEST(AutoSoftwareWhiteBalance, ThePageMaySetTheGainsWhileFramesAreBalanced) {
    modeltest::ModelContext m(colourCameraWithoutWhiteBalance());
    ASSERT_EQ(vistrelStartCustomImage(&m.ctx, 0, 0, 0, 320, 240, 4096, PixelFormatRaw8), 0u);
    std::atomic<bool> grabbing{true};
    std::atomic<int> grabbed{0};
    std::thread capture([&] {
        while (grabbing) {
            ImageRecord image{};
            if (vistrelGrabImage(&m.ctx, &image, 3000) != 0) break;
            vistrelReleaseImage(&m.ctx, &image);
            ++grabbed;
        }
    });
    int mismatches = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int i = 0; grabbed < 20 && std::chrono::steady_clock::now() < until; ++i) {
        const std::uint32_t red = 50 + i % 150, blue = 180 - i % 120;
        ASSERT_EQ(vistrelSetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, false, true, i % 2 == 0, red,
                                     blue, false),
                  0u);
        std::uint32_t r = 0, b = 0;
        ASSERT_EQ(vistrelGetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, nullptr, nullptr, nullptr, &r,
                                     &b),
                  0u);
        EXPECT_LE(r, 200u);
        std::array<std::uint8_t, 256> redTable{}, blueTable{};
        const ZYNCameraContext::SoftwareGains g = m.ctx.balanceTables(redTable, blueTable);
        if (redTable != ZYNCameraContext::gainTable(g.red) || blueTable != ZYNCameraContext::gainTable(g.blue))
            ++mismatches;
    }
    grabbing = false;
    capture.join();
    EXPECT_GE(grabbed.load(), 20);
    EXPECT_EQ(mismatches, 0);
    // The last word is the page's: no balance step may undo it.
    m.ctx.autoBalanceFrames = 0;
    ASSERT_EQ(vistrelSetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, false, true, false, 120, 80, false), 0u);
    ImageRecord image{};
    ASSERT_EQ(vistrelGrabImage(&m.ctx, &image, 3000), 0u);
    ASSERT_EQ(vistrelReleaseImage(&m.ctx, &image), 0u);
    EXPECT_EQ(m.ctx.softwareGains(), (ZYNCameraContext::SoftwareGains{120, 80}));
    EXPECT_EQ(vistrelStop(&m.ctx), 0u);
}

TEST(AutoSoftwareWhiteBalance, AMonochromeModeEndsTheRequestAndKeepsTheGains) {
    modeltest::ModelContext m(colourCameraWithoutWhiteBalance());
    ASSERT_EQ(vistrelStartCustomImage(&m.ctx, 0, 0, 0, 640, 480, 4096, PixelFormatMono8), 0u);
    ASSERT_EQ(
        vistrelSetProperty(&m.ctx, CameraPropertySoftwareWhiteBalance, false, true, true, 150, 60, false),
        0u);
    ImageRecord image{};
    ASSERT_EQ(vistrelGrabImage(&m.ctx, &image, 3000), 0u);
    ASSERT_EQ(vistrelReleaseImage(&m.ctx, &image), 0u);
    EXPECT_EQ(m.ctx.autoBalanceFrames.load(), 0u);
    EXPECT_EQ(m.ctx.redGain, 150);
    EXPECT_EQ(m.ctx.blueGain, 60);
    EXPECT_EQ(vistrelStop(&m.ctx), 0u);
}

}  // namespace
