/*
 * Counts pixel values into tables of bins and turns one channel's table into the statistics texts.
 * The count functions ask the shared pool how many slices an image is worth; with one they count
 * directly, otherwise each slice fills its own zeroed table and the tables are summed afterwards,
 * so no two slices write the same bin. Counts are added to what the caller's table already holds,
 * so the caller zeroes it or lets images accumulate. Hue and saturation come from lookup tables
 * built with the arithmetic of hsl().
 */
#include "ui/graph/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "ui/graph/slicepool.h"

namespace graph {

namespace {
std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A pattern with a single %d is fine too: snprintf ignores surplus arguments.
std::string integer(const char* pattern, int a, int b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// Below this many bytes per slice an image is counted on the calling thread alone.
constexpr std::size_t kSliceBytes = 64 * 1024;

struct Span {
    std::size_t first;
    std::size_t count;
};

// Slice s of n equal parts of count items, the last taking what is left; starts fall on 64-item steps.
Span sliceOf(std::size_t count, int s, int n) {
    // Division binds tighter than &, so the quotient is rounded down to a multiple of 64. For
    // 200000 items in 3 slices, 66666 becomes 66624; the slices start at 0, 66624 and 133248, and
    // the last takes 66752.
    const std::size_t step = count / static_cast<std::size_t>(n) & ~static_cast<std::size_t>(63);
    const std::size_t first = step * static_cast<std::size_t>(s);
    return {first, s == n - 1 ? count - first : step};
}

// Adds the slices' tables of bins counts each into out.
void addParts(const std::vector<std::uint32_t>& parts, std::size_t bins, std::uint32_t* out) {
    for (std::size_t first = 0; first < parts.size(); first += bins)
        for (std::size_t v = 0; v < bins; ++v) out[v] += parts[first + v];
}

// The first value from lo at which the running sum passes half of inside.
int median(const std::uint32_t* counts, int lo, int hi, std::uint32_t inside) {
    // With an even total this picks the upper middle value: one count each at 0, 1, 2 and 3 makes
    // inside 4, and the sum first exceeds 2 at value 2. Callers pass the nonzero sum of lo to hi,
    // so the loop finds a value before it ends.
    std::uint32_t running = 0;
    for (int v = lo; v <= hi; ++v) {
        running += counts[v];
        if (running > inside / 2) return v;
    }
    return hi;
}
}  // namespace

void Histogram::countBytes(const std::uint8_t* data, std::size_t bytes, std::uint32_t* grey) {
    SlicePool& pool = SlicePool::shared();
    const int slices = pool.slicesFor(bytes, kSliceBytes);
    if (slices == 1) return countBytesHere(data, bytes, grey);
    std::vector<std::uint32_t> parts(static_cast<std::size_t>(slices) * 256, 0u);
    // The lambda refers to locals of this call, and addParts needs complete tables, so run must
    // not return before every slice is done.
    pool.run(slices, [&](int s) {
        const Span span = sliceOf(bytes, s, slices);
        countBytesHere(data + span.first, span.count, parts.data() + 256 * static_cast<std::size_t>(s));
    });
    addParts(parts, 256, grey);
}

void Histogram::countBytesHere(const std::uint8_t* data, std::size_t bytes, std::uint32_t* grey) {
    // Four partial tables break the store-to-load chain that repeated values would make; two words
    // per step keep two loads in flight.
    std::uint32_t part[4][256];
    std::memset(part, 0, sizeof part);
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        std::uint64_t w, x;
        // memcpy allows data at any alignment. Byte order does not matter, as the four parts are
        // summed in the end.
        std::memcpy(&w, data + i, 8);
        std::memcpy(&x, data + i + 8, 8);
        for (int k = 0; k < 8; k += 4) {
            ++part[0][w >> (8 * k) & 0xFF];
            ++part[1][w >> (8 * k + 8) & 0xFF];
            ++part[2][w >> (8 * k + 16) & 0xFF];
            ++part[3][w >> (8 * k + 24) & 0xFF];
            ++part[0][x >> (8 * k) & 0xFF];
            ++part[1][x >> (8 * k + 8) & 0xFF];
            ++part[2][x >> (8 * k + 16) & 0xFF];
            ++part[3][x >> (8 * k + 24) & 0xFF];
        }
    }
    for (; i < bytes; ++i) ++part[0][data[i]];
    for (int v = 0; v < 256; ++v) grey[v] += part[0][v] + part[1][v] + part[2][v] + part[3][v];
}

void Histogram::countWords(const std::uint8_t* data, std::size_t values, std::uint32_t* grey) {
    // Every slice's 65536 bins are added up after: slices of a megabyte keep that a small part.
    SlicePool& pool = SlicePool::shared();
    // The pool is given bytes, while sliceOf splits whole values, so no 16-bit value is cut in
    // two. One slice's table takes 65536 x 4 bytes, 256 KiB.
    const int slices = pool.slicesFor(2 * values, 16 * kSliceBytes);
    if (slices == 1) return countWordsHere(data, values, grey);
    std::vector<std::uint32_t> parts(static_cast<std::size_t>(slices) * 65536, 0u);
    pool.run(slices, [&](int s) {
        const Span span = sliceOf(values, s, slices);
        countWordsHere(data + 2 * span.first, span.count, parts.data() + 65536 * static_cast<std::size_t>(s));
    });
    addParts(parts, 65536, grey);
}

void Histogram::countWordsHere(const std::uint8_t* data, std::size_t values, std::uint32_t* grey) {
    // Joining single bytes keeps the low byte first on any host and needs no alignment: 0x34, 0x12
    // counts at 0x1234.
    for (std::size_t i = 0; i < values; ++i) ++grey[data[2 * i] | (data[2 * i + 1] << 8)];
}

// The colour circle is six units long; offset is the sector's centre and diff / range moves at
// most 1 either way. Red 200, green 50, blue 100 gives -50 / 150 = -0.33, times 256 / 6 = -14.2,
// cut to -14 and wrapped to 242.
int Histogram::hueIndex(int offset, int diff, int range, int bins) {
    const double h = diff / static_cast<double>(range) + offset;
    int hue = static_cast<int>(h * bins / 6.0) % bins;
    if (hue < 0) hue += bins;
    return hue;
}

// Callers pass mx > mn, which keeps the divisor above 0. From a sum of 258 on, it is measured down
// from 512: 255 and 155 sum to 410, so 100 * 256 / 102 gives 250.
int Histogram::saturationIndex(int mx, int mn) {
    const int s = mx + mn;
    const int divisor = s / 2 > 128 ? 512 - s : s;
    // Full saturation (min 0) reaches 256, one past the table: it is counted in the last bin.
    return std::min(255, static_cast<int>((mx - mn) * 256.0 / divisor));
}

Histogram::HslIndex Histogram::hsl(int r, int g, int b, int bins) {
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    HslIndex out{0, 0, (mx + mn) / 2};
    if (mx == mn) return out;
    const int range = mx - mn;
    // Ties go to red, then blue, and countBgruHere must test in the same order: 255, 0, 255 gives
    // 214 from the red sector but 213 from the blue one.
    if (mx == r)
        out.hue = hueIndex(0, g - b, range, bins);
    else if (mx == b)
        out.hue = hueIndex(4, r - g, range, bins);
    else
        out.hue = hueIndex(2, b - r, range, bins);
    out.saturation = saturationIndex(mx, mn);
    return out;
}

void Histogram::countBgru(const std::uint8_t* data, std::size_t pixels, const Counts& c, bool withHsl) {
    SlicePool& pool = SlicePool::shared();
    const int slices = pool.slicesFor(4 * pixels, kSliceBytes);
    if (slices == 1) return countBgruHere(data, pixels, c, withHsl);
    constexpr std::size_t kTable = 256 * kChannels;
    std::vector<std::uint32_t> parts(static_cast<std::size_t>(slices) * kTable, 0u);
    pool.run(slices, [&](int s) {
        const Span span = sliceOf(pixels, s, slices);
        Counts mine{};
        // Each slice owns seven tables in a row, so slice 2's blue counts start at 2 * 1792 + 3 *
        // 256 = 4352. Channels the caller left null stay null.
        for (int k = 0; k < kChannels; ++k)
            if (c[k]) mine[k] = parts.data() + kTable * static_cast<std::size_t>(s) + 256 * static_cast<std::size_t>(k);
        countBgruHere(data + 4 * span.first, span.count, mine, withHsl);
    });
    for (int k = 0; k < kChannels; ++k) {
        if (!c[k]) continue;
        for (int s = 0; s < slices; ++s) {
            const std::uint32_t* part = parts.data() + kTable * static_cast<std::size_t>(s) + 256 * static_cast<std::size_t>(k);
            for (int v = 0; v < 256; ++v) c[k][v] += part[v];
        }
    }
}

void Histogram::countBgruHere(const std::uint8_t* data, std::size_t pixels, const Counts& c, bool withHsl) {
    std::uint32_t* grey = c[Grey];
    std::uint32_t* red = c[Red];
    std::uint32_t* green = c[Green];
    std::uint32_t* blue = c[Blue];
    if (!withHsl && grey && red && green && blue) {
        // The common case, all four plain channels, without per-pixel tests.
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* px = data + 4 * i;
            const int b = px[0], g = px[1], r = px[2];
            ++blue[b];
            ++green[g];
            ++red[r];
            // Same weights as greyOf. They sum to 10, so the index cannot pass 255: red 200, green
            // 100, blue 50 counts at 1250 / 10 = 125.
            ++grey[(3 * r + 6 * g + b) / 10];
        }
        return;
    }
    const HslTables& t = hslTables();
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* px = data + 4 * i;
        const int b = px[0], g = px[1], r = px[2];
        if (blue) ++blue[b];
        if (green) ++green[g];
        if (red) ++red[r];
        if (grey) ++grey[greyOf(r, g, b)];
        if (withHsl) {
            const int mx = std::max({r, g, b});
            const int mn = std::min({r, g, b});
            const int range = mx - mn;
            int hue = 0;
            if (range != 0) {
                if (mx == r)
                    hue = t.hue[0][range][g - b + 255];
                else if (mx == b)
                    hue = t.hue[2][range][r - g + 255];
                else
                    hue = t.hue[1][range][b - r + 255];
            }
            if (c[Hue]) ++c[Hue][hue];
            if (c[Saturation]) ++c[Saturation][t.saturation[mx][mn]];
            if (c[Lightness]) ++c[Lightness][(mx + mn) / 2];
        }
    }
}

