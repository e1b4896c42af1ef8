/*
 * Computes the colour of the test scene at a sensor point from formulas and constant tables, with
 * no stored image and no shared state. stillColour tests the regions in a fixed order and the
 * first hit decides. The turning bar is kept apart: angleStep turns a time into a step, barAt
 * turns the step into a Bar, and barSpan and barColour take that Bar to find the columns and
 * colours it covers. Round shapes and text measure both axes in sensor heights, so they keep their
 * proportions at any aspect ratio.
 */
#include "sim/driver/scene.h"

#include <algorithm>
#include <cmath>

#include "sim/driver/scene_table.h"

namespace sim {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Adding a half before the cast rounds to nearest: 0.42 gives 1719.9 + 0.5, so 1720. The input has
// to lie within 0..1.
constexpr std::uint16_t level(double v) { return static_cast<std::uint16_t>(v * 4095.0 + 0.5); }
constexpr std::uint16_t kBackground = level(0.42);
constexpr std::uint16_t kChartBorder = level(0.08);
constexpr std::uint16_t kLabel = level(0.92), kInk = level(0.04);
constexpr std::uint16_t kStarLight = level(0.90), kStarDark = level(0.06);
constexpr std::uint16_t kDisc = level(0.16), kBar = level(0.95);

// Chart area and its grid, in fractions of the sensor.
constexpr double kChartLeft = 0.05, kChartTop = 0.21, kChartRight = 0.55, kChartBottom = 0.58;
constexpr double kStepsLeft = 0.05, kStepsTop = 0.04, kStepsRight = 0.95, kStepsBottom = 0.15;
constexpr double kLabelLeft = 0.04, kLabelTop = 0.625, kLabelRight = 0.60, kLabelBottom = 0.82;
constexpr double kStarX = 0.77, kStarY = 0.40, kStarRadius = 0.17;   // radius in sensor heights
constexpr double kDiscX = 0.77, kDiscY = 0.80, kDiscRadius = 0.13;
// Short enough that even the tip's corners stay on the disc: they lie about 0.120 from the centre,
// against a radius of 0.13.
constexpr double kBarLength = kDiscRadius * 0.92, kBarHalfWidth = 0.012;
constexpr int kSpokes = 18;  // light/dark pairs round the star

void fill(std::uint16_t rgb[3], std::uint16_t v) { rgb[0] = rgb[1] = rgb[2] = v; }

bool inBox(const Scene::Box& b, double x, double y) { return x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1; }

// Computes the index from the character ('A' is 10), then checks the entry's own character, so a
// gap in the table gives null instead of another glyph.
const scene::Glyph* glyphOf(char c) {
    // The table holds the digits, then the letters, in order.
    const int i = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'Z' ? 10 + c - 'A' : -1;
    return i >= 0 && static_cast<std::uint32_t>(i) < scene::kGlyphCount && scene::kGlyphs[i].c == c ? &scene::kGlyphs[i]
                                                                                                  : nullptr;
}

// Ink of the label's text at (x, y), both in sensor heights from the label's left edge and the top.
bool inkAt(double x, double y) {
    for (std::uint32_t l = 0; l < scene::kTextLines; ++l) {
        const scene::TextLine& line = scene::kText[l];
        if (y < line.top || y >= line.top + line.height) continue;
        const double cell = line.height / 7.0;  // a glyph is 5 x 7 cells, then one cell of space
        // floor, since a plain cast would round -0.5 up to column 0 and draw ink left of the text.
        const auto column = static_cast<long>(std::floor(x / cell));
        const auto row = static_cast<int>((y - line.top) / cell);
        if (column < 0) return false;
        const long index = column / 6;
        const int cx = static_cast<int>(column % 6);
        long length = 0;
        while (line.text[length]) ++length;
        // Column 5 of each six is the gap between glyphs; the row test catches rounding at the
        // line's lower edge.
        if (index >= length || cx == 5 || row > 6) return false;
        const scene::Glyph* g = glyphOf(line.text[index]);
        // Bit 4 of a row is the glyph's leftmost cell, bit 0 its rightmost.
        return g && ((g->rows[row] >> (4 - cx)) & 1);
    }
    return false;
}
}  // namespace

Scene::Box Scene::patchBox(std::uint32_t i, double w, double h) {
    const double cw = (kChartRight - kChartLeft) / 6 * w, ch = (kChartBottom - kChartTop) / 4 * h;
    const double x = kChartLeft * w + (i % 6) * cw, y = kChartTop * h + (i / 6) * ch;
    // Taken from the shorter side, so the border is equally wide in both directions.
    const double inset = 0.1 * std::min(cw, ch);
    return {x + inset, y + inset, x + cw - inset, y + ch - inset};
}

const std::uint8_t* Scene::patchSrgb(std::uint32_t i) { return scene::kChart[std::min<std::uint32_t>(i, 23)]; }

Scene::Box Scene::greyStepBox(std::uint32_t i, double w, double h) {
    const double sw = (kStepsRight - kStepsLeft) / kGreySteps * w;
    return {kStepsLeft * w + i * sw, kStepsTop * h, kStepsLeft * w + (i + 1) * sw, kStepsBottom * h};
}

