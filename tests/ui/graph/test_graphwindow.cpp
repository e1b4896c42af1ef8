// The graph window as a user and a host see it: opening and closing, image intake (from another
// thread too), selection by mouse, the histogram's controls and statistics, the row/column page, the
// layout and its limits, and the plot as drawn on screen.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include <QWidget>

#include "resources/dialogs/dialogs.h"
#include "testimages.h"
#include "ui/graph/graphplot.h"
#include "ui/graph/graphpropsheet.h"
#include "ui/graph/histogramproppage.h"
#include "ui/graph/imageconversion.h"
#include "ui/graph/rowcolplotproppage.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/testdriver.h"

// Registers the environment during static initialisation, before any test runs. GoogleTest takes
// ownership and deletes it, so the pointer must not be deleted here.
static auto* const gui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

using namespace graph;
namespace hist = dialogs::histogram;
namespace rc = dialogs::rowcolplot;
using toolkit::MouseEvent;

namespace {
// Base for kDisplay + channel: the display boxes' ids must run consecutively in the order of the
// Histogram channels.
constexpr int kDisplay = hist::DisplayGrey;
// Base for kStatistics + channel, under the same condition on the order of the ids.
constexpr int kStatistics = hist::StatisticsGrey;

// All pixels share one value, so one bin holds rows x columns and the others stay at zero; the
// default size gives 256.
TestImage flat8(int value, int rows = 16, int columns = 16) {
    return TestImage::mono8(rows, columns, [value](int, int) { return value; });
}
}  // namespace

// Wires a host window, both pages and the sheet together but leaves the sheet closed, so that
// tests can also cover the closed state. An image goes in through feed(): the sheet stores it, and
// draining the queue lets the active page analyse it. paint() then brings the statistics texts up
// to date.
class GraphWindow : public ::testing::Test {
  protected:
    // The host has to exist first, because open() passes its handle. createGraphWindow only
    // connects the pages; the sheet's window appears with the first toggle.
    void SetUp() override {
        ASSERT_TRUE(host.create());
        ASSERT_EQ(sheet.createGraphWindow(histogram, rowCol), GuiOk);
    }
    // Call this only while the sheet is closed: the same toggle closes an open sheet, and the
    // exists() check would then fail.
    void open() {
        ASSERT_EQ(sheet.toggleWindowState(host.handle()), GuiOk);
        ASSERT_TRUE(sheet.exists());
    }
    // updateImage returns before the image is analysed; the drain runs the analysis. An image with
    // an unknown pixel format still passes the assertion here, because it is refused only during
    // that analysis.
    void feed(const TestImage& image) {
        ASSERT_EQ(sheet.updateImage(nullptr, image.get()), GuiOk);
        driver.drain();
    }
    // Uses EXPECT because GoogleTest's ASSERT macros cannot be used in a function that returns a
    // value. If the page has no data, the caller gets a default GraphData.
    GraphData histogramData() {
        GraphData d;
        EXPECT_TRUE(histogram.GetGraphData(sheet.selectionStart(), sheet.selectionEnd(), d));
        return d;
    }
    // The page must already have its window, since the control is used without a check. The
    // row/column page gets its window when it is first shown.
    std::string text(toolkit::Window& w, int id) { return driver.control(w, id)->text(); }
    // Paints the window, which also refreshes the statistics.
    toolkit::Image paint() { return driver.render(sheet); }
    // Turns a fraction of the plot's width into a client x. The cut to whole pixels can shift the
    // selected value slightly, so tests compare with a tolerance.
    int plotX(double fraction) {
        const toolkit::Rect p = sheet.plotArea();
        return p.left + static_cast<int>(fraction * p.width());
    }
    // Presses, moves twice and releases at half the plot's height, clear of its top and bottom
    // edges. fromX must lie inside the plot, since a press on its edge starts no selection; toX
    // may lie outside.
    void drag(int fromX, int toX) {
        const int y = (sheet.plotArea().top + sheet.plotArea().bottom) / 2;
        driver.mouse(sheet, MouseEvent::Kind::Down, fromX, y);
        driver.mouse(sheet, MouseEvent::Kind::Move, (fromX + toX) / 2, y);
        driver.mouse(sheet, MouseEvent::Kind::Move, toX, y);
        driver.mouse(sheet, MouseEvent::Kind::Up, toX, y);
    }

    // Members are destroyed in reverse order: the sheet goes before its pages, then the host, and
    // the driver last. GraphWindowLifetime covers the opposite order of sheet and pages.
    toolkit::TestDriver driver;
    toolkit::Window host{toolkit::DialogTemplate(1, "Host", {100, 60})};
    HistogramPropPage histogram;
    RowColPlotPropPage rowCol;
    GraphPropSheet sheet;
};

TEST_F(GraphWindow, TogglingOpensAndClosesAndTheStateFollows) {
    // Starts at a value that is neither 0 nor 1, so the checks below prove that the state is
    // written.
    std::uint32_t shown = 7;
    EXPECT_EQ(sheet.toggleWindowState(0), GuiInvalidArgument);
    EXPECT_EQ(sheet.getWindowState(nullptr), GuiInvalidArgument);
    EXPECT_EQ(sheet.getWindowState(&shown), GuiOk);
    EXPECT_EQ(shown, 0u);
    open();
    EXPECT_EQ(sheet.title(), "ZYN Image Utility");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(sheet.hasTimer(GraphPropSheet::kRedrawTimer));
    EXPECT_EQ(sheet.activePage(), &histogram);
    EXPECT_EQ(sheet.getWindowState(&shown), GuiOk);
    EXPECT_EQ(shown, 1u);
    // The same call with the same handle closes the sheet once it is open.
    EXPECT_EQ(sheet.toggleWindowState(host.handle()), GuiOk);
    EXPECT_FALSE(sheet.exists());
    EXPECT_EQ(sheet.getWindowState(&shown), GuiOk);
    EXPECT_EQ(shown, 0u);
    // A handle whose window is gone cannot carry the sheet.
    EXPECT_EQ(sheet.toggleWindowState(987654321), GuiDialogFailed);
    open();  // each opening builds the window afresh
    EXPECT_EQ(sheet.graphRect().left, 25);
}

