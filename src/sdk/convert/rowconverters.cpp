// Row converters to BGRU. The loops stay branch-free and unit-stride in the output so that the
// compiler vectorises them at -O2/-O3.
#include "sdk/convert/rowconverters.h"

#include <cstddef>
#include <cstring>

namespace sdk {

namespace {

inline std::uint32_t clampByte(int v) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline std::uint32_t bgru(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return b | (g << 8) | (r << 16);
}

inline std::uint32_t grey(std::uint32_t y) {
    return y * 0x010101u;
}

constexpr int kRound = 1 << (kYuvShift - 1);

// The colour differences that U and V add to Y, shared by the pixels of one group.
struct Chroma {
    int r, g, b;
};

inline Chroma chroma(int u, int v) {
    const int du = u - 128;
    const int dv = v - 128;
    return {(kYuvRv * dv + kRound) >> kYuvShift, (kRound - kYuvGu * du - kYuvGv * dv) >> kYuvShift,
            (kYuvBu * du + kRound) >> kYuvShift};
}

inline std::uint32_t yuvPixel(int y, const Chroma& c) {
    return bgru(clampByte(y + c.r), clampByte(y + c.g), clampByte(y + c.b));
}

}  // namespace

void convertMono8Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = grey(src[i]);
}

void convertYuv411Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    const std::ptrdiff_t groups = columns / 4;
    for (std::ptrdiff_t i = 0; i < groups; ++i) {
        const std::uint8_t* s = src + 6 * i;
        const Chroma c = chroma(s[0], s[3]);
        dst[4 * i] = yuvPixel(s[1], c);
        dst[4 * i + 1] = yuvPixel(s[2], c);
        dst[4 * i + 2] = yuvPixel(s[4], c);
        dst[4 * i + 3] = yuvPixel(s[5], c);
    }
    if (const std::ptrdiff_t rest = columns - 4 * groups; rest > 0) {
        const std::uint8_t* s = src + 6 * groups;
        const Chroma c = chroma(s[0], s[3]);
        dst[4 * groups] = yuvPixel(s[1], c);
        if (rest > 1) dst[4 * groups + 1] = yuvPixel(s[2], c);
        if (rest > 2) dst[4 * groups + 2] = yuvPixel(s[4], c);
    }
}

void convertYuv422Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    const std::ptrdiff_t pairs = columns / 2;
    for (std::ptrdiff_t i = 0; i < pairs; ++i) {
        const std::uint8_t* s = src + 4 * i;
        const Chroma c = chroma(s[0], s[2]);
        dst[2 * i] = yuvPixel(s[1], c);
        dst[2 * i + 1] = yuvPixel(s[3], c);
    }
    if (columns & 1) {
        const std::uint8_t* s = src + 4 * pairs;
        dst[2 * pairs] = yuvPixel(s[1], chroma(s[0], s[2]));
    }
}

void convertYuv444Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) {
        const std::uint8_t* s = src + 3 * i;
        dst[i] = yuvPixel(s[1], chroma(s[0], s[2]));
    }
}

void convertRgb8Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = bgru(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
}

void convertMono16Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = grey(src[2 * i + 1]);
}

void convertRgb16Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = bgru(src[6 * i + 1], src[6 * i + 3], src[6 * i + 5]);
}

void convertSignedMono16Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = grey(src[2 * i + 1] ^ 0x80u);
}

void convertSignedRgb16Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) {
        dst[i] = bgru(src[6 * i + 1] ^ 0x80u, src[6 * i + 3] ^ 0x80u, src[6 * i + 5] ^ 0x80u);
    }
}

void convertBgr8Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = bgru(src[3 * i + 2], src[3 * i + 1], src[3 * i]);
}

void copyBgruRow(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    std::memcpy(dst, src, static_cast<std::size_t>(columns) * 4);
}

}  // namespace sdk
