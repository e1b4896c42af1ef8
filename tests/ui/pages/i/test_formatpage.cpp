// The Format/Frame Rate page: the mode and rate radios against what the camera offers and what fits
// the bus, mode and rate changes, the bus speed and pixel clock texts.
#include <set>
#include <string>

#include "pagefixture.h"
#include "resources/dialogs/dialogs.h"
#include "ui/pages/cvisformatdlgpage.h"

using namespace dialogs::format;

namespace {

// The tests drive the page with clicks and compare what it shows with the core's own answers, and
// the changes they make with the camera's stream state. They bind a camera, put the context or the
// camera in the wanted state, open the page, then click or read. The helpers ask the same context
// that the page is bound to, so a click has to reach the core and not just move a radio. Modes are
// the core's numbers, such as 10005 for 640 x 480 Y8. Rate index r stands for 1.875 x 2^r Hz, so 3
// is 15 Hz and 5 is 60 Hz.
struct FormatPage : pagetest::PageFixture<CVisFormatDlgPage> {
    std::pair<std::uint32_t, std::uint32_t> current() {
        std::uint32_t mode = 0, rate = 0;
        EXPECT_EQ(vistrelGetVideoModeAndFrameRate(&ctx, &mode, &rate), 0u);
        return {mode, rate};
    }
    // The last argument leaves out the bandwidth check, so a mode too fast for the bus still
    // counts as offered; fitsBus() answers that other question.
    bool offered(std::uint32_t mode, std::uint32_t rate) {
        bool answer = false;
        EXPECT_EQ(vistrelIsVideoModeSupported(&ctx, mode, rate, &answer, false), 0u);
        return answer;
    }
    bool fitsBus(std::uint32_t mode, std::uint32_t rate) {
        bool answer = false;
        EXPECT_EQ(vistrelCheckVideoModeBandwidth(&ctx, mode, rate, &answer), 0u);
        return answer;
    }
    // Shows the page again so that it refreshes.
    void reactivate() {
        // Leaving the page and coming back makes it read the camera again. Both switches are
        // drained so that the page has handled one before the next begins.
        sheet.setActivePage(1);
        driver.drain();
        sheet.setActivePage(0);
        driver.drain();
    }
};

TEST_F(FormatPage, ModeRadiosShowWhatTheCameraOffers) {
    bind("colour-f7");
    open();
    // The camera's inquiry registers offer these fixed modes and no others.
    const std::set<unsigned> offeredModes = {10003, 10004, 10005, 10006, 10011, 10013, 10017, 10021};
    for (const ModeRadio& m : kModeRadios) {
        EXPECT_EQ(visible(m.id), offeredModes.count(m.videoMode) == 1) << m.videoMode;
        EXPECT_EQ(page.item(m.id)->isChecked(), m.videoMode == 10005) << m.videoMode;
    }
    EXPECT_FALSE(enabled(CustomMode));
    EXPECT_FALSE(page.item(CustomMode)->isChecked());
    // 640 x 480 Y8 offers 1.875 to 60 Hz; 30 Hz is set.
    for (std::uint32_t r = 0; r < 8; ++r) {
        EXPECT_EQ(visible(kRateRadios[r]), r <= 5) << r;
        // Hidden and disabled are separate states: a rate the mode lacks is hidden, while an
        // offered rate that exceeds the bus is shown greyed.
        EXPECT_EQ(enabled(kRateRadios[r]), fitsBus(10005, r)) << r;
        EXPECT_EQ(page.item(kRateRadios[r])->isChecked(), r == 4) << r;
    }
    EXPECT_FALSE(enabled(CustomRate));
    EXPECT_EQ(text(AsyncSpeed), "S800");  // the camera's and the bus's highest
    EXPECT_EQ(text(IsochSpeed), "S800");
    EXPECT_EQ(text(PixelClock), "48.000 MHz");
}

TEST_F(FormatPage, SlowBusDisablesRatesThatDoNotFitButKeepsThemShown) {
    bind("colour-f7");
    ASSERT_EQ(vistrelSetBusSpeeds(&ctx, 1, 1), 0u);
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&ctx, 10003, 4), 0u);  // 640 x 480 YUV 422, 30 Hz
    open();
    EXPECT_EQ(text(AsyncSpeed), "S100");
    EXPECT_EQ(text(IsochSpeed), "S100");
    // The test depends on this: 640 x 480 x 2 bytes x 30 Hz is about 147 Mbit/s, more than an S100
    // bus carries.
    ASSERT_FALSE(fitsBus(10003, 4));
    EXPECT_TRUE(visible(kRateRadios[4]));
    EXPECT_FALSE(enabled(kRateRadios[4]));
    EXPECT_TRUE(page.item(kRateRadios[4])->isChecked());
    EXPECT_TRUE(enabled(kRateRadios[0]));
    for (const ModeRadio& m : kModeRadios) {
        if (!offered(m.videoMode, 10)) continue;
        // Finds the lowest rate at which the mode is offered and passes the bandwidth check. With
        // none, r ends at 7 and fitsBus() is asked about that index, so the expected state is
        // defined for those modes too.
        std::uint32_t r = 0;
        while (r < 7) {
            bool ok = false;
            vistrelIsVideoModeSupported(&ctx, m.videoMode, r, &ok, true);
            if (ok) break;
            ++r;
        }
        EXPECT_EQ(enabled(m.id), fitsBus(m.videoMode, r)) << m.videoMode;
    }
}