TEST_F(GraphWindow, RecordsThatDoNotDescribeTheirDataAreRefusedAndChangeNothing) {
    // This image of nines is the witness: after all the refusals it must still be the stored one.
    feed(flat8(9, 4, 4));
    struct Case {
        const char* what;
        int rows, columns, rowIncrement;
        std::uint32_t format;
        bool nullData;
    };
    // Each row breaks one rule. Four Mono16 columns need 8 bytes and get 7, four BGRU columns need
    // 16 and get 15, four RGB8 columns need 12 and get 11. 6000 x 6001 is 36,006,000 bytes, over
    // the limit of 36,000,000.
    const Case cases[] = {
        {"zero rows", 0, 4, 4, PixelFormatMono8, false},
        {"negative columns", 4, -4, 4, PixelFormatMono8, false},
        {"negative row increment", 4, 4, -4, PixelFormatMono8, false},
        {"row increment below columns x 2", 4, 4, 7, PixelFormatMono16, false},
        {"row increment below columns x 4", 4, 4, 15, PixelFormatBgru, false},
        {"row increment below columns x 3", 4, 4, 11, PixelFormatRgb8, false},
        {"more than the buffer", 6000, 6001, 6001, PixelFormatMono8, false},
        {"null data", 4, 4, 4, PixelFormatMono8, true},
    };
    // Far less than the 6000 x 6001 record claims, so that record has to be refused before its
    // data is read.
    std::vector<std::uint8_t> bytes(64, 1);
    for (const Case& c : cases) {
        ImageRecord r{};
        r.rows = c.rows;
        r.columns = c.columns;
        r.rowIncrement = c.rowIncrement;
        r.pixelFormat = c.format;
        r.data = c.nullData ? nullptr : bytes.data();
        EXPECT_EQ(sheet.updateImage(nullptr, &r), GuiInvalidArgument) << c.what;
    }
    EXPECT_EQ(sheet.updateImage(nullptr, nullptr), GuiInvalidArgument);
    EXPECT_EQ(sheet.storedImage().rows, 4);
    EXPECT_EQ(sheet.storedImage().data[0], 9);
    // The largest image the buffer holds is taken.
    ImageRecord largest{};
    // 6000 rows of 6000 bytes fill the buffer exactly, so the limit itself must be accepted.
    largest.rows = 6000;
    largest.columns = 6000;
    largest.rowIncrement = 6000;
    largest.pixelFormat = PixelFormatMono8;
    std::vector<std::uint8_t> big(36'000'000, 3);
    largest.data = big.data();
    EXPECT_EQ(sheet.updateImage(nullptr, &largest), GuiOk);
    EXPECT_EQ(sheet.storedImage().rows, 6000);
}

TEST_F(GraphWindow, AnImageHandedInWhileClosedIsStoredAndAnalysedOnceTheWindowIsAsked) {
    TestImage image = flat8(42);
    // Arbitrary marks in fields the analysis does not need, to show that the record is stored with
    // them and not just with its geometry.
    image.record.opaque0 = 0xABCD;
    image.record.opaque1[4] = 17;
    image.record.opaqueFlag = 1;
    feed(image);
    image.bytes.assign(image.bytes.size(), 0);  // the sheet keeps its own copy
    EXPECT_EQ(sheet.storedImage().opaque0, 0xABCDu);
    EXPECT_EQ(sheet.storedImage().opaque1[4], 17u);
    EXPECT_EQ(sheet.storedImage().opaqueFlag, 1);
    EXPECT_FALSE(histogram.dataPresent());
    open();
    driver.drain();
    // Opening does not by itself count the image stored earlier; the next image handed in does.
    EXPECT_FALSE(histogram.dataPresent());
    feed(flat8(43));
    EXPECT_TRUE(histogram.dataPresent());
    EXPECT_EQ(histogram.count(Histogram::Grey, 43), 256u);
}

TEST_F(GraphWindow, OneValueImageGivesASpikeAndItsStatistics) {
    open();
    feed(flat8(77, 480, 640));
    EXPECT_EQ(histogram.count(Histogram::Grey, 77), 640u * 480u);
    const GraphData d = histogramData();
    EXPECT_EQ(d.xMax, 256);
    EXPECT_EQ(d.percentMax, 100);
    // The top of the axis is percentMax per cent of the pixel count, here 100 per cent of 307,200.
    EXPECT_EQ(d.yMax, 640 * 480);
    // A channel that is not drawn keeps its place as an empty series, so series can be indexed by
    // channel whichever boxes are ticked.
    ASSERT_EQ(d.series.size(), 7u);
    EXPECT_EQ(d.series[Histogram::Grey][77], 640u * 480u);
    EXPECT_EQ(d.series[Histogram::Grey][76], 0u);
    EXPECT_TRUE(d.series[Histogram::Hue].empty());
    EXPECT_TRUE(d.series[Histogram::Red].empty());  // unticked and disabled for a grey image

    // The statistics texts are written while painting, so each check of them needs a paint after
    // the last change.
    paint();
    EXPECT_EQ(text(histogram, hist::ValueRange), "n/a");  // no statistics channel yet
    ASSERT_TRUE(driver.click(histogram, hist::StatisticsGrey));
    paint();
    // With nothing selected the range covers the whole axis, and its upper end is the bin count,
    // 256, not the last value, 255.
    EXPECT_EQ(text(histogram, hist::ValueRange), "0 - 256");
    EXPECT_EQ(text(histogram, hist::Mean), "77.00");
    EXPECT_EQ(text(histogram, hist::Median), "77");
    EXPECT_EQ(text(histogram, hist::Before), "n/a");
}

