// The interior of a row goes through one branch-free loop per (sample size, row colour) that the
// compiler vectorises; the edge pixels, whose neighbourhoods are cut, and the odd pixel left at
// either end of the pairs take the general rule.
#include "sdk/convert/bayerdemosaic.h"

#include "sdk/convert/rowconverters.h"

#include <cstring>

namespace sdk {

namespace {

template <int Bytes>
struct Site;

// Sums of four 8-bit sites fit 16 bits, which lets the vectorised loop work on twice the lanes.
template <>
struct Site<1> {
    using Sum = std::uint16_t;
    static constexpr int kShift = 0;
    static Sum at(const std::uint8_t* row, std::ptrdiff_t c) { return row[c]; }
};

template <>
struct Site<2> {
    using Sum = std::uint32_t;
    static constexpr int kShift = 8;
    static Sum at(const std::uint8_t* row, std::ptrdiff_t c) {
        return static_cast<std::uint32_t>(row[2 * c]) | (static_cast<std::uint32_t>(row[2 * c + 1]) << 8);
    }
};

inline std::uint32_t bgru(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return b | (g << 8) | (r << 16);
}

// The same word built from two 16-bit halves, which keeps an 8-bit mosaic's vector lanes 16 bits
// wide until the store.
template <class Sum>
inline std::uint32_t bgruHalves(Sum r, Sum g, Sum b) {
    return static_cast<std::uint16_t>(b | (g << 8)) | (static_cast<std::uint32_t>(r) << 16);
}

// The general rule at (row, c), for pixels whose neighbourhood the image cuts.
template <int Bytes>
std::uint32_t edgePixel(TileOrder order, const std::uint8_t* sites, std::ptrdiff_t rowIncrement, int rows,
                        int columns, int row, int c) {
    std::uint32_t sum[3] = {0, 0, 0};
    std::uint32_t count[3] = {0, 0, 0};
    for (int dr = -1; dr <= 1; ++dr) {
        const int rr = row + dr;
        if (rr < 0 || rr >= rows) continue;
        for (int dc = -1; dc <= 1; ++dc) {
            const int cc = c + dc;
            if (cc < 0 || cc >= columns || (dr == 0 && dc == 0)) continue;
            const auto colour = static_cast<int>(bayerColourAt(order, rr, cc));
            sum[colour] += Site<Bytes>::at(sites + rr * rowIncrement, cc);
            ++count[colour];
        }
    }
    std::uint32_t value[3];
    for (int k = 0; k < 3; ++k) value[k] = count[k] ? (sum[k] + count[k] / 2) / count[k] : 0;
    value[static_cast<int>(bayerColourAt(order, row, c))] = Site<Bytes>::at(sites + row * rowIncrement, c);
    constexpr int kShift = Site<Bytes>::kShift;
    return bgru(value[0] >> kShift, value[1] >> kShift, value[2] >> kShift);
}

// Pairs of a primary site (red or blue, the row's own colour) at c and the green site at c + 1:
// each output takes only the sums it needs, so the loop carries no per-pixel selection.
template <int Bytes, bool PrimaryIsRed>
[[gnu::always_inline]] inline void interiorPairs(const std::uint8_t* __restrict up,
                                                 const std::uint8_t* __restrict cur,
                                                 const std::uint8_t* __restrict down,
                                                 std::uint32_t* __restrict out, int first, int pairs) {
    using S = Site<Bytes>;
    using Sum = typename S::Sum;
    for (std::ptrdiff_t j = 0; j < pairs; ++j) {
        const std::ptrdiff_t c = first + 2 * j;
        const Sum self = S::at(cur, c);
        const Sum green = S::at(cur, c + 1);
        const Sum upGreen = S::at(up, c + 1);
        const Sum downGreen = S::at(down, c + 1);
        const Sum p0 = static_cast<Sum>(self >> S::kShift);
        const Sum g0 = static_cast<Sum>(
            ((S::at(cur, c - 1) + green + S::at(up, c) + S::at(down, c) + 2) >> 2) >> S::kShift);
        const Sum q0 = static_cast<Sum>(
            ((S::at(up, c - 1) + upGreen + S::at(down, c - 1) + downGreen + 2) >> 2) >> S::kShift);
        const Sum p1 = static_cast<Sum>(((self + S::at(cur, c + 2) + 1) >> 1) >> S::kShift);
        const Sum g1 = static_cast<Sum>(green >> S::kShift);
        const Sum q1 = static_cast<Sum>(((upGreen + downGreen + 1) >> 1) >> S::kShift);
        out[c] = PrimaryIsRed ? bgruHalves(p0, g0, q0) : bgruHalves(q0, g0, p0);
        out[c + 1] = PrimaryIsRed ? bgruHalves(p1, g1, q1) : bgruHalves(q1, g1, p1);
    }
}

// The interior loops, one function each so that each is compiled for the wider vectors too.
#define ZYN_INTERIOR(name, bytes, red)                                                                     \
    ZYN_VECTOR_CLONES void name(const std::uint8_t* up, const std::uint8_t* cur, const std::uint8_t* down, \
                                std::uint32_t* out, int first, int pairs) {                                \
        interiorPairs<bytes, red>(up, cur, down, out, first, pairs);                                       \
    }
ZYN_INTERIOR(interior8Red, 1, true)
ZYN_INTERIOR(interior8Blue, 1, false)
ZYN_INTERIOR(interior16Red, 2, true)
ZYN_INTERIOR(interior16Blue, 2, false)
#undef ZYN_INTERIOR

template <int Bytes>
void convertRowOf(TileOrder order, const std::uint8_t* sites, std::ptrdiff_t rowIncrement, int rows,
                  int columns, int row, std::uint32_t* out) {
    const bool interior = row > 0 && row < rows - 1 && columns > 2;
    if (!interior) {
        for (int c = 0; c < columns; ++c)
            out[c] = edgePixel<Bytes>(order, sites, rowIncrement, rows, columns, row, c);
        return;
    }
    const std::uint8_t* cur = sites + row * rowIncrement;
    const int greenParity = bayerColourAt(order, row, 0) == BayerColour::Green ? 0 : 1;
    const bool primaryIsRed = bayerColourAt(order, row, greenParity ^ 1) == BayerColour::Red;
    // Interior columns 1 .. columns - 2: pairs from the first primary site, then what is left.
    const int first = greenParity == 0 ? 1 : 2;
    const int pairs = (columns - 1 - first) / 2;
    const std::uint8_t* up = cur - rowIncrement;
    const std::uint8_t* down = cur + rowIncrement;
    if (Bytes == 1)
        (primaryIsRed ? interior8Red : interior8Blue)(up, cur, down, out, first, pairs);
    else
        (primaryIsRed ? interior16Red : interior16Blue)(up, cur, down, out, first, pairs);
    for (int c = 1; c < first; ++c)
        out[c] = edgePixel<Bytes>(order, sites, rowIncrement, rows, columns, row, c);
    for (int c = first + 2 * pairs; c < columns - 1; ++c)
        out[c] = edgePixel<Bytes>(order, sites, rowIncrement, rows, columns, row, c);
    out[0] = edgePixel<Bytes>(order, sites, rowIncrement, rows, columns, row, 0);
    out[columns - 1] = edgePixel<Bytes>(order, sites, rowIncrement, rows, columns, row, columns - 1);
}

}  // namespace

BayerDemosaic::BayerDemosaic(TileOrder order, const std::uint8_t* sites, std::ptrdiff_t rowIncrement,
                             int rows, int columns, int sampleBytes)
    : order_(order),
      sites_(sites),
      rowIncrement_(rowIncrement),
      rows_(rows),
      columns_(columns),
      sampleBytes_(sampleBytes) {}

void BayerDemosaic::convertRow(int row, std::uint32_t* out) const {
    if (sampleBytes_ == 2) {
        convertRowOf<2>(order_, sites_, rowIncrement_, rows_, columns_, row, out);
    } else {
        convertRowOf<1>(order_, sites_, rowIncrement_, rows_, columns_, row, out);
    }
}

}  // namespace sdk
