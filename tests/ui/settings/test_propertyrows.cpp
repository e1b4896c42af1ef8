// Property rows against simulated cameras: absolute and integer form, slider drags and box clicks that
// write the camera, timer refreshes that only read, the temperature text, broadcasting to the bus and
// a camera kind that refuses broadcasts, and memory channel save and restore.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/pages/generaldlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/testdriver.h"

using namespace dialogs::general;

namespace {

// Checks how a row of the General page turns user input into camera writes, and the camera's state
// back into slider positions and text. The Rows fixture opens the page over the first of two
// simulated cameras, so the second one shows whether a write was broadcast; UsbRows uses a single
// camera that refuses broadcasts. Expected values are asked from the camera through the library,
// while raw registers and the access log show what reached it. The page starts in absolute form,
// so tests of the integer form call integerMode() first.
constexpr std::uint32_t kBrightness = 0, kShutter = 7, kTemperature = 11;
// Both offsets are 0x800 plus four bytes for each property number: 11 * 4 is 0x2C, hence 0x82C.
// The tests treat the low 12 bits of these registers as the value.
constexpr std::uint32_t kBrightnessRegister = 0x800, kTemperatureRegister = 0x82C;
constexpr int kBrightnessSlider = 8002, kBrightnessText = 8024, kShutterSlider = 8022, kShutterText = 8035,
              kShutterAuto = 8074, kTemperatureText = 8438;

struct Integer {
    bool onePush = false, onOff = false, autoMode = false;
    std::uint32_t a = 0, b = 0;
};

// A failed call is recorded without stopping the test, so the caller then goes on with whatever
// the structure holds, zeros and false unless the call wrote to it.
Integer read(ZYNCameraContext& ctx, std::uint32_t property) {
    Integer v;
    EXPECT_EQ(vistrelGetProperty(&ctx, property, &v.onePush, &v.onOff, &v.autoMode, &v.a, &v.b), 0u);
    return v;
}

struct Range {
    std::uint32_t min = 0, max = 0;
};
// The library call wants a destination for each capability flag and for the default; they are
// filled and dropped, and the limits alone are returned.
Range range(ZYNCameraContext& ctx, std::uint32_t property) {
    bool present, onePush, readOut, onOff, autoMode, manual;
    Range r;
    std::uint32_t def = 0;
    EXPECT_EQ(vistrelQueryProperty(&ctx, property, &present, &onePush, &readOut, &onOff, &autoMode, &manual,
                                   &r.min, &r.max, &def),
              0u);
    return r;
}

struct Absolute {
    float min = 0, max = 0, value = 0;
    const char* unit = "";
};
// Two calls are needed: the query yields the limits and the unit, the get yields the present
// value. The unit is kept as the pointer the library returned, not as a copy. A property without
// an absolute form fails the test here.
Absolute absolute(ZYNCameraContext& ctx, std::uint32_t property) {
    Absolute a;
    bool has = false;
    const char* name = nullptr;
    EXPECT_EQ(vistrelQueryPropertyAbs(&ctx, property, &has, &a.min, &a.max, &name, &a.unit), 0u);
    EXPECT_TRUE(has);
    EXPECT_EQ(vistrelGetPropertyAbs(&ctx, property, &a.value), 0u);
    return a;
}

std::string twoDecimals(float value, const char* unit) {
    char text[64];
    // Builds the text a row should show, two decimals, a space and the unit: 15 with "fps" becomes
    // "15.00 fps".
    std::snprintf(text, sizeof text, "%3.2f %s", static_cast<double>(value), unit);
    return text;
}

// The General page in a sheet over the first camera of the bus.
struct Rows : ::testing::Test {
    // The default list lets the test framework construct the fixture without arguments, while a
    // derived fixture can pass other cameras.
    explicit Rows(std::initializer_list<sim::CameraChoice> cameras = {{"colour-f7", 1234},
                                                                      {"colour-f7", 1235}})
        : bus(cameras) {}
    sim::TestBus bus;
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CGeneralDlgPage page;
    CGUIPropertySheet sheet;