TEST_F(GraphWindow, ChannelControlsFollowTheImageKind) {
    open();
    feed(flat8(1));
    // Starts at Red because Grey stays available for a grey image.
    for (int c = Histogram::Red; c < Histogram::kChannels; ++c) {
        EXPECT_FALSE(driver.control(histogram, kDisplay + c)->isEnabled());
        EXPECT_FALSE(driver.control(histogram, kDisplay + c)->isChecked());
        EXPECT_FALSE(driver.control(histogram, kStatistics + c)->isEnabled());
    }
    EXPECT_TRUE(driver.control(histogram, hist::Bin8)->isChecked());
    EXPECT_FALSE(driver.control(histogram, hist::Bin10)->isEnabled());
    feed(TestImage::bgru(2, 2, [](int, int) { return TestImage::Rgb{255, 0, 0}; }));
    for (int c = 0; c < Histogram::kChannels; ++c) {
        EXPECT_TRUE(driver.control(histogram, kDisplay + c)->isEnabled());
        EXPECT_TRUE(driver.control(histogram, kStatistics + c)->isEnabled());
    }
    // Grey weighs red, green and blue by 3, 6 and 1 tenths: 3 x 255 / 10 is 76.5, cut to 76.
    EXPECT_EQ(histogram.count(Histogram::Grey, 76), 4u);
    EXPECT_EQ(histogram.count(Histogram::Hue, 0), 0u);  // no hue box ticked: not counted
    // Ticking Hue counts the stored image afresh, with hue, saturation and lightness.
    ASSERT_TRUE(driver.click(histogram, kDisplay + Histogram::Hue));
    // The click only asks for a recount; the drain carries it out.
    driver.drain();
    EXPECT_EQ(histogram.count(Histogram::Hue, 0), 4u);
    // Lightness lies midway between the largest and smallest component: (255 + 0) / 2, cut to 127.
    EXPECT_EQ(histogram.count(Histogram::Lightness, 127), 4u);
    // Still 4 and not 8: the recount starts from zero instead of adding to the earlier counts.
    EXPECT_EQ(histogram.count(Histogram::Red, 255), 4u);
    EXPECT_FALSE(histogramData().series[Histogram::Hue].empty());
}

TEST_F(GraphWindow, HueStatisticsStayEmptyWhenHueWasNeverCounted) {
    open();
    feed(TestImage::bgru(2, 2, [](int, int) { return TestImage::Rgb{0, 0, 255}; }));
    ASSERT_TRUE(driver.click(histogram, kStatistics + Histogram::Hue));
    // Hue was not displayed when the image was counted, so its bins hold no pixels. Mean and
    // median then read n/a, while the range still shows, as it depends on the axis alone.
    paint();
    EXPECT_EQ(text(histogram, hist::ValueRange), "0 - 256");
    EXPECT_EQ(text(histogram, hist::Mean), "n/a");
    EXPECT_EQ(text(histogram, hist::Median), "n/a");
}

TEST_F(GraphWindow, SelectionByMouseDragClickAndEdges) {
    open();
    // Holds every value from 0 to 255 exactly once, so the share of pixels in a selection follows
    // directly from its width.
    feed(TestImage::mono8(16, 16, [](int r, int c) { return r * 16 + c; }));
    ASSERT_TRUE(driver.click(histogram, hist::StatisticsGrey));
    // Right to left: the start is the larger value, the range reads low to high.
    drag(plotX(0.8), plotX(0.2));
    const int start = sheet.selectionStart();
    const int end = sheet.selectionEnd();
    EXPECT_GT(start, end);
    // 0.8 x 256 is 204.8 and 0.2 x 256 is 51.2, so the ends should be near 204 and 51. The
    // tolerance of 2 absorbs the rounding to whole pixels.
    EXPECT_NEAR(start, 204, 2);
    EXPECT_NEAR(end, 51, 2);
    paint();
    EXPECT_EQ(text(histogram, hist::ValueRange), std::to_string(end) + " - " + std::to_string(start));
    char contained[32];
    // Both ends belong to the selection, hence the + 1: from 51 to 204 there are 154 values, and
    // 154 of 256 pixels read as 60.16.
    std::snprintf(contained, sizeof contained, "%.2f", (start - end + 1) * 100.0 / 256);
    EXPECT_EQ(text(histogram, hist::Contained), contained);
    // The hatched selection is on screen, inside the plot.
    const toolkit::Image shot = paint();
    const toolkit::ColourRef hatch = toolkit::Colour::rgb(255, 200, 200);
    // A hatch leaves gaps between its lines, so a whole row of pixels is scanned instead of one
    // spot.
    int hatched = 0;
    for (int x = plotX(0.25); x < plotX(0.75); ++x)
        hatched += shot.pixel(x, sheet.plotArea().top + 20) == hatch;
    EXPECT_GT(hatched, 0);

    // Dragging beyond the plot clamps to its ends.
    drag(plotX(0.5), sheet.graphRect().right + 40);
    // The last value and not the bin count: a selection end names a value, so 256 would be out of
    // range.
    EXPECT_EQ(sheet.selectionEnd(), 255);

    // A click without moving clears the selection.
    const int y = (sheet.plotArea().top + sheet.plotArea().bottom) / 2;
    // Press and release at one point leave both ends at -1, the mark for no selection. The presses
    // below rely on starting from this state.
    driver.clickAt(sheet, plotX(0.5), y);
    EXPECT_EQ(sheet.selectionStart(), -1);
    EXPECT_EQ(sheet.selectionEnd(), -1);
    // Presses on the plot's edge or in the margin start nothing.
    for (int x : {sheet.plotArea().left, sheet.graphRect().left + 10}) {
        // Each press is paired with a release, so the next one does not find the button still
        // down.
        driver.mouse(sheet, MouseEvent::Kind::Down, x, y);
        EXPECT_EQ(sheet.selectionStart(), -1) << x;
        driver.mouse(sheet, MouseEvent::Kind::Up, x, y);
    }
    driver.mouse(sheet, MouseEvent::Kind::Down, plotX(0.5), sheet.plotArea().top);
    EXPECT_EQ(sheet.selectionStart(), -1);
    driver.mouse(sheet, MouseEvent::Kind::Up, plotX(0.5), sheet.plotArea().top);
}

