// The General Settings page and the property manager against a simulated camera: absent properties,
// the power row, memory channels, the check states, the refresh timer and the slider position mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "os/registry.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/pages/cvisformatdlgpage.h"
#include "ui/pages/generaldlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/testdriver.h"

using namespace dialogs::general;

namespace {

// Drives the General Settings page against a simulated bus with one camera and a scripted user.
// The fixture refreshes the bus, initializes the context from serial number 1234, attaches the
// property manager and binds both to two pages before the sheet gets them; open() then creates and
// shows the window. From there a test clicks, chooses or advances the clock through the driver,
// and checks the page's controls, the library's answers or the camera's access log. The registry
// tests keep the user hive in a file, and the slider arithmetic and the page base are tested
// without opening a window.
constexpr std::uint32_t kCameraPower = 0x610;
constexpr std::uint32_t kMemorySave = 0x618;

// A second page, so the General page can be hidden.
class OtherPage : public GuiLibPropPage {
  public:
    OtherPage() : GuiLibPropPage(toolkit::DialogTemplate(501, "Other", {100, 100})) {}
    // The sheet files a page by this name, so this bare page is listed as the Format page would be
    // and not as an unknown one.
    const char* runtimeClassName() const override { return "CVisFormatDlgPage"; }
};

struct GeneralPage : ::testing::Test {
    // Members are destroyed in reverse order: the sheet goes first, while the pages it was given
    // still exist, and the bus goes last, after the context that talks to its camera.
    sim::TestBus bus{{"colour-f7", 1234}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CGeneralDlgPage page;
    OtherPage other;
    CGUIPropertySheet sheet;

    void SetUp() override {
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
        ASSERT_TRUE(manager.attachCamera(&ctx));
        page.bindCamera(&ctx, &manager, nullptr);
        other.bindCamera(&ctx, &manager, nullptr);
        sheet.addSettingsPage(&page);
        sheet.addSettingsPage(&other);
    }
    // Kept apart from SetUp so that a test can work without a window or open it again after
    // destroying it. A failed ASSERT in here returns from open() alone; the calling test carries
    // on with the failure recorded.
    void open() {
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
        ASSERT_TRUE(page.exists());
    }
    void TearDown() override {
        // Some tests do not open the sheet at all, so its existence is checked first.
        if (sheet.exists()) sheet.destroy();
    }
    std::string text(int id) { return page.item(id)->text(); }
    // Filters the access log down to writes. The log reaches back to the last clearAccessLog(), so
    // a test clears it just before the action it wants to judge.
    std::vector<sim::Access> writes() {
        std::vector<sim::Access> out;
        for (const sim::Access& a : bus.camera(0).accessLog()) {
            if (a.write) out.push_back(a);
        }
        return out;
    }
};

TEST_F(GeneralPage, AbsentPropertyShowsNotAvailableAndHidesItsControls) {
    open();
    // The colour camera has no pan, tilt, zoom, iris or focus.
    for (int row : {9, 10, 16, 17, 18}) {
        // The row number indexes kRowTable, which supplies the ids of that row's controls. The
        // value text stays in use to show "n/a", while the slider and the three boxes must be both
        // hidden and disabled.
        const PropertyRowControls& ids = PropertyManager::kRowTable[static_cast<std::size_t>(row)];
        EXPECT_EQ(text(ids.textA), "n/a") << row;
        EXPECT_FALSE(page.item(ids.textA)->isEnabled()) << row;
        for (int id : {ids.sliderA, ids.autoBox, ids.onOffBox, ids.onePushBox}) {
            EXPECT_FALSE(page.item(id)->isVisible()) << id;
            EXPECT_FALSE(page.item(id)->isEnabled()) << id;
        }
    }
}

TEST_F(GeneralPage, ScrollOfASliderNoRowOwnsIsNotHandled) {
    open();
    // The return value separates a scroll that a row dealt with from one that belongs to no row;
    // id 0 has to fall in the second group as well.
    EXPECT_FALSE(manager.onSliderMoved(page, 8603));
    EXPECT_FALSE(manager.onSliderMoved(page, 0));
}

TEST_F(GeneralPage, PowerRowShowsAndTogglesTheCameraPower) {
    open();
    bool on = false;
    // The starting state is asked from the camera and not assumed, so the test holds for either
    // one: if on is true here, the click must leave after false and the box unchecked.
    ASSERT_EQ(vistrelGetCameraPower(&ctx, &on), 0u);
    EXPECT_TRUE(page.item(PowerBox)->isVisible());
    EXPECT_EQ(page.item(PowerBox)->isChecked(), on);
    EXPECT_FALSE(page.item(PowerText)->isVisible());
    ASSERT_TRUE(driver.click(page, PowerBox));
    bool after = on;
    ASSERT_EQ(vistrelGetCameraPower(&ctx, &after), 0u);
    EXPECT_EQ(after, !on);
    EXPECT_EQ(page.item(PowerBox)->isChecked(), after);
}

TEST_F(GeneralPage, MemoryChannelListOffersDefaultAndEachChannel) {
    open();
    toolkit::ComboBox* list = page.combo(MemoryChannel);
    // Entry 0 is the default channel and entry n carries the text n, so in the save tests list
    // index 2 means channel 2.
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), "Default");
    EXPECT_EQ(list->itemText(1), "1");
    EXPECT_EQ(list->itemText(2), "2");
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(page.item(MemorySave)->isEnabled());
    EXPECT_TRUE(page.item(MemoryRestore)->isEnabled());
}

