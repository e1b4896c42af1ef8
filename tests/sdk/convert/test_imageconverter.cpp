// Conversion of every non-mosaic pixel format to BGRU, the output record, and every refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "convertfixture.h"
#include "os/slicepool.h"
#include "sdk/convert/imageconverter.h"
#include "sdk/convert/pixelformatinfo.h"

namespace sdk {
// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of ConvertError. Failed comparisons then show the error's number.
void PrintTo(ConvertError e, std::ostream* os) {
    *os << "ConvertError " << static_cast<int>(e);
}
}  // namespace sdk

namespace {

using converttest::bgruTarget;
using converttest::pixels;
using converttest::record;
using converttest::rgb;
using sdk::ConvertError;

// One row of source bytes and the exact words it must become. The table is data only; the
// parameterised test below builds the records from it.
struct FormatCase {
    const char* name;
    std::uint32_t format;
    int columns;
    // Its length also serves as the row increment, so it has to include the whole last group:
    // three columns of 4:2:2 take two pairs, 8 bytes.
    std::vector<std::uint8_t> input;  // one row
    // One word for each column. The top byte is 0 except in the BGRU case, where the source's
    // fourth byte is carried over.
    std::vector<std::uint32_t> expected;
};

// Blue (0, 0, 255) and red (255, 0, 0) in full-range YUV: (Y, U, V) = (29, 255, 107) and (76, 85, 255).
// Swapping U and V, or taking the wrong luma byte, changes the result.
const FormatCase kFormatCases[] = {
    {"Mono8", PixelFormatMono8, 3, {0, 128, 255}, {rgb(0, 0, 0), rgb(128, 128, 128), rgb(255, 255, 255)}},
    {"Mono16 keeps the high byte",
     PixelFormatMono16,
     3,
     {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0x00},
     {rgb(0x12, 0x12, 0x12), rgb(255, 255, 255), rgb(0, 0, 0)}},
    {"Signed Mono16 is offset by half",
     PixelFormatSignedMono16,
     4,
     {0x00, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0xFF},
     {rgb(0, 0, 0), rgb(128, 128, 128), rgb(255, 255, 255), rgb(127, 127, 127)}},
    {"RGB8", PixelFormatRgb8, 2, {10, 20, 30, 255, 0, 1}, {rgb(10, 20, 30), rgb(255, 0, 1)}},
    {"RGB16", PixelFormatRgb16, 1, {0x34, 0x12, 0xCD, 0xAB, 0xFF, 0x00}, {rgb(0x12, 0xAB, 0x00)}},
    {"Signed RGB16", PixelFormatSignedRgb16, 1, {0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F}, {rgb(128, 0, 255)}},
    {"unlabelled code is packed BGR",
     PixelFormatUnlabelled,
     2,
     {30, 20, 10, 0, 0, 255},
     {rgb(10, 20, 30), rgb(255, 0, 0)}},
    {"BGRU is copied with its unused byte",
     PixelFormatBgru,
     2,
     {1, 2, 3, 4, 5, 6, 7, 8},
     {0x04030201, 0x08070605}},
    {"4:4:4 grey", PixelFormatYuv444, 1, {128, 100, 128}, {rgb(100, 100, 100)}},
    {"4:4:4 colours", PixelFormatYuv444, 2, {255, 29, 107, 85, 76, 255}, {rgb(0, 0, 254), rgb(254, 0, 0)}},
    {"4:4:4 clamps", PixelFormatYuv444, 2, {0, 255, 0, 255, 0, 255}, {rgb(76, 255, 28), rgb(178, 0, 225)}},
    {"4:2:2 shares chroma over a pair",
     PixelFormatYuv422,
     4,
     {128, 50, 128, 200, 85, 76, 255, 76},
     {rgb(50, 50, 50), rgb(200, 200, 200), rgb(254, 0, 0), rgb(254, 0, 0)}},
    {"4:2:2 odd width uses the first luma of the last pair",
     PixelFormatYuv422,
     3,
     {128, 10, 128, 20, 128, 30, 128, 99},
     {rgb(10, 10, 10), rgb(20, 20, 20), rgb(30, 30, 30)}},
    {"4:1:1 shares chroma over four",
     PixelFormatYuv411,
     4,
     {128, 10, 20, 128, 30, 40},
     {rgb(10, 10, 10), rgb(20, 20, 20), rgb(30, 30, 30), rgb(40, 40, 40)}},
    {"4:1:1 colours",
     PixelFormatYuv411,
     4,
     {255, 29, 29, 107, 29, 29},
     {rgb(0, 0, 254), rgb(0, 0, 254), rgb(0, 0, 254), rgb(0, 0, 254)}},
    {"4:1:1 partial group",
     PixelFormatYuv411,
     6,
     {128, 1, 2, 128, 3, 4, 128, 5, 6, 128, 7, 8},
     {rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3), rgb(4, 4, 4), rgb(5, 5, 5), rgb(6, 6, 6)}},
};