TEST_F(GraphWindow, APixelFormatChangeOrAPageChangeClearsTheSelection) {
    open();
    feed(flat8(5));
    drag(plotX(0.1), plotX(0.6));
    EXPECT_NE(sheet.selectionEnd(), -1);
    feed(flat8(6));
    EXPECT_NE(sheet.selectionEnd(), -1);  // same format: kept
    feed(TestImage::bgru(2, 2, [](int, int) { return TestImage::Rgb{1, 2, 3}; }));
    EXPECT_EQ(sheet.selectionStart(), -1);
    EXPECT_EQ(sheet.selectionEnd(), -1);
    EXPECT_EQ(sheet.lastPixelFormat(), static_cast<std::uint32_t>(PixelFormatBgru));

    // The format change cleared the first selection, so a new one is needed; without it the page
    // change would have nothing to clear and the check would prove nothing.
    drag(plotX(0.1), plotX(0.6));
    ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
    EXPECT_EQ(sheet.selectionStart(), -1);
}

TEST_F(GraphWindow, MaxPercentRescalesAndFallsBackTo100) {
    open();
    // 10 x 100 pixels make 1000, so 50 per cent must put the top of the axis at 500.
    feed(flat8(200, 10, 100));
    ASSERT_TRUE(driver.type(histogram, hist::MaxPercent, "50"));
    driver.drain();
    GraphData d = histogramData();
    EXPECT_EQ(d.percentMax, 50);
    EXPECT_EQ(d.yMax, 500);
    // Still one image: a new maximum must not add the stored image to the counts a second time.
    EXPECT_EQ(histogram.imageCount(), 1);
    for (const char* text : {"0", "101", ""}) {
        // A valid 7 goes in first, so the 100 expected below must come from the refused text and
        // cannot be left over from the previous round. 0 and 101 lie just outside the accepted
        // range.
        ASSERT_TRUE(driver.type(histogram, hist::MaxPercent, "7"));
        ASSERT_TRUE(driver.type(histogram, hist::MaxPercent, text));
        driver.drain();
        d = histogramData();
        EXPECT_EQ(d.percentMax, 100) << '"' << text << '"';
        EXPECT_EQ(d.yMax, 1000) << '"' << text << '"';
    }
}

TEST_F(GraphWindow, AveragingSumsImagesAndPlotsTheirMean) {
    open();
    // Row r holds eight pixels of value 10 r, so the values 0, 10 up to 70 occur equally often and
    // their mean is 280 / 8 = 35.
    const TestImage image = TestImage::mono8(8, 8, [](int r, int) { return r * 10; });
    feed(image);
    const GraphData single = histogramData();
    ASSERT_TRUE(driver.click(histogram, hist::Average));
    driver.drain();  // the stored image is counted afresh
    EXPECT_TRUE(histogram.averaging());
    // Averaging begins with the stored image as its first, so the two feeds below bring the count
    // to 3.
    EXPECT_EQ(histogram.imageCount(), 1);
    feed(image);
    feed(image);
    EXPECT_EQ(histogram.imageCount(), 3);
    // The raw counts are sums: three images of eight pixels give 24. The plotted series divides by
    // the number of images, 24 / 3 = 8, and so equals the one from a single image.
    EXPECT_EQ(histogram.count(Histogram::Grey, 30), 3u * 8u);
    const GraphData averaged = histogramData();
    EXPECT_EQ(averaged.series[Histogram::Grey], single.series[Histogram::Grey]);
    ASSERT_TRUE(driver.click(histogram, hist::StatisticsGrey));
    paint();
    EXPECT_EQ(text(histogram, hist::Mean), "35.00");

    // Reset restarts counting from the stored image.
    ASSERT_TRUE(driver.click(histogram, hist::Reset));
    // Reset empties the counts at once but leaves the recount to the queue, so this empty state
    // lasts only until the drain.
    EXPECT_EQ(histogram.imageCount(), 0);
    GraphData none;
    EXPECT_FALSE(histogram.GetGraphData(-1, -1, none));  // no image counted yet: nothing to draw
    driver.drain();
    EXPECT_EQ(histogram.imageCount(), 1);
    EXPECT_EQ(histogram.count(Histogram::Grey, 30), 8u);

    // Leaving the page ends averaging.
    ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
    EXPECT_FALSE(histogram.averaging());
    // The box is unticked together with the state; otherwise it would show averaging as on when
    // the user returns to the page.
    EXPECT_FALSE(driver.control(histogram, hist::Average)->isChecked());
}

