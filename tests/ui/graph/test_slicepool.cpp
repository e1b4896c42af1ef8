// Splitting the graph pages' arithmetic over threads: every slice runs once, concurrent runs do not
// mix, and large images give exactly what one pass over them gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "ui/graph/histogram.h"
#include "ui/graph/rowcolprofile.h"
#include "ui/graph/slicepool.h"

using graph::Histogram;
using graph::RowColProfile;
using graph::SlicePool;

// The width is one more than the number given to the constructor. Seventeen slices exceed that
// width, so threads have to take further slices as they finish, and two callers share the pool for
// 200 rounds each.
TEST(SlicePool, EverySliceRunsOnceAndConcurrentRunsStayApart) {
    SlicePool pool(3);
    EXPECT_EQ(pool.width(), 4);
    pool.run(0, [](int) { ADD_FAILURE() << "no slice to run"; });
    auto runMany = [&pool](int salt, std::vector<int>& seen) {
        for (int round = 0; round < 200; ++round) {
            // The counters live for one round only and the slices refer to them, so run must not
            // return before its last slice has finished. They are atomic because slices may run on
            // different threads. A skipped slice leaves 0, and one that ran twice leaves double
            // the salt.
            std::vector<std::atomic<int>> hits(17);
            pool.run(17, [&](int s) { hits[static_cast<std::size_t>(s)] += salt; });
            for (auto& h : hits) seen.push_back(h.load());
        }
    };
    std::vector<int> a, b;
    // Each caller adds its own salt to its own vector, so no lock is needed, and b may be read
    // only after the join.
    std::thread other([&] { runMany(2, b); });
    runMany(1, a);
    other.join();
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](int h) { return h == 1; }));
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](int h) { return h == 2; }));
}

// The count is the buffer size divided by the minimum slice size, rounded down and held between 1
// and a cap that grows with the pool's width. So 3077 bytes at 1024 each give 3 slices, the last
// taking the extra 5 bytes, and 1 << 30 bytes run into the cap.
TEST(SlicePool, SliceCountsFollowTheBufferSize) {
    SlicePool pool(7);
    EXPECT_EQ(pool.slicesFor(0, 1024), 1);
    EXPECT_EQ(pool.slicesFor(3 * 1024 + 5, 1024), 3);
    const int most = SlicePool::kSlicesPerThread * pool.width();
    EXPECT_EQ(pool.slicesFor(1 << 30, 1024), most);
    EXPECT_EQ(pool.slicesFor(10, 0), 10);  // a minimum of 0 counts as one byte
}

namespace {
// The same size and seed give the same bytes on every run. At least about a fifth of them are 77,
// so one bin fills much faster than the others.
std::vector<std::uint8_t> noise(std::size_t bytes, unsigned seed) {
    std::vector<std::uint8_t> v(bytes);
    std::mt19937 random(seed);
    for (auto& b : v) b = static_cast<std::uint8_t>(random() % 5 == 0 ? 77 : random());
    return v;
}
}  // namespace

TEST(SlicedCounting, LargeImagesCountTheSameAsOnePixelAtATime) {
    // Odd lengths, so the last slice takes a remainder.
    const auto bytes = noise(3 * 1024 * 1024 + 13, 1);
    // Starting from 1 shows that counts are added to what the caller had. If tables from several
    // slices are merged, that starting value must enter the result once, not once per slice.
    std::vector<std::uint32_t> grey(256, 1), expected(256, 1);
    for (auto b : bytes) ++expected[b];
    Histogram::countBytes(bytes.data(), bytes.size(), grey.data());
    EXPECT_EQ(grey, expected);

    const auto words = noise(2 * (5 * 1024 * 1024 + 3), 2);
    std::vector<std::uint32_t> deep(65536, 0), deepExpected(65536, 0);
    // Both bytes are promoted to int before the shift, so the high byte is not lost.
    for (std::size_t i = 0; i < words.size(); i += 2) ++deepExpected[words[i] | (words[i + 1] << 8)];
    Histogram::countWords(words.data(), words.size() / 2, deep.data());
    EXPECT_EQ(deep, deepExpected);

    const auto bgru = noise(4 * (1024 * 1024 + 7), 3);
    std::vector<std::vector<std::uint32_t>> c(Histogram::kChannels, std::vector<std::uint32_t>(256, 0));
    auto e = c;
    Histogram::Counts counts{};
    // A null pointer leaves a channel out even though HSL counting is on. Its table in c stays
    // zero and e never counts saturation, so the comparison at the end covers it too.
    for (int k = 0; k < Histogram::kChannels; ++k) counts[k] = k == Histogram::Saturation ? nullptr : c[k].data();
    Histogram::countBgru(bgru.data(), bgru.size() / 4, counts, true);
    for (std::size_t i = 0; i < bgru.size(); i += 4) {
        const int b = bgru[i], g = bgru[i + 1], r = bgru[i + 2];
        const Histogram::HslIndex x = Histogram::hsl(r, g, b);
        ++e[Histogram::Blue][b];
        ++e[Histogram::Green][g];
        ++e[Histogram::Red][r];
        ++e[Histogram::Grey][Histogram::greyOf(r, g, b)];
        ++e[Histogram::Hue][x.hue];
        ++e[Histogram::Lightness][x.lightness];
    }
    EXPECT_EQ(c, e);  // the channel left out stays untouched
}