// Failure messages then name the case instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, ConvertsTheRowExactly) {
    const FormatCase& c = GetParam();
    // The parameter is const but a record holds a pointer to mutable bytes, so the row is copied
    // first.
    std::vector<std::uint8_t> input = c.input;
    const ImageRecord in = record(1, c.columns, static_cast<int>(input.size()), c.format, input.data());
    // Filled with 0xEE so that a byte the converter fails to write, the unused fourth one
    // included, shows up as a wrong word.
    std::vector<std::uint8_t> buffer(4 * static_cast<std::size_t>(c.columns), 0xEE);
    ImageRecord out = bgruTarget(buffer);
    ASSERT_EQ(sdk::ImageConverter().convert(in, out), ConvertError::None);
    EXPECT_EQ(pixels(buffer.data(), c.columns), c.expected);
    // The target went in with zero rows, columns and row increment, so these values come from the
    // converter.
    EXPECT_EQ(out.rows, 1);
    EXPECT_EQ(out.columns, c.columns);
    EXPECT_EQ(out.rowIncrement, 4 * c.columns);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "4:4:4 grey" becomes
// "4_4_4_grey". Names must still differ after the replacement, or registration fails.
INSTANTIATE_TEST_SUITE_P(EveryFormat, FormatTable, ::testing::ValuesIn(kFormatCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return name;
});

// Every (Y, U, V) on a grid against BT.601 full range in floating point: at most one step apart.
TEST(YuvConversion, FollowsFullRangeBt601WithinOneStep) {
    // 18 luma steps times 16 x 16 chroma steps give 4608 pixels, laid out as a single row. The
    // bytes of a pixel are in the order U, Y, V.
    std::vector<std::uint8_t> input;
    for (int y = 0; y <= 255; y += 15)
        for (int u = 0; u <= 255; u += 17)
            for (int v = 0; v <= 255; v += 17)
                input.insert(input.end(), {std::uint8_t(u), std::uint8_t(y), std::uint8_t(v)});
    const int count = static_cast<int>(input.size() / 3);
    const ImageRecord in = record(1, count, 3 * count, PixelFormatYuv444, input.data());
    std::vector<std::uint8_t> buffer(4 * static_cast<std::size_t>(count));
    ImageRecord out = bgruTarget(buffer);
    ASSERT_EQ(sdk::ImageConverter().convert(in, out), ConvertError::None);
    // Clamping comes before rounding, so results outside the byte range settle on exactly 0 or 255
    // as saturated output does.
    auto clamp = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 255.0))); };
    int worst = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        // Chroma is centred on 128. With Y = 0 and U = 255, u is 127 and blue is 1.772 * 127 =
        // 225.04, which rounds to 225.
        const double u = input[3 * i] - 128.0, y = input[3 * i + 1], v = input[3 * i + 2] - 128.0;
        const int r = clamp(y + 1.402 * v), g = clamp(y - 0.344136 * u - 0.714136 * v),
                  b = clamp(y + 1.772 * u);
        // Output bytes run blue, green, red, so red is compared with p[2] and blue with p[0].
        const std::uint8_t* p = buffer.data() + 4 * i;
        worst = std::max({worst, std::abs(p[2] - r), std::abs(p[1] - g), std::abs(p[0] - b)});
        EXPECT_EQ(p[3], 0);
    }
    EXPECT_LE(worst, 1);
}

// Rows of the input are row increment apart, padding included; the output is packed.
TEST(ImageConverter, ReadsPaddedRowsAndWritesPackedRows) {
    // Each row has three pixels and two padding bytes. Stepping by columns instead of the row
    // increment would turn 0xEE into pixels.
    std::vector<std::uint8_t> input = {1, 2, 3, 0xEE, 0xEE, 4, 5, 6, 0xEE, 0xEE};
    const ImageRecord in = record(2, 3, 5, PixelFormatMono8, input.data());
    std::vector<std::uint8_t> buffer(24, 0xAA);
    ImageRecord out = bgruTarget(buffer);
    ASSERT_EQ(sdk::ImageConverter().convert(in, out), ConvertError::None);
    EXPECT_EQ(pixels(buffer.data(), 6),
              (std::vector<std::uint32_t>{rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3), rgb(4, 4, 4),
                                          rgb(5, 5, 5), rgb(6, 6, 6)}));
    // 3 columns of 4 bytes: the source's padding has no part in it.
    EXPECT_EQ(out.rowIncrement, 12);
}

