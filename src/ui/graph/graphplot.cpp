/*
 * Draws a whole graph picture from plain numbers and keeps no state between calls. draw() clears
 * the picture with blank(), then lays down the selection, the curves and the axes, so later steps
 * cover earlier ones. xScale() gives the pixels per value that selection, curves and x ticks
 * share, which keeps them aligned. divisions() chooses the tick spacing for the x axis and for a
 * value y axis, while a percent axis has its own spacing.
 */
#include "ui/graph/graphplot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/toolkit/colour.h"
#include "ui/toolkit/painter.h"

namespace graph {

using toolkit::Colour;
using toolkit::Pen;
using toolkit::Point;
namespace align = toolkit::align;

namespace {
constexpr toolkit::ColourRef kBlack = 0;
constexpr toolkit::ColourRef kWhite = Colour::rgb(255, 255, 255);

// Ticks end one pixel short of their end point, as the plot's line rule has always drawn them.
void tick(toolkit::Painter& p, int x1, int y1, int x2, int y2) {
    // Moves the end one pixel back towards the start: a tick from x 50 to 43 ends at 44. An axis
    // on which both ends agree is left alone, so ticks stay straight.
    if (x2 != x1) x2 += x2 > x1 ? -1 : 1;
    if (y2 != y1) y2 += y2 > y1 ? -1 : 1;
    p.line(x1, y1, x2, y2);
}

std::string number(int value, bool percent) {
    char text[32];
    std::snprintf(text, sizeof text, percent ? "%d%%" : "%d", value);
    return text;
}

// Gives the quotient of the first divisor that fits, tried in the order 4, 5, 3, 2: 20 gives 5
// although 5 also divides it, and 7 gives the fallback.
int pick(int value, int fallback) {
    if (value % 4 == 0) return value / 4;
    if (value % 5 == 0) return value / 5;
    if (value % 3 == 0) return value / 3;
    if (value % 2 == 0) return value / 2;
    return fallback;
}
}  // namespace

// Major divides count and minor divides major, so a loop stepping by minor meets each major tick
// and ends exactly on count. For 100 this gives major 25 and minor 5; for 7, major 7 and minor 1.
GraphPlot::Divisions GraphPlot::divisions(int count) {
    if (count < 1) return {};
    const int major = pick(count, count);
    return {major, pick(major, 1)};
}

toolkit::Font GraphPlot::horizontalFont() {
    return {"Arial", 10, true, false, 0};
}
toolkit::Font GraphPlot::verticalFont() {
    return {"Arial", 10, true, false, 900};
}
toolkit::Brush GraphPlot::hatchBrush() {
    return {toolkit::Brush::Style::DiagonalCross, Colour::rgb(255, 200, 200)};
}

double GraphPlot::xScale(toolkit::Size size, const GraphData& data) {
    const int plotWidth = size.width - 2 * kMargin;
    // n values have n - 1 gaps, so the first and last land on the plot's edges: 101 values over
    // 500 pixels give 5 pixels each. The lower bound of 1 prevents a division by zero.
    const int steps = std::max(1, std::abs(data.xMax - data.xMin) - 1);
    return static_cast<double>(plotWidth) / steps;
}

void GraphPlot::blank(toolkit::Painter& p, toolkit::Size size) {
    p.setPen({Pen::Style::Solid, 1, kBlack});
    p.setBrush({toolkit::Brush::Style::Solid, kWhite});
    p.rectangle({0, 0, size.width, size.height});
}

void GraphPlot::draw(toolkit::Painter& p, toolkit::Size size, const GraphData& data, int selectionStart,
                     int selectionEnd, const std::string& xTitle, const std::string& yTitle) {
    const int m = kMargin;
    const int width = size.width;
    const int height = size.height;
    const int plotHeight = height - 2 * m;
    const int base = m + plotHeight;
    blank(p, size);

    const double sx = xScale(size, data);
    if (selectionStart != -1 && selectionEnd != -1) {
        // Either drag direction covers the same values.
        const int lo = std::min(selectionStart, selectionEnd);
        const int hi = std::max(selectionStart, selectionEnd);
        p.setBrush(hatchBrush());
        p.rectangle({static_cast<int>(lo * sx) + m, m, static_cast<int>(hi * sx) + m + 1, base + 2});
        p.setBrush({toolkit::Brush::Style::Solid, kWhite});
    }

    const int group = std::max(1, data.xGroup);
    // Whole groups only: 10 values in groups of 4 give 2 points, and the last 2 values are not
    // plotted.
    const int points = std::max(0, (data.xMax - data.xMin) / group);
    const int yRange = data.yMax - data.yMin > 0 ? data.yMax - data.yMin : 1;
    // Subtracting the negative half width moves each point to the middle of its group: group 4 at
    // 2 pixels per value gives 50 + 4 + 1 = 55 for the first point.
    const double x0 = m - static_cast<int>(group * sx * -0.5) + 1;
    std::vector<Point> line;
    for (std::size_t i = 0; i < data.series.size(); ++i) {
        const std::vector<std::uint32_t>& s = data.series[i];
        if (s.empty()) continue;
        p.setPen(i < data.pens.size() ? data.pens[i] : Pen{});
        line.clear();
        line.reserve(static_cast<std::size_t>(points));
        for (int j = 0; j < points; ++j) {
            std::uint32_t sum = 0;
            const std::size_t first = static_cast<std::size_t>(j) * static_cast<std::size_t>(group);
            // For a series shorter than the axis range, last can fall below first; the loop then
            // does not run and the point is drawn with sum 0.
            const std::size_t last = std::min(s.size(), first + static_cast<std::size_t>(group));
            for (std::size_t k = first; k < last; ++k) sum += s[k];
            const int x = static_cast<int>(x0 + static_cast<double>(j) * group * sx);
            // Pixel y grows downwards, so sums are taken off base: with plotHeight 200 and yRange
            // 100, a sum of 50 lies 100 pixels above it. Larger sums than yRange are held at the
            // plot's top.
            int y = static_cast<int>(base - static_cast<double>(sum) * plotHeight / yRange);
            if (y < m) y = m;
            line.push_back({x, y});
        }
        p.polyline(line);
    }

    p.setPen({Pen::Style::Solid, 1, kBlack});
    p.setTextColour(kBlack);
    p.setTransparentBackground(true);
    p.setFont(horizontalFont());

    const Divisions xd = divisions(points);
    // The last tick's position is kept because the axis line and the closing frame end there, not
    // at the computed plot edge.
    int lastX = m;
    for (int t = 0; t <= points; t += xd.minor) {
        const int x = static_cast<int>(m + static_cast<double>(t) * group * sx);
        const bool major = t % xd.major == 0;
        tick(p, x, base + 1, x, major ? base + 8 : base + 6);
        if (major) p.text(x, base + 7, number(t * group, false), align::HCentre | align::Top);
        lastX = x;
    }
    p.line(m, base + 1, lastX, base + 1);

    int lastY = base;
    auto yTick = [&](int y, bool major, const std::string& label) {
        tick(p, m, y, major ? m - 7 : m - 5, y);
        if (major) p.text(m - 7, y, label, align::Right | align::VCentre);
        lastY = y;
    };
    const bool percent = data.percentMax != -1;
    if (!percent) {
        const int step = std::max(1, data.yStep);
        const double sy = static_cast<double>(plotHeight) / yRange;
        const int count = yRange / step;
        const Divisions yd = divisions(count);
        for (int t = 0; t <= count; t += yd.minor) {
            yTick(static_cast<int>(m + plotHeight - static_cast<double>(t) * step * sy), t % yd.major == 0,
                  number(t * step + data.yMin, false));
        }
    } else if (data.percentMax > 0) {
        const int top = data.percentMax;
        // Each percent gets a tick, but labels are thinned from 5 upwards: a top of 100 is
        // labelled every 20, a top of 4 at each percent.
        const int labelEvery = top >= 5 ? top / 5 : 1;
        for (int pc = 0; pc <= top; ++pc) {
            yTick(static_cast<int>(m + plotHeight - static_cast<double>(pc) * plotHeight / top),
                  pc % labelEvery == 0, number(pc, true));
        }
    }
    p.polyline({{m, base + 1}, {m, lastY}, {lastX, lastY}, {lastX, base + 1}});

    const toolkit::Size xExtent = p.textExtent(xTitle);
    p.text(width / 2, height - xExtent.height - 7, xTitle, align::HCentre | align::Top);
    // Both branches yield a temporary string, whose life this reference extends to the end of the
    // function.
    const std::string& shownY = percent ? std::string("Percentage") : yTitle;
    p.setFont(verticalFont());
    // The extent must be measured after the font is set, since it places the title half its length
    // below the middle.
    const toolkit::Size yExtent = p.textExtent(shownY);
    p.text(7, height / 2 + yExtent.width / 2, shownY, align::Left | align::Top);
    p.setFont(toolkit::Font{});
}

}  // namespace graph
