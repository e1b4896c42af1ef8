// Row converters of the formats that need no neighbouring rows: each turns `columns` pixels of one
// input row into BGRU words (blue in the low byte, the unused byte 0). Plain loops the compiler
// vectorises; the row converter table lives in pixelformat_table.cpp.
#pragma once

#include <cstdint>

// The row loops are compiled for the processor's wider vectors too and the best version is chosen when
// the library loads.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define ZYN_VECTOR_CLONES [[gnu::target_clones("avx2", "default")]]
#else
#define ZYN_VECTOR_CLONES
#endif

namespace sdk {

// Full-range ITU-R BT.601 (the IIDC colour space): U and V are offset by 128; coefficients in
// 1/2^14 units, so a product of coefficient and chroma stays well inside 32 bits.
inline constexpr int kYuvShift = 14;
inline constexpr int kYuvRv = 22970;  // 1.402
inline constexpr int kYuvGu = 5638;   // 0.344136
inline constexpr int kYuvGv = 11700;  // 0.714136
inline constexpr int kYuvBu = 29032;  // 1.772

void convertMono8Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// U Y0 Y1 V Y2 Y3 for four pixels.
void convertYuv411Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// U Y0 V Y1 for two pixels.
void convertYuv422Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// U Y V per pixel.
void convertYuv444Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
void convertRgb8Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// Sixteen-bit samples keep their high byte.
void convertMono16Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
void convertRgb16Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// Signed samples are shown offset by half the range: -32768 is 0, 0 is 128, 32767 is 255.
void convertSignedMono16Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
void convertSignedRgb16Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// B G R per pixel.
void convertBgr8Row(const std::uint8_t* src, std::uint32_t* dst, int columns);
// A copy, the unused byte included.
void copyBgruRow(const std::uint8_t* src, std::uint32_t* dst, int columns);

}  // namespace sdk
