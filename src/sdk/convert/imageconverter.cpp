/*
 * Turns an image record into packed BGRU. convertImage builds a converter on the shared pool and
 * maps its ConvertError to a C code; convert first has check settle formats, sizes, row increment
 * and overlap, before a byte is written. The rows are then split into bands, each going through
 * the format's row converter or, for a mosaic, through the demosaicer, which also reads the
 * neighbouring rows. Bands write separate rows and share only what they read, so they need no
 * lock. The output's shape is filled in last.
 */
#include "sdk/convert/imageconverter.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "os/slicepool.h"
#include "sdk/convert/bayerdemosaic.h"
#include "sdk/convert/pixelformatinfo.h"

namespace sdk {

static_assert(std::endian::native == std::endian::little, "BGRU words are written in host order");

namespace {

constexpr std::int64_t kBgruBytes = 4;

struct ByteRange {
    std::uintptr_t begin, end;
};

bool overlap(ByteRange a, ByteRange b) {
    return a.begin < b.end && b.begin < a.end;
}

}  // namespace

VistrelResult vistrelResultOf(ConvertError error) {
    switch (error) {
        case ConvertError::None:
            return VistrelOk;
        case ConvertError::UnknownSourceFormat:
        case ConvertError::UnsupportedTargetFormat:
            return VistrelUnknownMode;
        case ConvertError::DestinationTooSmall:
            return VistrelBufferTooSmall;
        case ConvertError::NullData:
        case ConvertError::BadSize:
        case ConvertError::BadRowIncrement:
        case ConvertError::OverlappingBuffers:
        case ConvertError::BadTileOrder:
            break;
    }
    // Reached by the cases that break. With no default label, the compiler can warn when a new
    // enumerator is left out of the switch.
    return VistrelInvalidArgument;
}

ImageConverter::ImageConverter(TileOrder order, os::SlicePool* pool) : order_(order), pool_(pool) {}

ConvertError ImageConverter::check(const ImageRecord& in, const ImageRecord& out) const {
    if (in.data == nullptr || out.data == nullptr) return ConvertError::NullData;
    // The packed output's row increment must stay a 32-bit value.
    if (in.rows <= 0 || in.columns <= 0 || in.columns > INT32_MAX / kBgruBytes) return ConvertError::BadSize;
    const PixelFormatInfo* info = findPixelFormat(in.pixelFormat);
    if (info == nullptr) return ConvertError::UnknownSourceFormat;
    if (out.pixelFormat != PixelFormatBgru) return ConvertError::UnsupportedTargetFormat;
    // Whole groups count: 5 columns of 4:1:1 need 2 groups, 12 bytes.
    const std::int64_t rowBytes = minimumRowBytes(*info, in.columns);
    if (in.rowIncrement < rowBytes) return ConvertError::BadRowIncrement;
    if (out.rows < 0 || out.columns < 0) return ConvertError::BadSize;
    if ((out.rows != 0 && out.rows < in.rows) || (out.columns != 0 && out.columns < in.columns)) {
        return ConvertError::DestinationTooSmall;
    }
    // Row formats never consult the order, so a bad one is refused for mosaics only.
    if (info->layout != PixelLayout::Rows && !isValidTileOrder(static_cast<std::uint32_t>(order_))) {
        return ConvertError::BadTileOrder;
    }
    const auto inBegin = reinterpret_cast<std::uintptr_t>(in.data);
    const auto outBegin = reinterpret_cast<std::uintptr_t>(out.data);
    // The last row ends at its pixels, without padding: 3 rows of 80 bytes, 100 apart, span 2 *
    // 100 + 80 = 280 bytes.
    const ByteRange input{inBegin, inBegin + static_cast<std::uintptr_t>(
                                                 (std::int64_t{in.rows} - 1) * in.rowIncrement + rowBytes)};
    const ByteRange output{
        outBegin, outBegin + static_cast<std::uintptr_t>(std::int64_t{in.rows} * in.columns * kBgruBytes)};
    if (overlap(input, output)) return ConvertError::OverlappingBuffers;
    return ConvertError::None;
}

ConvertError ImageConverter::convert(const ImageRecord& in, ImageRecord& out) const {
    if (const ConvertError error = check(in, out); error != ConvertError::None) return error;
    // Not null, since check has already found this code.
    const PixelFormatInfo& info = *findPixelFormat(in.pixelFormat);
    const int rows = in.rows;
    const int columns = in.columns;
    const std::ptrdiff_t rowIncrement = in.rowIncrement;

    const std::size_t outRowBytes = static_cast<std::size_t>(columns) * kBgruBytes;
    const bool aligned = reinterpret_cast<std::uintptr_t>(out.data) % alignof(std::uint32_t) == 0;
    const BayerDemosaic mosaic(order_, in.data, rowIncrement, rows, columns,
                               info.layout == PixelLayout::Bayer16 ? 2 : 1);
    // Bands of a quarter megabyte or more, up to eight for each thread: a thread that another process
    // keeps off its processor then holds up the end by one small band only.
    const std::size_t wanted = static_cast<std::size_t>(rows) * outRowBytes / kMinBandBytes;
    // A 1920 x 1080 image makes 8294400 output bytes, so 31 bands are wanted; a pool of width 4
    // allows 32 and all 31 are used. With fewer than two full bands' worth the result is 1 and the
    // pool is left alone. The cap at rows keeps every band from being empty.
    const int bands = pool_ ? static_cast<int>(std::clamp<std::size_t>(
                                  wanted, 1, std::min<std::size_t>(rows, std::size_t{8} * pool_->width())))
                            : 1;
    // A destination that is not word-aligned gets each row through an aligned scratch row, one per band,
    // allocated here so that nothing on the pool's threads can fail.
    std::vector<std::uint32_t> scratch(aligned ? 0 : static_cast<std::size_t>(bands) * columns);
    // Band b: every output row depends on the input alone, so bands run side by side.
    auto band = [&](int b) {
        // Each band ends where the next begins, so no row is missed or done twice: 10 rows in 3
        // bands give 0..3, 3..6 and 6..10, ends excluded. The product is taken in 64 bits because
        // rows * bands can exceed an int.
        const int first = static_cast<int>(std::int64_t{rows} * b / bands);
        const int last = static_cast<int>(std::int64_t{rows} * (b + 1) / bands);
        std::uint32_t* const rowScratch =
            scratch.data() + static_cast<std::size_t>(b) * (aligned ? 0 : columns);
        for (int row = first; row < last; ++row) {
            std::uint8_t* const at = out.data + row * outRowBytes;
            std::uint32_t* const target = aligned ? reinterpret_cast<std::uint32_t*>(at) : rowScratch;
            if (info.layout == PixelLayout::Rows)
                info.convertRow(in.data + row * rowIncrement, target, columns);
            else
                mosaic.convertRow(row, target);
            if (!aligned) std::memcpy(at, rowScratch, outRowBytes);
        }
    };
    if (bands <= 1)
        band(0);
    else
        pool_->run(bands, band);
    out.rows = rows;
    out.columns = columns;
    // Fits 32 bits because check limits the columns to INT32_MAX / 4.
    out.rowIncrement = static_cast<std::int32_t>(outRowBytes);
    return ConvertError::None;
}

VistrelResult convertImage(const ImageRecord& in, ImageRecord& out, TileOrder order) {
    // The scratch rows are allocated before a band starts, so when that allocation fails the
    // destination is still untouched.
    try {
        return vistrelResultOf(ImageConverter(order, &os::SlicePool::shared()).convert(in, out));
    } catch (const std::bad_alloc&) {
        return VistrelOutOfMemory;
    }
}

}  // namespace sdk
