/*
 * Scales the sensor and the region of interest into a small picture, paints them with their
 * distances, and turns mouse positions back into camera values. geometry() has to run first
 * whenever the sensor size changes, because the painting and the conversions read the scale and
 * rectangles it sets. Typed values reach the picture through regionFromValues(); a gesture goes
 * the other way, changing roiRect, from which snapPosition() and snapSize() derive the values.
 */
#include "ui/pages/customimagedrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/drawingtools.h"
#include "ui/toolkit/painter.h"

using toolkit::Brush;
using toolkit::Colour;
using toolkit::Font;
using toolkit::Pen;
using toolkit::Point;
using toolkit::Rect;

namespace {
int truncated(double v) {
    return static_cast<int>(v);
}
std::string number(std::uint32_t v) {
    return std::to_string(v);
}
}  // namespace

void CustomImageDrawing::geometry() {
    if (maxWidth == 0 || maxHeight == 0) {
        scale = 0.0;
        sensorRect = {};
        roiRect = {};
        return;
    }
    // The larger ratio wins so that both sides fit. A sensor of 1200 x 600 gives 4.0 and about
    // 2.86, so the scale is 4 and the rectangle 300 x 150.
    scale = std::max(static_cast<double>(maxWidth) / kWidth, static_cast<double>(maxHeight) / kHeight);
    sensorRect = {0, 0, truncated(maxWidth / scale), truncated(maxHeight / scale)};
    regionFromValues();
}

void CustomImageDrawing::regionFromValues() {
    if (scale <= 0.0) {
        roiRect = {};
        return;
    }
    // The far edges are scaled from the sums, not from a scaled width, so a region ending at the
    // sensor's edge is drawn ending there. At scale 4, left 10 and width 10 give edges 2 and 5.
    roiRect = {truncated(left / scale), truncated(top / scale), truncated((left + width) / scale),
               truncated((top + height) / scale)};
}

// A step of 0 makes toCamera return 0, so a gesture would wipe out the region's values.
bool CustomImageDrawing::usable() const {
    return supported && scale > 0.0 && positionStepWidth > 0 && positionStepHeight > 0 && sizeStepWidth > 0 &&
           sizeStepHeight > 0;
}

bool CustomImageDrawing::regionShown() const {
    // The left and top need no test, being unsigned and so never before the sensor's origin.
    return left + width <= maxWidth + 4 && top + height <= maxHeight + 4;
}

toolkit::Image CustomImageDrawing::render() const {
    toolkit::Image image(kWidth, kHeight, Colour::rgb(255, 255, 255));
    toolkit::Painter p(image);
    p.setTextColour(Colour::rgb(0, 0, 0));
    p.setBackgroundColour(Colour::rgb(255, 255, 255));
    if (!supported || scale <= 0.0) {
        p.setPen(Pen(Pen::Style::Solid, 1, Colour::rgb(0, 0, 0)));
        p.setBrush(Brush(Brush::Style::Solid, Colour::rgb(255, 255, 255)));
        // The frame's four sides lie inside the picture that is copied to the page.
        p.rectangle({0, 0, kWidth, kHeight});
        p.setFont(Font("Arial", 12, true));
        p.text(kWidth / 2, kHeight / 2, kNotSupported, toolkit::align::HCentre | toolkit::align::VCentre);
        return image;
    }
    p.setPen(Pen(Pen::Style::Solid, 2, Colour::rgb(0, 0, 0)));
    p.setBrush(Brush(Brush::Style::Solid, Colour::rgb(255, 255, 255)));
    p.rectangle({sensorRect.left, sensorRect.top, sensorRect.right + 1, sensorRect.bottom + 1});
    if (!regionShown()) return image;

    p.setPen(Pen(Pen::Style::Solid, 1, Colour::rgb(255, 0, 0)));
    p.setBrush(Brush(Brush::Style::Null));
    p.rectangle(roiRect);

    p.setPen(Pen(Pen::Style::Dot, 1, Colour::rgb(128, 128, 128)));
    p.setFont(Font("Arial", 10, true));
    p.setTransparentBackground(true);
    // A region within the tolerated overhang would make the unsigned subtraction wrap: with a
    // sensor width of 1280 and a right edge at 1282 the distance is shown as 0.
    const std::uint32_t right = maxWidth >= left + width ? maxWidth - left - width : 0;
    const std::uint32_t bottom = maxHeight >= top + height ? maxHeight - top - height : 0;
    const Rect& r = roiRect;
    const Rect& s = sensorRect;
    // Each label only where it fits between its line's ends.
    auto horizontal = [&](int x1, int x2, int y, std::uint32_t value) {
        p.line(x1, y, x2, y);
        const std::string label = number(value);
        const toolkit::Size extent = p.textExtent(label);
        // The label stands above its line, so it also needs room below the sensor's top edge; the
        // line itself is drawn either way.
        if (extent.width < x2 - x1 && y - extent.height >= s.top) {
            p.text((x1 + x2) / 2, y - 1, label, toolkit::align::HCentre | toolkit::align::Bottom);
        }
    };
    auto vertical = [&](int x, int y1, int y2, std::uint32_t value) {
        p.line(x, y1, x, y2);
        const std::string label = number(value);
        const toolkit::Size extent = p.textExtent(label);
        if (extent.height < y2 - y1 && x - extent.width - 2 >= s.left) {
            p.text(x - 2, (y1 + y2) / 2, label, toolkit::align::Right | toolkit::align::VCentre);
        }
    };
    horizontal(s.left, r.left, r.top, left);
    vertical(r.left, s.top, r.top, top);
    horizontal(r.right, s.right, r.bottom, right);
    vertical(r.right, r.bottom, s.bottom, bottom);
    // Two 32-bit numbers of ten digits give 25 characters, so the text cannot be cut off.
    char size[48];
    std::snprintf(size, sizeof size, "(%u x %u)", width, height);
    const toolkit::Size extent = p.textExtent(size);
    if (extent.width < r.width() && extent.height < r.height()) {
        p.text((r.left + r.right) / 2, (r.top + r.bottom) / 2, size,
               toolkit::align::HCentre | toolkit::align::VCentre);
    }
    return image;
}

