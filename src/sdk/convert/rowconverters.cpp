// Row converters to BGRU. The loops stay branch-free and unit-stride in the output so that the
// compiler vectorises them at -O2/-O3.
#include "sdk/convert/rowconverters.h"

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Set only where the compiler offers the per-function target and the processor test used below;
// elsewhere the plain loops convert whole rows.
#define ZYN_BYTE_SHUFFLES 1
#endif

namespace sdk {

namespace {

inline std::uint32_t clampByte(int v) {
    return static_cast<std::uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Each part must be 0..255: nothing is masked, so a larger value would spill into the next colour.
// The top byte stays 0.
inline std::uint32_t bgru(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return b | (g << 8) | (r << 16);
}

// The multiplication copies y into three bytes: 0x80 becomes 0x808080.
inline std::uint32_t grey(std::uint32_t y) {
    return y * 0x010101u;
}

// Half of one unit in fixed point, added before the shift so that it rounds to nearest instead of
// down.
constexpr int kRound = 1 << (kYuvShift - 1);

// The colour differences that U and V add to Y, shared by the pixels of one group.
struct Chroma {
    int r, g, b;
};

// U and V are centred on 128, so 128 for both gives three zeros and the pixel is a plain grey of
// its Y. The results may be negative or push Y past 255, which yuvPixel clamps.
inline Chroma chroma(int u, int v) {
    const int du = u - 128;
    const int dv = v - 128;
    return {(kYuvRv * dv + kRound) >> kYuvShift, (kRound - kYuvGu * du - kYuvGv * dv) >> kYuvShift,
            (kYuvBu * du + kRound) >> kYuvShift};
}

inline std::uint32_t yuvPixel(int y, const Chroma& c) {
    return bgru(clampByte(y + c.r), clampByte(y + c.g), clampByte(y + c.b));
}

#ifdef ZYN_BYTE_SHUFFLES
// Rows whose pixels are whole bytes become BGRU words by one byte shuffle per four pixels: `pattern`
// picks each output byte from the sixteen loaded (-1: the unused byte, 0). A load reads `step` * 4
// bytes' worth of pixels but 16 bytes, so the loop stops while a whole load stays inside the row.
template <int Step>
[[gnu::target("ssse3")]] std::ptrdiff_t shuffleRow(const std::uint8_t* src, std::uint32_t* dst, int columns,
                                                   __m128i pattern) {
    std::ptrdiff_t i = 0;
    // With Step 3 and 8 columns the row has 24 bytes: the load at i = 0 fits, the one at i = 4
    // would end at byte 28, so the loop returns 4 and the caller converts the other 4 pixels.
    for (; Step * i + 16 <= std::ptrdiff_t{Step} * columns; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + Step * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_shuffle_epi8(v, pattern));
    }
    return i;
}

[[gnu::target("ssse3")]] std::ptrdiff_t shuffleMono8(const std::uint8_t* src, std::uint32_t* dst,
                                                     int columns) {
    // Each mask repeats four source bytes three times, with a zero fourth byte, so one load of 16
    // pixels fills four stores.
    const __m128i spread[4] = {
        _mm_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1),
        _mm_setr_epi8(4, 4, 4, -1, 5, 5, 5, -1, 6, 6, 6, -1, 7, 7, 7, -1),
        _mm_setr_epi8(8, 8, 8, -1, 9, 9, 9, -1, 10, 10, 10, -1, 11, 11, 11, -1),
        _mm_setr_epi8(12, 12, 12, -1, 13, 13, 13, -1, 14, 14, 14, -1, 15, 15, 15, -1),
    };
    std::ptrdiff_t i = 0;
    for (; i + 16 <= columns; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4 * k), _mm_shuffle_epi8(v, spread[k]));
    }
    return i;
}

// SSSE3 is not part of baseline x86-64, so the shuffles may run only after this test. The answer
// is kept after the first call.
bool haveByteShuffles() {
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}
#endif

}  // namespace

void convertMono8Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    std::ptrdiff_t i = 0;
#ifdef ZYN_BYTE_SHUFFLES
    if (haveByteShuffles()) i = shuffleMono8(src, dst, columns);
#endif
    // Takes the pixels left after the last full 16, or the whole row when the shuffle did not run.
    for (; i < columns; ++i) dst[i] = grey(src[i]);
}

