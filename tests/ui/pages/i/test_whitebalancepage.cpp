// The White Balance/Colour page on a camera with hardware white balance, on a three-sensor stereo
// camera (software white balance in the core) and on a monochrome one.
#include <string>

#include "pagefixture.h"
#include "resources/dialogs/dialogs.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "ui/pages/cwhitebalancedlgpage.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::whitebalance;

namespace {

// The tests check which groups of controls the page shows for different camera models, and that
// its sliders, list and boxes reach the core. Two paths carry the balance: property 3 is the
// camera's hardware white balance, behind register 0x80C, and property 25 holds the software gains
// in the core. Both return red in the first value and blue in the second. Changes made outside the
// page appear through its refresh timer, so those tests advance the driver's time before they read
// a text. Visibility is checked before and after a tick as well, since a refresh could show a
// hidden group again.
constexpr std::uint32_t kWhiteBalance = 0x80C;

using WhiteBalancePage = pagetest::PageFixture<CWhiteBalanceDlgPage>;

// The hardware and software lists name whole groups, so a test can require one to be shown
// completely and the other to be hidden completely.
const std::initializer_list<int> kHardware = {HardwareGroup, HardwareRed, HardwareBlue, RedSlider,
                                              BlueSlider,    RedText,     BlueText,     AutoBox,
                                              OnOffBox,      OnePushBox};
const std::initializer_list<int> kSoftware = {SoftwareGroup,     SoftwareRed,        SoftwareBlue,
                                              SoftwareRedSlider, SoftwareBlueSlider, SoftwareRedText,
                                              SoftwareBlueText,  OneShotAuto};

// Which groups show, checked when the window opens and again after the refresh timer's tick.
void expectGroupsAcrossARefresh(WhiteBalancePage& t, bool hardware, bool software) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int id : kHardware) EXPECT_EQ(t.visible(id), hardware) << id << " pass " << pass;
        for (int id : kSoftware) EXPECT_EQ(t.visible(id), software) << id << " pass " << pass;
        t.driver.advance(600);
    }
}

TEST_F(WhiteBalancePage, HardwareCameraShowsHardwareGroupProcessingListAndFilterBox) {
    bind("colour-f7");
    // The method is set before the page opens, so the selection checked below has to come from the
    // core and not from a click.
    ASSERT_EQ(vistrelSetColorProcessingMethod(&ctx, 2), 0u);
    open();
    for (int id : kHardware) EXPECT_TRUE(visible(id)) << id;
    for (int id : kSoftware) EXPECT_FALSE(visible(id)) << id;
    EXPECT_TRUE(visible(ProcessingMethod));
    EXPECT_TRUE(visible(SensorFilters));
    EXPECT_FALSE(page.item(SensorFilters)->isChecked());
    EXPECT_EQ(page.combo(ProcessingMethod)->current(), 2);
    // The count is asserted first because the next line reads index 4, the last of five entries.
    ASSERT_EQ(page.combo(ProcessingMethod)->count(), 5);
    EXPECT_EQ(page.combo(ProcessingMethod)->itemText(4), "Rigorous (Slowest)");
    // The sliders show the red and blue values of the WHITE_BALANCE register.
    EXPECT_EQ(text(RedText), "512");
    EXPECT_EQ(text(BlueText), "640");
    EXPECT_EQ(page.getHelpPageName(), std::string("/White Balance and Color.html"));
}

TEST_F(WhiteBalancePage, ChoosingAMethodSetsItInTheCore) {
    bind("colour-f7");
    open();
    // The entry's index is the core's method number, with no table between them: choosing entry 4
    // must read back as method 4. Reordering the list would change which method gets set.
    ASSERT_TRUE(driver.chooseComboItem(page, ProcessingMethod, 4));
    std::uint32_t method = 0;
    ASSERT_EQ(vistrelGetColorProcessingMethod(&ctx, &method), 0u);
    EXPECT_EQ(method, 4u);
}

