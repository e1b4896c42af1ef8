// Drawing checked pixel by pixel on an Image.
#include <gtest/gtest.h>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/resources.h"
#include "ui/toolkit/testdriver.h"

using namespace toolkit;

namespace {
// The Painter tests draw on a small in-memory Image inside an inner block, so the Painter is
// destroyed before the first pixel is read back. Shapes are then checked by single pixels and by
// exact counts from the helpers. Text is checked by extents and by regions that must hold ink or
// stay clear, so the tests don't depend on exact glyph shapes.
constexpr ColourRef kWhite = Colour::rgb(255, 255, 255);
constexpr ColourRef kBlack = 0;
// Red sits in the low byte, so 0x0000FF is pure red and 0xFF0000 pure blue, the reverse of the
// 0xRRGGBB order that scanLine() holds.
constexpr ColourRef kRed = 0x0000FF;
constexpr ColourRef kBlue = 0xFF0000;

// Right and bottom are exclusive, and an empty rectangle counts 0. Pixels beyond the image read as
// 0, which equals kBlack, so a black count is only meaningful within the image.
int count(const Image& image, const Rect& r, ColourRef colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += image.pixel(x, y) == colour;
    return n;
}

// The rectangle must not be inverted: count() would find nothing while the width turned negative,
// and the result would be a negative number.
int countNot(const Image& image, const Rect& r, ColourRef colour) {
    return r.width() * r.height() - count(image, r, colour);
}
}  // namespace

TEST(Colours, AreBlueGreenRedWithRedInTheLowByte) {
    EXPECT_EQ(Colour::rgb(255, 200, 200), 0xC8C8FFu);
    EXPECT_EQ(Colour::red(0x058CFF), 0xFF);
    EXPECT_EQ(Colour::blue(0x058CFF), 0x05);
    // 0x3232AF has red 0xAF in its low byte. The stored row word swaps red and blue to 0xAF3232,
    // and the mask drops the top byte before comparing.
    Image image(1, 1, 0x3232AF);
    EXPECT_EQ(image.pixel(0, 0), 0x3232AFu);
    EXPECT_EQ(image.scanLine(0)[0] & 0xFFFFFF, 0xAF3232u);  // rows are 0xRRGGBB words
    EXPECT_EQ(image.pixel(5, 5), 0u);
}

TEST(Painter, RectanglesOutlineInsideWithThePenAndFillWithTheBrush) {
    Image image(30, 20, kWhite);
    {
        Painter p(image);
        p.setPen({Pen::Style::Solid, 1, kBlack});
        p.setBrush({Brush::Style::Solid, kRed});
        p.rectangle({2, 2, 12, 10});
    }
    EXPECT_EQ(image.pixel(2, 2), kBlack);
    EXPECT_EQ(image.pixel(11, 9), kBlack);
    EXPECT_EQ(image.pixel(12, 10), kWhite);  // right and bottom are exclusive
    EXPECT_EQ(image.pixel(12, 5), kWhite);
    EXPECT_EQ(image.pixel(5, 5), kRed);
    // The outline takes columns 2 and 11 and rows 2 and 9, which leaves columns 3 to 10 and rows 3
    // to 8 for the brush.
    EXPECT_EQ(count(image, {3, 3, 11, 9}, kRed), 8 * 6);
}

TEST(Painter, NullPenAndNullBrushDrawNothing) {
    Image image(10, 10, kWhite);
    {
        Painter p(image);
        p.setPen({Pen::Style::Null});
        p.setBrush({Brush::Style::Null});
        p.rectangle({0, 0, 10, 10});
        p.ellipse({0, 0, 10, 10});
    }
    EXPECT_EQ(count(image, {0, 0, 10, 10}, kWhite), 100);
}

TEST(Painter, LinesPolylinesEllipsesAndRoundRectangles) {
    Image image(60, 40, kWhite);
    {
        Painter p(image);
        p.setPen({Pen::Style::Solid, 1, kBlue});
        p.line(0, 0, 9, 0);
        p.polyline({{0, 5}, {10, 5}, {10, 15}});
        p.setBrush({Brush::Style::Solid, kRed});
        p.ellipse({20, 0, 40, 20});
        p.roundRect({42, 0, 58, 16}, 5, 5);
    }
    // Both end points of the line are drawn: columns 0 to 9 make 10 pixels.
    EXPECT_EQ(count(image, {0, 0, 10, 1}, kBlue), 10);
    EXPECT_EQ(image.pixel(5, 5), kBlue);
    EXPECT_EQ(image.pixel(10, 12), kBlue);
    EXPECT_EQ(image.pixel(30, 10), kRed);   // inside the ellipse
    EXPECT_EQ(image.pixel(20, 0), kWhite);  // its bounding corner stays clear
    EXPECT_EQ(image.pixel(50, 8), kRed);
    EXPECT_EQ(image.pixel(42, 8), kBlue);   // round rectangle's straight edge
    EXPECT_EQ(image.pixel(42, 0), kWhite);  // its corner is rounded off
}

TEST(Painter, WidePensDrawInsideTheRectangle) {
    Image image(20, 20, kWhite);
    {
        Painter p(image);
        p.setPen({Pen::Style::Solid, 3, kBlack});
        p.setBrush({Brush::Style::Null});
        p.rectangle({2, 2, 18, 18});
    }
    // A 3-pixel pen on a left edge at 2 covers columns 2, 3 and 4. Column 1 must stay white, as
    // must the middle under the null brush.
    EXPECT_EQ(image.pixel(2, 10), kBlack);
    EXPECT_EQ(image.pixel(4, 10), kBlack);
    EXPECT_EQ(image.pixel(1, 10), kWhite);
    EXPECT_EQ(image.pixel(10, 10), kWhite);
}

