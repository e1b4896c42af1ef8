// Small helpers shared by the conversion tests: records over vectors, BGRU words as 0x00RRGGBB.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <zyn/vistrel.h>

namespace converttest {

inline ImageRecord record(int rows, int columns, int rowIncrement, std::uint32_t format, std::uint8_t* data) {
    ImageRecord r{};
    r.rows = rows;
    r.columns = columns;
    r.rowIncrement = rowIncrement;
    r.pixelFormat = format;
    r.data = data;
    return r;
}

inline ImageRecord bgruTarget(std::vector<std::uint8_t>& buffer) {
    return record(0, 0, 0, PixelFormatBgru, buffer.data());
}

inline constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

inline bool sameRecord(const ImageRecord& a, const ImageRecord& b) {
    return a.rows == b.rows && a.columns == b.columns && a.rowIncrement == b.rowIncrement &&
           a.opaque0 == b.opaque0 && std::memcmp(a.opaque1, b.opaque1, sizeof a.opaque1) == 0 &&
           a.data == b.data && a.opaqueFlag == b.opaqueFlag && a.pixelFormat == b.pixelFormat;
}

// The pixels of a BGRU buffer, read byte by byte (blue first).
inline std::vector<std::uint32_t> pixels(const std::uint8_t* data, std::size_t count) {
    std::vector<std::uint32_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 4 * i;
        out[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }
    return out;
}

}  // namespace converttest