TEST_F(WhiteBalancePage, HardwareRowWritesTheCameraAndTheTimerReadsItBack) {
    bind("colour-f7");
    open();
    // A click toggles the box, so it is made only when auto is on. The slider test needs manual
    // mode, where the camera does not choose the values itself.
    if (page.item(AutoBox)->isChecked()) {
        ASSERT_TRUE(driver.click(page, AutoBox));
    }
    // autoOn starts as true so that the false expected below must come from the call.
    bool onePush = false, onOff = false, autoOn = true;
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(vistrelGetProperty(&ctx, 3, &onePush, &onOff, &autoOn, &a, &b), 0u);
    EXPECT_FALSE(autoOn);
    ASSERT_TRUE(driver.moveSlider(page, BlueSlider, 300));
    ASSERT_EQ(vistrelGetProperty(&ctx, 3, &onePush, &onOff, &autoOn, &a, &b), 0u);
    EXPECT_EQ(b, 300u);
    EXPECT_EQ(text(BlueText), "300");
    // A change made elsewhere shows after the next tick.
    ASSERT_EQ(vistrelSetProperty(&ctx, 3, false, true, false, 100, 300, false), 0u);
    driver.advance(600);
    EXPECT_EQ(text(RedText), "100");
    EXPECT_FALSE(camera().writesTo(kWhiteBalance).empty());
}

TEST_F(WhiteBalancePage, StereoCameraBalancesInSoftware) {
    bind("stereo3");
    open();
    for (int id : kHardware) EXPECT_FALSE(visible(id)) << id;
    for (int id : kSoftware) EXPECT_TRUE(visible(id)) << id;
    EXPECT_FALSE(visible(ProcessingGroup));
    EXPECT_FALSE(visible(ProcessingMethod));
    EXPECT_TRUE(visible(SensorFilters));
    toolkit::Slider* red = page.slider(SoftwareRedSlider);
    EXPECT_EQ(red->minimum(), 0);
    EXPECT_EQ(red->maximum(), 200);

    ASSERT_TRUE(driver.moveSlider(page, SoftwareRedSlider, 150));
    ASSERT_TRUE(driver.moveSlider(page, SoftwareBlueSlider, 80));
    bool onePush = false, onOff = false, autoOn = false;
    std::uint32_t a = 0, b = 0;
    // Property 25 is read back to show that both slider moves reached the core, the red one
    // surviving the later blue one.
    ASSERT_EQ(vistrelGetProperty(&ctx, 25, &onePush, &onOff, &autoOn, &a, &b), 0u);
    EXPECT_EQ(a, 150u);
    EXPECT_EQ(b, 80u);
    EXPECT_EQ(text(SoftwareRedText), "150");
    // No hardware white balance register was ever written.
    EXPECT_TRUE(camera().writesTo(kWhiteBalance).empty());
}

// A colour camera without hardware white balance that is not a three-sensor model (the two-sensor model,
// code 15) gets the software gains under their own caption, before and after the refresh timer.
TEST_F(WhiteBalancePage, ColourCameraWithoutHardwareBalanceShowsTheSoftwareGains) {
    bind("stereo2");
    open();
    expectGroupsAcrossARefresh(*this, false, true);
    EXPECT_TRUE(page.showsSoftwareBalance());
    ASSERT_TRUE(driver.moveSlider(page, SoftwareBlueSlider, 120));
    EXPECT_EQ(text(SoftwareBlueText), "120");
}

// On a hardware camera the timer's refresh leaves the software group hidden.
TEST_F(WhiteBalancePage, HardwareCameraKeepsTheSoftwareGroupHiddenAcrossRefreshes) {
    bind("colour-f7");
    open();
    driver.advance(600);
    for (int id : kSoftware) EXPECT_FALSE(visible(id)) << id;
    for (int id : kHardware) EXPECT_TRUE(visible(id)) << id;
}

TEST_F(WhiteBalancePage, OneShotAutoRunsTheSoftwareBalanceAndRefreshesAtOnce) {
    bind("stereo3");
    open();
    ASSERT_TRUE(driver.moveSlider(page, SoftwareRedSlider, 10));
    ASSERT_EQ(text(SoftwareRedText), "10");
    // No time is advanced between this click and the text checks, so the new values must come from
    // the click's own handling.
    ASSERT_TRUE(driver.click(page, OneShotAuto));
    bool onePush = false, onOff = false, autoOn = false;
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(vistrelGetProperty(&ctx, 25, &onePush, &onOff, &autoOn, &a, &b), 0u);
    // The page shows the balance's result without waiting for the timer.
    EXPECT_EQ(text(SoftwareRedText), std::to_string(a));
    EXPECT_EQ(text(SoftwareBlueText), std::to_string(b));
}