// Slices can ask for the tables at the same moment; C++ runs the initialiser of a function static
// once and makes the others wait.
const Histogram::HslTables& Histogram::hslTables() {
    // The same arithmetic as hsl(), tabulated once: every index is the one hsl() gives.
    static const std::unique_ptr<HslTables> tables = [] {
        auto t = std::make_unique<HslTables>();
        std::memset(t.get(), 0, sizeof(HslTables));
        for (int sector = 0; sector < 3; ++sector)
            for (int range = 1; range < 256; ++range)
                for (int diff = -range; diff <= range; ++diff)
                    t->hue[sector][range][diff + 255] =
                        static_cast<std::uint8_t>(hueIndex(2 * sector, diff, range, 256));
        // Pairs with mx == mn stay 0, the saturation hsl() gives greys; for black the divisor
        // would be 0.
        for (int mx = 1; mx < 256; ++mx)
            for (int mn = 0; mn < mx; ++mn)
                t->saturation[mx][mn] = static_cast<std::uint8_t>(saturationIndex(mx, mn));
        return t;
    }();
    return *tables;
}

Histogram::Statistics Histogram::statistics(const std::uint32_t* counts, int bins, int start, int end) {
    Statistics s;
    // Without a selection, mean and median cover the whole table and the percentages stay n/a.
    // With 2 counts at 10 and 6 at 20 the mean is 140 / 8 = 17.50 and the median 20.
    if (start == -1) {
        if (!counts) return s;
        s.valueRange = integer("0 - %d", bins);
        std::uint32_t total = 0;
        double weighted = 0;
        for (int v = 0; v < bins; ++v) {
            total += counts[v];
            weighted += static_cast<double>(v) * counts[v];
        }
        if (total != 0) {
            s.mean = format("%.2lf", weighted / total);
            s.median = integer("%d", median(counts, 0, bins - 1, total));
        }
        return s;
    }
    if (end == -1) {
        s.valueRange = integer("%d", start);
        return s;
    }
    const int lo = std::min(start, end);
    const int hi = std::max(start, end);
    s.valueRange = integer("%d - %d", lo, hi);
    if (!counts || bins <= 0) return s;
    // Clamping keeps median inside the table when the selection reaches past it; the range text
    // still shows the ends as given.
    const int first = std::clamp(lo, 0, bins - 1);
    const int last = std::clamp(hi, 0, bins - 1);
    std::uint32_t before = 0, inside = 0, after = 0;
    double weighted = 0;
    for (int v = 0; v < bins; ++v) {
        if (v < lo)
            before += counts[v];
        else if (v > hi)
            after += counts[v];
        else {
            inside += counts[v];
            weighted += static_cast<double>(v) * counts[v];
        }
    }
    const std::uint32_t total = before + inside + after;
    if (inside != 0) {
        s.mean = format("%.2lf", weighted / inside);
        s.median = integer("%d", median(counts, first, last, inside));
    }
    // Percentages need only a table with counts, so a selection that holds none shows 0.00
    // contained beside an n/a mean.
    if (total != 0) {
        s.before = format("%.2lf", before * 100.0 / total);
        s.after = format("%.2lf", after * 100.0 / total);
        s.contained = format("%.2lf", inside * 100.0 / total);
    }
    return s;
}

}  // namespace graph