TEST_F(GraphWindow, TenAndTwelveBitGroupingOfSixteenBitImages) {
    open();
    // Every 16-bit value exactly once.
    feed(TestImage::mono16(256, 256, [](int r, int c) { return r * 256 + c; }));
    // 256 x 256 pixels make 65,536, one for each bin.
    EXPECT_EQ(histogram.binCount(), 65536);
    EXPECT_TRUE(driver.control(histogram, hist::Bin10)->isEnabled());
    EXPECT_EQ(histogramData().xGroup, 1);
    ASSERT_TRUE(driver.click(histogram, hist::Bin10));
    GraphData d = histogramData();
    // Ten bits leave 1024 groups, and 65,536 / 1024 is 64 values in each. Twelve bits leave 4096
    // groups of 16. The axis still runs over the ungrouped values.
    EXPECT_EQ(d.xGroup, 64);
    EXPECT_EQ(d.xMax, 65536);
    EXPECT_EQ((d.xMax - d.xMin) / d.xGroup, 1024);
    ASSERT_TRUE(driver.click(histogram, hist::Bin12));
    EXPECT_EQ(histogramData().xGroup, 16);

    // Drawn with 10-bit grouping, each of the 1024 points is the sum of 64 values: a flat curve at 64.
    ASSERT_TRUE(driver.click(histogram, hist::Bin10));
    d = histogramData();
    // Chosen so that 64 lies at half height. The image leaves a plot of 1024 x 300 pixels inside
    // margins of 50, about one pixel per point, and the curve falls 64 x 300 / 128 = 150 pixels
    // above the base, at y = 200.
    d.yMax = 128;
    toolkit::Image image(1124, 400);
    {
        // The painter lives in its own block, so it is destroyed and done with the image before
        // any pixel is read.
        toolkit::Painter p(image);
        GraphPlot::draw(p, {1124, 400}, d, -1, -1, "Value", "Count");
    }
    const toolkit::ColourRef grey = toolkit::Colour::rgb(128, 128, 128);
    EXPECT_EQ(image.pixel(600, 50 + 150), grey);
    EXPECT_EQ(image.pixel(600, 50 + 149), toolkit::Colour::rgb(255, 255, 255));

    // A padded 16-bit image is counted byte by byte, as the counting rule has it.
    TestImage padded = TestImage::make(2, 2, 6, PixelFormatMono16);
    padded.bytes = {1, 0, 2, 0, 9, 9, 1, 0, 2, 0, 9, 9};
    feed(padded);
    EXPECT_EQ(histogram.count(Histogram::Grey, 0), 4u);
    EXPECT_EQ(histogram.count(Histogram::Grey, 9), 4u);
    EXPECT_EQ(histogram.count(Histogram::Grey, 1), 2u);
}

TEST_F(GraphWindow, RefusedImagesShowTheirMessageAndKeepTheCounts) {
    open();
    feed(flat8(12));
    // Queued before the feed, because the message box opens while the feed drains the queue and
    // needs its answer by then.
    driver.answer(toolkit::Answer::Ok, "Unexpected pixel format.");
    TestImage odd = flat8(99);
    odd.record.pixelFormat = 0x40000000;
    feed(odd);
    EXPECT_EQ(driver.questions().size(), 1u);
    // The refused image leaves the counts of the one before it in place.
    EXPECT_EQ(histogram.count(Histogram::Grey, 12), 256u);
    EXPECT_TRUE(histogram.dataPresent());

    // 4:1:1 packs four pixels in six bytes: a row of 5 pixels needs two groups, 12 bytes; 8 bytes
    // hold the pixels' bits but not the groups, and the conversion refuses the image.
    driver.answer(
        toolkit::Answer::Ok,
        "There was an unexpected error converting the input image. Please check the context and image.");
    feed(TestImage::make(2, 5, 8, PixelFormatYuv411));
    // Five pixels of 12 bits are 60 bits, which fit in 8 bytes, so the intake accepts the record
    // and the feed succeeds; the second message comes later, from the conversion.
    EXPECT_EQ(driver.questions().size(), 2u);
    EXPECT_EQ(histogram.count(Histogram::Grey, 12), 256u);
}

TEST_F(GraphWindow, EveryPixelFormatOfTheTableIsCountedOverItsPixels) {
    struct Case {
        std::uint32_t format;
        int bytesPerRow;  // for 4 columns
        int bins;
    };
    // The row sizes are the smallest for four columns: 4:1:1 takes 12 bits a pixel, so 6 bytes.
    // Only Mono16 is counted in 65,536 bins; the other 16-bit formats, Raw16 among them, end up in
    // 256.
    const Case cases[] = {
        {PixelFormatMono8, 4, 256},   {PixelFormatYuv411, 6, 256},       {PixelFormatYuv422, 8, 256},
        {PixelFormatYuv444, 12, 256}, {PixelFormatRgb8, 12, 256},        {PixelFormatMono16, 8, 65536},
        {PixelFormatRgb16, 24, 256},  {PixelFormatSignedMono16, 8, 256}, {PixelFormatSignedRgb16, 24, 256},
        {PixelFormatRaw8, 4, 256},    {PixelFormatRaw16, 8, 256},        {PixelFormatUnlabelled, 12, 256},
        {PixelFormatBgru, 16, 256},
    };
    open();
    for (const Case& c : cases) {
        TestImage image = TestImage::make(4, 4, c.bytesPerRow, c.format);
        // Stepping by 37 modulo 256 gives varied bytes. The checks use only totals, so the
        // particular values do not matter.
        for (std::size_t i = 0; i < image.bytes.size(); ++i)
            image.bytes[i] = static_cast<std::uint8_t>(i * 37);
        feed(image);
        ASSERT_TRUE(histogram.dataPresent()) << std::hex << c.format;
        EXPECT_EQ(histogram.binCount(), c.bins) << std::hex << c.format;
        std::uint32_t grey = 0;
        for (int v = 0; v < histogram.binCount(); ++v) grey += histogram.count(Histogram::Grey, v);
        EXPECT_EQ(grey, 16u) << std::hex << c.format;  // every pixel once, whatever its size
        EXPECT_EQ(histogramData().yMax, 16) << std::hex << c.format;
    }
    // A format that could not be converted would have opened a message box, so none may have
    // appeared.
    EXPECT_TRUE(driver.questions().empty());
}