// The stereo camera streams Y8 and YUV only: the automatic balance has no colour to measure there, so
// the user's gains stay (they went to 0/0) and the page says why.
TEST_F(WhiteBalancePage, OneShotAutoInAModeWithoutColourKeepsTheGainsAndSaysWhy) {
    bind("stereo3");
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&ctx, VideoMode1024x768Y8, FrameRate15), 0u);
    open();
    EXPECT_EQ(text(OneShotNote), "");
    ASSERT_TRUE(driver.moveSlider(page, SoftwareRedSlider, 120));
    ASSERT_TRUE(driver.moveSlider(page, SoftwareBlueSlider, 80));
    ASSERT_TRUE(driver.click(page, OneShotAuto));
    bool onePush = false, onOff = false, autoOn = false;
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(vistrelGetProperty(&ctx, 25, &onePush, &onOff, &autoOn, &a, &b), 0u);
    EXPECT_EQ(a, 120u);
    EXPECT_EQ(b, 80u);
    EXPECT_EQ(text(SoftwareRedText), "120");
    EXPECT_TRUE(visible(OneShotNote));
    EXPECT_EQ(text(OneShotNote), CWhiteBalanceDlgPage::kNoColourToBalance);
}

// A monochrome camera has no white balance at all: neither group shows, before or after a refresh.
TEST_F(WhiteBalancePage, MonochromeCameraShowsNeitherGroup) {
    bind("mono-fixed");
    open();
    expectGroupsAcrossARefresh(*this, false, false);
}

TEST_F(WhiteBalancePage, FilterBoxSwitchesTheSensorFiltersAndStartsUncheckedEachWindow) {
    bind("colour-f7");
    open();
    ASSERT_TRUE(driver.click(page, SensorFilters));
    EXPECT_TRUE(page.sensorFilters());
    ASSERT_TRUE(driver.click(page, SensorFilters));
    EXPECT_FALSE(page.sensorFilters());
    // This third click leaves the filters on when the window is destroyed. The same page object is
    // then opened again, so finding the box unchecked proves that opening resets the state.
    ASSERT_TRUE(driver.click(page, SensorFilters));
    sheet.destroy();
    open();
    EXPECT_FALSE(page.item(SensorFilters)->isChecked());
    EXPECT_FALSE(page.sensorFilters());
}

TEST_F(WhiteBalancePage, MultiSensorCameraHidesTheProcessingListAndTheFilterBox) {
    std::vector<std::unique_ptr<sim::SimCamera>> cameras;
    cameras.push_back(std::make_unique<sim::SimIidcCamera>(sim::builtInProfile("adapter")[1], 1234, 0));
    // The context kind is set before bind(), which brings the camera and the context together.
    ctx.contextKind = VistrelContextKindSpherical;
    bind(std::make_unique<sim::TestBus>(std::move(cameras)), 1234);
    CameraInfo info{};
    ASSERT_EQ(vistrelGetCameraInfo(&ctx, &info), 0u);
    // Confirms that the profile gives model code 4, which hides the colour processing without
    // balancing in software. That combination is what the visibility checks below rely on.
    ASSERT_EQ(info.cameraType, 4);
    open();
    for (int id : kSoftware) EXPECT_FALSE(visible(id)) << id;
    EXPECT_TRUE(visible(HardwareGroup));
    EXPECT_FALSE(visible(ProcessingGroup));
    EXPECT_FALSE(visible(ProcessingMethod));
    EXPECT_FALSE(visible(SensorFilters));
}

// The two model tests are independent. Codes 0 and 11 answer yes to both, while 4, 5 and 10 hide
// the processing list but are not balanced in software by their code.
TEST(WhiteBalanceModels, GroupsByModelCode) {
    for (int code : {0, 11}) EXPECT_TRUE(CWhiteBalanceDlgPage::balancesInSoftware(code)) << code;
    for (int code : {-1, 1, 4, 5, 10}) EXPECT_FALSE(CWhiteBalanceDlgPage::balancesInSoftware(code)) << code;
    for (int code : {0, 11, 5, 15, 4, 18, 10})
        EXPECT_TRUE(CWhiteBalanceDlgPage::hidesColourProcessing(code)) << code;
    for (int code : {-1, 1, 2, 3, 6, 12})
        EXPECT_FALSE(CWhiteBalanceDlgPage::hidesColourProcessing(code)) << code;
}

}  // namespace