    void SetUp() override {
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        // The USB kind needs its speeds chosen before binding.
        ASSERT_EQ(vistrelSetBusSpeeds(&ctx, VistrelSpeedS400, VistrelSpeedS400), 0u);
        // The serial number comes from the bus, so the same setup serves whichever cameras the
        // constructor was given.
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, bus.camera(0).identity().serial), 0u);
        ASSERT_TRUE(manager.attachCamera(&ctx));
        page.bindCamera(&ctx, &manager, nullptr);
        sheet.addSettingsPage(&page);
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
    }
    void TearDown() override { sheet.destroy(); }
    std::string text(int id) { return page.item(id)->text(); }
    toolkit::Slider& slider(int id) { return *page.slider(id); }
    // The click toggles the box, so this may be called once per test; a second call would switch
    // back to absolute form and fail the check.
    void integerMode() {
        ASSERT_TRUE(driver.click(page, AbsoluteMode));
        ASSERT_FALSE(manager.absoluteMode());
    }
};

TEST_F(Rows, AbsoluteFormRunsTheSliderOverThousandStepsWithUnits) {
    const Absolute shutter = absolute(ctx, kShutter);
    EXPECT_EQ(slider(kShutterSlider).minimum(), 0);
    EXPECT_EQ(slider(kShutterSlider).maximum(), 1000);
    EXPECT_EQ(slider(kShutterSlider).position(),
              PropertyManager::positionOfValue(shutter.value, shutter.min, shutter.max));
    EXPECT_EQ(text(kShutterText), twoDecimals(shutter.value, shutter.unit));
    // A property with an empty unit would make the text comparison above say little about units.
    EXPECT_NE(std::string(shutter.unit), "");
}

TEST_F(Rows, IntegerFormShowsTheRegisterRangeAndValue) {
    integerMode();
    for (std::uint32_t property : {kBrightness, kShutter}) {
        const int id = property == kBrightness ? kBrightnessSlider : kShutterSlider;
        const Range r = range(ctx, property);
        EXPECT_EQ(slider(id).minimum(), static_cast<int>(r.min)) << property;
        EXPECT_EQ(slider(id).maximum(), static_cast<int>(r.max)) << property;
        EXPECT_EQ(slider(id).position(), static_cast<int>(read(ctx, property).a)) << property;
    }
    EXPECT_EQ(text(kShutterText), std::to_string(read(ctx, kShutter).a));
}

TEST_F(Rows, IntegerSliderDragWritesTheRegisterValue) {
    integerMode();
    bus.camera(0).clearAccessLog();
    ASSERT_TRUE(driver.moveSlider(page, kBrightnessSlider, 100));
    // The value is read back through the library, so a row that just echoed its slider without
    // writing would be caught.
    EXPECT_EQ(read(ctx, kBrightness).a, 100u);
    EXPECT_FALSE(bus.camera(0).writesTo(kBrightnessRegister).empty());
    EXPECT_EQ(text(kBrightnessText), "100");
    EXPECT_TRUE(bus.camera(1).writesTo(kBrightnessRegister).empty());  // not broadcast
}

TEST_F(Rows, AbsoluteSliderDragWritesThePhysicalValue) {
    const Absolute before = absolute(ctx, kShutter);
    ASSERT_TRUE(driver.moveSlider(page, kShutterSlider, 500));
    const Absolute after = absolute(ctx, kShutter);
    // Position 500 is the middle of the range. The limits read before the move are used, as they
    // are what the slider was laid out over.
    const float wanted = PropertyManager::valueOfPosition(500, before.min, before.max);
    // The camera keeps the value it can realise: within one register step of the request.
    EXPECT_NEAR(after.value, wanted, (before.max - before.min) / 100);
    // The text is compared with the value the camera kept, not with the one asked for, because the
    // two may differ slightly.
    EXPECT_EQ(text(kShutterText), twoDecimals(after.value, after.unit));
}