TEST_F(GeneralPage, SavingToTheDefaultChannelAsksFirst) {
    open();
    ASSERT_TRUE(driver.chooseComboItem(page, MemoryChannel, 0));
    // Cleared after the choice in the list, so what the log holds later was caused by the clicks
    // on the save button.
    bus.camera(0).clearAccessLog();
    // The answer is queued before the click because the question comes up while the click is being
    // handled.
    driver.answer(toolkit::Answer::No, "default memory channel");
    ASSERT_TRUE(driver.click(page, MemorySave));
    EXPECT_TRUE(bus.camera(0).writesTo(kMemorySave).empty());
    driver.answer(toolkit::Answer::Yes, "factory defaults");
    ASSERT_TRUE(driver.click(page, MemorySave));
    // The log was empty of save writes after the No, so any write found now comes from the second
    // click, the one answered with Yes.
    EXPECT_FALSE(bus.camera(0).writesTo(kMemorySave).empty());
    EXPECT_EQ(driver.questions().size(), 2u);
}

// The "Windows Registry" buttons keep the camera's settings in the user registry file, a file of the test's own.
struct GeneralPageRegistry : GeneralPage {
    void SetUp() override {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        // One file per test: the tests run in parallel processes.
        path = std::string(tmp ? tmp : "/tmp") + "/general-page-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg";
        // A file left by an interrupted run would already hold settings, and the check that
        // nothing was saved yet would fail.
        std::remove(path.c_str());
        // Set before the base setup runs, so that registry access during the setup or the test
        // goes to this file and not to the user's own registry.
        setenv("ZYN_REGISTRY_USER", path.c_str(), 1);
        GeneralPage::SetUp();
    }
    void TearDown() override {
        // The window is closed while the variable still names the test's file; the variable and
        // the file go afterwards.
        GeneralPage::TearDown();
        unsetenv("ZYN_REGISTRY_USER");
        std::remove(path.c_str());
    }
    std::uint32_t brightness() {
        bool onePush = false, onOff = false, autoMode = false;
        std::uint32_t a = 0, b = 0;
        // EXPECT is used because an ASSERT can only stand in a function that returns void. If the
        // read fails, the failure is recorded and 0 is returned.
        EXPECT_EQ(vistrelGetProperty(&ctx, 0, &onePush, &onOff, &autoMode, &a, &b), 0u);
        return a;
    }
    std::string path;
};

TEST_F(GeneralPageRegistry, SaveAndRestoreRoundTripThroughTheRegistryFileAndSaySo) {
    open();
    const std::uint32_t brightnessText = PropertyManager::kRowTable[0].textA;
    // Nothing kept yet: the restore says so and names the file.
    driver.answer(toolkit::Answer::Ok, "nothing was saved for this camera");
    ASSERT_TRUE(driver.click(page, RegistryRestore));
    ASSERT_EQ(driver.questions().size(), 1u);
    EXPECT_NE(driver.questions()[0].text.find(path), std::string::npos) << driver.questions()[0].text;

    // Changes the camera directly, without the page. The string kept below starts with 37, which
    // shows that saving takes the camera's present value.
    ASSERT_EQ(vistrelSetProperty(&ctx, 0, false, true, false, 37, 0, false), 0u);
    driver.answer(toolkit::Answer::Ok, "of camera 1234 to the registry");
    ASSERT_TRUE(driver.click(page, RegistrySave));
    ASSERT_EQ(driver.questions().size(), 2u);
    EXPECT_NE(driver.questions()[1].text.find(path), std::string::npos);
    std::string kept;
    // Settings are filed under a key ending in the camera's serial number, with the property
    // number as the value's name, here "0".
    ASSERT_EQ(os::Registry::getString(os::Hive::CurrentUser, std::string(PropertyManager::kCameraSettingsKey) + "1234",
                                      "0", kept),
              os::status::Success);
    // The space is part of the comparison: without it a stored 370 would pass for 37.
    EXPECT_EQ(kept.substr(0, 3), "37 ");
    // Brings the row up to the camera's 37 without waiting for the timer, to obtain the text the
    // restore must bring back.
    manager.refreshAll(page);
    const std::string shownAt37 = text(static_cast<int>(brightnessText));

    // Moves the camera away from the saved value; otherwise finding 37 after the restore would
    // prove nothing.
    ASSERT_EQ(vistrelSetProperty(&ctx, 0, false, true, false, 90, 0, false), 0u);
    driver.answer(toolkit::Answer::Ok, "from the registry");
    ASSERT_TRUE(driver.click(page, RegistryRestore));
    EXPECT_EQ(brightness(), 37u);
    EXPECT_EQ(text(static_cast<int>(brightnessText)), shownAt37);  // the page shows what was restored
}

