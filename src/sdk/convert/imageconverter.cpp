#include "sdk/convert/imageconverter.h"

#include <bit>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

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
    return VistrelInvalidArgument;
}

ImageConverter::ImageConverter(TileOrder order) : order_(order) {}

ConvertError ImageConverter::check(const ImageRecord& in, const ImageRecord& out) const {
    if (in.data == nullptr || out.data == nullptr) return ConvertError::NullData;
    // The packed output's row increment must stay a 32-bit value.
    if (in.rows <= 0 || in.columns <= 0 || in.columns > INT32_MAX / kBgruBytes) return ConvertError::BadSize;
    const PixelFormatInfo* info = findPixelFormat(in.pixelFormat);
    if (info == nullptr) return ConvertError::UnknownSourceFormat;
    if (out.pixelFormat != PixelFormatBgru) return ConvertError::UnsupportedTargetFormat;
    const std::int64_t rowBytes = minimumRowBytes(*info, in.columns);
    if (in.rowIncrement < rowBytes) return ConvertError::BadRowIncrement;
    if (out.rows < 0 || out.columns < 0) return ConvertError::BadSize;
    if ((out.rows != 0 && out.rows < in.rows) || (out.columns != 0 && out.columns < in.columns)) {
        return ConvertError::DestinationTooSmall;
    }
    if (info->layout != PixelLayout::Rows && !isValidTileOrder(static_cast<std::uint32_t>(order_))) {
        return ConvertError::BadTileOrder;
    }
    const auto inBegin = reinterpret_cast<std::uintptr_t>(in.data);
    const auto outBegin = reinterpret_cast<std::uintptr_t>(out.data);
    const ByteRange input{inBegin, inBegin + static_cast<std::uintptr_t>(
                                                 (std::int64_t{in.rows} - 1) * in.rowIncrement + rowBytes)};
    const ByteRange output{
        outBegin, outBegin + static_cast<std::uintptr_t>(std::int64_t{in.rows} * in.columns * kBgruBytes)};
    if (overlap(input, output)) return ConvertError::OverlappingBuffers;
    return ConvertError::None;
}

ConvertError ImageConverter::convert(const ImageRecord& in, ImageRecord& out) const {
    if (const ConvertError error = check(in, out); error != ConvertError::None) return error;
    const PixelFormatInfo& info = *findPixelFormat(in.pixelFormat);
    const int rows = in.rows;
    const int columns = in.columns;
    const std::ptrdiff_t rowIncrement = in.rowIncrement;

    // A destination that is not word-aligned gets each row through an aligned scratch row.
    const bool aligned = reinterpret_cast<std::uintptr_t>(out.data) % alignof(std::uint32_t) == 0;
    std::vector<std::uint32_t> scratch(aligned ? 0 : static_cast<std::size_t>(columns));
    const std::size_t outRowBytes = static_cast<std::size_t>(columns) * kBgruBytes;
    auto target = [&](int row) {
        return aligned ? reinterpret_cast<std::uint32_t*>(out.data + row * outRowBytes) : scratch.data();
    };
    auto finish = [&](int row) {
        if (!aligned) std::memcpy(out.data + row * outRowBytes, scratch.data(), outRowBytes);
    };

    if (info.layout == PixelLayout::Rows) {
        for (int row = 0; row < rows; ++row) {
            info.convertRow(in.data + row * rowIncrement, target(row), columns);
            finish(row);
        }
    } else {
        const BayerDemosaic mosaic(order_, in.data, rowIncrement, rows, columns,
                                   info.layout == PixelLayout::Bayer16 ? 2 : 1);
        for (int row = 0; row < rows; ++row) {
            mosaic.convertRow(row, target(row));
            finish(row);
        }
    }
    out.rows = rows;
    out.columns = columns;
    out.rowIncrement = static_cast<std::int32_t>(outRowBytes);
    return ConvertError::None;
}

VistrelResult convertImage(const ImageRecord& in, ImageRecord& out, TileOrder order) {
    try {
        return vistrelResultOf(ImageConverter(order).convert(in, out));
    } catch (const std::bad_alloc&) {
        return VistrelOutOfMemory;
    }
}

}  // namespace sdk