TEST(SlicedCounting, LargeProfilesMatchOnePassOverTheImage) {
    // 1001 rows of 700 BGRU pixels with 12 bytes of padding, so bands split unevenly.
    const int rows = 1001, columns = 700, stride = 4 * columns + 12;
    const auto image = noise(static_cast<std::size_t>(rows) * stride, 4);
    // A plain second reading of the pixel, numbered in the order of the output series: grey, red,
    // blue, green. Grey is cut to an integer per pixel, before any averaging. The padding is noise
    // as well, so reading it as pixels would disturb the results.
    auto channel = [&](int r, int c, int ch) -> std::uint32_t {
        const std::uint8_t* px = image.data() + static_cast<std::size_t>(r) * stride + 4 * c;
        const std::uint32_t b = px[0], g = px[1], red = px[2];
        switch (ch) {
            case 0: return (3 * red + 6 * g + b) / 10;
            case 1: return red;
            case 2: return b;
            default: return g;
        }
    };
    // In column mode a band of rows sees only part of each column, so sums, minima and maxima have
    // to be combined before the division; averaging the means of bands would round differently. In
    // row mode each result comes from a single row.
    for (const bool rowMode : {false, true}) {
        const int length = rowMode ? rows : columns;
        std::vector<std::vector<std::uint32_t>> got(RowColProfile::kSeries,
                                                    std::vector<std::uint32_t>(static_cast<std::size_t>(length)));
        auto want = got;
        RowColProfile::Outputs out{};
        for (int s = 0; s < RowColProfile::kSeries; ++s) out[s] = got[s].data();
        RowColProfile::compute(image.data(), rows, columns, stride, RowColProfile::Kind::Bgru, rowMode, out);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 4; ++ch) {
                // The minimum starts at the largest 8-bit value and the maximum at 0, so the first
                // pixel replaces both or equals them. The largest sum, 1001 * 255 = 255255, fits
                // easily.
                std::uint32_t sum = 0, mn = 255, mx = 0;
                const int n = rowMode ? columns : rows;
                for (int j = 0; j < n; ++j) {
                    const std::uint32_t v = rowMode ? channel(i, j, ch) : channel(j, i, ch);
                    sum += v;
                    mn = std::min(mn, v);
                    mx = std::max(mx, v);
                }
                want[3 * ch][i] = sum / static_cast<std::uint32_t>(n);
                want[3 * ch + 1][i] = mn;
                want[3 * ch + 2][i] = mx;
            }
        EXPECT_EQ(got, want) << (rowMode ? "rows" : "columns");
    }
    // The same bytes as a grey image four times as wide.
    std::vector<std::uint32_t> mean(4 * columns), mn(4 * columns), mx(4 * columns);
    // Only the three grey pointers are given and the others are null. The row length in bytes
    // stays the same, so the 12 bytes of padding still follow the 2800 grey pixels.
    RowColProfile::Outputs out{mean.data(), mn.data(), mx.data()};
    RowColProfile::compute(image.data(), rows, 4 * columns, stride, RowColProfile::Kind::Grey8, false, out);
    // A step of 97 keeps the check short and, being one more than a multiple of 4, visits all four
    // byte positions of the former colour pixels in turn.
    for (int c = 0; c < 4 * columns; c += 97) {
        std::uint32_t sum = 0, lo = 255, hi = 0;
        for (int r = 0; r < rows; ++r) {
            const std::uint32_t v = image[static_cast<std::size_t>(r) * stride + c];
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_EQ(mean[c], sum / rows);
        EXPECT_EQ(mn[c], lo);
        EXPECT_EQ(mx[c], hi);
    }
}