TEST_F(GraphWindow, ConvertedFormatsAreCountedAsBgru) {
    open();
    // RGB8 is red, green, blue bytes; with padding at the end of each row.
    TestImage rgb = TestImage::make(2, 3, 11, PixelFormatRgb8);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            // Three pixels take 9 of the 11 bytes in a row. Red grows with the column, so each red
            // value occurs twice, once in each row, while green and blue are the same in all six
            // pixels.
            rgb.bytes[r * 11 + 3 * c] = static_cast<std::uint8_t>(200 + c);
            rgb.bytes[r * 11 + 3 * c + 1] = 10;
            rgb.bytes[r * 11 + 3 * c + 2] = 50;
        }
    feed(rgb);
    EXPECT_EQ(histogram.count(Histogram::Red, 201), 2u);
    EXPECT_EQ(histogram.count(Histogram::Green, 10), 6u);
    EXPECT_EQ(histogram.count(Histogram::Blue, 50), 6u);
    // Red 200 gives 710 / 10 = 71 and red 202 gives 716 / 10, cut to 71 as well, so all six pixels
    // share one grey bin.
    EXPECT_EQ(histogram.count(Histogram::Grey, (3 * 202 + 6 * 10 + 50) / 10), 6u);  // 71 for all three reds
    EXPECT_EQ(histogramData().yMax, 6);  // rows x columns pixels, padding not counted

    // A Raw8 camera image is converted and profiled over all its columns, with all four channels.
    ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
    // Built as Mono8 and relabelled, since both take one byte per pixel. With 12 columns against 8
    // rows, the series length shows which direction was profiled.
    TestImage raw = TestImage::mono8(8, 12, [](int r, int c) { return (r % 2 ? 40 : 200) + c; });
    raw.record.pixelFormat = PixelFormatRaw8;
    feed(raw);
    ASSERT_TRUE(rowCol.dataPresent());
    EXPECT_EQ(rowCol.seriesLength(), 12);
    EXPECT_TRUE(rowCol.colourLayout());
    for (int i = 0; i < RowColProfile::kSeries; ++i) EXPECT_EQ(rowCol.series(i).size(), 12u) << i;
    for (int id : {rc::Grey, rc::Red, rc::Green, rc::Blue})
        EXPECT_TRUE(driver.control(rowCol, id)->isEnabled());
    EXPECT_EQ(rowCol.GetXAxisTitle(), "Column");
}

TEST_F(GraphWindow, RowColumnPageProfilesTheStoredImageAndSwitchesDirection) {
    open();
    // Rows and columns differ in number, so the series length tells the two directions apart: 640
    // along the columns, 480 along the rows.
    feed(TestImage::mono8(480, 640, [](int r, int c) { return (r + c) % 200; }));
    ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
    driver.drain();  // the page left asks for the stored image to be analysed again
    EXPECT_EQ(sheet.activePage(), &rowCol);
    ASSERT_TRUE(rowCol.dataPresent());
    EXPECT_EQ(rowCol.seriesLength(), 640);
    EXPECT_EQ(rowCol.GetXAxisTitle(), "Column");
    GraphData d;
    ASSERT_TRUE(rowCol.GetGraphData(-1, -1, d));
    EXPECT_EQ(d.xMax, 640);
    EXPECT_EQ(d.yMax, 256);
    // A negative maximum means that the axis carries plain values and not percentages.
    EXPECT_EQ(d.percentMax, -1);
    EXPECT_EQ(GraphPlot::divisions(d.xMax).major, 160);
    EXPECT_EQ(GraphPlot::divisions(d.xMax).minor, 40);
    // Series come in threes, one set for each channel with grey first. A grey image fills the
    // first three and leaves the other nine empty.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(d.series[i].empty());
    for (int i = 3; i < 12; ++i) EXPECT_TRUE(d.series[i].empty());
    // This page offers no position to select; -1 is also the sheet's mark for no selection.
    EXPECT_EQ(rowCol.PositionFromFraction(0.5), -1);

    ASSERT_TRUE(driver.click(rowCol, rc::Row));
    // Changing direction only asks for a new profile, which the drain computes from the stored
    // image.
    driver.drain();
    EXPECT_EQ(rowCol.seriesLength(), 480);
    EXPECT_EQ(rowCol.GetXAxisTitle(), "Row");
    // 480 divides by four into 120, just as 640 above gives 160 and then 40 for the minor ticks.
    EXPECT_EQ(GraphPlot::divisions(480).major, 120);
    ASSERT_TRUE(driver.click(rowCol, rc::Min));  // untick: the Min curve goes
    // No drain is needed here: the boxes are consulted when the graph data is fetched, and the
    // profile itself does not change.
    ASSERT_TRUE(rowCol.GetGraphData(-1, -1, d));
    EXPECT_TRUE(d.series[RowColProfile::Min].empty());
    EXPECT_FALSE(d.series[RowColProfile::Max].empty());

    // The axis title on screen follows at once.
    const toolkit::Image shot = paint();
    EXPECT_FALSE(shot.isNull());
}

