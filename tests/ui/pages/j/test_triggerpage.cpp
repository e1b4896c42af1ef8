// The GPIO/Trigger page against simulated cameras with the standard PIO/strobe registers (colour-f7)
// and with the maker's per-pin GPIO registers (mono-fixed): sources, polarity, modes, parameter,
// software trigger, output pins and strobes, and a timer that never writes.
#include <gtest/gtest.h>

#include "resources/dialogs/dialogs.h"
#include "tests/ui/pages/j/pagefixture.h"
#include "ui/pages/triggerdlgpage.h"
#include "ui/toolkit/combobox.h"

using namespace dialogs::trigger;

namespace {

using Fixture = pagetest::PageOnCamera<CTriggerDlgPage>;

// Drives the page by control id and then compares two views of the outcome: what the controls show
// and what the simulated camera holds, read from its registers or through trigger(). A register
// preset or a log clear has to come before open() when the test is about what opening finds or
// does. Edits count as pending until the driver leaves the field, and changes made behind the
// page's back show up once the driver advances time. The last test builds its own bus, because it
// needs two cameras.
struct Trigger {
    bool on = false;
    std::uint32_t polarity = 0, source = 0, raw = 0, mode = 0, parameter = 0;
};
// Reads the setting back through the camera API, not from the page, so a control that merely looks
// right can't pass. A failed read is recorded but does not stop the caller, whose own checks then
// run on whatever the struct holds.
Trigger trigger(Fixture& f) {
    Trigger t;
    EXPECT_EQ(vistrelGetTrigger(f.ctx.get(), &t.on, &t.polarity, &t.source, &t.raw, &t.mode, &t.parameter),
              0u);
    return t;
}
// Looks at everything logged since the last clearAccessLog(). Reads are passed over, since polling
// makes them legitimately; a single write is enough.
bool anyWrite(Fixture& f) {
    for (const sim::Access& a : f.camera().accessLog()) {
        if (a.write) return true;
    }
    return false;
}

TEST(TriggerPage, SchemesFromTheOptionalFunctionsAndTheirStrobeRanges) {
    Fixture standard("colour-f7");
    ASSERT_TRUE(standard.open());
    EXPECT_TRUE(standard.page.standardScheme());
    EXPECT_TRUE(standard.page.strobesPresent());
    // 4095 is 0xFFF, the largest value of the 12-bit strobe fields used by this scheme.
    EXPECT_NE(standard.text(Help).find("within the range (0-4095)"), std::string::npos);
    EXPECT_EQ(standard.control(kPins[0].source).kind(), toolkit::ControlKind::RadioButton);

    Fixture vendor("mono-fixed");
    ASSERT_TRUE(vendor.open());
    EXPECT_FALSE(vendor.page.standardScheme());
    EXPECT_EQ(vendor.control(kPins[0].source).kind(), toolkit::ControlKind::CheckBox);
    EXPECT_EQ(vendor.text(Help),
              "To enable an output pin as a strobe, simply enter a duration. The Delay and Duration are "
              "specified in "
              "ticks of your camera's clock and must be within the range (0-65535). To find your clock speed "
              "consult the ZYN IEEE-1394 Register Reference.");
}

TEST(TriggerPage, OpeningAndTicksNeverWriteTheCamera) {
    Fixture f("colour-f7");
    // Cleared before open(), so the writes counted below include any made while the page fills its
    // controls.
    f.camera().clearAccessLog();
    ASSERT_TRUE(f.open());
    EXPECT_FALSE(anyWrite(f));  // no pin becomes an output for the strobe probe
    EXPECT_EQ(f.camera().registerValue(0x11F8), 0u);
    // Set on the simulated camera directly. The anyWrite() check further down still expects false,
    // so this change must not appear in the log as a write.
    f.camera().setRegister(0x11F8, 0x80000000u);  // another program makes pin 0 an output
    f.driver.advance(500);
    EXPECT_TRUE(f.control(kPins[0].output).isChecked());
    // The text stays pending because the field is not left: the following ticks may neither send
    // it nor replace it with the camera's value.
    ASSERT_TRUE(f.driver.type(f.page, kPins[0].duration, "77"));  // typed, not yet left
    for (int i = 0; i < 3; ++i) f.driver.advance(500);
    EXPECT_FALSE(anyWrite(f));
    EXPECT_EQ(f.text(kPins[0].duration), "77");
}

TEST(TriggerPage, StandardSourcesAreOneRadioGroupAndSetTheTriggerSourceAndPolarity) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.driver.click(f.page, kPins[1].source));
    // Choosing pin 2 has to clear pin 1 without a click on it, which is what sets this scheme
    // apart from the vendor check boxes.
    ASSERT_TRUE(f.driver.click(f.page, kPins[2].source));
    EXPECT_FALSE(f.control(kPins[1].source).isChecked());
    EXPECT_TRUE(f.control(kPins[2].source).isChecked());
    EXPECT_EQ(trigger(f).source, 2u);

    ASSERT_TRUE(f.driver.click(f.page, TriggerOnOff));
    EXPECT_TRUE(trigger(f).on);
    EXPECT_TRUE(f.control(TriggerOnOff).isChecked());
    // While the trigger is on, its source pin is forced to input and both direction buttons are
    // locked. Polarity stays adjustable.
    EXPECT_TRUE(f.control(kPins[2].input).isChecked());
    EXPECT_FALSE(f.control(kPins[2].input).isEnabled());
    EXPECT_FALSE(f.control(kPins[2].output).isChecked());
    EXPECT_FALSE(f.control(kPins[2].output).isEnabled());
    EXPECT_TRUE(f.control(kPins[2].high).isEnabled());

    // Polarity is bit 24 of register 0x830: Low clears it and High sets it. Both directions are
    // clicked, so a bit that was already right at the start can't hide a button that does nothing.
    ASSERT_TRUE(f.driver.click(f.page, kPins[2].low));
    EXPECT_EQ(f.camera().registerValue(0x830) & (1u << 24), 0u);
    ASSERT_TRUE(f.driver.click(f.page, kPins[2].high));
    EXPECT_EQ(f.camera().registerValue(0x830) & (1u << 24), 1u << 24);
    ASSERT_TRUE(f.driver.click(f.page, TriggerOnOff));
    EXPECT_FALSE(trigger(f).on);
}

