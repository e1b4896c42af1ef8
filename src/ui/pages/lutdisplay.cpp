/*
 * Keeps a curve as a short list of control points in x order and converts between that list and a
 * full table of "input,output" lines. fromText thins a table down to a few points, the mouse
 * methods move, add or remove them, and toText interpolates between neighbours to give every entry
 * again, so a round trip loses detail between the points. The editing methods share the index of
 * the dragged point, which has to be renewed or cleared whenever the list changes.
 */
#include "ui/pages/lutdisplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ui/toolkit/colour.h"

LUTDisplay::LUTDisplay() {
    reset();
}
LUTDisplay::~LUTDisplay() = default;

void LUTDisplay::reset() {
    points_ = {{0, kHeight - 1, true}, {kWidth, 0, true}};
    dragged_ = -1;
}

// A point with an x already in the list goes in front of the others there, since the search stops
// at the first x that is not smaller.
int LUTDisplay::insert(const Point& p) {
    std::size_t at = 0;
    while (at < points_.size() && points_[at].x < p.x) ++at;
    points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(at), p);
    return static_cast<int>(at);
}

void LUTDisplay::fromText(const std::string& text, std::uint32_t entries, double levels) {
    points_.clear();
    dragged_ = -1;
    const char* at = text.c_str();
    for (std::uint32_t i = 0; i < entries && *at; ++i) {
        unsigned u = 0, v = 0;
        int used = 0;
        // %n tells how many characters were consumed, so the next line is found from there. A
        // malformed line ends the parse but keeps the points found so far.
        if (std::sscanf(at, "%u,%u%n", &u, &v, &used) != 2) break;
        at += used;
        while (*at == '\r' || *at == '\n') ++at;
        const bool end = i == 0 || i == entries - 1;
        if (!end && i % 64 != 0) continue;
        // With 1024 entries and 1024 levels, the line "64,64" gives x = 64 / 1024 * 250, truncated
        // to 15, and y = 959 / 1023 * 324, truncated to 303.
        const double x = std::trunc(static_cast<double>(u) / entries * kWidth);
        // A table of one output level has no height: every point lies on the bottom line.
        const double y =
            levels > 1.0 ? std::trunc((levels - 1.0 - v) / (levels - 1.0) * (kHeight - 1)) : kHeight - 1;
        // Checked before the conversion: an entry far outside the table lies far outside an int too.
        if (!(x >= 0 && x <= kWidth && y >= 0 && y < kHeight)) continue;
        insert({static_cast<int>(x), static_cast<int>(y), end});
    }
    // toText needs at least one segment, so a text with fewer than two usable points falls back to
    // the straight line.
    if (points_.size() < 2) reset();
}

std::optional<std::string> LUTDisplay::toText(std::uint32_t entries, double levels) const {
    if (points_.size() < 2) return std::nullopt;
    std::string text;
    std::size_t current = 0;
    std::uint32_t start = 0;
    const auto top = static_cast<long long>(std::trunc(levels));
    char line[32];
    for (std::uint32_t i = 0; i < entries; ++i) {
        const Point& next = points_[current + 1];
        // Advances at most one segment per entry. Dividing by kWidth - 1 lets a last point at x
        // 249, where fromText puts entry 1023 of 1024, still cover the table: 249 / 249 * 1024 =
        // 1024, which i never exceeds.
        if (i >
            static_cast<std::uint32_t>(std::trunc(static_cast<double>(next.x) / (kWidth - 1) * entries))) {
            ++current;
            start = i;
            if (current + 1 >= points_.size()) return std::nullopt;
        }
        const Point& a = points_[current];
        const Point& b = points_[current + 1];
        // Points at one x (or a table too short for the segment) give a flat step instead of a division by 0.
        const auto n =
            static_cast<long long>(std::trunc(static_cast<double>(entries) * (b.x - a.x) / kWidth));
        double h = 0;
        if (n != 0) {
            // The distance from the top, interpolated as a fraction of the height and scaled to
            // levels. From (0, 324) to (250, 0) with 1024 entries and levels, i = 512 gives 0.5 *
            // 324 / 325 * 1025 = 510.9, so out becomes 513.
            h = ((i - start) * (static_cast<double>(b.y - a.y) / kHeight) / static_cast<double>(n) +
                 static_cast<double>(a.y) / kHeight) *
                (levels + 1);
        } else {
            h = levels * a.y / kHeight;
        }
        long long out = static_cast<long long>(std::trunc(levels - h));
        // A point on the top line gives h = 0 and out = levels, one past the highest output, so
        // 1024 becomes 1023.
        if (out >= top) out = top - 1;
        if (out < 0) out = 0;
        std::snprintf(line, sizeof line, "%u,%u\r\n", i, static_cast<unsigned>(out));
        text += line;
    }
    return text;
}