// A sensor that fills an axis would need one pixel more than the picture has: a width of 300 asks
// for 301 and is held to 300.
Rect CustomImageDrawing::sourceRect() const {
    if (!supported || scale <= 0.0) return {0, 0, kWidth, kHeight};
    // The sensor's frame reaches one pixel beyond its rectangle.
    return {0, 0, std::min(kWidth, sensorRect.width() + 1), std::min(kHeight, sensorRect.height() + 1)};
}

// Centres the sensor in the area: a 300 x 150 rectangle is set 30 pixels down. toDrawing subtracts
// the same offset, so the picture must be painted there for the mouse to match it.
Point CustomImageDrawing::sensorOffset() const {
    if (!supported || scale <= 0.0) return {0, 0};
    return {(kWidth - sensorRect.width()) / 2, (kHeight - sensorRect.height()) / 2};
}

Point CustomImageDrawing::toDrawing(Point relative) const {
    const Point offset = sensorOffset();
    return {relative.x - offset.x, relative.y - offset.y};
}

// Uses the same inclusive bounds as clampToSensor, so a clamped point passes this test.
bool CustomImageDrawing::insideSensor(Point p) const {
    return p.x >= sensorRect.left && p.x <= sensorRect.right && p.y >= sensorRect.top &&
           p.y <= sensorRect.bottom;
}

Point CustomImageDrawing::clampToSensor(Point p) const {
    return {std::clamp(p.x, sensorRect.left, sensorRect.right),
            std::clamp(p.y, sensorRect.top, sensorRect.bottom)};
}

// Rounds down to a whole number of steps: at scale 4 with a step of 8, drawing pixel 33 is camera
// pixel 132, which holds 16 steps and gives 128. Negative input returns 0 before the conversion to
// unsigned, which would be undefined for it.
std::uint32_t CustomImageDrawing::toCamera(int drawing, std::uint32_t step) const {
    if (step == 0 || drawing <= 0) return 0;
    const auto steps = static_cast<std::uint32_t>(drawing * scale / step);
    return steps * step;
}

// Only the values change; roiRect keeps the unsnapped position until regionFromValues() runs.
void CustomImageDrawing::snapPosition() {
    left = toCamera(roiRect.left, positionStepWidth);
    top = toCamera(roiRect.top, positionStepHeight);
}

// A region narrower than one step gets size 0: at scale 4 with a step of 32, 7 drawing pixels are
// 28 camera pixels.
void CustomImageDrawing::snapSize() {
    width = toCamera(roiRect.width(), sizeStepWidth);
    height = toCamera(roiRect.height(), sizeStepHeight);
}

void CustomImageDrawing::moveRegionTo(Point p) {
    const int w = roiRect.width(), h = roiRect.height();
    // With the sensor's right edge at 300 and a region 100 wide, a point at 250 is held to 200.
    // The inner max covers a region larger than the sensor, where std::clamp would otherwise get
    // an upper limit below its lower one; such a region stays at the left edge.
    const int x = std::clamp(p.x, sensorRect.left, std::max(sensorRect.left, sensorRect.right - w));
    const int y = std::clamp(p.y, sensorRect.top, std::max(sensorRect.top, sensorRect.bottom - h));
    roiRect = {x, y, x + w, y + h};
}
