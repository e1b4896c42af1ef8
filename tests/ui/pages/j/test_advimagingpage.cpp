// The Advanced Features page against simulated cameras: the image data format bits, test patterns, HDR
// on both register bases, the timer that only reads, and a failing read that is shown once.
#include <gtest/gtest.h>

#include "resources/dialogs/dialogs.h"
#include "tests/ui/pages/j/pagefixture.h"
#include "ui/pages/advimagingdlgpage.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::advimaging;

namespace {

// The tests set registers on a simulated camera, open the page, click its controls and compare the
// resulting writes with the exact register values expected. Bit 31 marks a feature as present in
// the image data format register 0x1048, and the HDR control needs it as well. A test that
// examines traffic clears the access log after opening, because opening reads the camera too.
// Messages are expected by queuing an answer before the action that raises them, and are then
// counted with questions().
constexpr std::uint32_t kPresent = 0x80000000u;
using Fixture = pagetest::PageOnCamera<CAdvImagingDlgPage>;

TEST(AdvancedFeaturesPage, ImageDataFormatBitsAreShownAndEachBoxChangesOnlyItsBit) {
    Fixture f("colour-f7");
    // 0x181 is 0x100 for mirror, 0x080 for raw Bayer and 0x001 for big-endian. Clearing the last
    // must therefore write 0x180 with the presence bit kept.
    f.camera().setRegister(0x1048, kPresent | 0x181);  // mirror, raw Bayer, big-endian
    ASSERT_TRUE(f.open());
    for (int id : {RawBayer, Mirror, Y16Endianness}) {
        EXPECT_TRUE(f.control(id).isEnabled()) << id;
        EXPECT_TRUE(f.control(id).isChecked()) << id;
    }
    EXPECT_EQ(f.text(Y16Endianness), "Switch Y16 Endianness (Currently Big-endian)");
    f.camera().clearAccessLog();
    ASSERT_TRUE(f.driver.click(f.page, Y16Endianness));
    // The whole list is compared, so the click must cause exactly one write, with the other two
    // bits unchanged.
    EXPECT_EQ(f.writes(0x1048), std::vector<std::uint32_t>{kPresent | 0x180});
    EXPECT_EQ(f.text(Y16Endianness), "Switch Y16 Endianness (Currently Little-endian)");
    ASSERT_TRUE(f.driver.click(f.page, RawBayer));
    ASSERT_TRUE(f.driver.click(f.page, Mirror));
    EXPECT_EQ(f.camera().registerValue(0x1048), kPresent);
    ASSERT_TRUE(f.driver.click(f.page, Mirror));
    EXPECT_EQ(f.camera().registerValue(0x1048), kPresent | 0x100);
}

TEST(AdvancedFeaturesPage, MonoCameraKeepsRawBayerDisabledAndItsHdrControlDisablesHdrQuietly) {
    Fixture f("mono-fixed");
    f.camera().setRegister(0x1048, kPresent);
    f.camera().setRegister(0x104C, kPresent);
    // The camera answers its HDR control without the presence bit: no HDR, and nothing to report.
    ASSERT_TRUE(f.open());
    EXPECT_TRUE(f.driver.questions().empty());
    EXPECT_FALSE(f.control(RawBayer).isEnabled());
    EXPECT_TRUE(f.control(Mirror).isEnabled());
    EXPECT_FALSE(f.control(EnableHdr).isChecked());
    EXPECT_FALSE(f.control(EnableHdr).isEnabled());
}

TEST(AdvancedFeaturesPage, ARefusedHdrReadIsReported) {
    // A camera that does not answer the HDR control at all.
    Fixture f("adapter");
    // The answer is queued before open() because the HDR register is read while the page opens,
    // and the message appears then.
    f.driver.answer(toolkit::Answer::Ok, "There was an error reading the HDR register!");
    ASSERT_TRUE(f.open());
    ASSERT_EQ(f.driver.questions().size(), 1u);
    EXPECT_FALSE(f.control(EnableHdr).isChecked());
}

TEST(AdvancedFeaturesPage, HdrControlWithoutItsPresenceBitDisablesHdr) {
    Fixture f("colour-f7");
    // Bit 25 is the HDR enable bit. Set without the presence bit, it must not make the box look
    // checked.
    f.camera().setRegister(0x1800, 1u << 25);
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(f.control(EnableHdr).isEnabled());
    EXPECT_FALSE(f.control(EnableHdr).isChecked());
    EXPECT_EQ(f.text(GainValue4), "n/a");
    EXPECT_FALSE(f.control(Gain4).isEnabled());
}

TEST(AdvancedFeaturesPage, TestPatternsExcludeEachOther) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.control(TestPattern1).isEnabled());
    ASSERT_TRUE(f.driver.click(f.page, TestPattern1));
    ASSERT_FALSE(f.writes(0x104C).empty());
    EXPECT_EQ(f.writes(0x104C).back(), 1u);
    // The patterns are bits 0 and 1 of one register. Choosing the second writes 2 and not 3, so
    // the first is dropped in the same write.
    ASSERT_TRUE(f.driver.click(f.page, TestPattern2));
    EXPECT_FALSE(f.control(TestPattern1).isChecked());
    EXPECT_EQ(f.writes(0x104C).back(), 2u);
    ASSERT_TRUE(f.driver.click(f.page, TestPattern2));
    EXPECT_EQ(f.writes(0x104C).back(), 0u);
    EXPECT_EQ(f.camera().registerValue(0x104C) & 3u, 0u);
}

