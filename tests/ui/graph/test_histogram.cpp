// Counting pixel values per channel and the statistics of one channel's counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ui/graph/histogram.h"

using graph::Histogram;

// The lengths sit on either side of a block of eight bytes (7, 8, 9), and 4099 leaves a remainder
// of three after 4096. Length 0 must leave the table as it was. The table starts at 5 in each bin,
// so a version that clears or overwrites its output fails as surely as one that miscounts.
TEST(HistogramCounts, BytesCountOncePerByteWhateverTheLengthAndRepetition) {
    std::mt19937 random(7);
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 4099u}) {
        std::vector<std::uint8_t> data(length);
        // About a quarter of the bytes are forced to 200, so the same bin is often hit several
        // times in a row and a lost increment shows up.
        for (auto& b : data) b = static_cast<std::uint8_t>(random() % 4 == 0 ? 200 : random());
        std::vector<std::uint32_t> expected(256, 0), counted(256, 5);
        for (auto b : data) ++expected[b];
        for (auto& e : expected) e += 5;  // counts are added to what is there
        Histogram::countBytes(data.data(), data.size(), counted.data());
        EXPECT_EQ(counted, expected) << "length " << length;
    }
}

// The second argument of countWords is a number of pixels, so 3 covers all six bytes. The pair
// 0x34, 0x12 reads as 0x34 + 0x12 * 256 = 0x1234; with the bytes swapped it would land in bin
// 0x3412, which must stay empty.
TEST(HistogramCounts, SixteenBitValuesAreLowByteFirst) {
    const std::vector<std::uint8_t> data = {0x34, 0x12, 0xFF, 0xFF, 0x34, 0x12};
    std::vector<std::uint32_t> grey(65536, 0);
    Histogram::countWords(data.data(), 3, grey.data());
    EXPECT_EQ(grey[0x1234], 2u);
    EXPECT_EQ(grey[0xFFFF], 1u);
    EXPECT_EQ(grey[0x3412], 0u);
}

TEST(HistogramCounts, ColourPixelCountsInEachChannelAndHslOnlyWhenAsked) {
    // (R, G, B) = (255, 0, 0) in blue, green, red, unused order.
    const std::vector<std::uint8_t> pixel = {0, 0, 255, 9};
    // These vectors own the tables and counts only points into them, so they must not be resized
    // or destroyed while counts is in use.
    std::vector<std::vector<std::uint32_t>> c(Histogram::kChannels, std::vector<std::uint32_t>(256, 0));
    Histogram::Counts counts{};
    for (int i = 0; i < Histogram::kChannels; ++i) counts[i] = c[i].data();
    // All the table pointers are set here, so it is the false flag alone that keeps hue,
    // saturation and lightness from being counted.
    Histogram::countBgru(pixel.data(), 1, counts, false);
    EXPECT_EQ(c[Histogram::Red][255], 1u);
    EXPECT_EQ(c[Histogram::Green][0], 1u);
    EXPECT_EQ(c[Histogram::Blue][0], 1u);
    // The grey value is (3 * 255 + 6 * 0 + 0) / 10 = 76.5, cut to 76.
    EXPECT_EQ(c[Histogram::Grey][76], 1u);
    for (int ch : {Histogram::Hue, Histogram::Saturation, Histogram::Lightness}) {
        std::uint32_t sum = 0;
        for (auto v : c[ch]) sum += v;
        EXPECT_EQ(sum, 0u);
    }
    // The second call adds to the same tables, which is why the red bin checked at the end holds
    // 2.
    Histogram::countBgru(pixel.data(), 1, counts, true);
    EXPECT_EQ(c[Histogram::Hue][0], 1u);
    EXPECT_EQ(c[Histogram::Lightness][127], 1u);
    EXPECT_EQ(c[Histogram::Saturation][255], 1u);  // 256 would be one past the table
    EXPECT_EQ(c[Histogram::Red][255], 2u);
}