TEST_F(Rows, TimerRefreshFollowsTheCameraAndNeverWrites) {
    integerMode();
    const std::uint32_t control = bus.camera(0).registerValue(kBrightnessRegister);
    // Changes the value inside the simulated camera, not through the page. The mask keeps the
    // upper bits, so the property's flags stay as they were and 77 alone is new.
    bus.camera(0).setRegister(kBrightnessRegister, (control & ~0xFFFu) | 77u);
    bus.camera(0).clearAccessLog();
    driver.advance(500);
    EXPECT_EQ(text(kBrightnessText), "77");
    EXPECT_EQ(slider(kBrightnessSlider).position(), 77);
    for (const sim::Access& a : bus.camera(0).accessLog()) EXPECT_FALSE(a.write) << std::hex << a.address;
}

TEST_F(Rows, SliderMoveWhoseSettingsCannotBeReadWritesNothingAndShowsTheCamera) {
    integerMode();
    const std::uint32_t value = read(ctx, kBrightness).a;
    // Moves the slider without the driver, to a place 40 steps from the camera's value; the
    // manager is then called directly, so the failing read falls in that call.
    slider(kBrightnessSlider).setPosition(static_cast<int>(value) + 40);
    sim::RequestFaults faults = bus.camera(0).faults();
    faults.dataErrorReads = 11;  // the read of the current settings fails, with all its retries
    bus.camera(0).setFaults(faults);
    bus.camera(0).clearAccessLog();
    // True means that the slider belongs to a row, not that the camera was written.
    EXPECT_TRUE(manager.onSliderMoved(page, kBrightnessSlider));
    EXPECT_TRUE(bus.camera(0).writesTo(kBrightnessRegister).empty());
    // The failing reads are used up by now, so the camera answers again. Slider and text must be
    // back at its value, not at the position 40 steps higher.
    EXPECT_EQ(read(ctx, kBrightness).a, value);
    EXPECT_EQ(slider(kBrightnessSlider).position(), static_cast<int>(value));
    EXPECT_EQ(text(kBrightnessText), std::to_string(value));
}

// A set the camera refuses leaves the row on what the camera holds, in both forms of the row.
TEST_F(Rows, RefusedSliderSetShowsTheCamerasValue) {
    for (const bool absoluteForm : {false, true}) {
        SCOPED_TRACE(absoluteForm ? "absolute" : "integer");
        // The page starts in the absolute form; each click switches the form.
        ASSERT_TRUE(driver.click(page, AbsoluteMode));
        ASSERT_EQ(manager.absoluteMode(), absoluteForm);
        const Integer held = read(ctx, kShutter);
        const int shown = slider(kShutterSlider).position();
        const std::string shownText = text(kShutterText);
        sim::RequestFaults faults = bus.camera(0).faults();
        faults.refuseWrites = os::Status{31};
        bus.camera(0).setFaults(faults);
        ASSERT_TRUE(driver.moveSlider(page, kShutterSlider, shown + 40));
        faults.refuseWrites.reset();
        bus.camera(0).setFaults(faults);
        EXPECT_EQ(read(ctx, kShutter).a, held.a);
        EXPECT_EQ(slider(kShutterSlider).position(), shown);
        EXPECT_EQ(text(kShutterText), shownText);
    }
}

TEST_F(Rows, AutoBoxClickWritesTheAutoBitAndKeepsTheValue) {
    integerMode();
    const Integer before = read(ctx, kShutter);
    ASSERT_TRUE(page.item(kShutterAuto)->isVisible());
    ASSERT_TRUE(driver.click(page, kShutterAuto));
    const Integer after = read(ctx, kShutter);
    EXPECT_EQ(after.autoMode, !before.autoMode);
    EXPECT_EQ(page.item(kShutterAuto)->isChecked(), after.autoMode);
    // A second click has to bring back the starting state, which shows that the box toggles the
    // mode and does not merely set it.
    ASSERT_TRUE(driver.click(page, kShutterAuto));
    EXPECT_EQ(read(ctx, kShutter).autoMode, before.autoMode);
}

