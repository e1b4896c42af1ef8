/*
 * Computes the profiles by cutting the image into bands of rows and running them on the slice
 * pool. compute checks the input and picks one of four routines by pixel kind and direction. In
 * row mode a band writes straight to the output entries of its own rows, so nothing has to be
 * joined. In column mode the bands all contribute to the same columns, so each fills accumulators
 * of its own and the calling thread merges them once the pool has finished.
 */
#include "ui/graph/rowcolprofile.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "ui/graph/slicepool.h"

namespace graph {

namespace {
// Images below this many bytes per slice are profiled on the calling thread alone.
constexpr std::size_t kSliceBytes = 256 * 1024;

// Running totals for one channel, with one entry per column. The minimum starts at the largest
// 32-bit value and the maximum at 0, so the first row added sets both, and an accumulator without
// rows changes nothing in a merge.
struct Accumulator {
    std::vector<std::uint32_t> sum, min, max;
    explicit Accumulator(std::size_t n)
        : sum(n, 0), min(n, std::numeric_limits<std::uint32_t>::max()), max(n, 0) {}

    void add(const std::uint32_t* v, std::size_t n) {
        std::uint32_t* s = sum.data();
        std::uint32_t* mn = min.data();
        std::uint32_t* mx = max.data();
        for (std::size_t c = 0; c < n; ++c) {
            // The 32-bit sum holds up to 65537 rows of 16-bit samples: 65537 x 65535 is exactly
            // 2^32 - 1.
            s[c] += v[c];
            mn[c] = std::min(mn[c], v[c]);
            mx[c] = std::max(mx[c], v[c]);
        }
    }
    void merge(const Accumulator& o) {
        for (std::size_t c = 0; c < sum.size(); ++c) {
            sum[c] += o.sum[c];
            min[c] = std::min(min[c], o.min[c]);
            max[c] = std::max(max[c], o.max[c]);
        }
    }
    // count is the number of rows added over all merged bands and must not be 0. The division
    // drops the fraction, so a sum of 7 over 2 rows gives 3. A null output is skipped.
    void store(std::uint32_t count, std::uint32_t* mean, std::uint32_t* mn, std::uint32_t* mx) const {
        for (std::size_t k = 0; k < sum.size(); ++k) {
            if (mean) mean[k] = sum[k] / count;
            if (mn) mn[k] = min[k];
            if (mx) mx[k] = max[k];
        }
    }
};

const std::uint8_t* rowAt(const std::uint8_t* data, int r, int stride) {
    return data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
}

// How many row bands the image is worth, one slice each. Column profiles keep a whole accumulator
// per band, to be allocated and added up after: they take one band per thread at most.
int bandCount(int rows, int stride, bool columns) {
    const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(stride);
    SlicePool& pool = SlicePool::shared();
    // At most one band per row, so no band is empty. An image of 1000 rows at 4096 bytes is worth
    // 4096000 / 262144 = 15 slices, if the pool allows that many.
    const int bands = std::min(rows, pool.slicesFor(bytes, kSliceBytes));
    return columns ? std::min(bands, pool.width()) : bands;
}

// Runs part(first row, end row, band) over bands of the image's rows.
template <typename Part>
void overRowBands(int rows, int bands, Part part) {
    SlicePool::shared().run(bands, [&](int s) {
        // Ten rows in four bands split at 0, 2, 5, 7 and 10, end rows excluded. Each band starts
        // where the one before it ended, so no row is missed or counted twice. The product is
        // taken in 64 bits to keep it from overflowing an int.
        const int first = static_cast<int>(static_cast<long long>(rows) * s / bands);
        const int end = static_cast<int>(static_cast<long long>(rows) * (s + 1) / bands);
        part(first, end, s);
    });
}

template <typename Read>
void greyColumns(const std::uint8_t* data, int rows, int columns, int stride, Read read,
                 const RowColProfile::Outputs& out) {
    const std::size_t n = static_cast<std::size_t>(columns);
    const int count = bandCount(rows, stride, true);
    std::vector<Accumulator> bands(static_cast<std::size_t>(count), Accumulator(n));
    overRowBands(rows, count, [&](int first, int end, int s) {
        Accumulator& a = bands[static_cast<std::size_t>(s)];
        std::vector<std::uint32_t> line(n);
        for (int r = first; r < end; ++r) {
            const std::uint8_t* row = rowAt(data, r, stride);
            for (std::size_t c = 0; c < n; ++c) line[c] = read(row, c);
            a.add(line.data(), n);
        }
    });
    // All bands are complete once run has returned. Sums are merged before the one division by
    // rows; averaging the bands' own means would give short bands too much weight and round twice.
    for (std::size_t s = 1; s < bands.size(); ++s) bands[0].merge(bands[s]);
    bands[0].store(static_cast<std::uint32_t>(rows), out[0], out[1], out[2]);
}

template <typename Read>
void greyRows(const std::uint8_t* data, int rows, int columns, int stride, Read read,
              const RowColProfile::Outputs& out) {
    overRowBands(rows, bandCount(rows, stride, false), [&](int first, int end, int) {
        for (int r = first; r < end; ++r) {
            const std::uint8_t* row = rowAt(data, r, stride);
            // Pixel 0 seeds the extremes, which needs at least one column. The loop reads it again
            // to count it in the sum.
            std::uint32_t sum = 0, mn = read(row, 0), mx = mn;
            for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) {
                const std::uint32_t v = read(row, c);
                sum += v;
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            // Row r belongs to a single band, so the threads write to separate entries and need no
            // lock.
            if (out[0]) out[0][r] = sum / static_cast<std::uint32_t>(columns);
            if (out[1]) out[1][r] = mn;
            if (out[2]) out[2][r] = mx;
        }
    });
}

// The four channel values of a BGRU pixel in the profile's channel order: grey, red, blue, green.
inline void channels(const std::uint8_t* px, std::uint32_t v[4]) {
    const std::uint32_t b = px[0], g = px[1], r = px[2];
    // The weights add up to 10, so grey stays within 0 to 255: white gives (765 + 1530 + 255) / 10
    // = 255 and pure red 765 / 10 = 76. The fourth byte is ignored.
    v[0] = (3 * r + 6 * g + b) / 10;
    v[1] = r;
    v[2] = b;
    v[3] = g;
}

void colourColumns(const std::uint8_t* data, int rows, int columns, int stride,
                   const RowColProfile::Outputs& out) {
    const std::size_t n = static_cast<std::size_t>(columns);
    const int count = bandCount(rows, stride, true);
    const auto slices = static_cast<std::size_t>(count);
    std::vector<std::vector<Accumulator>> bands(slices, std::vector<Accumulator>(4, Accumulator(n)));
    overRowBands(rows, count, [&](int first, int end, int s) {
        std::vector<Accumulator>& a = bands[static_cast<std::size_t>(s)];
        // Each row is split into its four channels first, so the sums and extremes run as plain loops
        // over one channel at a time.
        std::vector<std::uint32_t> line[4];
        for (auto& l : line) l.resize(n);
        for (int r = first; r < end; ++r) {
            const std::uint8_t* row = rowAt(data, r, stride);
            std::uint32_t* grey = line[0].data();
            std::uint32_t* red = line[1].data();
            std::uint32_t* blue = line[2].data();
            std::uint32_t* green = line[3].data();
            for (std::size_t c = 0; c < n; ++c) {
                const std::uint32_t b = row[4 * c], g = row[4 * c + 1], rd = row[4 * c + 2];
                // Must stay the same formula as in channels(), or the column and row profiles of
                // one image would disagree on grey.
                grey[c] = (3 * rd + 6 * g + b) / 10;
                red[c] = rd;
                blue[c] = b;
                green[c] = g;
            }
            for (int ch = 0; ch < 4; ++ch) a[static_cast<std::size_t>(ch)].add(line[ch].data(), n);
        }
    });
    for (std::size_t s = 1; s < slices; ++s)
        for (std::size_t ch = 0; ch < 4; ++ch) bands[0][ch].merge(bands[s][ch]);
    for (std::size_t ch = 0; ch < 4; ++ch)
        bands[0][ch].store(static_cast<std::uint32_t>(rows), out[3 * ch], out[3 * ch + 1], out[3 * ch + 2]);
}

void colourRows(const std::uint8_t* data, int rows, int columns, int stride,
                const RowColProfile::Outputs& out) {
    overRowBands(rows, bandCount(rows, stride, false), [&](int first, int end, int) {
        for (int r = first; r < end; ++r) {
            const std::uint8_t* row = rowAt(data, r, stride);
            std::uint32_t sum[4], mn[4], mx[4], v[4];
            channels(row, v);
            for (int ch = 0; ch < 4; ++ch) {
                sum[ch] = 0;
                mn[ch] = mx[ch] = v[ch];
            }
            for (int c = 0; c < columns; ++c) {
                channels(row + 4 * static_cast<std::size_t>(c), v);
                for (int ch = 0; ch < 4; ++ch) {
                    sum[ch] += v[ch];
                    mn[ch] = std::min(mn[ch], v[ch]);
                    mx[ch] = std::max(mx[ch], v[ch]);
                }
            }
            for (std::size_t ch = 0; ch < 4; ++ch) {
                if (out[3 * ch]) out[3 * ch][r] = sum[ch] / static_cast<std::uint32_t>(columns);
                if (out[3 * ch + 1]) out[3 * ch + 1][r] = mn[ch];
                if (out[3 * ch + 2]) out[3 * ch + 2][r] = mx[ch];
            }
        }
    });
}
}  // namespace

void RowColProfile::compute(const std::uint8_t* data, int rows, int columns, int stride, Kind kind,
                            bool rowMode, const Outputs& out) {
    // The routines below divide by the row or column count, and the row ones read the first pixel
    // unasked, so an empty image stops here with the outputs untouched.
    if (!data || rows <= 0 || columns <= 0) return;
    auto byte = [](const std::uint8_t* row, std::size_t c) -> std::uint32_t { return row[c]; };
    auto word = [](const std::uint8_t* row, std::size_t c) -> std::uint32_t {
        // Low byte first, whatever the machine's own order: the bytes 0x34 0x12 make 0x1234.
        return row[2 * c] | (static_cast<std::uint32_t>(row[2 * c + 1]) << 8);
    };
    switch (kind) {
        case Kind::Grey8:
            rowMode ? greyRows(data, rows, columns, stride, byte, out)
                    : greyColumns(data, rows, columns, stride, byte, out);
            break;
        case Kind::Grey16:
            rowMode ? greyRows(data, rows, columns, stride, word, out)
                    : greyColumns(data, rows, columns, stride, word, out);
            break;
        case Kind::Bgru:
            rowMode ? colourRows(data, rows, columns, stride, out)
                    : colourColumns(data, rows, columns, stride, out);
            break;
    }
}

}  // namespace graph
