// The plot drawn into an image: tick spacing, ticks and labels at their pixels, curves, the hatched
// selection, titles, and degenerate axes that must neither divide by zero nor loop.
#include <gtest/gtest.h>

#include "ui/graph/graphplot.h"
#include "ui/toolkit/colour.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/painter.h"

using graph::GraphData;
using graph::GraphPlot;
using toolkit::Colour;
using toolkit::ColourRef;
using toolkit::Image;

namespace {
constexpr ColourRef kWhite = Colour::rgb(255, 255, 255);
constexpr ColourRef kBlack = 0;
constexpr int m = GraphPlot::kMargin;
// 610 x 400: 255 steps over a plot 510 pixels wide give exactly 2 pixels per value; plot height 300.
constexpr int kWidth = 610;
constexpr int kHeight = 400;
constexpr int kBase = kHeight - m;  // m + plot height

bool dark(ColourRef c) {
    return Colour::red(c) + Colour::green(c) + Colour::blue(c) < 3 * 160;
}

int darkPixels(const Image& image, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += dark(image.pixel(x, y));
    return n;
}

GraphData valueAxis(int points, int yMax) {
    GraphData d;
    d.xMax = points;
    d.yMax = yMax;
    return d;
}

Image render(const GraphData& d, int selectionStart = -1, int selectionEnd = -1, const char* yTitle = "Value",
             int width = kWidth, int height = kHeight) {
    Image image(width, height, Colour::rgb(1, 2, 3));
    toolkit::Painter p(image);
    GraphPlot::draw(p, {width, height}, d, selectionStart, selectionEnd, "Index", yTitle);
    return image;
}
}  // namespace

TEST(GraphTicks, DivisionsFollowTheFourFiveThreeTwoRule) {
    struct Case {
        int count, major, minor;
    };
    const Case cases[] = {
        {256, 64, 16},     {640, 160, 40}, {480, 120, 30}, {1024, 256, 64}, {65536, 16384, 4096},
        {4096, 1024, 256}, {7, 7, 1},      {9, 3, 1},      {1, 1, 1},       {0, 1, 1},
        {-3, 1, 1},
    };
    for (const Case& c : cases) {
        const GraphPlot::Divisions d = GraphPlot::divisions(c.count);
        EXPECT_EQ(d.major, c.major) << c.count;
        EXPECT_EQ(d.minor, c.minor) << c.count;
    }
}

TEST(GraphPlotDrawing, XTicksEverySixteenAndLabelsEverySixtyFourOf256Points) {
    const Image image = render(valueAxis(256, 256));
    EXPECT_EQ(image.pixel(0, 0), kBlack);  // the frame of the picture
    EXPECT_EQ(image.pixel(5, 5), kWhite);
    // Major ticks reach 7 pixels below the axis line, minor ones 5.
    for (int t = 0; t <= 256; t += 16) {
        const int x = m + 2 * t;
        const bool major = t % 64 == 0;
        EXPECT_EQ(image.pixel(x, kBase + 5), kBlack) << t;
        EXPECT_EQ(image.pixel(x, kBase + 6) == kBlack, major) << t;
        // Labels hang from base + 7 under major ticks only.
        EXPECT_EQ(darkPixels(image, x - 4, kBase + 9, x + 5, kBase + 20) > 0, major) << t;
    }
    EXPECT_EQ(image.pixel(m + 2 * 8, kBase + 3), kWhite);  // no tick between minor ones
    EXPECT_EQ(image.pixel(m + 300, kBase + 1), kBlack);    // the axis line
}

TEST(GraphPlotDrawing, ValueAxisTicksAndLabelsLeftOfThePlot) {
    const Image image = render(valueAxis(256, 256));
    const double sy = 300.0 / 256;
    for (int t = 0; t <= 256; t += 16) {
        const int y = static_cast<int>(m + 300 - t * sy);
        const bool major = t % 64 == 0;
        EXPECT_EQ(image.pixel(m - 4, y), kBlack) << t;
        EXPECT_EQ(image.pixel(m - 6, y) == kBlack, major) << t;
        EXPECT_EQ(darkPixels(image, m - 30, y - 2, m - 8, y + 3) > 0, major) << t;
    }
    // The frame joins the last ticks: left edge up to the top tick, across, and down at the right.
    EXPECT_EQ(image.pixel(m, 200), kBlack);
    EXPECT_EQ(image.pixel(300, m), kBlack);
    EXPECT_EQ(image.pixel(m + 512, 200), kBlack);
}

TEST(GraphPlotDrawing, PercentAxisTicksEveryPercentAndSixLabels) {
    GraphData d = valueAxis(256, 1000);
    d.percentMax = 100;
    const Image image = render(d);
    int labelled = 0;
    for (int pc = 0; pc <= 100; ++pc) {
        const int y = static_cast<int>(m + 300 - pc * 300.0 / 100);
        const bool major = pc % 20 == 0;
        EXPECT_EQ(image.pixel(m - 4, y), kBlack) << pc;
        EXPECT_EQ(image.pixel(m - 6, y) == kBlack, major) << pc;
        labelled += major;
    }
    EXPECT_EQ(labelled, 6);
    EXPECT_GT(darkPixels(image, m - 40, 290 - 3, m - 8, 290 + 4), 0);  // "20%"

    d.percentMax = 3;  // below 5 every tick is labelled
    const Image three = render(d);
    for (int pc = 0; pc <= 3; ++pc) EXPECT_EQ(three.pixel(m - 6, m + 300 - pc * 100), kBlack) << pc;
}