TEST(TriggerPage, VendorSourcesAreCheckBoxesAndTheSourcePinGetsTriggerMode) {
    Fixture f("mono-fixed");
    ASSERT_TRUE(f.open());
    // Two sources may be ticked together here, so the second click must leave the first box
    // checked.
    ASSERT_TRUE(f.driver.click(f.page, kPins[1].source));
    ASSERT_TRUE(f.driver.click(f.page, kPins[3].source));
    EXPECT_TRUE(f.control(kPins[1].source).isChecked());
    EXPECT_TRUE(f.control(kPins[3].source).isChecked());
    ASSERT_TRUE(f.driver.click(f.page, kPins[3].source));  // pin 3 off again
    ASSERT_TRUE(f.driver.click(f.page, TriggerOnOff));
    // The pin's mode is the four-bit field at bits 16 to 19: 0x00020000 shifted right by 16 gives
    // 2. Pin 3 was unticked before the trigger went on, so its field stays 0.
    EXPECT_EQ((f.camera().registerValue(CTriggerDlgPage::gpioCtrl(1)) >> 16) & 0xF, 2u);
    EXPECT_EQ((f.camera().registerValue(CTriggerDlgPage::gpioCtrl(3)) >> 16) & 0xF, 0u);
    EXPECT_TRUE(f.control(kPins[1].input).isChecked());
    EXPECT_FALSE(f.control(kPins[1].output).isEnabled());
}

TEST(TriggerPage, MissingTriggerModeDisablesAndClearsTheSources) {
    Fixture f("colour-f7");
    // Zeroed before open(), so the page already finds the function missing when it sets up its
    // source controls.
    f.camera().setRegister(0x830, 0);
    ASSERT_TRUE(f.open());
    for (const PinIds& p : kPins) {
        EXPECT_FALSE(f.control(p.source).isEnabled());
        EXPECT_FALSE(f.control(p.source).isChecked());
    }
}

TEST(TriggerPage, ModeListParameterAndSoftwareTrigger) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    toolkit::ComboBox* modes = f.page.combo(Modes);
    // Fatal on a mismatch, because the lines below index into the list.
    ASSERT_EQ(modes->count(), 5);
    // List positions are not mode numbers: position 2 holds mode 3 and position 4 holds mode 15.
    EXPECT_EQ(modes->itemText(2), "Mode 3");
    EXPECT_EQ(modes->itemText(4), "Mode 15");
    EXPECT_EQ(modes->current(), 0);
    ASSERT_TRUE(f.driver.chooseComboItem(f.page, Modes, 2));
    // Sending the list position instead of the mode it stands for would give 2 here.
    EXPECT_EQ(trigger(f).mode, 3u);
    EXPECT_EQ(f.page.combo(Modes)->current(), 2);

    ASSERT_TRUE(f.driver.type(f.page, Parameter, "5000"));
    // The parameter is cut to 12 bits, not clamped: 5000 - 4096 = 904. The strobe duration treats
    // the same 5000 differently and stops at 4095. Typing is enough here; the field is not left
    // first.
    EXPECT_EQ(trigger(f).parameter, 5000u & 0xFFF);  // 904
    // Mode and parameter belong to one trigger setting, so changing the parameter must carry the
    // chosen mode along.
    EXPECT_EQ(trigger(f).mode, 3u);

    // Compared with a count taken just before the click, so the check does not depend on the
    // counter starting at zero.
    const auto before = f.camera().streamState().softwareTriggers;
    ASSERT_TRUE(f.driver.click(f.page, FireSoftwareTrigger));
    EXPECT_GT(f.camera().streamState().softwareTriggers, before);
}