ZYN_VECTOR_CLONES void convertYuv411Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst,
                                        int columns) {
    const std::ptrdiff_t groups = columns / 4;
    for (std::ptrdiff_t i = 0; i < groups; ++i) {
        const std::uint8_t* s = src + 6 * i;
        // A group is U Y Y V Y Y: six bytes, four pixels, one colour pair.
        const Chroma c = chroma(s[0], s[3]);
        dst[4 * i] = yuvPixel(s[1], c);
        dst[4 * i + 1] = yuvPixel(s[2], c);
        dst[4 * i + 2] = yuvPixel(s[4], c);
        dst[4 * i + 3] = yuvPixel(s[5], c);
    }
    // A cut group still occupies all six bytes in the row, so V at s[3] can be read even for one
    // pixel. With 6 columns, rest is 2 and the bytes from src + 6 give dst[4] and dst[5].
    if (const std::ptrdiff_t rest = columns - 4 * groups; rest > 0) {
        const std::uint8_t* s = src + 6 * groups;
        const Chroma c = chroma(s[0], s[3]);
        dst[4 * groups] = yuvPixel(s[1], c);
        if (rest > 1) dst[4 * groups + 1] = yuvPixel(s[2], c);
        if (rest > 2) dst[4 * groups + 2] = yuvPixel(s[4], c);
    }
}

ZYN_VECTOR_CLONES void convertYuv422Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst,
                                        int columns) {
    const std::ptrdiff_t pairs = columns / 2;
    for (std::ptrdiff_t i = 0; i < pairs; ++i) {
        const std::uint8_t* s = src + 4 * i;
        // A group is U Y V Y, two pixels sharing one colour pair.
        const Chroma c = chroma(s[0], s[2]);
        dst[2 * i] = yuvPixel(s[1], c);
        dst[2 * i + 1] = yuvPixel(s[3], c);
    }
    // The odd pixel takes the first Y of a last whole group: with 5 columns, dst[4] comes from src
    // + 8.
    if (columns & 1) {
        const std::uint8_t* s = src + 4 * pairs;
        dst[2 * pairs] = yuvPixel(s[1], chroma(s[0], s[2]));
    }
}

ZYN_VECTOR_CLONES void convertYuv444Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst,
                                        int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) {
        const std::uint8_t* s = src + 3 * i;
        dst[i] = yuvPixel(s[1], chroma(s[0], s[2]));
    }
}

// Source bytes are red first, so the mask reverses each triple to put blue lowest; the tail loop
// does the same through bgru.
void convertRgb8Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    std::ptrdiff_t i = 0;
#ifdef ZYN_BYTE_SHUFFLES
    if (haveByteShuffles())
        i = shuffleRow<3>(src, dst, columns,
                          _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
#endif
    for (; i < columns; ++i) dst[i] = bgru(src[3 * i], src[3 * i + 1], src[3 * i + 2]);
}

ZYN_VECTOR_CLONES void convertMono16Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst,
                                        int columns) {
    // Low byte first puts the high byte at 2 * i + 1. The low byte is dropped, not rounded: 0x12FF
    // gives 0x12.
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = grey(src[2 * i + 1]);
}

ZYN_VECTOR_CLONES void convertRgb16Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst,
                                       int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = bgru(src[6 * i + 1], src[6 * i + 3], src[6 * i + 5]);
}

ZYN_VECTOR_CLONES void convertSignedMono16Row(const std::uint8_t* __restrict src,
                                              std::uint32_t* __restrict dst, int columns) {
    // Flipping the sign bit moves the signed range onto 0..255: -32768 (high byte 0x80) gives 0, 0
    // gives 128 and 32767 (0x7F) gives 255.
    for (std::ptrdiff_t i = 0; i < columns; ++i) dst[i] = grey(src[2 * i + 1] ^ 0x80u);
}

ZYN_VECTOR_CLONES void convertSignedRgb16Row(const std::uint8_t* __restrict src,
                                             std::uint32_t* __restrict dst, int columns) {
    for (std::ptrdiff_t i = 0; i < columns; ++i) {
        dst[i] = bgru(src[6 * i + 1] ^ 0x80u, src[6 * i + 3] ^ 0x80u, src[6 * i + 5] ^ 0x80u);
    }
}

void convertBgr8Row(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst, int columns) {
    std::ptrdiff_t i = 0;
#ifdef ZYN_BYTE_SHUFFLES
    if (haveByteShuffles())
        i = shuffleRow<3>(src, dst, columns,
                          _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
#endif
    for (; i < columns; ++i) dst[i] = bgru(src[3 * i + 2], src[3 * i + 1], src[3 * i]);
}

ZYN_VECTOR_CLONES void copyBgruRow(const std::uint8_t* __restrict src, std::uint32_t* __restrict dst,
                                   int columns) {
    // A straight copy, so the fourth byte of each pixel passes through instead of being cleared.
    std::memcpy(dst, src, static_cast<std::size_t>(columns) * 4);
}

}  // namespace sdk