void Scene::stillColour(double x, double y, double w, double h, std::uint16_t rgb[3]) {
    const double fx = x / w, fy = y / h;
    if (fy >= kStepsTop && fy < kStepsBottom && fx >= kStepsLeft && fx < kStepsRight) {
        const auto step = static_cast<std::uint32_t>((fx - kStepsLeft) / (kStepsRight - kStepsLeft) * kGreySteps);
        // Dividing by 11 makes the first step exactly 0 and the last 4095; step 6 gives 2234. The
        // min catches a quotient that rounds up to 12 at the right edge.
        fill(rgb, level(static_cast<double>(std::min(step, kGreySteps - 1)) / (kGreySteps - 1)));
        return;
    }
    if (fx >= kChartLeft && fx < kChartRight && fy >= kChartTop && fy < kChartBottom) {
        const double cw = (kChartRight - kChartLeft) / 6, ch = (kChartBottom - kChartTop) / 4;
        // The caps 5 and 3 keep rounding at the right and bottom edges from indexing past the last
        // column or row.
        const auto i = static_cast<std::uint32_t>(std::min(5.0, (fx - kChartLeft) / cw)) +
                       6 * static_cast<std::uint32_t>(std::min(3.0, (fy - kChartTop) / ch));
        if (inBox(patchBox(i, w, h), x, y)) {
            // Maps 0..255 onto 0..4095 with the fraction dropped: 128 becomes 2055.
            for (int c = 0; c < 3; ++c) rgb[c] = static_cast<std::uint16_t>(scene::kChart[i][c] * 4095 / 255);
        } else {
            fill(rgb, kChartBorder);
        }
        return;
    }
    if (fx >= kLabelLeft && fx < kLabelRight && fy >= kLabelTop && fy < kLabelBottom) {
        const double margin = 0.015;
        // The label's box is in fractions of the width, but inkAt wants heights, hence the
        // division by h.
        fill(rgb, inkAt((x - (kLabelLeft + margin) * w) / h, fy) ? kInk : kLabel);
        return;
    }
    const double sx = (x - kStarX * w) / h, sy = (y - kStarY * h) / h;
    if (sx * sx + sy * sy < kStarRadius * kStarRadius) {
        // The sine changes sign every 10 degrees, giving 18 light and 18 dark sectors.
        fill(rgb, std::sin(kSpokes * std::atan2(sy, sx)) >= 0 ? kStarLight : kStarDark);
        return;
    }
    const double dx = (x - kDiscX * w) / h, dy = (y - kDiscY * h) / h;
    if (dx * dx + dy * dy < kDiscRadius * kDiscRadius) {
        fill(rgb, kDisc);
        return;
    }
    fill(rgb, kBackground);
}

Scene::Bar Scene::barAt(double w, double h, std::uint32_t step) {
    // Step 64 is a quarter turn and points the bar down the image, as y grows downwards.
    const double a = 2 * kPi * step / kAngleSteps;
    return {kDiscX * w, kDiscY * h, std::cos(a), std::sin(a), kBarLength * h, kBarHalfWidth * h};
}

bool Scene::barColour(const Bar& bar, double x, double y, std::uint16_t rgb[3]) {
    const double dx = x - bar.cx, dy = y - bar.cy;
    // Rotates the offset into the bar's own axes; (ux, uy) has unit length, so both results stay
    // in sensor pixels.
    const double along = dx * bar.ux + dy * bar.uy, across = -dx * bar.uy + dy * bar.ux;
    if (along <= 0 || along >= bar.length || std::abs(across) >= bar.half) return false;
    if (along > bar.length * 0.67) {
        rgb[0] = level(0.85);  // a red tip shows which way the bar points
        rgb[1] = level(0.12);
        rgb[2] = level(0.10);
    } else {
        fill(rgb, kBar);
    }
    return true;
}

bool Scene::barSpan(const Bar& bar, double y0, double y1, double& x0, double& x1) {
    // The bar is a rectangle: where its outline and corners meet the band of rows.
    const double nx = -bar.uy * bar.half, ny = bar.ux * bar.half;
    const double ex = bar.cx + bar.ux * bar.length, ey = bar.cy + bar.uy * bar.length;
    // Corners in order round the outline, so that i and i + 1 always share an edge.
    const double px[4] = {bar.cx + nx, ex + nx, ex - nx, bar.cx - nx};
    const double py[4] = {bar.cy + ny, ey + ny, ey - ny, bar.cy - ny};
    // Starting with lo above hi lets the test after the loop tell that no point was taken.
    double lo = 1e300, hi = -1e300;
    auto take = [&](double x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    for (int i = 0; i < 4; ++i) {
        if (py[i] >= y0 && py[i] <= y1) take(px[i]);
        const int j = (i + 1) % 4;
        for (const double yy : {y0, y1}) {
            const double a = py[i], b = py[j];
            // Level edges are skipped, as they would divide by zero; the corner test above already
            // covers their ends.
            if (a != b && yy >= std::min(a, b) && yy <= std::max(a, b)) take(px[i] + (yy - a) / (b - a) * (px[j] - px[i]));
        }
    }
    if (lo > hi) return false;
    x0 = lo;
    x1 = hi;
    return true;
}

std::uint32_t Scene::angleStep(std::uint64_t timeUs) {
    // Taking the remainder first keeps the product small and the result within 0..255. A step
    // lasts 15625 us, so one second gives step 64.
    return static_cast<std::uint32_t>(timeUs % kTurnUs * kAngleSteps / kTurnUs);
}

}  // namespace sim