TEST(TriggerPage, StandardOutputStrobeIsClampedToTheRangeAndEndsWhenTheDurationGoes) {
    Fixture f("colour-f7");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.driver.click(f.page, kPins[0].output));
    // Direction bits run down from the top of 0x11F8: pin 0 is bit 31, and pin 3 in the broadcast
    // test is bit 28.
    EXPECT_EQ(f.camera().registerValue(0x11F8) & 0x80000000u, 0x80000000u);
    EXPECT_EQ((f.camera().registerValue(CTriggerDlgPage::gpioCtrl(0)) >> 16) & 0xF, 8u);
    f.driver.type(f.page, kPins[0].delay, "10");
    f.driver.type(f.page, kPins[0].duration, "5000");
    // Leaving the duration field sends the strobe, and the delay typed before it goes along in the
    // same register.
    f.driver.leave(f.page, kPins[0].duration);
    const std::uint32_t cnt = f.camera().registerValue(CTriggerDlgPage::strobeCnt(0));
    // Duration fills bits 0 to 11 and delay bits 12 to 23. With 5000 clamped to 4095 and a delay
    // of 10, the low 24 bits read 0x00AFFF.
    EXPECT_EQ(cnt & 0xFFF, 4095u);
    EXPECT_EQ((cnt >> 12) & 0xFFF, 10u);
    // Bit 25 follows the duration: set while there is one, cleared further down once the field is
    // emptied.
    EXPECT_EQ(cnt & (1u << 25), 1u << 25);
    EXPECT_EQ(f.page.pinDuration(0), 4095u);
    EXPECT_EQ(f.text(kPins[0].duration), "4095");  // the edit shows what the camera holds
    f.driver.advance(500);

    // An empty duration counts as no strobe, although the pin remains an output until Input is
    // clicked.
    f.driver.type(f.page, kPins[0].duration, "");
    f.driver.leave(f.page, kPins[0].duration);
    EXPECT_EQ(f.camera().registerValue(CTriggerDlgPage::strobeCnt(0)) & (1u << 25), 0u);

    ASSERT_TRUE(f.driver.click(f.page, kPins[0].input));
    EXPECT_EQ(f.camera().registerValue(0x11F8) & 0x80000000u, 0u);
}

TEST(TriggerPage, VendorOutputPinWithADurationBecomesAStrobe) {
    Fixture f("mono-fixed");
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.driver.click(f.page, kPins[1].output));
    // Without a duration the pin is a plain output, mode 1. Leaving a filled duration field turns
    // the same pin to mode 3.
    EXPECT_EQ((f.camera().registerValue(CTriggerDlgPage::gpioCtrl(1)) >> 16) & 0xF, 1u);
    f.driver.type(f.page, kPins[1].delay, "3");
    f.driver.type(f.page, kPins[1].duration, "100");
    f.driver.leave(f.page, kPins[1].duration);
    EXPECT_EQ((f.camera().registerValue(CTriggerDlgPage::gpioCtrl(1)) >> 16) & 0xF, 3u);
    // Delay sits in the upper half and duration in the lower: 3 << 16 | 100 is 0x00030064. Each
    // has 16 bits, which matches the 0-65535 range in this scheme's help text.
    EXPECT_EQ(f.camera().registerValue(CTriggerDlgPage::gpioXtra(1)), 3u << 16 | 100u);
    f.driver.advance(500);
    EXPECT_EQ(f.text(kPins[1].duration), "100");
    EXPECT_FALSE(f.control(kPins[1].high).isEnabled());
}

}  // namespace

namespace {

TEST(TriggerPage, BroadcastTickedSendsPinWritesToEveryCamera) {
    // Two cameras of one model, told apart by serial number. The page is bound to 1234, so
    // camera(1) is the one it reaches by broadcast alone.
    sim::TestBus bus{{"colour-f7", 1234}, {"colour-f7", 5678}};
    ZYNCameraContext ctx;
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    toolkit::TestDriver driver;
    PropertyManager manager;
    ASSERT_TRUE(manager.attachCamera(&ctx));
    CTriggerDlgPage page;
    CGUIPropertySheet sheet;
    page.bindCamera(&ctx, &manager, nullptr);
    sheet.addSettingsPage(&page);
    ASSERT_TRUE(sheet.create());
    sheet.show(true);
    driver.drain();
    bus.camera(1).clearAccessLog();
    ASSERT_TRUE(driver.click(page, kPins[3].output));
    // With Broadcast unticked, the same click must leave the second camera's direction register
    // untouched.
    EXPECT_TRUE(bus.camera(1).writesTo(0x11F8).empty());
    // Back to input first, so that the next click on Output is a real change and has something to
    // send.
    ASSERT_TRUE(driver.click(page, kPins[3].input));
    ASSERT_TRUE(driver.click(page, Broadcast));
    ASSERT_TRUE(driver.click(page, kPins[3].output));
    EXPECT_EQ(bus.camera(1).registerValue(0x11F8) & (1u << 28), 1u << 28);
    // Closed while the page, the manager and the camera context it is bound to still exist.
    sheet.destroy();
}

}  // namespace
