// The multi-sensor camera's format page on its own: offered modes and rates, a mode change that takes
// the highest offered rate, rate changes, the restart only of a camera that was running, and a mode
// with no rate that leaves the camera stopped.
#include <chrono>
#include <memory>
#include <vector>

#include "pagefixture.h"
#include "resources/dialogs/dialogs.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "ui/pages/corbinaxdlgpage.h"

using namespace dialogs::orbinax;

namespace {

using Modes = std::vector<sim::FixedModeSpec>;

// V_RATE_INQ bits of the rate indexes.
constexpr std::uint32_t rates(std::initializer_list<std::uint32_t> list) {
    std::uint32_t mask = 0;
    for (std::uint32_t r : list) mask |= 1u << (31 - r);
    return mask;
}

struct OrbinaxPage : pagetest::PageFixture<COrbinaxDlgPage> {
    // The six-sensor camera, reached directly, with the given fixed modes of format 5.
    void bindOrbinax(const Modes& modes, std::uint32_t startMode, std::uint32_t startRate) {
        sim::CameraProfile profile = sim::builtInProfile("adapter")[1];
        profile.fixedModes = modes;
        profile.startMode = startMode;
        profile.startRate = startRate;
        std::vector<std::unique_ptr<sim::SimCamera>> cameras;
        cameras.push_back(std::make_unique<sim::SimIidcCamera>(profile, 1234, 0));
        ctx.contextKind = VistrelContextKindSpherical;  // the SDK's context for these cameras
        bind(std::make_unique<sim::TestBus>(std::move(cameras)), 1234);
        page.setSettleTime(0);
    }
    std::pair<std::uint32_t, std::uint32_t> current() {
        std::uint32_t mode = 0, rate = 0;
        EXPECT_EQ(vistrelGetVideoModeAndFrameRate(&ctx, &mode, &rate), 0u);
        return {mode, rate};
    }
    bool checked(int id) { return page.item(id)->isChecked(); }
};

const Modes kAll = {{5, 0, rates({0, 1, 2})},
                    {5, 2, rates({0, 1, 2, 3})},
                    {5, 3, rates({0, 1, 2, 3})},
                    {5, 4, rates({1, 2, 3})}};

TEST_F(OrbinaxPage, OffersOnlyTheCamerasModesAndTheCurrentModesRates) {
    bindOrbinax({{5, 2, rates({0, 1, 2, 3})}, {5, 3, rates({0, 1, 2})}}, 2, 3);
    open();
    EXPECT_FALSE(enabled(Mode1024));
    EXPECT_TRUE(enabled(Mode512));
    EXPECT_TRUE(enabled(Mode256));
    EXPECT_FALSE(enabled(Mode128));
    EXPECT_TRUE(checked(Mode512));
    EXPECT_FALSE(checked(Mode256));
    for (int id : {Rate1_875, Rate3_75, Rate7_5, Rate15}) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_TRUE(checked(Rate15));
    EXPECT_FALSE(checked(Rate7_5));
    EXPECT_EQ(COrbinaxDlgPage::kSettleTimeMs, 2000);
}

TEST_F(OrbinaxPage, ModeChangeTakesTheHighestOfferedRate) {
    // This camera offers 512 x 384 x 6 up to 7.5 Hz only, though 15 Hz would fit the bus.
    bindOrbinax({{5, 2, rates({0, 1, 2})}, {5, 3, rates({0, 1, 2, 3})}}, 3, 3);  // 256 x 192 x 6 at 15 Hz
    open();
    ASSERT_TRUE(driver.click(page, Mode512));
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10024, 2}));
    EXPECT_TRUE(checked(Mode512));
    EXPECT_FALSE(checked(Mode256));
    EXPECT_TRUE(checked(Rate7_5));
    EXPECT_FALSE(enabled(Rate15));
}