TEST(AdvancedFeaturesPage, HdrEnablesItsImagesAndSlidersReplaceTheLowTwelveBits) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    // The HDR registers are addressed from this base: the control is at the base itself, and the
    // third image's shutter is at base + 0x60, here 0x1860.
    EXPECT_EQ(f.page.hdrBase(), 0x1800u);
    EXPECT_TRUE(f.control(EnableHdr).isEnabled());
    EXPECT_FALSE(f.control(EnableHdr).isChecked());
    EXPECT_EQ(f.text(ShutterValue3), "n/a");
    EXPECT_FALSE(f.control(Shutter3).isEnabled());

    ASSERT_TRUE(f.driver.click(f.page, EnableHdr));
    EXPECT_EQ(f.camera().registerValue(0x1800) & (1u << 25), 1u << 25);
    EXPECT_TRUE(f.control(Shutter3).isEnabled());
    // These are the values the registers already held, 768 and 128 in decimal. They replace the
    // n/a texts as soon as HDR is enabled.
    EXPECT_EQ(f.text(ShutterValue3), std::to_string(0x300));
    EXPECT_EQ(f.text(GainValue2), std::to_string(0x80));

    // The old value is kept because the slider owns just the low twelve bits. Moving it to 300
    // puts 0x12C there, and the bits above must come back unchanged.
    const std::uint32_t old = f.camera().registerValue(0x1860);
    ASSERT_TRUE(f.driver.moveSlider(f.page, Shutter3, 300));
    ASSERT_FALSE(f.writes(0x1860).empty())
        << f.page.slider(Shutter3)->minimum() << ".." << f.page.slider(Shutter3)->maximum();
    // The last write is checked, so intermediate values written while the slider moves do not
    // matter.
    EXPECT_EQ(f.writes(0x1860).back(), (old & ~0xFFFu) + 300);
    EXPECT_EQ(f.text(ShutterValue3), "300");

    ASSERT_TRUE(f.driver.click(f.page, EnableHdr));
    EXPECT_EQ(f.camera().registerValue(0x1800) & (1u << 25), 0u);
    EXPECT_EQ(f.text(GainValue1), "n/a");
}

TEST(AdvancedFeaturesPage, ZentorbalModelsUseTheHdrBlockAt0x1400) {
    // The base follows from the model name alone, so it can be checked without a camera. The
    // stereo2 fixture then shows that the page applies it to its writes.
    EXPECT_EQ(CAdvImagingDlgPage::hdrBaseFor("Zentorbal2 ZB2-C"), 0x1400u);
    EXPECT_EQ(CAdvImagingDlgPage::hdrBaseFor("Brevanthium BRV-20S4C"), 0x1800u);
    Fixture f("stereo2");
    ASSERT_TRUE(f.open());
    EXPECT_EQ(f.page.hdrBase(), 0x1400u);
    ASSERT_TRUE(f.driver.click(f.page, EnableHdr));
    ASSERT_FALSE(f.writes(0x1400).empty());
    EXPECT_EQ(f.writes(0x1400).back() & (1u << 25), 1u << 25);
    EXPECT_EQ(f.text(ShutterValue1), std::to_string(0x100));
}

TEST(AdvancedFeaturesPage, TimerOnlyReadsAndShowsChangesMadeElsewhere) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    f.camera().clearAccessLog();
    // The register changes inside the simulated camera, not through the page, so the mirror box
    // can follow only when the timer reads it. The change leaves no write in the access log.
    f.camera().setRegister(0x1048, kPresent | 0x100);
    f.driver.advance(500);
    EXPECT_TRUE(f.control(Mirror).isChecked());
    for (const sim::Access& a : f.camera().accessLog()) EXPECT_FALSE(a.write);
    // Without this check the loop above would also pass if the timer had read nothing at all.
    EXPECT_FALSE(f.camera().accessLog().empty());
}

TEST(AdvancedFeaturesPage, FailingTimerReadIsShownOnceUntilItWorksAgain) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    sim::RequestFaults faults;
    faults.refuseAll = os::Status{31};
    f.camera().setFaults(faults);
    f.driver.answer(toolkit::Answer::Ok, "Error reading image data format register!");
    // Four ticks fail, but one answer is queued and one message expected: the page remembers that
    // it has already reported the failure.
    for (int i = 0; i < 4; ++i) f.driver.advance(500);
    EXPECT_EQ(f.driver.questions().size(), 1u);
    EXPECT_TRUE(f.page.hasTimer(CAdvImagingDlgPage::kTimerId));  // running again after the box
    f.camera().setFaults({});
    // This tick succeeds and ends the first failure. The next failing tick must report again, and
    // the one after it must stay silent, which makes two messages in all.
    f.driver.advance(500);
    f.camera().setFaults(faults);
    f.driver.answer(toolkit::Answer::Ok, "Error reading image data format register!");
    f.driver.advance(500);
    f.driver.advance(500);
    EXPECT_EQ(f.driver.questions().size(), 2u);
}

TEST(AdvancedFeaturesPage, FailedWriteShowsItsMessage) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    sim::RequestFaults faults;
    // Reads still work here, so the message can come only from the write that the click causes.
    faults.refuseWrites = os::Status{31};
    f.camera().setFaults(faults);
    f.driver.answer(toolkit::Answer::Ok, "Error writing mirror image register!");
    ASSERT_TRUE(f.driver.click(f.page, Mirror));
    EXPECT_EQ(f.driver.questions().size(), 1u);
}

}  // namespace