// One colour with the table indices expected for it. All three results are bins in 0 to 255, not
// degrees or percentages.
struct HslCase {
    int r, g, b;
    int hue, saturation, lightness;
};

TEST(HistogramCounts, HueSaturationLightnessIndices) {
    // With sum s and difference d of the largest and smallest component, saturation is 256 * d /
    // divisor and lightness is s / 2, both cut to integers. For (100, 50, 50) that is 256 * 50 /
    // 150 = 85 and 150 / 2 = 75. Hue is h * 256 / 6, so h = 1 gives 42. For h = -1 the cut comes
    // before the wrap: -42 + 256 = 214, where 5 * 256 / 6 would give 213. Equal components make d
    // zero, and black makes s zero too, so those rows pin the results where a plain division would
    // fail.
    const HslCase cases[] = {
        {0, 0, 0, 0, 0, 0},            // black
        {90, 90, 90, 0, 0, 90},        // grey: no hue, no saturation
        {255, 0, 0, 0, 255, 127},      // full red: saturation kept in the last bin
        {0, 255, 0, 85, 255, 127},     // green: h = 2
        {0, 0, 255, 170, 255, 127},    // blue: h = 4
        {255, 0, 255, 214, 255, 127},  // magenta: max is red first, h = -1 wraps
        {255, 1, 1, 0, 254, 128},      // s = 256: divisor s
        {255, 255, 3, 42, 253, 129},   // s = 258: divisor 512 - s; h = 1
        {100, 50, 50, 0, 85, 75},
    };
    for (const HslCase& c : cases) {
        const Histogram::HslIndex x = Histogram::hsl(c.r, c.g, c.b);
        EXPECT_EQ(x.hue, c.hue) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(x.saturation, c.saturation) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(x.lightness, c.lightness) << c.r << "," << c.g << "," << c.b;
    }
}

// Passing -1 for both ends means no selection: mean and median cover the whole table, while the
// three shares have nothing to refer to. The upper end of the range text is the number of bins,
// 256, not the last index.
TEST(HistogramStatistics, OneValueImageWithoutSelection) {
    std::vector<std::uint32_t> counts(256, 0);
    counts[77] = 640 * 480;
    const auto s = Histogram::statistics(counts.data(), 256, -1, -1);
    EXPECT_EQ(s.valueRange, "0 - 256");
    EXPECT_EQ(s.mean, "77.00");
    EXPECT_EQ(s.median, "77");
    EXPECT_EQ(s.before, "n/a");
    EXPECT_EQ(s.after, "n/a");
    EXPECT_EQ(s.contained, "n/a");
}

// The ends arrive as 100, then 50, and have to be put in order first. Bins 50 and 100 both belong
// to the selection, so the mean is (2 * 50 + 3 * 100) / 5 = 80. The shares are percentages of all
// 10 pixels: 1 below, 4 above and 5 inside.
TEST(HistogramStatistics, SelectionDraggedDownwardsContainsBothEnds) {
    std::vector<std::uint32_t> counts(256, 0);
    counts[40] = 1;
    counts[50] = 2;
    counts[100] = 3;
    counts[200] = 4;
    const auto s = Histogram::statistics(counts.data(), 256, 100, 50);
    EXPECT_EQ(s.valueRange, "50 - 100");
    EXPECT_EQ(s.mean, "80.00");
    EXPECT_EQ(s.median, "100");
    EXPECT_EQ(s.before, "10.00");
    EXPECT_EQ(s.after, "40.00");
    EXPECT_EQ(s.contained, "50.00");
}