// A frame wide enough for the vectorised loops, written to a word-aligned and to an odd address.
TEST(ImageConverter, UnalignedDestinationGetsTheSamePixels) {
    // 4:2:2 stores two pixels in 4 bytes, so 61 columns need 31 pairs, 31 * 4 = 124 bytes.
    const int rows = 3, columns = 61, rowIncrement = 124;  // an odd width ends in a whole pair
    std::vector<std::uint8_t> input(std::size_t{rows} * rowIncrement);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const ImageRecord in = record(rows, columns, rowIncrement, PixelFormatYuv422, input.data());
    std::vector<std::uint8_t> aligned(std::size_t{rows} * columns * 4);
    // One byte more than the aligned buffer, because the pixels start at offset 1.
    std::vector<std::uint8_t> shifted(std::size_t{rows} * columns * 4 + 1);
    ImageRecord outAligned = bgruTarget(aligned);
    ImageRecord outShifted = record(0, 0, 0, PixelFormatBgru, shifted.data() + 1);
    ASSERT_EQ(sdk::ImageConverter().convert(in, outAligned), ConvertError::None);
    ASSERT_EQ(sdk::ImageConverter().convert(in, outShifted), ConvertError::None);
    EXPECT_TRUE(std::equal(aligned.begin(), aligned.end(), shifted.begin() + 1));
}

// Every format over a frame large enough to be split into bands, with rows of widths that end the
// vector loops at every position: the whole-row loops (wide vectors, byte shuffles) and the split
// over a pool give the pixels that each pixel converted alone gives, to aligned and odd addresses.
TEST(ImageConverter, BandsAndVectorLoopsGiveThePixelsOfThePlainRule) {
    // The converters below receive only a pointer to the pool, so it is declared outside the loops
    // and outlives them all.
    os::SlicePool pool(3);
    const std::uint32_t formats[] = {PixelFormatMono8,  PixelFormatYuv411,       PixelFormatYuv422,
                                     PixelFormatYuv444, PixelFormatRgb8,         PixelFormatMono16,
                                     PixelFormatRgb16,  PixelFormatSignedMono16, PixelFormatSignedRgb16,
                                     PixelFormatRaw8,   PixelFormatRaw16,        PixelFormatUnlabelled,
                                     PixelFormatBgru};
    for (const std::uint32_t format : formats) {
        for (const int columns : {1021, 1024, 1027}) {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << columns << " columns");
            const sdk::PixelFormatInfo& info = *sdk::findPixelFormat(format);
            const int rows = 300;  // 1.2 MB of output: several bands
            const auto rowBytes = static_cast<int>(sdk::minimumRowBytes(info, columns));
            // The 5 extra bytes give the rows padding and move their starts to changing
            // alignments.
            const int rowIncrement = rowBytes + 5;
            std::vector<std::uint8_t> input(std::size_t{rows} * rowIncrement);
            std::uint32_t x = 12345;
            // A fixed seed makes the bytes the same on each run. The unsigned product wraps by
            // definition, and the shift takes bits 23 to 30, which vary more than the low bits of
            // such a generator.
            for (auto& b : input) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 23);
            const ImageRecord in = record(rows, columns, rowIncrement, format, input.data());

            const std::size_t outBytes = std::size_t{rows} * columns * 4;
            std::vector<std::uint8_t> alone(outBytes), banded(outBytes), shifted(outBytes + 1);
            ImageRecord outAlone = bgruTarget(alone), outBanded = bgruTarget(banded);
            ImageRecord outShifted = record(0, 0, 0, PixelFormatBgru, shifted.data() + 1);
            // Converted without a pool, this is the result that the two pooled conversions are
            // compared with, and later the one checked group by group.
            ASSERT_EQ(sdk::ImageConverter().convert(in, outAlone), ConvertError::None);
            ASSERT_EQ(sdk::ImageConverter(sdk::kDefaultTileOrder, &pool).convert(in, outBanded),
                      ConvertError::None);
            ASSERT_EQ(sdk::ImageConverter(sdk::kDefaultTileOrder, &pool).convert(in, outShifted),
                      ConvertError::None);
            EXPECT_TRUE(alone == banded);
            EXPECT_TRUE(std::equal(alone.begin(), alone.end(), shifted.begin() + 1));
            if (info.convertRow == nullptr) continue;  // the mosaics have tests of their own
            // Pixel by pixel: whole groups of the format, each through the row converter's plain tail.
            const auto* words = reinterpret_cast<const std::uint32_t*>(alone.data());
            // Limits the output for a broken format: the first four mismatches are reported, and
            // at five no further row is examined.
            int mismatches = 0;
            for (int r = 0; r < rows && mismatches < 5; ++r) {
                // Only whole groups are compared. With groups of 4 pixels, 1021 columns give 255
                // groups and leave the last column to the buffer comparisons above.
                for (int c = 0; c + info.groupPixels <= columns; c += info.groupPixels) {
                    // Room for four pixels, so a format with larger groups would need a larger
                    // array here.
                    std::uint32_t one[4] = {};
                    // The division comes first and turns the column into a group number: with 2
                    // pixels in 4 bytes, column 6 is group 3 and starts at byte 12.
                    info.convertRow(input.data() + static_cast<std::size_t>(r) * rowIncrement +
                                        c / info.groupPixels * info.groupBytes,
                                    one, info.groupPixels);
                    for (int k = 0; k < info.groupPixels; ++k)
                        if (one[k] != words[static_cast<std::size_t>(r) * columns + c + k] &&
                            ++mismatches < 5)
                            ADD_FAILURE() << "row " << r << " column " << c + k;
                }
            }
        }
    }
}