TEST_F(Rows, TemperatureInIntegerFormShowsThreeUnits) {
    integerMode();
    // The simulated camera reports tenths of a kelvin, as a real one does: a warm camera (about
    // 315 K, 42 degrees Celsius), not 42 K.
    manager.refreshRow(page, static_cast<int>(kTemperature));
    const double kelvin = std::stod(text(kTemperatureText));
    EXPECT_GT(kelvin, 300.0) << text(kTemperatureText);
    EXPECT_LT(kelvin, 330.0) << text(kTemperatureText);
    const std::uint32_t control = bus.camera(0).registerValue(kTemperatureRegister);
    bus.camera(0).setRegister(kTemperatureRegister, (control & ~0xFFFu) | 3005u);
    manager.refreshRow(page, static_cast<int>(kTemperature));
    EXPECT_EQ(text(kTemperatureText), "300.0K / 26.9\u00B0C / 80.3\u00B0F");
}

TEST_F(Rows, ContinuousBroadcastWritesEveryCameraOnTheBus) {
    integerMode();
    ASSERT_TRUE(driver.click(page, BroadcastContinuous));
    ASSERT_TRUE(driver.moveSlider(page, kBrightnessSlider, 120));
    EXPECT_EQ(read(ctx, kBrightness).a, 120u);
    EXPECT_FALSE(bus.camera(1).writesTo(kBrightnessRegister).empty());
    // The context is bound to the first camera, so 120 in the second one's register can have come
    // from the broadcast alone.
    EXPECT_EQ(bus.camera(1).registerValue(kBrightnessRegister) & 0xFFFu, 120u);
}

TEST_F(Rows, OneTimeBroadcastSendsTheSettingsToTheOtherCameras) {
    integerMode();
    ASSERT_TRUE(driver.moveSlider(page, kBrightnessSlider, 140));
    // With continuous broadcast off the drag stays with the first camera; this makes sure the 140
    // found below was sent by the button.
    ASSERT_TRUE(bus.camera(1).writesTo(kBrightnessRegister).empty());
    ASSERT_TRUE(driver.click(page, BroadcastOnce));
    EXPECT_EQ(bus.camera(1).registerValue(kBrightnessRegister) & 0xFFFu, 140u);
}

TEST_F(Rows, MemoryChannelSaveAndRestoreBringsTheSettingsBack) {
    integerMode();
    ASSERT_TRUE(driver.moveSlider(page, kBrightnessSlider, 90));
    ASSERT_TRUE(driver.chooseComboItem(page, MemoryChannel, 1));
    ASSERT_TRUE(driver.click(page, MemorySave));
    // Moves the camera away from the saved 90, so that the restore has something to undo.
    ASSERT_TRUE(driver.moveSlider(page, kBrightnessSlider, 30));
    ASSERT_EQ(read(ctx, kBrightness).a, 30u);
    ASSERT_TRUE(driver.click(page, MemoryRestore));
    EXPECT_EQ(read(ctx, kBrightness).a, 90u);
    EXPECT_EQ(ctx.started, 0u);  // restoring a stopped camera leaves it stopped
    // One timer period passes before the text is checked, which gives the row a refresh after the
    // restore.
    driver.advance(500);
    EXPECT_EQ(text(kBrightnessText), "90");
}

// A camera kind that refuses broadcasts: the write fails and the row shows the unchanged value.
struct UsbRows : Rows {
    UsbRows() : Rows({{"usb", 88}}) {}
};

TEST_F(UsbRows, BroadcastIsRefusedAndTheRowShowsTheCamerasValue) {
    integerMode();
    const Integer before = read(ctx, kBrightness);
    ASSERT_TRUE(driver.click(page, BroadcastContinuous));
    // The target has to differ from the present value, or an unchanged camera would prove nothing:
    // a camera at 10 gets 11, any other gets 10.
    const int target = static_cast<int>(before.a == 10 ? 11 : 10);
    ASSERT_TRUE(driver.moveSlider(page, kBrightnessSlider, target));
    EXPECT_EQ(read(ctx, kBrightness).a, before.a);
    EXPECT_TRUE(bus.camera(0).writesTo(kBrightnessRegister).empty());
    // The slider was left at the refused target or already put back; after one refresh it must
    // stand at the camera's value.
    driver.advance(500);
    EXPECT_EQ(slider(kBrightnessSlider).position(), static_cast<int>(before.a));
    EXPECT_EQ(text(kBrightnessText), std::to_string(before.a));
}

}  // namespace