TEST(GraphPlotDrawing, CurvesUseTheirPensAndTheValueScale) {
    GraphData d = valueAxis(256, 256);
    d.series.assign(2, {});
    d.series[1].assign(256, 128);
    d.pens = {toolkit::Pen{}, toolkit::Pen{toolkit::Pen::Style::Solid, 1, Colour::rgb(255, 0, 0)}};
    const Image image = render(d);
    // y = base - 128 x 300 / 256 = 200; x0 = m + trunc(2 x 0.5) + 1.
    EXPECT_EQ(image.pixel(300, 200), Colour::rgb(255, 0, 0));
    EXPECT_EQ(image.pixel(52, 200), Colour::rgb(255, 0, 0));
    EXPECT_NE(image.pixel(51, 200), Colour::rgb(255, 0, 0));
    EXPECT_EQ(image.pixel(300, 201), kWhite);

    // Groups of values are summed into one point.
    GraphData grouped = valueAxis(512, 256);
    grouped.xGroup = 2;
    grouped.series = {std::vector<std::uint32_t>(512, 64)};
    grouped.pens = {toolkit::Pen{toolkit::Pen::Style::Solid, 1, Colour::rgb(0, 0, 255)}};
    const Image sums = render(grouped);
    EXPECT_EQ(sums.pixel(300, 200), Colour::rgb(0, 0, 255));  // 64 + 64 = 128
}

TEST(GraphPlotDrawing, SelectionIsHatchedWhicheverWayItWasDragged) {
    const ColourRef hatch = Colour::rgb(255, 200, 200);
    auto hatched = [&](const Image& image, int left, int right) {
        int n = 0;
        for (int y = m + 1; y < kBase; ++y)
            for (int x = left; x < right; ++x) n += image.pixel(x, y) == hatch;
        return n;
    };
    const Image down = render(valueAxis(256, 256), 10, 20);
    const Image up = render(valueAxis(256, 256), 20, 10);
    // From trunc(10 x 2) + m to trunc(20 x 2) + m + 1 (exclusive), outlined by the pen.
    EXPECT_GT(hatched(down, m + 21, m + 40), 50);
    EXPECT_EQ(hatched(down, m + 42, m + 100), 0);
    EXPECT_EQ(hatched(down, 0, m + 20), 0);
    EXPECT_EQ(down.pixel(m + 20, 150), kBlack);
    EXPECT_EQ(down.pixel(m + 40, 150), kBlack);
    EXPECT_EQ(hatched(up, m + 21, m + 40), hatched(down, m + 21, m + 40));
    EXPECT_EQ(hatched(render(valueAxis(256, 256), 10, -1), 0, kWidth), 0);  // one end only: nothing
}

TEST(GraphPlotDrawing, TitlesAtTheBottomAndRotatedAtTheLeft) {
    const Image value = render(valueAxis(256, 256), -1, -1, "Value");
    // The x title is centred on W / 2, 7 pixels above the bottom edge.
    EXPECT_GT(darkPixels(value, kWidth / 2 - 15, kHeight - 20, kWidth / 2 + 15, kHeight - 7), 0);
    EXPECT_EQ(darkPixels(value, 100, kHeight - 20, 200, kHeight - 7), 0);
    // The y title reads upwards in the columns from 7, centred on H / 2.
    EXPECT_GT(darkPixels(value, 7, kHeight / 2 - 10, 19, kHeight / 2 + 10), 0);
    EXPECT_EQ(darkPixels(value, 7, kHeight / 2 - 60, 19, kHeight / 2 - 40), 0);
    // A percent axis is titled "Percentage", which is longer.
    GraphData percent = valueAxis(256, 256);
    percent.percentMax = 100;
    const Image pc = render(percent, -1, -1, "Value");
    EXPECT_GT(darkPixels(pc, 7, kHeight / 2 - 40, 19, kHeight / 2 - 22), 0);
}

TEST(GraphPlotDrawing, EmptyAndDegenerateAxesDrawWithoutFaults) {
    GraphData cases[5];
    cases[0] = valueAxis(0, 0);
    cases[1] = valueAxis(1, 256);
    cases[2] = valueAxis(256, 0);
    cases[2].series = {std::vector<std::uint32_t>(256, 5)};
    cases[3] = valueAxis(256, 256);
    cases[3].yStep = 0;
    cases[3].xGroup = 0;
    cases[4] = valueAxis(256, 256);
    cases[4].percentMax = 0;
    for (const GraphData& d : cases) {
        const Image image = render(d);
        EXPECT_EQ(image.pixel(0, 0), kBlack);
        EXPECT_EQ(image.pixel(m, kBase + 1), kBlack);
    }
    // A graph rectangle smaller than its margins still draws.
    EXPECT_EQ(render(valueAxis(256, 256), 3, 9, "Value", 60, 40).pixel(0, 0), kBlack);
}