// A mode's button is enabled exactly when the core's "any rate" query with the bandwidth check offers
// it; that check weighs the current rate, so 1024 x 768 x 6 (up to 7.5 Hz) waits until the rate is lowered.
TEST_F(OrbinaxPage, AModeIsOfferedAsTheAnyRateQueryWithTheBandwidthCheckSays) {
    bindOrbinax(kAll, 2, 3);  // 512 x 384 x 6 at 15 Hz
    open();
    bool supported = true;
    ASSERT_EQ(vistrelIsVideoModeSupported(&ctx, 10023, 10, &supported, true), 0u);
    EXPECT_FALSE(supported);
    EXPECT_FALSE(enabled(Mode1024));
    ASSERT_TRUE(driver.click(page, Rate7_5));
    EXPECT_TRUE(enabled(Mode1024));
    ASSERT_TRUE(driver.click(page, Mode1024));
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10023, 2}));
    EXPECT_FALSE(enabled(Rate15));
}

// The simulated six-sensor camera does not stream, so the restarts are shown on a camera that does;
// the page works on whatever camera its context holds.
struct OrbinaxPageStreaming : pagetest::PageFixture<COrbinaxDlgPage> {
    void SetUp() override {
        bind("colour-f7");
        page.setSettleTime(0);
        open();
        ASSERT_EQ(vistrelStartLockLatest(&ctx), 0u);
        camera().clearAccessLog();
    }
    std::pair<std::uint32_t, std::uint32_t> current() {
        std::uint32_t mode = 0, rate = 0;
        EXPECT_EQ(vistrelGetVideoModeAndFrameRate(&ctx, &mode, &rate), 0u);
        return {mode, rate};
    }
};

TEST_F(OrbinaxPageStreaming, ModeChangeRestartsARunningCamera) {
    EXPECT_EQ(page.changeMode(10013), 0);  // 1024 x 768 Y8 keeps 30 Hz
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10013, 4}));
    EXPECT_EQ(ctx.started, 1);
    EXPECT_TRUE(camera().streamState().isoEnabled);
    EXPECT_EQ(camera().streamState().format, 1u);
    ASSERT_EQ(vistrelStop(&ctx), 0u);
}

TEST_F(OrbinaxPageStreaming, ClickingTheCheckedRateStillStopsWaitsAndRestarts) {
    page.setSettleTime(50);
    ASSERT_TRUE(driver.click(page, Rate15));  // colour-f7 runs 30 Hz: rate 3 first
    camera().clearAccessLog();
    ASSERT_TRUE(page.item(Rate15)->isChecked());
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(driver.click(page, Rate15));
    EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(50));
    const std::vector<std::uint32_t> iso = camera().writesTo(0x614);
    ASSERT_GE(iso.size(), 2u);
    EXPECT_EQ(iso.front() & 0x80000000u, 0u);
    EXPECT_NE(iso.back() & 0x80000000u, 0u);
    EXPECT_EQ(ctx.started, 1);
    EXPECT_EQ(current().second, 3u);
    ASSERT_EQ(vistrelStop(&ctx), 0u);
}

TEST_F(OrbinaxPageStreaming, ModeWithoutAnOfferedRateLeavesTheCameraStoppedInItsOldMode) {
    EXPECT_EQ(page.changeMode(10023), 0);  // not offered by this camera at any rate
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10005, 4}));
    EXPECT_EQ(ctx.started, 0);
    EXPECT_FALSE(camera().streamState().isoEnabled);
}

TEST_F(OrbinaxPage, ChangesLeaveAStoppedCameraStopped) {
    bindOrbinax(kAll, 2, 3);
    open();
    ASSERT_TRUE(driver.click(page, Mode256));
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10025, 3}));
    ASSERT_TRUE(driver.click(page, Rate3_75));
    EXPECT_EQ(current().second, 1u);
    EXPECT_EQ(ctx.started, 0);
    EXPECT_FALSE(camera().streamState().isoEnabled);
}

}  // namespace