TEST_F(FormatPage, NewModeKeepsTheRateWhenOfferedElseTakesTheHighestThatFits) {
    bind("colour-f7");
    open();
    ASSERT_TRUE(driver.click(page, 8131));  // 1024 x 768 Y8 offers 30 Hz
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10013, 4}));
    EXPECT_TRUE(page.item(8131)->isChecked());
    EXPECT_TRUE(page.item(kRateRadios[4])->isChecked());

    ASSERT_TRUE(driver.click(page, 8116));  // back to 640 x 480 Y8
    ASSERT_TRUE(driver.click(page, kRateRadios[5]));
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10005, 5}));
    ASSERT_TRUE(driver.click(page, 8114));  // 640 x 480 RGB offers up to 15 Hz
    // The old rate, index 5, is not offered in the new mode, so the page falls back to index 3,
    // the highest that is offered and fits.
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10004, 3}));
    EXPECT_TRUE(page.item(kRateRadios[3])->isChecked());
    EXPECT_FALSE(visible(kRateRadios[4]));
}

TEST_F(FormatPage, ChangesStopAndRestartAStartedCameraAndLeaveAStoppedOneStopped) {
    bind("colour-f7");
    open();
    ASSERT_EQ(vistrelStartLockLatest(&ctx), 0u);
    ASSERT_TRUE(driver.click(page, 8131));  // 1024 x 768 Y8
    EXPECT_EQ(ctx.started, 1);
    EXPECT_TRUE(camera().streamState().isoEnabled);
    // The stream state holds the camera's own format and mode pair, so the core's 10013 appears
    // here as format 1, mode 5.
    EXPECT_EQ(camera().streamState().format, 1u);
    EXPECT_EQ(camera().streamState().mode, 5u);
    ASSERT_TRUE(driver.click(page, kRateRadios[2]));
    EXPECT_EQ(ctx.started, 1);
    EXPECT_EQ(camera().streamState().rate, 2u);
    EXPECT_EQ(current(), (std::pair<std::uint32_t, std::uint32_t>{10013, 2}));

    ASSERT_EQ(vistrelStop(&ctx), 0u);
    ASSERT_TRUE(driver.click(page, 8116));
    EXPECT_EQ(current().first, 10005u);
    EXPECT_EQ(ctx.started, 0);
    EXPECT_FALSE(camera().streamState().isoEnabled);
}

TEST_F(FormatPage, CustomImageModeChecksCustomAndDisablesTheRates) {
    bind("colour-f7");
    CustomImageSettings settings{0, 0, 640, 480, 0, 50.0F, 0x1};
    ASSERT_EQ(vistrelSetCustomImageSettings(&ctx, 0, &settings), 0u);
    // The page must open with the custom mode already current, because no radio is clicked in this
    // test.
    ASSERT_EQ(current().first, 10100u);
    open();
    EXPECT_TRUE(page.item(CustomMode)->isChecked());
    for (int id : kRateRadios) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_FALSE(enabled(CustomRate));
    EXPECT_TRUE(page.item(CustomRate)->isChecked());
}

TEST_F(FormatPage, PixelClockReadsTheRegisterAsASingle) {
    bind("colour-f7");
    open();
    // As a single this is 1.33333 x 2^24, about 22369620 Hz, hence 22.370 MHz. The register
    // changes behind the open page, so the text follows after a refresh.
    camera().setRegister(0x1AF0, 0x4BAAAAAA);
    reactivate();
    EXPECT_EQ(text(PixelClock), "22.370 MHz");
    EXPECT_EQ(CVisFormatDlgPage::pixelClockText(0x7F800000), "0.100 MHz");   // +infinity
    EXPECT_EQ(CVisFormatDlgPage::pixelClockText(0xFF800000), "-0.100 MHz");  // -infinity
    EXPECT_EQ(CVisFormatDlgPage::pixelClockText(0x7FC00000), "0.100 MHz");   // not a number
}

TEST(FormatSpeeds, SpeedTexts) {
    // Speeds are single bits, and bit n stands for 100 x 2^n: 8 is bit 3, so S800. Zero and a mix
    // of bits such as 3 give NA.
    const std::pair<std::uint32_t, const char*> cases[] = {{1, "S100"}, {2, "S200"},   {4, "S400"},
                                                           {8, "S800"}, {16, "S1600"}, {32, "S3200"},
                                                           {0, "NA"},   {3, "NA"}};
    for (const auto& [speed, expected] : cases) EXPECT_EQ(CVisFormatDlgPage::speedText(speed), expected);
}

}  // namespace
