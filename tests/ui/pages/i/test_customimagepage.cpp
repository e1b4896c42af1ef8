// The Custom Image (Format 7) page and its drawing: scale and snapping, drawing and moving the region
// with the mouse, checks with the camera around ISO_EN, packet sizes, pixel formats per mode, applying
// to a stopped and to a running camera, rejected settings and a camera without Format 7.
#include <cmath>
#include <string>
#include <vector>

#include "pagefixture.h"
#include "resources/dialogs/dialogs.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "ui/pages/ccustomimagedlgpage.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::customimage;
using toolkit::Colour;
using toolkit::MouseEvent;
using toolkit::Point;

namespace {

// The first tests set up a drawing by hand and look at its numbers and pixels; the others drive
// the whole page with mouse, typing and clicks against a simulated camera. Those compare the
// control texts and the page's getters with what the camera holds or was sent. Where traffic
// matters, the access log is cleared just before the action, so that earlier writes do not count.
// Writes to the register offset defined here show the stream being switched off and on.
constexpr std::uint32_t kIsoEn = 0x614;

// ---- the drawing on its own -------------------------------------------------------------------

CustomImageDrawing sensor(std::uint32_t w, std::uint32_t h) {
    CustomImageDrawing d;
    d.supported = true;
    d.maxWidth = w;
    d.maxHeight = h;
    // The two kinds of step differ, so a position snapped with the size step, or the reverse, can
    // be told apart.
    d.positionStepWidth = d.positionStepHeight = 8;
    d.sizeStepWidth = d.sizeStepHeight = 16;
    return d;
}

TEST(CustomImageDrawingTest, ScaleFitsTheSensorAndCentresIt) {
    CustomImageDrawing d = sensor(1280, 960);
    d.geometry();
    // The height decides: 960 / 210 is about 4.571 sensor pixels per drawing pixel, more than the
    // 1280 / 300 or 4.267 the width needs. At that scale 1280 columns take 280 of the 300 pixels,
    // and the 20 left over are split into 10 on each side.
    EXPECT_NEAR(d.scale, 960.0 / 210.0, 1e-9);
    EXPECT_EQ(d.sensorRect, (toolkit::Rect{0, 0, 280, 210}));
    EXPECT_EQ(d.sensorOffset(), (Point{10, 0}));
    EXPECT_EQ(d.toDrawing({10, 0}), (Point{0, 0}));
}

TEST(CustomImageDrawingTest, SnapsToThePositionAndSizeSteps) {
    CustomImageDrawing d = sensor(1280, 960);
    d.geometry();
    for (const toolkit::Rect& r :
         {toolkit::Rect{3, 5, 97, 64}, toolkit::Rect{11, 1, 12, 2}, toolkit::Rect{0, 0, 280, 210}}) {
        // For {3, 5, 97, 64} the left edge is 3 * 4.571 = 13.7, cut to 8, and the width is 94 *
        // 4.571 = 429.7, cut to 416. The second rectangle is one pixel wide, about 4.6 sensor
        // pixels, which is less than a step and so gives a width of 0.
        d.roiRect = r;
        d.snapPosition();
        d.snapSize();
        EXPECT_EQ(d.left % 8, 0u);
        EXPECT_EQ(d.top % 8, 0u);
        EXPECT_EQ(d.width % 16, 0u);
        EXPECT_EQ(d.height % 16, 0u);
        EXPECT_EQ(d.left, static_cast<std::uint32_t>(r.left * d.scale / 8) * 8);
        EXPECT_EQ(d.width, static_cast<std::uint32_t>(r.width() * d.scale / 16) * 16);
        // Cutting both position and size downwards keeps the far edges inside the sensor; rounding
        // up could push them past it.
        EXPECT_LE(d.left + d.width, 1280u);
        EXPECT_LE(d.top + d.height, 960u);
    }
}

TEST(CustomImageDrawingTest, ZeroSizesAndStepsDisableTheMouseWork) {
    CustomImageDrawing none = sensor(0, 0);
    none.geometry();
    EXPECT_EQ(none.scale, 0.0);
    EXPECT_FALSE(none.usable());
    none.roiRect = {1, 1, 5, 5};
    none.snapSize();  // no division by a zero scale or step
    EXPECT_EQ(none.width, 0u);
    CustomImageDrawing noStep = sensor(640, 480);
    // One zero step is enough to make the drawing unusable, although the sensor size still gives a
    // proper scale.
    noStep.sizeStepWidth = 0;
    noStep.geometry();
    EXPECT_FALSE(noStep.usable());
    noStep.roiRect = {0, 0, 100, 100};
    noStep.snapSize();
    EXPECT_EQ(noStep.width, 0u);
    EXPECT_TRUE(sensor(640, 480).supported);
}

// Text needs the application the driver makes.
struct CustomImageRendering : ::testing::Test {
    toolkit::TestDriver driver;
};

TEST_F(CustomImageRendering, RendersSensorFrameAndRedRegion) {
    CustomImageDrawing d = sensor(1280, 960);
    d.left = 128;
    d.top = 96;
    d.width = 640;
    d.height = 480;
    d.geometry();
    const toolkit::Image image = d.render();
    ASSERT_EQ(image.width(), 300);
    EXPECT_EQ(image.pixel(0, 100), Colour::rgb(0, 0, 0));  // the sensor's frame
    EXPECT_EQ(image.pixel(140, 5), Colour::rgb(255, 255, 255));
    // The region's rectangle indexes the picture directly, without the centring offset, which
    // comes in only where the picture is placed on the page. Its right and bottom are exclusive,
    // so the last red column and row are one less.
    EXPECT_EQ(image.pixel(d.roiRect.left, d.roiRect.top + 20), Colour::rgb(255, 0, 0));
    EXPECT_EQ(image.pixel(d.roiRect.right - 1, d.roiRect.top + 20), Colour::rgb(255, 0, 0));
    EXPECT_EQ(image.pixel(d.roiRect.left + 20, d.roiRect.bottom - 1), Colour::rgb(255, 0, 0));
    // A region too far outside the sensor is not drawn.
    d.left = 1000;
    // Setting left does not move the rectangle by itself; this works it out again. The region
    // would now end at 1000 + 640 = 1640, well past the sensor's 1280.
    d.regionFromValues();
    const toolkit::Image outside = d.render();
    EXPECT_NE(outside.pixel(d.roiRect.left, d.roiRect.top + 20), Colour::rgb(255, 0, 0));
}

TEST_F(CustomImageRendering, UnsupportedDrawsTheNotice) {
    CustomImageDrawing d;
    d.geometry();
    const toolkit::Image image = d.render();
    // Glyph shapes depend on the platform's font, so this only asks for more than 50 non-white
    // pixels among the 260 * 20 = 5200 in a band across the middle.
    int dark = 0;
    for (int x = 20; x < 280; ++x) {
        for (int y = 95; y < 115; ++y) dark += image.pixel(x, y) != Colour::rgb(255, 255, 255);
    }
    EXPECT_GT(dark, 50);
    // Framed on all four sides within the picture.
    const auto black = Colour::rgb(0, 0, 0);
    EXPECT_EQ(image.pixel(0, 50), black);
    EXPECT_EQ(image.pixel(CustomImageDrawing::kWidth - 1, 50), black);
    EXPECT_EQ(image.pixel(150, 0), black);
    EXPECT_EQ(image.pixel(150, CustomImageDrawing::kHeight - 1), black);
}

TEST(CustomImageTexts, AdditionalInformationAndPercent) {
    EXPECT_EQ(CCustomImageDlgPage::additionalInformation(true, 0x80110081),
              "Pre color processing subsampling: Vertical only\r\n"
              "Post color processing subsampling: N/A\r\n"
              "Standard binning: N/A\r\n"
              "Bayer binning: Horizontal only\r\n"
              "Cols: 2\tRows: 2");
    EXPECT_EQ(CCustomImageDlgPage::additionalInformation(true, 0x80000000),
              "Pre color processing subsampling: Unknown\r\nPost color processing subsampling: Unknown\r\n"
              "Standard binning: Unknown\r\nBayer binning: Unknown\r\nCols: 0\tRows: 0");
    // The top bit decides. 0x80000000 alone still gives the full list of unknown entries, while a
    // value without that bit gives the notice whatever its low bits are, and so does a first
    // argument of false.
    EXPECT_EQ(CCustomImageDlgPage::additionalInformation(true, 0x000000FF), "Feature not available");
    EXPECT_EQ(CCustomImageDlgPage::additionalInformation(false, 0x80110081), "Feature not available");
    // 32 units of 64 bytes are 2048 of 4096. A maximum of zero must give 0% and not a division by
    // zero.
    EXPECT_EQ(CCustomImageDlgPage::percentText(32, 64, 4096), "50%");
    EXPECT_EQ(CCustomImageDlgPage::percentText(3, 8, 0), "0%");
}

// ---- the page -----------------------------------------------------------------------------------

struct CustomImagePage : pagetest::PageFixture<CCustomImageDlgPage> {
    // Page pixels of a point of the sensor's drawing.
    Point at(int x, int y) {
        // Asked for at each call, because the offset follows from the proportions of the sensor
        // the page shows at that moment.
        const Point o = page.drawingOrigin();
        const Point off = page.drawing().sensorOffset();
        return {o.x + off.x + x, o.y + off.y + y};
    }
    void drag(MouseEvent::Button button, Point from, Point to) {
        // Both ends are turned into page pixels before the press, so nothing the gesture changes
        // can shift its target. The move to the halfway point means the page handles more than one
        // move in each gesture.
        const Point a = at(from.x, from.y), b = at(to.x, to.y);
        driver.mouse(page, MouseEvent::Kind::Down, a.x, a.y, button);
        driver.mouse(page, MouseEvent::Kind::Move, (a.x + b.x) / 2, (a.y + b.y) / 2, button);
        driver.mouse(page, MouseEvent::Kind::Move, b.x, b.y, button);
        driver.mouse(page, MouseEvent::Kind::Up, b.x, b.y, button);
    }
    std::uint32_t number(int id) { return static_cast<std::uint32_t>(std::stoul(text(id))); }
    std::vector<std::string> items(int id) {
        std::vector<std::string> out;
        for (int i = 0; i < page.combo(id)->count(); ++i) out.push_back(page.combo(id)->itemText(i));
        return out;
    }
    std::pair<std::uint32_t, CustomImageSettings> cameraSettings() {
        // A starting value that no test expects, so a call that leaves the mode untouched cannot
        // pass for mode 0.
        std::uint32_t mode = 99;
        CustomImageSettings s{};
        EXPECT_EQ(vistrelGetCustomImageSettings(&ctx, &mode, &s), 0u);
        return {mode, s};
    }
};

TEST_F(CustomImagePage, CameraWithoutFormat7ShowsTheNoticeAndDisablesEverything) {
    bind("mono-fixed");
    open();
    EXPECT_FALSE(enabled(Mode));
    EXPECT_FALSE(enabled(PixelFormatList));
    EXPECT_FALSE(enabled(SetFormat7));
    EXPECT_FALSE(page.drawing().supported);
    EXPECT_EQ(page.combo(Mode)->count(), 0);
    // Mouse work does nothing.
    drag(MouseEvent::Button::Left, {10, 10}, {100, 100});
    EXPECT_EQ(text(Width), "0");
}

TEST_F(CustomImagePage, ShowsTheModeTheRegionAndTheUnits) {
    bind("colour-f7");
    open();
    EXPECT_EQ(items(Mode), (std::vector<std::string>{"Mode 0", "Mode 1"}));
    EXPECT_EQ(page.combo(Mode)->current(), 0);
    EXPECT_EQ(text(MaxWidth), "1624");
    EXPECT_EQ(text(MaxHeight), "1224");
    EXPECT_EQ(text(UnitWidth), "8");
    EXPECT_EQ(text(UnitHeight), "2");
    EXPECT_EQ(text(OffsetWidth), "8");
    EXPECT_EQ(text(OffsetHeight), "2");
    // The expected text comes from the page's own function; its wording is pinned down by the
    // CustomImageTexts test.
    EXPECT_EQ(text(AdditionalInformation), CCustomImageDlgPage::additionalInformation(true, 0x80110081));
    EXPECT_EQ(text(PixelClock), "48.000 MHz");
    EXPECT_TRUE(enabled(SetFormat7));
    EXPECT_EQ(page.item(Mode)->tooltip(), "Available Format 7 modes");
    const CustomModeRecord* record = vistrelGetCustomImageModeRecord(&ctx, 0);
    EXPECT_EQ(number(Width), record->width);
    EXPECT_EQ(number(PacketMax), record->packetMax);
    // The smallest packet is one unit, so the minimum shown is the record's unit.
    EXPECT_EQ(number(PacketMin), record->packetUnit);
    EXPECT_EQ(number(PacketSize) % record->packetUnit, 0u);
    // The height decides here too: 1224 / 210 is about 5.829, against 1624 / 300 or 5.413 for the
    // width.
    EXPECT_NEAR(page.drawing().scale, 1224.0 / 210.0, 1e-9);
    // The page paints the drawing: the whole-sensor region's red outline at the sensor's edge, white inside.
    const toolkit::Image shot = driver.render(page);
    const Point edge = at(0, 100), inside = at(20, 20);
    EXPECT_EQ(shot.pixel(edge.x, edge.y), Colour::rgb(255, 0, 0));
    EXPECT_EQ(shot.pixel(inside.x, inside.y), Colour::rgb(255, 255, 255));
}

TEST_F(CustomImagePage, PixelFormatListFollowsTheMode) {
    bind("colour-f7");
    open();
    EXPECT_EQ(items(PixelFormatList),
              (std::vector<std::string>{"Mono8", "Mono16", "Raw8", "Raw16", "4:2:2YUV8", "RGB8"}));
    ASSERT_TRUE(driver.chooseComboItem(page, Mode, 1));
    EXPECT_EQ(page.selectedMode(), 1u);
    EXPECT_EQ(items(PixelFormatList), (std::vector<std::string>{"Mono8", "Mono16"}));
    EXPECT_EQ(text(MaxWidth), "812");
    ASSERT_TRUE(driver.chooseComboItem(page, PixelFormatList, 1));
    // Row 1 of the list is Mono16, and the page hands back a format code for it, not the row
    // number.
    EXPECT_EQ(page.pixelFormat(), 0x20u);
}

TEST_F(CustomImagePage, LeftDragDrawsASnappedRegionAndChecksIt) {
    bind("colour-f7");
    open();
    drag(MouseEvent::Button::Left, {10, 10}, {100, 80});
    const double scale = page.drawing().scale;
    // At about 5.829 sensor pixels per drawing pixel, 10 becomes 58.3, which the step of 8 cuts to
    // 56 for the left edge and the step of 2 cuts to 58 for the top. The width of 90 becomes 524.6
    // and is cut to 520.
    EXPECT_EQ(number(Left), static_cast<std::uint32_t>(10 * scale / 8) * 8);
    EXPECT_EQ(number(Top), static_cast<std::uint32_t>(10 * scale / 2) * 2);
    EXPECT_EQ(number(Width), static_cast<std::uint32_t>(90 * scale / 8) * 8);
    EXPECT_EQ(number(Height), static_cast<std::uint32_t>(70 * scale / 2) * 2);
    EXPECT_TRUE(enabled(SetFormat7));
    // The capture taken for a drag has to end with the button's release, or the page would go on
    // receiving the mouse.
    EXPECT_FALSE(page.hasCapture());
    // A drag the other way spans the same kind of rectangle.
    drag(MouseEvent::Button::Left, {100, 80}, {40, 20});
    // The left edge is the smaller x, whichever end the drag began at: 40 gives 233.1, cut to 232,
    // and the distance of 60 gives 349.7, cut to 344.
    EXPECT_EQ(number(Left), static_cast<std::uint32_t>(40 * scale / 8) * 8);
    EXPECT_EQ(number(Width), static_cast<std::uint32_t>(60 * scale / 8) * 8);
    // A press outside the sensor is ignored.
    const std::string before = text(Left);
    // The drag ends inside the sensor, so this also shows that moves after an ignored press do not
    // start a region.
    drag(MouseEvent::Button::Left, {-20, 5}, {50, 50});
    EXPECT_EQ(text(Left), before);
}

TEST_F(CustomImagePage, RightDragMovesTheRegionThroughTheModesOwnPositionRegister) {
    // A camera whose Format 7 block of mode 0 lies away from the maker's 0xA00 layout.
    sim::CameraProfile profile = sim::builtInProfile("colour-f7").front();
    // Changed before the camera is built, since the camera gets the profile through its
    // constructor.
    profile.format7.front().csrOffset = 0x4000;
    std::vector<std::unique_ptr<sim::SimCamera>> cameras;
    cameras.push_back(std::make_unique<sim::SimIidcCamera>(profile, 1234, 0));
    bind(std::make_unique<sim::TestBus>(std::move(cameras)), 1234);
    open();
    // The page opens with a region as large as the sensor, which could not move; this makes a
    // smaller one at the corner.
    drag(MouseEvent::Button::Left, {0, 0}, {50, 40});
    const std::uint32_t width = number(Width), height = number(Height);
    // Drawing the region causes writes of its own, and only those of the move are to be examined.
    camera().clearAccessLog();
    drag(MouseEvent::Button::Right, {30, 30}, {60, 50});
    EXPECT_EQ(number(Width), width);
    EXPECT_EQ(number(Height), height);
    const double scale = page.drawing().scale;
    // The left edge goes to the pointer itself, not 30 pixels on from where it was: 60 gives
    // 349.7, cut to 344.
    EXPECT_EQ(number(Left), static_cast<std::uint32_t>(60 * scale / 8) * 8);
    const CustomModeRecord* record = vistrelGetCustomImageModeRecord(&ctx, 0);
    // The full 64-bit bus address: the register space starts at 0xF0000000 under the prefix
    // 0xFFFF, and the position register lies 8 bytes into the block the mode's record names.
    const std::uint64_t position = 0xFFFFull << 32 | (0xF0000000u + record->csrBase + 8);
    bool wroteOwn = false;
    for (const sim::Access& a : camera().accessLog()) {
        if (!a.write) continue;
        wroteOwn |= a.address == position;
        // This is the same register in the 0xA00 layout, where a page with fixed addresses would
        // write.
        EXPECT_NE(a.address & 0xFFFFFFFFu, 0xF0F00A08u);
    }
    EXPECT_TRUE(wroteOwn);
    // Moving to the far corner keeps the region inside the sensor.
    drag(MouseEvent::Button::Right, {10, 10}, {400, 400});
    // At this scale 400 drawing pixels are about 2331 sensor pixels, beyond both sides, so the
    // position has to be held back by the region's own size.
    EXPECT_LE(number(Left) + number(Width), 1624u);
    EXPECT_LE(number(Top) + number(Height), 1224u);
}

TEST_F(CustomImagePage, AModeWithAUnitOfZeroTakesNoMouseWork) {
    sim::CameraProfile profile = sim::builtInProfile("colour-f7").front();
    // Only the width's unit is zero. The height's is still good, yet drawing and moving are both
    // refused.
    profile.format7.front().unitWidth = 0;
    std::vector<std::unique_ptr<sim::SimCamera>> cameras;
    cameras.push_back(std::make_unique<sim::SimIidcCamera>(profile, 1234, 0));
    bind(std::make_unique<sim::TestBus>(std::move(cameras)), 1234);
    open();
    ASSERT_EQ(text(UnitWidth), "0");
    EXPECT_FALSE(page.drawing().usable());
    const std::string left = text(Left), width = text(Width);
    drag(MouseEvent::Button::Left, {10, 10}, {100, 80});
    drag(MouseEvent::Button::Right, {10, 10}, {100, 80});
    EXPECT_EQ(text(Left), left);
    EXPECT_EQ(text(Width), width);
    EXPECT_FALSE(page.hasCapture());
}

TEST_F(CustomImagePage, ChecksPauseARunningStreamAndPutTheModesRegistersBack) {
    bind("colour-f7");
    open();
    ASSERT_EQ(vistrelStartLockLatest(&ctx), 0u);
    ASSERT_TRUE(camera().streamState().isoEnabled);
    camera().clearAccessLog();
    ASSERT_TRUE(driver.type(page, Width, "800"));
    const std::vector<std::uint32_t> iso = camera().writesTo(kIsoEn);
    // Only the ends of the sequence matter: the first write clears the top bit to halt the stream
    // for the check and the last sets it again. The count is a lower bound, so further pauses in
    // between are allowed.
    ASSERT_GE(iso.size(), 2u);
    EXPECT_EQ(iso.front() & 0x80000000u, 0u);
    EXPECT_NE(iso.back() & 0x80000000u, 0u);
    EXPECT_TRUE(camera().streamState().isoEnabled);
    EXPECT_EQ(camera().streamState().format, 0u);  // still the fixed mode it runs
    EXPECT_TRUE(enabled(SetFormat7));
    ASSERT_EQ(vistrelStop(&ctx), 0u);
}

TEST_F(CustomImagePage, ChecksInACustomModePutItsSettingsBack) {
    bind("colour-f7");
    CustomImageSettings running{0, 0, 640, 480, 0, 50.0F, 0x1};
    // Done before the page opens, so the check starts from a camera already set to a custom mode,
    // and that is what it has to restore.
    ASSERT_EQ(vistrelSetCustomImageSettings(&ctx, 0, &running), 0u);
    open();
    ASSERT_TRUE(driver.type(page, Width, "800"));
    // The page keeps the edited width while the camera and the core still hold 640. An edit is
    // only tried out on the camera; it is not applied.
    EXPECT_EQ(page.width(), 800u);
    EXPECT_EQ(camera().streamState().format7.width, 640u);
    EXPECT_EQ(cameraSettings().second.width, 640u);
}

TEST_F(CustomImagePage, RejectedRegionDisablesSetFormat7) {
    bind("colour-f7");
    open();
    // The button follows the latest check in both directions, so a refused width must not leave it
    // disabled once a good one is typed.
    ASSERT_TRUE(driver.type(page, Width, "5000"));  // wider than the sensor
    EXPECT_FALSE(enabled(SetFormat7));
    ASSERT_TRUE(driver.type(page, Width, "800"));
    EXPECT_TRUE(enabled(SetFormat7));
}

TEST_F(CustomImagePage, IsoEnFailureDuringADragIsReportedOncePerGesture) {
    bind("colour-f7");
    open();
    sim::RequestFaults faults;
    // Enough failures that they do not run out partway through the drag, which would leave some of
    // its events without an error.
    faults.dataErrorReads = 1000;
    camera().setFaults(faults);
    // Set up before the drag, because the message comes up while the mouse events are being
    // handled.
    driver.answer(toolkit::Answer::Ok, "ISO_EN");
    drag(MouseEvent::Button::Left, {10, 10}, {100, 80});
    camera().setFaults({});
    // The gesture has a press, two moves and a release, so one report per failing event would give
    // more than one question.
    EXPECT_EQ(driver.questions().size(), 1u);
}

TEST_F(CustomImagePage, PacketSliderAndSizeFollowEachOther) {
    bind("colour-f7");
    open();
    const std::uint32_t unit = page.packetUnit(), max = page.packetMax();
    ASSERT_GT(unit, 0u);
    toolkit::Slider* slider = page.slider(PacketSlider);
    // The slider counts packet units, not bytes. It starts at 1, so it cannot ask for an empty
    // packet, and each position stands for a whole multiple of the unit.
    EXPECT_EQ(slider->minimum(), 1);
    EXPECT_EQ(slider->maximum(), static_cast<int>(max / unit));
    ASSERT_TRUE(driver.moveSlider(page, PacketSlider, slider->maximum() / 2));
    EXPECT_EQ(number(PacketSize), static_cast<std::uint32_t>(slider->maximum() / 2) * unit);
    EXPECT_EQ(text(PacketPercent), CCustomImageDlgPage::percentText(slider->maximum() / 2, unit, max));
    // The other direction: a typed size in bytes is divided by the unit to place the slider.
    ASSERT_TRUE(driver.type(page, PacketSize, std::to_string(unit * 10)));
    EXPECT_EQ(slider->position(), 10);
    EXPECT_EQ(page.packetSize(), unit * 10);
}

TEST_F(CustomImagePage, PacketSizeSetFromPercentShowsAsThatPercent) {
    bind("colour-f7");
    CustomImageSettings half{0, 0, 800, 600, 0, 50.0F, 0x1};
    ASSERT_EQ(vistrelSetCustomImageSettings(&ctx, 0, &half), 0u);
    open();
    const CustomModeRecord* record = vistrelGetCustomImageModeRecord(&ctx, 0);
    ASSERT_GT(record->packetMax, 0u);
    EXPECT_EQ(page.packetSize(), record->bytesPerPacket);
    EXPECT_EQ(page.packetSize() % record->packetUnit, 0u);
    const int percent = std::stoi(text(PacketPercent));
    // Half the maximum may not be a whole number of units and is then cut down. With 125 units,
    // half is 62.5, and the 62 units used are 49.6%, which may show as 49.
    EXPECT_GE(percent, 49);
    EXPECT_LE(percent, 50);
}

TEST_F(CustomImagePage, ACheckReplacesAPacketSizeOffTheUnitByTheMaximum) {
    bind("colour-f7");
    open();
    // One byte over ten units is not a whole multiple. The typed size stays until the next check,
    // which puts in the maximum and not the nearest multiple.
    ASSERT_TRUE(driver.type(page, PacketSize, std::to_string(page.packetUnit() * 10 + 1)));
    ASSERT_TRUE(driver.type(page, Width, "800"));  // any region edit checks again
    EXPECT_EQ(page.packetSize(), page.packetMax());
    EXPECT_EQ(number(PacketSize), page.packetMax());
    EXPECT_EQ(text(PacketPercent), "100%");
}

TEST_F(CustomImagePage, ApplyWhileStoppedOnlyWritesTheSettings) {
    bind("colour-f7");
    open();
    ASSERT_TRUE(driver.type(page, Left, "16"));
    ASSERT_TRUE(driver.type(page, Width, "640"));
    ASSERT_TRUE(driver.type(page, Height, "480"));
    ASSERT_TRUE(driver.click(page, SetFormat7));
    EXPECT_TRUE(driver.questions().empty());
    const auto [mode, s] = cameraSettings();
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(s.left, 16u);
    EXPECT_EQ(s.width, 640u);
    EXPECT_EQ(s.height, 480u);
    // Applying must not start a camera that was stopped; the settings wait for the next start.
    EXPECT_EQ(ctx.started, 0);
    EXPECT_FALSE(camera().streamState().isoEnabled);
}

TEST_F(CustomImagePage, ApplyWhileRunningRestartsInTheCustomMode) {
    bind("colour-f7");
    open();
    ASSERT_EQ(vistrelStartLockLatest(&ctx), 0u);
    ASSERT_TRUE(driver.type(page, Width, "640"));
    ASSERT_TRUE(driver.type(page, Height, "480"));
    ASSERT_TRUE(driver.click(page, SetFormat7));
    EXPECT_TRUE(driver.questions().empty());
    EXPECT_EQ(ctx.started, 1);
    // The checks made while typing leave the stream in its fixed mode, so the change to format 7
    // comes from the click.
    EXPECT_EQ(camera().streamState().format, 7u);
    EXPECT_EQ(camera().streamState().format7.width, 640u);
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&ctx, &mode, &rate), 0u);
    // With a custom mode running, the core reports this number in place of a fixed mode's, such as
    // the 10005 in the next test.
    EXPECT_EQ(mode, 10100u);
    ASSERT_EQ(vistrelStop(&ctx), 0u);
}

TEST_F(CustomImagePage, FailedStartFallsBackToThePreviousMode) {
    bind("colour-f7");
    open();
    ASSERT_EQ(vistrelStartLockLatest(&ctx), 0u);
    // The edits take what the camera refuses; Set Format7 is then disabled, so the action is called.
    ASSERT_TRUE(driver.type(page, Width, "5000"));
    driver.answer(toolkit::Answer::Ok, "Attempting to restart in previous mode.");
    // The result is non-zero although the camera streams again afterwards: it tells that the
    // requested settings failed, not that the fallback did.
    EXPECT_NE(page.apply(), 0);
    ASSERT_EQ(driver.questions().size(), 1u);
    EXPECT_EQ(ctx.started, 1);
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&ctx, &mode, &rate), 0u);
    // Mode and rate are both checked, since a restart in the right mode at another rate would not
    // be the stream that ran before.
    EXPECT_EQ(mode, 10005u);
    EXPECT_EQ(rate, 4u);
    EXPECT_EQ(camera().streamState().format, 0u);
    ASSERT_EQ(vistrelStop(&ctx), 0u);
}

}  // namespace