// The destination's stated rows and columns bound what is written; its row increment, as a page
// that copies the input record would leave it, does not change the packed output.
TEST(ImageConverter, StatedDestinationSizeIsACapacity) {
    std::vector<std::uint8_t> input(24, 50);  // 4 x 6
    const ImageRecord in = record(4, 6, 6, PixelFormatRaw8, input.data());
    std::vector<std::uint8_t> buffer(96);
    // The copy brings along rows 4, columns 6 and row increment 6. The size is exactly enough, and
    // the increment is too small for BGRU but is not held against the target.
    ImageRecord copied = in;
    copied.pixelFormat = PixelFormatBgru;
    copied.data = buffer.data();
    EXPECT_EQ(sdk::ImageConverter().convert(in, copied), ConvertError::None);
    // 6 columns of 4 bytes replace the 6 copied from the input.
    EXPECT_EQ(copied.rowIncrement, 24);

    // 10 x 10 pixels would take 400 bytes and the buffer has 96. That suffices because only the
    // input's 4 x 6 pixels are written, and the record is then cut down to that size.
    ImageRecord larger = record(10, 10, 0, PixelFormatBgru, buffer.data());
    EXPECT_EQ(sdk::ImageConverter().convert(in, larger), ConvertError::None);
    EXPECT_EQ(larger.rows, 4);
    EXPECT_EQ(larger.columns, 6);
}

// A single fault and the two answers expected for it. Some faults lie at a limit: 0x20000000
// columns of Raw16 take 2^30 bytes, which fits an int, but the 4-byte output pixels need 2^31,
// which does not.
struct ErrorCase {
    const char* name;
    // A plain function pointer, so the table's lambdas cannot capture. Both records are passed
    // because a fault may lie in either one, and the overlap cases need both addresses.
    void (*spoil)(ImageRecord& in, ImageRecord& out);
    ConvertError error;
    // The public result for the error. Several errors share one: 9 covers null data, sizes,
    // increments and overlap, 24 the formats and 31 a target that is too small.
    VistrelResult code;
};