TEST_F(GeneralPageRegistry, ARestoreSkipsValuesEditedIntoNonsense) {
    const std::string key = std::string(PropertyManager::kCameraSettingsKey) + "1234";
    ASSERT_EQ(os::Registry::setString(os::Hive::CurrentUser, key, "0", "12 0 1 0"), os::status::Success);
    ASSERT_EQ(os::Registry::setString(os::Hive::CurrentUser, key, "2", "lots"), os::status::Success);
    // Works on the attached camera with no window open. Of the two stored entries the one for
    // property 0 is usable and gives 12, and "lots" is passed over, so the count is 1 while ok
    // stays true.
    const PropertyManager::RegistryTransfer t = manager.restoreFromRegistry();
    EXPECT_TRUE(t.ok);
    EXPECT_EQ(t.properties, 1);
    EXPECT_EQ(brightness(), 12u);
}

// A value another page changed is shown as soon as the page is shown again: the frame rate row after
// the Format page chose 15 frames per second.
TEST(GeneralAndFormatPages, TheFrameRateRowShowsTheRateTheFormatPageSet) {
    sim::TestBus bus{{"colour-f7", 1234}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CGeneralDlgPage general;
    CVisFormatDlgPage format;
    CGUIPropertySheet sheet;
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    ASSERT_TRUE(manager.attachCamera(&ctx));
    general.bindCamera(&ctx, &manager, nullptr);
    format.bindCamera(&ctx, &manager, nullptr);
    sheet.addSettingsPage(&general);
    sheet.addSettingsPage(&format);
    ASSERT_TRUE(sheet.create());
    sheet.show(true);
    ASSERT_TRUE(sheet.setActivePage(&general));
    driver.drain();
    const int rateText = PropertyManager::kRowTable[15].textA;
    // rfind with a start position of 0 can match at the very beginning only, which makes this a
    // test for the prefix "30.".
    ASSERT_EQ(general.item(rateText)->text().rfind("30.", 0), 0u) << general.item(rateText)->text();

    ASSERT_TRUE(sheet.setActivePage(&format));
    driver.drain();
    ASSERT_TRUE(driver.click(format, dialogs::format::Rate15));
    ASSERT_TRUE(sheet.setActivePage(&general));
    driver.drain();  // no timer period has passed
    // The clock was not advanced, so the new text must come from showing the page again and not
    // from the refresh timer.
    EXPECT_EQ(general.item(rateText)->text(), "15.00 fps");
    sheet.destroy();
}

TEST_F(GeneralPage, SavingToANumberedChannelAsksNothing) {
    open();
    ASSERT_TRUE(driver.chooseComboItem(page, MemoryChannel, 2));
    bus.camera(0).clearAccessLog();
    ASSERT_TRUE(driver.click(page, MemorySave));
    EXPECT_FALSE(bus.camera(0).writesTo(kMemorySave).empty());
    // No answer was queued either; an empty question list shows that the save went straight
    // through.
    EXPECT_TRUE(driver.questions().empty());
}

TEST_F(GeneralPage, RefreshTimerRunsOnlyWhileThePageIsShownAndNeverWrites) {
    open();
    EXPECT_TRUE(page.hasTimer(1));
    bus.camera(0).clearAccessLog();
    driver.advance(499);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());  // every 500 ms, not sooner
    driver.advance(1);
    EXPECT_FALSE(bus.camera(0).accessLog().empty());  // the rows were read
    // Four more periods pass, at 1000, 1500, 2000 and 2500 ms. With the tick at 500 ms, writes()
    // covers five refreshes, since the log was not cleared in between.
    driver.advance(2000);
    EXPECT_TRUE(writes().empty());
    ASSERT_TRUE(sheet.setActivePage(&other));
    driver.drain();
    EXPECT_FALSE(page.hasTimer(1));
    // Changing pages may itself reach the camera, so the log is cleared after the switch. The next
    // 2000 ms would hold four ticks if the timer still ran.
    bus.camera(0).clearAccessLog();
    driver.advance(2000);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());
    ASSERT_TRUE(sheet.setActivePage(&page));
    driver.drain();
    EXPECT_TRUE(page.hasTimer(1));
}