TEST(HistogramStatistics, PartialSelectionsAndMissingChannel) {
    std::vector<std::uint32_t> counts(256, 1);
    // With only the first end set, the range text is that single value and no statistics are given
    // yet.
    const auto begun = Histogram::statistics(counts.data(), 256, 30, -1);
    EXPECT_EQ(begun.valueRange, "30");
    EXPECT_EQ(begun.mean, "n/a");
    const auto noChannel = Histogram::statistics(nullptr, 256, -1, -1);
    EXPECT_EQ(noChannel.valueRange, "n/a");
    // The range text depends on the selection alone, so it appears even without a table;
    // everything that needs counts is n/a.
    const auto noChannelSelected = Histogram::statistics(nullptr, 256, 10, 20);
    EXPECT_EQ(noChannelSelected.valueRange, "10 - 20");
    EXPECT_EQ(noChannelSelected.mean, "n/a");
    EXPECT_EQ(noChannelSelected.contained, "n/a");
    // A channel with no counts at all (hue never counted) leaves mean and median empty.
    std::vector<std::uint32_t> empty(256, 0);
    // A table of zeros is not the same as a null one: the range is still shown, but a total of
    // zero leaves nothing to divide by for the mean.
    const auto none = Histogram::statistics(empty.data(), 256, -1, -1);
    EXPECT_EQ(none.valueRange, "0 - 256");
    EXPECT_EQ(none.mean, "n/a");
    EXPECT_EQ(none.median, "n/a");
}

// The weighted sum is 65535 * 4000000 + 4000000 = 262144000000, which needs 64 bits; divided by
// 8000000 pixels it gives 32768. After bin 1 the running sum is exactly half the total, so the
// median moves on to the next filled bin.
TEST(HistogramStatistics, MeanDoesNotOverflowWithLargeCounts) {
    std::vector<std::uint32_t> counts(65536, 0);
    counts[65535] = 4000000;  // value x count is far above 32 bits
    counts[1] = 4000000;
    const auto s = Histogram::statistics(counts.data(), 65536, -1, -1);
    EXPECT_EQ(s.mean, "32768.00");
    EXPECT_EQ(s.median, "65535");  // the running sum must pass half, not reach it
}

// Holds countBgru to the result of calling hsl for each pixel, so a change of rounding in one has
// to be made in the other as well.
TEST(HistogramCounts, TabulatedHslCountsMatchTheFormulaForEveryKindOfColour) {
    std::mt19937 random(11);
    std::vector<std::uint8_t> data;
    for (int i = 0; i < 200000; ++i) {
        const int kind = i % 4;  // random, two equal components, near-grey, extremes
        int r = static_cast<int>(random() % 256), g = static_cast<int>(random() % 256),
            b = static_cast<int>(random() % 256);
        if (kind == 1) g = r;
        // The comma keeps both assignments under the if. At r = 255 the limit makes g equal to r,
        // so this kind also yields some pure greys.
        if (kind == 2) g = std::min(255, r + 1), b = r;
        if (kind == 3) r = 255, b = static_cast<int>(random() % 2) * 255;
        // Bytes go in as blue, green, red, unused, the order countBgru reads; the hsl call below
        // picks them out in reverse.
        data.insert(data.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                 static_cast<std::uint8_t>(r), 0});
    }
    std::vector<std::vector<std::uint32_t>> counted(Histogram::kChannels, std::vector<std::uint32_t>(256, 0));
    std::vector<std::vector<std::uint32_t>> expected = counted;
    Histogram::Counts counts{};
    for (int i = 0; i < Histogram::kChannels; ++i) counts[i] = counted[i].data();
    Histogram::countBgru(data.data(), data.size() / 4, counts, true);
    for (std::size_t i = 0; i < data.size(); i += 4) {
        const Histogram::HslIndex x = Histogram::hsl(data[i + 2], data[i + 1], data[i]);
        ++expected[Histogram::Hue][x.hue];
        ++expected[Histogram::Saturation][x.saturation];
        ++expected[Histogram::Lightness][x.lightness];
    }
    // Only these three tables are compared, because expected is never filled for the colour and
    // grey channels.
    EXPECT_EQ(counted[Histogram::Hue], expected[Histogram::Hue]);
    EXPECT_EQ(counted[Histogram::Saturation], expected[Histogram::Saturation]);
    EXPECT_EQ(counted[Histogram::Lightness], expected[Histogram::Lightness]);
}