int LUTDisplay::find(int x, int y) const {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        const int dx = std::abs(p.x - x), dy = std::abs(p.y - y);
        // Fixed points catch the mouse within 8 pixels, free ones within 5. The first match in x
        // order wins.
        if ((dx < 6 && dy < 6) || (p.fixed && dx < 9 && dy < 9)) return static_cast<int>(i);
    }
    return -1;
}

bool LUTDisplay::beginDrag(int x, int y) {
    dragged_ = find(x, y);
    if (dragged_ < 0 && inside(x, y)) dragged_ = insert({x, y, false});
    return dragged_ >= 0;
}

void LUTDisplay::dragTo(int x, int y) {
    if (dragged_ < 0) return;
    Point& p = points_[static_cast<std::size_t>(dragged_)];
    if (p.fixed) {
        if (y >= 0 && y < kHeight) p.y = y;
        return;
    }
    // Taken out and inserted anew, so the list stays sorted when the point passes a neighbour; its
    // index may change. Outside the plot it is not put back, which deletes it and ends the drag.
    points_.erase(points_.begin() + dragged_);
    if (!inside(x, y)) {
        dragged_ = -1;
        return;
    }
    dragged_ = insert({x, y, false});
}

void LUTDisplay::endDrag(int x, int y) {
    if (dragged_ < 0) return;
    const Point p = points_[static_cast<std::size_t>(dragged_)];
    if (x >= 0 && x <= kWidth && y >= 0 && y <= kHeight) {
        // A release at y 325, one row below the plot, still counts as row 324 instead of deleting
        // the point.
        dragTo(x, y < kHeight ? y : kHeight - 1);
    } else if (!p.fixed) {
        points_.erase(points_.begin() + dragged_);
    }
    dragged_ = -1;
}

bool LUTDisplay::removeAt(int x, int y) {
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        if (std::abs(p.x - x) < 6 && std::abs(p.y - y) < 6) {
            // A matching fixed point ends the search, even if a free point within reach follows
            // it.
            if (p.fixed) return false;
            points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(i));
            dragged_ = -1;
            return true;
        }
    }
    return false;
}

toolkit::Image LUTDisplay::render() const {
    using toolkit::Colour;
    toolkit::Image image(kWidth, kHeight, Colour::rgb(255, 255, 255));
    const auto black = Colour::rgb(0, 0, 0), grey = Colour::rgb(128, 128, 128);
    for (int x = 0; x < kWidth; ++x) image.setPixel(x, kHeight / 2, black);
    for (int y = 0; y < kHeight; ++y) image.setPixel(kWidth / 2, y, black);
    for (int x : {kWidth / 4, kWidth / 2 + kWidth / 4}) {
        for (int y = 0; y < kHeight; ++y) image.setPixel(x, y, grey);
    }
    for (int y : {kHeight / 4, kHeight / 2 + kHeight / 4}) {
        for (int x = 0; x < kWidth; ++x) image.setPixel(x, y, grey);
    }
    const auto curve = Colour::rgb(0, 0, 128);
    for (std::size_t i = 0; i + 1 < points_.size(); ++i) {
        const Point& a = points_[i];
        const Point& b = points_[i + 1];
        int previous = a.y;
        for (int x = a.x; x <= b.x; ++x) {
            const int y = b.x == a.x ? b.y : (x - a.x) * (b.y - a.y) / (b.x - a.x) + a.y;
            // Fills the column from the previous y to this one, so steep segments have no gaps:
            // from (10, 100) to (12, 40), column 11 is painted from 70 to 100.
            for (int run = std::min(previous, y); run <= std::max(previous, y); ++run)
                image.setPixel(x, run, curve);
            previous = y;
        }
    }
    for (const Point& p : points_) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                const int ring = std::max(std::abs(dx), std::abs(dy));
                const int red = ring == 2 ? 165 : (std::abs(dx) + std::abs(dy) == 2 ? 200 : 255);
                image.setPixel(p.x + dx, p.y + dy, Colour::rgb(red, 0, 0));  // outside the picture: skipped
            }
        }
    }
    return image;
}