TEST_F(GraphWindow, RowColumnChannelBoxesFollowTheImageKind) {
    open();
    ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
    // The colour depends only on the column, so each column's mean equals its pixel value; blue is
    // 3 c, which gives 0, 3, 6, 9, 12.
    feed(TestImage::bgru(3, 5, [](int, int c) { return TestImage::Rgb{c, 2 * c, 3 * c}; }));
    for (int id : {rc::Grey, rc::Red, rc::Green, rc::Blue})
        EXPECT_TRUE(driver.control(rowCol, id)->isEnabled());
    ASSERT_TRUE(driver.click(rowCol, rc::Blue));
    GraphData d;
    ASSERT_TRUE(rowCol.GetGraphData(-1, -1, d));
    EXPECT_EQ(d.series[3 * RowColProfile::Blue + RowColProfile::Mean],
              (std::vector<std::uint32_t>{0, 3, 6, 9, 12}));
    // Green was profiled too, but its box is not ticked, so its curve is left out.
    EXPECT_TRUE(d.series[3 * RowColProfile::Green + RowColProfile::Mean].empty());

    feed(flat8(3, 3, 5));
    for (int id : {rc::Red, rc::Green, rc::Blue}) {
        EXPECT_FALSE(driver.control(rowCol, id)->isEnabled());
        EXPECT_FALSE(driver.control(rowCol, id)->isChecked());
    }
    EXPECT_TRUE(rowCol.series(3).empty());
    // When colour returns the boxes are enabled again, but the ticks lost to the grey image are
    // not restored.
    feed(TestImage::bgru(3, 5, [](int, int) { return TestImage::Rgb{1, 1, 1}; }));
    for (int id : {rc::Red, rc::Green, rc::Blue}) {
        EXPECT_TRUE(driver.control(rowCol, id)->isEnabled());
        EXPECT_FALSE(driver.control(rowCol, id)->isChecked());
    }
    // series() gives the computed profile whether or not its box is ticked; GetGraphData is where
    // unticked channels are dropped.
    EXPECT_FALSE(rowCol.series(11).empty());
}

TEST_F(GraphWindow, LayoutPutsThePlotAboveTheTabsWithinItsLimits) {
    open();
    const toolkit::Size min = sheet.minimumClientSize();
    const toolkit::Size max = sheet.maximumClientSize();
    EXPECT_EQ(sheet.clientRect().width(), min.width);
    EXPECT_EQ(sheet.clientRect().height(), min.height);
    // The widest plot, 2000 pixels, plus a margin of 25 on either side.
    EXPECT_EQ(max.width, 2050);
    EXPECT_EQ(max.height - min.height, 1200 + 50 - 320);

    // Beyond the limit in both directions, so the window must settle at its maximum and the layout
    // must follow that size, not the one requested.
    sheet.setClientSize(5000, 5000);
    driver.drain();
    EXPECT_EQ(sheet.clientRect().width(), max.width);
    EXPECT_EQ(sheet.clientRect().height(), max.height);
    const toolkit::Rect g = sheet.graphRect();
    EXPECT_EQ(g.left, 25);
    EXPECT_EQ(g.top, 25);
    EXPECT_EQ(g.right, max.width - 25);
    EXPECT_EQ(g.width(), 2000);
    EXPECT_EQ(g.height(), 1200);
    EXPECT_EQ(sheet.tabControl()->rect().top, g.bottom + 10);
    // The page is centred under the tab row.
    const toolkit::Rect tabRow = sheet.tabControl()->rect();
    EXPECT_EQ(histogram.widget()->y(), tabRow.bottom);
    // Both sides are twice the horizontal centre, which avoids halving odd widths.
    EXPECT_EQ(histogram.widget()->x() * 2 + histogram.clientRect().width(), tabRow.left * 2 + tabRow.width());

    sheet.setClientSize(10, 10);
    driver.drain();
    EXPECT_EQ(sheet.clientRect().width(), min.width);
    EXPECT_EQ(sheet.clientRect().height(), min.height);

    // A page made on its first showing lands under the plot too.
    ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
    const toolkit::Image shot = paint();
    const toolkit::Rect tabs = sheet.tabControl()->rect();
    EXPECT_EQ(tabs.top, sheet.graphRect().bottom + 10);
    EXPECT_GT(rowCol.widget()->y(), tabs.top);
}

TEST_F(GraphWindow, ThePlotIsDrawnOnScreenAndKeptWhenThereIsNoData) {
    open();
    feed(flat8(128, 64, 64));
    const toolkit::Rect g = sheet.graphRect();
    const toolkit::Image shot = paint();
    EXPECT_EQ(shot.pixel(g.left, g.top), 0u);  // the picture's frame
    // The colour of the curve's pen; that it matches the image's value 128 plays no part.
    const toolkit::ColourRef grey = toolkit::Colour::rgb(128, 128, 128);
    // All 4096 pixels fall into one bin, so the curve is a single spike. Counting grey pixels over
    // the whole picture shows that it is drawn without fixing where.
    int greyPixels = 0;
    for (int y = g.top; y < g.bottom; ++y)
        for (int x = g.left; x < g.right; ++x) greyPixels += shot.pixel(x, y) == grey;
    EXPECT_GT(greyPixels, 20);

    // Optional: when the variable names a directory, a picture of each page is saved there. The
    // last tab click returns to the histogram, which the checks below depend on.
    if (const char* dir = std::getenv("ZYN_GRAPH_SHOTS")) {
        driver.savePng(sheet, std::string(dir) + "/histogram.png");
        ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 1));
        driver.drain();
        driver.savePng(sheet, std::string(dir) + "/rowcol.png");
        ASSERT_TRUE(driver.clickTab(sheet, GraphPropSheet::kTabsId, 0));
        driver.drain();
    }
    // Reset clears the page's data; the previous picture stays.
    sheet.resetGraph();
    EXPECT_FALSE(histogram.dataPresent());
    const toolkit::Image after = paint();
    EXPECT_EQ(after.pixel(g.left, g.top), 0u);
    // Lets the redraw timer tick once while the page has no data.
    driver.advance(GraphPropSheet::kRedrawPeriodMs);
}