TEST(Painter, DiagonalCrossHatchLeavesTheBackgroundBetweenItsLines) {
    const ColourRef hatch = Colour::rgb(255, 200, 200);
    Image image(40, 40, kWhite);
    {
        Painter p(image);
        p.setPen({Pen::Style::Null});
        p.setBrush({Brush::Style::DiagonalCross, hatch});
        p.setTransparentBackground(true);
        p.rectangle({0, 0, 40, 40});
    }
    const int lines = count(image, {0, 0, 40, 40}, hatch);
    EXPECT_GT(lines, 100);
    EXPECT_GT(count(image, {0, 0, 40, 40}, kWhite), 400);
    // Hatch and white together make up the whole 40 by 40 image, so no blended colour may appear
    // along the lines.
    EXPECT_EQ(lines + count(image, {0, 0, 40, 40}, kWhite), 1600);
    // Both diagonals: a pixel on the line and its mirror image are hatch coloured alike.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(image.pixel(x, y) == hatch, image.pixel(39 - x, y) == hatch) << x << "," << y;
}

TEST(Painter, TextUsesTheTextColourAndItsExtent) {
    Image image(120, 40, kWhite);
    Size extent;
    {
        Painter p(image);
        p.setFont({"DejaVu Sans", 11});
        p.setTextColour(kBlack);
        p.setTransparentBackground(true);
        extent = p.textExtent("00000000");
        p.text(10, 10, "00000000");
    }
    EXPECT_GT(extent.width, 30);
    EXPECT_GE(extent.height, 11);
    // The box comes from the measured extent, so the checks below tie textExtent() to where text()
    // really puts its ink.
    const Rect box{10, 10, 10 + extent.width, 10 + extent.height};
    EXPECT_GT(countNot(image, box, kWhite), 20);
    EXPECT_EQ(countNot(image, {0, 0, 120, 9}, kWhite), 0);
    EXPECT_EQ(countNot(image, {box.right + 2, 0, 120, 40}, kWhite), 0);
}

TEST(Painter, OpaqueTextFillsItsCellWithTheBackgroundColour) {
    Image image(100, 30, kWhite);
    Size extent;
    {
        Painter p(image);
        p.setFont({"DejaVu Sans", 10});
        p.setBackgroundColour(kBlue);
        extent = p.textExtent("Value");
        // HCentre makes x = 50 the middle of the cell and Top makes y = 5 its upper edge. With a
        // width of 30 the cell would start at column 35, and column 33 would stay white. No
        // transparency is set here, so the background is filled.
        p.text(50, 5, "Value", align::HCentre | align::Top);
    }
    EXPECT_EQ(image.pixel(50 - extent.width / 2, 5), kBlue);
    EXPECT_EQ(image.pixel(50 - extent.width / 2 - 2, 5), kWhite);
}

TEST(Painter, RotatedTextReadsUpwards) {
    Image image(60, 120, kWhite);
    {
        Painter p(image);
        p.setFont({"DejaVu Sans", 10, true, false, 900});
        p.setTransparentBackground(true);
        p.text(10, 100, "Percentage");
    }
    // Ink lies in a tall narrow band above the reference point.
    int left = 60, right = 0, top = 120, bottom = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 60; ++x)
            if (image.pixel(x, y) != kWhite) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // The bounds start inverted, so the first ink pixel sets them. If nothing was drawn, the test
    // still fails: 0 - 120 is -120, which is not greater than 2 * (0 - 60).
    EXPECT_GT(bottom - top, 2 * (right - left));
    EXPECT_LE(bottom, 100);
    EXPECT_GE(left, 10);
}

TEST(Painter, StretchedBlitsScaleEachSourcePixel) {
    Image source(2, 2, kWhite);
    source.setPixel(0, 0, kRed);
    source.setPixel(1, 1, kBlue);
    Image image(30, 30, kBlack);
    {
        Painter p(image);
        // A 2 by 2 source over a 20 by 20 target turns each source pixel into a 10 by 10 block.
        // The exact counts of 100 rule out blending between neighbours.
        p.stretchBlit({10, 10, 30, 30}, source, {0, 0, 2, 2});
        p.drawImage(0, 0, source);
    }
    EXPECT_EQ(count(image, {10, 10, 20, 20}, kRed), 100);
    EXPECT_EQ(count(image, {20, 20, 30, 30}, kBlue), 100);
    EXPECT_EQ(count(image, {20, 10, 30, 20}, kWhite), 100);
    EXPECT_EQ(image.pixel(0, 0), kRed);
    EXPECT_EQ(image.pixel(1, 1), kBlue);
    EXPECT_EQ(image.pixel(2, 2), kBlack);
}

TEST(Painter, ClippingKeepsDrawingInside) {
    Image image(20, 20, kWhite);
    {
        Painter p(image);
        p.setClip({0, 0, 10, 20});
        p.fillRect({0, 0, 20, 20}, kRed);
    }
    EXPECT_EQ(count(image, {0, 0, 10, 20}, kRed), 200);
    EXPECT_EQ(count(image, {10, 0, 20, 20}, kWhite), 200);
}

TEST(Resources, TheProjectIconIsCompiledIn) {
    Resources::init();
    const Image icon = Image::load(Resources::kAppIcon);
    // A failed load gives a null image, so the test stops here instead of going on to its size and
    // pixels.
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.width(), 32);
    EXPECT_EQ(icon.height(), 32);
    EXPECT_EQ(icon.pixel(16, 18), Colour::rgb(0x1F, 0xA5, 0x9A));  // the lens
    EXPECT_TRUE(Image::load(":/zyn/none.png").isNull());
}