TEST_F(GeneralPage, CheckStatesReachTheManagerAndSurviveReopening) {
    open();
    EXPECT_FALSE(page.item(BroadcastContinuous)->isChecked());
    EXPECT_TRUE(page.item(AbsoluteMode)->isChecked());
    ASSERT_TRUE(driver.click(page, BroadcastContinuous));
    ASSERT_TRUE(driver.click(page, AbsoluteMode));
    EXPECT_TRUE(manager.broadcastContinuous());
    EXPECT_FALSE(manager.absoluteMode());
    // This ends the window while the page and manager objects live on, so the boxes of the
    // reopened window have to be set from what those objects kept.
    sheet.destroy();
    open();
    EXPECT_TRUE(page.item(BroadcastContinuous)->isChecked());
    EXPECT_FALSE(page.item(AbsoluteMode)->isChecked());
}

TEST_F(GeneralPage, TooltipsComeFromTheStringTable) {
    open();
    struct Case {
        int id;
        const char* tip;
    };
    for (const Case& c :
         {Case{8201, "Broadcast all properties to all cameras on the bus once"},
          Case{8202, "Broadcast all properties to all cameras continuously"},
          Case{8350, "Toggle absolute mode"}, Case{8442, "Toggle power"},
          Case{8037, "Toggle auto brightness"}, Case{8077, "Toggle gain"}, Case{8342, "Toggle gain one shot"},
          Case{8427, "Restore from the selected memory channel"}, Case{8361, ""}, Case{8441, ""}}) {
        EXPECT_EQ(page.item(c.id)->tooltip(), c.tip) << c.id;
    }
}

TEST(SliderMapping, AbsoluteValuesMapToThousandSteps) {
    struct Case {
        float value, min, max;
        int position;
    };
    // The position is the value's share of the range times 1000, cut to a whole number: 2.5 of 0
    // to 10 gives 250, 0 of -180 to 180 gives 500, and 0.0099 of 0 to 10 gives 0.99 and so 0.
    // Values outside the range stop at 0 or 1000. An empty or reversed range gives 0.
    const Case cases[] = {
        {0.0f, 0.0f, 10.0f, 0},  {10.0f, 0.0f, 10.0f, 1000}, {2.5f, 0.0f, 10.0f, 250},
        {-5.0f, 0.0f, 10.0f, 0}, {1e9f, 0.0f, 10.0f, 1000},  {0.0f, -180.0f, 180.0f, 500},
        {3.0f, 3.0f, 3.0f, 0},   {3.0f, 5.0f, 1.0f, 0},      {0.0099f, 0.0f, 10.0f, 0},  // truncated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyManager::positionOfValue(c.value, c.min, c.max), c.position) << c.value;
    }
    // The way back adds the share to the minimum: 250 of 1000 steps over 0 to 10 is 2.5, and 1000
    // steps from -180 over a width of 360 reach 180.
    EXPECT_FLOAT_EQ(PropertyManager::valueOfPosition(250, 0.0f, 10.0f), 2.5f);
    EXPECT_FLOAT_EQ(PropertyManager::valueOfPosition(1000, -180.0f, 180.0f), 180.0f);
    EXPECT_FLOAT_EQ(PropertyManager::valueOfPosition(700, 3.0f, 3.0f), 0.0f);  // zero-width range writes 0.0
}

TEST(PageBase, BindingStopsAtTheFirstNullArgument) {
    CGeneralDlgPage page;
    PropertyManager manager;
    auto* camera = reinterpret_cast<ZYNCameraContext*>(&manager);  // only stored, never used
    // The arguments are taken in turn: the camera is stored before the null manager ends the call,
    // so a false result can leave the page partly bound.
    EXPECT_FALSE(page.bindCamera(camera, nullptr, nullptr));
    EXPECT_EQ(page.camera(), camera);
    EXPECT_EQ(page.propertyManager(), nullptr);
    EXPECT_FALSE(page.bindCamera(nullptr, &manager, nullptr));
    EXPECT_EQ(page.propertyManager(), nullptr);  // nothing after the null camera is stored
    EXPECT_STREQ(page.getHelpPageName(), "/General Settings.html");
    // An empty name clears the topic, and the getter then returns null and not an empty string. A
    // name longer than the limit, 300 characters below, is cut to kHelpNameSize.
    page.setHelpPageName("");
    EXPECT_EQ(page.getHelpPageName(), nullptr);
    page.setHelpPageName(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(page.getHelpPageName()).size(), GuiLibPropPage::kHelpNameSize);
    EXPECT_TRUE(page.refreshesPeriodically());
    EXPECT_EQ(page.timerId(), 1u);
    EXPECT_EQ(page.timerPeriod(), 500u);
}

}  // namespace