// Each case spoils one field of a valid 4 x 6 Raw16 -> BGRU pair.
const ErrorCase kErrorCases[] = {
    {"null input data", [](ImageRecord& in, ImageRecord&) { in.data = nullptr; }, ConvertError::NullData, 9},
    {"null output data", [](ImageRecord&, ImageRecord& out) { out.data = nullptr; }, ConvertError::NullData,
     9},
    {"zero rows", [](ImageRecord& in, ImageRecord&) { in.rows = 0; }, ConvertError::BadSize, 9},
    {"negative rows", [](ImageRecord& in, ImageRecord&) { in.rows = -4; }, ConvertError::BadSize, 9},
    {"zero columns", [](ImageRecord& in, ImageRecord&) { in.columns = 0; }, ConvertError::BadSize, 9},
    {"negative columns", [](ImageRecord& in, ImageRecord&) { in.columns = -1; }, ConvertError::BadSize, 9},
    {"columns beyond a 32-bit row", [](ImageRecord& in, ImageRecord&) { in.columns = 0x20000000; },
     ConvertError::BadSize, 9},
    {"negative output rows", [](ImageRecord&, ImageRecord& out) { out.rows = -1; }, ConvertError::BadSize, 9},
    {"row increment below columns x 2", [](ImageRecord& in, ImageRecord&) { in.rowIncrement = 11; },
     ConvertError::BadRowIncrement, 9},
    {"negative row increment", [](ImageRecord& in, ImageRecord&) { in.rowIncrement = -12; },
     ConvertError::BadRowIncrement, 9},
    {"unknown input format", [](ImageRecord& in, ImageRecord&) { in.pixelFormat = 0x800; },
     ConvertError::UnknownSourceFormat, 24},
    {"no input format", [](ImageRecord& in, ImageRecord&) { in.pixelFormat = 0; },
     ConvertError::UnknownSourceFormat, 24},
    {"output not BGRU", [](ImageRecord&, ImageRecord& out) { out.pixelFormat = PixelFormatRgb8; },
     ConvertError::UnsupportedTargetFormat, 24},
    {"output states fewer rows", [](ImageRecord&, ImageRecord& out) { out.rows = 3; },
     ConvertError::DestinationTooSmall, 31},
    {"output states fewer columns", [](ImageRecord&, ImageRecord& out) { out.columns = 5; },
     ConvertError::DestinationTooSmall, 31},
    {"output over the input", [](ImageRecord& in, ImageRecord& out) { out.data = in.data + 40; },
     ConvertError::OverlappingBuffers, 9},
    {"input inside the output", [](ImageRecord& in, ImageRecord& out) { in.data = out.data + 8; },
     ConvertError::OverlappingBuffers, 9},
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedRecords : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RefusedRecords, AreRefusedWithoutWritingAnything) {
    std::vector<std::uint8_t> input(48, 0x55);  // 4 rows of 12 bytes
    std::vector<std::uint8_t> buffer(96, 0xAA);
    ImageRecord in = record(4, 6, 12, PixelFormatRaw16, input.data());
    // States its real size, so the cases with 3 rows or 5 columns make it too small by exactly
    // one.
    ImageRecord out = record(4, 6, 0, PixelFormatBgru, buffer.data());
    GetParam().spoil(in, out);
    // Taken after the fault is applied: the refusal must leave the record as the caller passed it,
    // fault included.
    const ImageRecord before = out;
    // Where the output is pointed into the input, a stray write would land here and not in buffer,
    // so both are checked.
    const std::vector<std::uint8_t> inputBefore = input;
    EXPECT_EQ(sdk::ImageConverter().convert(in, out), GetParam().error);
    EXPECT_EQ(sdk::vistrelResultOf(GetParam().error), GetParam().code);
    EXPECT_TRUE(converttest::sameRecord(before, out));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xAA; }));
    EXPECT_EQ(input, inputBefore);
}

// The same rule for names as above: "columns beyond a 32-bit row" becomes
// "columns_beyond_a_32_bit_row".
INSTANTIATE_TEST_SUITE_P(EveryFault, RefusedRecords, ::testing::ValuesIn(kErrorCases), [](const auto& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(), [](char ch) { return !std::isalnum(ch); }, '_');
    return name;
});

TEST(ImageConverter, MosaicWithAnUnknownTileOrderIsRefused) {
    std::vector<std::uint8_t> input(16, 1), buffer(64);
    const ImageRecord in = record(4, 4, 4, PixelFormatRaw8, input.data());
    ImageRecord out = bgruTarget(buffer);
    // The four orders have the values 0 to 3, so 4 is the first that names none.
    EXPECT_EQ(sdk::ImageConverter(static_cast<sdk::TileOrder>(4)).convert(in, out),
              ConvertError::BadTileOrder);
    // The tile order does not matter to other formats.
    const ImageRecord mono = record(4, 4, 4, PixelFormatMono8, input.data());
    // The same target record is used again; the refusal left its size at zero, so it states no
    // capacity here either.
    EXPECT_EQ(sdk::ImageConverter(static_cast<sdk::TileOrder>(4)).convert(mono, out), ConvertError::None);
}

}  // namespace
