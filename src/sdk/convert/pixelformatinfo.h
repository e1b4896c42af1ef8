// What the converter knows of each pixel format of the image record: how many bytes a row of it
// takes and how a row becomes BGRU. The entries are in pixelformat_table.cpp.
#pragma once

#include <cstdint>

namespace sdk {

// Converts `columns` pixels of one row from src into dst (BGRU, one 32-bit word per pixel).
using RowConverter = void (*)(const std::uint8_t* src, std::uint32_t* dst, int columns);

enum class PixelLayout : std::uint8_t {
    Rows,     // each output row comes from one input row
    Bayer8,   // a mosaic of 8-bit sites, demosaiced with its neighbours
    Bayer16,  // a mosaic of 16-bit sites, low byte first
};

struct PixelFormatInfo {
    std::uint32_t code;        // PixelFormat
    std::uint8_t groupPixels;  // pixels per group of bytes: 4:1:1 packs 4 pixels in 6 bytes
    std::uint8_t groupBytes;
    PixelLayout layout;
    RowConverter convertRow;  // null for the mosaics
};

// Null for a code that is not in the table.
const PixelFormatInfo* findPixelFormat(std::uint32_t code);

// The bytes `columns` pixels occupy in a row; a partial last group takes its whole size.
constexpr std::int64_t minimumRowBytes(const PixelFormatInfo& info, std::int64_t columns) {
    return (columns + info.groupPixels - 1) / info.groupPixels * info.groupBytes;
}

}  // namespace sdk