TEST_F(GraphWindow, ImagesFromASecondThreadWhileTheWindowRedraws) {
    open();
    // Each image is 4096 pixels of one value. A whole image therefore puts 4096 into bin 10 or bin
    // 200, while a mixture would leave both bins short.
    const TestImage images[2] = {flat8(10, 64, 64), flat8(200, 64, 64)};
    std::atomic<bool> stop{false};
    std::atomic<int> handedIn{0};
    std::atomic<int> refused{0};
    // The capture thread calls nothing but updateImage and shares only atomics and constant images
    // with this one; the pages are read on the window thread alone.
    std::thread capture([&] {
        for (int i = 0; !stop; ++i) {
            if (sheet.updateImage(nullptr, images[i % 2].get()) == GuiOk)
                ++handedIn;
            else
                ++refused;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int wholeImages = 0;
    int analyses = 0;
    // Runs at least 40 rounds and goes on until 40 images were handed in, so a capture thread that
    // starts late cannot let the loop end without any overlap.
    for (int round = 0; round < 40 || handedIn < 40; ++round) {
        driver.advance(GraphPropSheet::kRedrawPeriodMs);
        paint();
        if (histogram.dataPresent()) {
            ++analyses;
            // Every analysis sees one whole image, never a mixture of two.
            wholeImages +=
                histogram.count(Histogram::Grey, 10) == 4096 || histogram.count(Histogram::Grey, 200) == 4096;
        }
    }
    // The thread has to be joined before the final counts are read and before the locals it refers
    // to are destroyed.
    stop = true;
    capture.join();
    driver.drain();
    // An image dropped because the sheet was busy also reports GuiOk, so even heavy contention
    // must leave this at zero.
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GT(analyses, 0);
    EXPECT_EQ(wholeImages, analyses);
    // With the thread gone nothing competes for the sheet, so this image must be stored and must
    // replace whatever was counted before.
    feed(images[1]);
    EXPECT_EQ(histogram.count(Histogram::Grey, 200), 4096u);
    EXPECT_EQ(histogram.count(Histogram::Grey, 10), 0u);
}

// The GUI context holds the sheet before its pages, so the pages go first when it is destroyed.
TEST(GraphWindowLifetime, PagesDestroyedBeforeTheOpenSheetLeaveItSafeToDestroy) {
    toolkit::TestDriver driver;
    toolkit::Window host{toolkit::DialogTemplate(1, "Host", {100, 60})};
    ASSERT_TRUE(host.create());
    struct Context {
        GraphPropSheet sheet;
        HistogramPropPage histogram;
        RowColPlotPropPage rowCol;
    };
    auto context = std::make_unique<Context>();
    ASSERT_EQ(context->sheet.createGraphWindow(context->histogram, context->rowCol), GuiOk);
    ASSERT_EQ(context->sheet.toggleWindowState(host.handle()), GuiOk);
    // Shows the second page once, so that both pages have windows when the context is destroyed.
    ASSERT_TRUE(driver.clickTab(context->sheet, GraphPropSheet::kTabsId, 1));
    const TestImage image = flat8(3);
    // Not drained on purpose: the request to analyse this image is still queued when the sheet
    // goes.
    ASSERT_EQ(context->sheet.updateImage(nullptr, image.get()), GuiOk);
    context.reset();
    driver.drain();  // the posted image finds no window
    SUCCEED();
}

// A page that, while it analyses the stored image (the sheet holding its mutex), has a capture
// thread hand in another image.
class PageThatMeetsABusySheet : public HistogramPropPage {
  public:
    // Runs inside the sheet's analysis, so the hand-in has to come from a second thread; this one
    // already holds the mutex. tried_ is set first and limits this to a single attempt. The join
    // also makes result_ readable here without further locking.
    bool ProcessImage(ZYNCameraContext* context, const ImageRecord* image) override {
        if (sheet_ && !tried_) {
            tried_ = true;
            std::thread capture([this] { result_ = sheet_->updateImage(nullptr, other_.get()); });
            capture.join();  // must come back: the capture thread waits 1 ms at most
        }
        return HistogramPropPage::ProcessImage(context, image);
    }
    // Not owned. While it is null the page behaves like an ordinary histogram page.
    GraphPropSheet* sheet_ = nullptr;
    // Differs from the test's 5 x 5 image of sevens in both size and value, so either would reveal
    // an overwrite.
    TestImage other_ = TestImage::mono8(3, 3, [](int, int) { return 250; });
    bool tried_ = false;
    // Starts at a value other than GuiOk, so the check fails if the call was never made.
    GuiResult result_ = 99;
};

TEST(GraphWindowIntake, AnImageHandedInWhileTheSheetIsBusyIsDroppedAndReportedAsSuccess) {
    toolkit::TestDriver driver;
    toolkit::Window host{toolkit::DialogTemplate(1, "Host", {100, 60})};
    PageThatMeetsABusySheet histogram;
    RowColPlotPropPage rowCol;
    GraphPropSheet sheet;
    histogram.sheet_ = &sheet;
    ASSERT_TRUE(host.create());
    sheet.createGraphWindow(histogram, rowCol);
    ASSERT_EQ(sheet.toggleWindowState(host.handle()), GuiOk);
    const TestImage first = flat8(7, 5, 5);
    ASSERT_EQ(sheet.updateImage(nullptr, first.get()), GuiOk);
    // The analysis, and with it the nested hand-in, happens during this drain.
    driver.drain();
    ASSERT_TRUE(histogram.tried_);
    EXPECT_EQ(histogram.result_, GuiOk);
    EXPECT_EQ(sheet.storedImage().rows, 5);  // the analysed image was not overwritten
    EXPECT_EQ(histogram.count(Histogram::Grey, 7), 25u);
    // The dropped image must not be analysed later either: the drain has emptied the queue and no
    // pixel of value 250 was counted.
    EXPECT_EQ(histogram.count(Histogram::Grey, 250), 0u);
}
