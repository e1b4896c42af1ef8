// Profiles along columns and rows: mean, minimum and maximum per channel.
#include <gtest/gtest.h>

#include <vector>

#include "testimages.h"
#include "ui/graph/rowcolprofile.h"

using graph::RowColProfile;

namespace {
// Output buffers for one compute call together with the pointers handed to it. The pointers refer
// to the vectors in this object, so a copy would still point into the original's buffers.
struct Profiles {
    std::vector<std::vector<std::uint32_t>> series;
    RowColProfile::Outputs out{};
    // Only the first kept pointers are set and the rest stay null; a grey image needs three, for
    // mean, minimum and maximum. The filler 0xDEAD is larger than any 8-bit result, so an entry
    // that was never written stands out.
    Profiles(int length, int kept = RowColProfile::kSeries)
        : series(RowColProfile::kSeries,
                 std::vector<std::uint32_t>(static_cast<std::size_t>(length), 0xDEAD)) {
        for (int i = 0; i < kept; ++i) out[i] = series[i].data();
    }
};
}  // namespace

TEST(RowColProfile, Mono8ColumnsAndRowsIncludingRowPadding) {
    // 3 rows x 4 columns, 2 bytes of padding per row that must not be read as pixels.
    const int v[3][4] = {{1, 10, 200, 7}, {3, 10, 100, 7}, {8, 10, 0, 7}};
    TestImage image = TestImage::mono8(
        3, 4, [&](int r, int c) { return v[r][c]; }, 2);
    // Rows are 6 bytes apart, so the padding lies at offsets 4 and 5, 10 and 11, 16 and 17.
    // Filling it with 255 makes a stray read visible, as each row maximum would become 255.
    for (std::size_t i = 4; i < image.bytes.size(); i += 6) image.bytes[i] = image.bytes[i + 1] = 255;

    Profiles columns(4, 3);
    // The arguments after the data are rows, columns and bytes per row; the flag is false for one
    // result per column and true for one per row.
    RowColProfile::compute(image.bytes.data(), 3, 4, 6, RowColProfile::Kind::Grey8, false, columns.out);
    EXPECT_EQ(columns.series[0], (std::vector<std::uint32_t>{4, 10, 100, 7}));
    EXPECT_EQ(columns.series[1], (std::vector<std::uint32_t>{1, 10, 0, 7}));
    EXPECT_EQ(columns.series[2], (std::vector<std::uint32_t>{8, 10, 200, 7}));

    Profiles rows(3, 3);
    RowColProfile::compute(image.bytes.data(), 3, 4, 6, RowColProfile::Kind::Grey8, true, rows.out);
    // Row 0 sums to 218, and 218 / 4 = 54.5 is cut to 54; row 2 gives 25 / 4 = 6.
    EXPECT_EQ(rows.series[0], (std::vector<std::uint32_t>{54, 30, 6}));  // integer means
    EXPECT_EQ(rows.series[1], (std::vector<std::uint32_t>{1, 3, 0}));
    EXPECT_EQ(rows.series[2], (std::vector<std::uint32_t>{200, 100, 10}));
    EXPECT_EQ(rows.series[3][0], 0xDEADu);  // a grey image writes only the grey series
}

// Two columns of two bytes make a row of 4 bytes. The sum for column 0 is 0x1234 + 0xFFFF = 70195,
// already beyond 16 bits, so it must be held in a wider type before being halved to 35097.
TEST(RowColProfile, Mono16ValuesAreLowByteFirst) {
    TestImage image = TestImage::mono16(2, 2, [](int r, int c) { return r == 0 ? 0x1234 + c : 0xFFFF; });
    Profiles columns(2, 3);
    RowColProfile::compute(image.bytes.data(), 2, 2, 4, RowColProfile::Kind::Grey16, false, columns.out);
    EXPECT_EQ(columns.series[1], (std::vector<std::uint32_t>{0x1234, 0x1235}));
    EXPECT_EQ(columns.series[2], (std::vector<std::uint32_t>{0xFFFF, 0xFFFF}));
    EXPECT_EQ(columns.series[0][0], (0x1234u + 0xFFFFu) / 2);
}

TEST(RowColProfile, ColourSeriesRunGreyRedBlueGreen) {
    // Column 0 is (R, G, B) = (255, 0, 0) then (0, 0, 0); column 1 is (10, 20, 30) twice.
    TestImage image = TestImage::bgru(2, 2, [](int r, int c) {
        if (c == 1) return TestImage::Rgb{10, 20, 30};
        return r == 0 ? TestImage::Rgb{255, 0, 0} : TestImage::Rgb{0, 0, 0};
    });
    Profiles columns(2);
    RowColProfile::compute(image.bytes.data(), 2, 2, 8, RowColProfile::Kind::Bgru, false, columns.out);
    using P = RowColProfile;
    // Series are grouped by channel, with three functions each, so the index is 3 * channel +
    // function. The channel order differs from the blue, green, red order of the bytes in memory.
    auto at = [&](int channel, int function, int k) { return columns.series[3 * channel + function][k]; };
    // Grey is weighted 3, 6, 1 over 10: full red gives 765 / 10 = 76, and averaged with the black
    // pixel below it gives 38.
    EXPECT_EQ(at(P::Grey, P::Max, 0), 76u);
    EXPECT_EQ(at(P::Grey, P::Mean, 0), 38u);
    EXPECT_EQ(at(P::Red, P::Max, 0), 255u);
    EXPECT_EQ(at(P::Red, P::Min, 0), 0u);
    EXPECT_EQ(at(P::Red, P::Mean, 0), 127u);
    EXPECT_EQ(at(P::Blue, P::Mean, 1), 30u);
    EXPECT_EQ(at(P::Green, P::Mean, 1), 20u);
    // This is (30 + 120 + 30) / 10 = 18, the same in both rows, so the minimum equals the value
    // itself.
    EXPECT_EQ(at(P::Grey, P::Min, 1), (3u * 10 + 6 * 20 + 30) / 10);

    Profiles rows(2);
    RowColProfile::compute(image.bytes.data(), 2, 2, 8, RowColProfile::Kind::Bgru, true, rows.out);
    // Row 0 holds red values 255 and 10, so the mean is 265 / 2 = 132 after the cut.
    EXPECT_EQ(rows.series[3 * P::Red + P::Mean][0], (255u + 10) / 2);
    EXPECT_EQ(rows.series[3 * P::Green + P::Max][1], 20u);
    EXPECT_EQ(rows.series[3 * P::Blue + P::Min][1], 0u);
}

// Every row is identical, so dividing the sum by 480 must give back the exact pixel value. Column
// 639 is the last one and holds 639 - 512 = 127.
TEST(RowColProfile, ConstantColumnGivesEqualMeanMinMax) {
    TestImage image = TestImage::mono8(480, 640, [](int, int c) { return c % 256; });
    Profiles columns(640, 3);
    RowColProfile::compute(image.bytes.data(), 480, 640, 640, RowColProfile::Kind::Grey8, false, columns.out);
    for (int k : {0, 77, 639}) {
        EXPECT_EQ(columns.series[0][k], static_cast<std::uint32_t>(k % 256));
        EXPECT_EQ(columns.series[1][k], columns.series[0][k]);
        EXPECT_EQ(columns.series[2][k], columns.series[0][k]);
    }
}
