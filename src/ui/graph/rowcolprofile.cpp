#include "ui/graph/rowcolprofile.h"

#include <algorithm>
#include <vector>

namespace graph {

namespace {
struct Accumulator {
    std::vector<std::uint32_t> sum, min, max;
    explicit Accumulator(std::size_t n) : sum(n, 0), min(n, 0), max(n, 0) {}
};

void store(const Accumulator& a, std::size_t n, std::uint32_t count, std::uint32_t* mean, std::uint32_t* mn,
           std::uint32_t* mx) {
    for (std::size_t k = 0; k < n; ++k) {
        if (mean) mean[k] = a.sum[k] / count;
        if (mn) mn[k] = a.min[k];
        if (mx) mx[k] = a.max[k];
    }
}

template <typename Read>
void greyColumns(const std::uint8_t* data, int rows, int columns, int stride, Read read,
                 const RowColProfile::Outputs& out) {
    const std::size_t n = static_cast<std::size_t>(columns);
    Accumulator a(n);
    const std::uint8_t* row = data;
    for (std::size_t c = 0; c < n; ++c) a.sum[c] = a.min[c] = a.max[c] = read(row, c);
    for (int r = 1; r < rows; ++r) {
        row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        for (std::size_t c = 0; c < n; ++c) {
            const std::uint32_t v = read(row, c);
            a.sum[c] += v;
            a.min[c] = std::min(a.min[c], v);
            a.max[c] = std::max(a.max[c], v);
        }
    }
    store(a, n, static_cast<std::uint32_t>(rows), out[0], out[1], out[2]);
}

template <typename Read>
void greyRows(const std::uint8_t* data, int rows, int columns, int stride, Read read,
              const RowColProfile::Outputs& out) {
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        std::uint32_t sum = 0, mn = read(row, 0), mx = mn;
        for (std::size_t c = 0; c < static_cast<std::size_t>(columns); ++c) {
            const std::uint32_t v = read(row, c);
            sum += v;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
        if (out[0]) out[0][r] = sum / static_cast<std::uint32_t>(columns);
        if (out[1]) out[1][r] = mn;
        if (out[2]) out[2][r] = mx;
    }
}

// The four channel values of a BGRU pixel in the profile's channel order: grey, red, blue, green.
inline void channels(const std::uint8_t* px, std::uint32_t v[4]) {
    const std::uint32_t b = px[0], g = px[1], r = px[2];
    v[0] = (3 * r + 6 * g + b) / 10;
    v[1] = r;
    v[2] = b;
    v[3] = g;
}

void colourColumns(const std::uint8_t* data, int rows, int columns, int stride,
                   const RowColProfile::Outputs& out) {
    const std::size_t n = static_cast<std::size_t>(columns);
    std::vector<Accumulator> a(4, Accumulator(n));
    // Each row is split into its four channels first, so the sums and extremes run as plain loops
    // over one channel at a time.
    std::vector<std::uint32_t> line[4];
    for (auto& l : line) l.resize(n);
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
        std::uint32_t* grey = line[0].data();
        std::uint32_t* red = line[1].data();
        std::uint32_t* blue = line[2].data();
        std::uint32_t* green = line[3].data();
        for (std::size_t c = 0; c < n; ++c) {
            const std::uint32_t b = row[4 * c], g = row[4 * c + 1], rd = row[4 * c + 2];
            grey[c] = (3 * rd + 6 * g + b) / 10;
            red[c] = rd;
            blue[c] = b;
            green[c] = g;
        }
        for (int ch = 0; ch < 4; ++ch) {
            const std::uint32_t* v = line[ch].data();
            std::uint32_t* sum = a[ch].sum.data();
            std::uint32_t* mn = a[ch].min.data();
            std::uint32_t* mx = a[ch].max.data();
            if (r == 0) {
                for (std::size_t c = 0; c < n; ++c) sum[c] = mn[c] = mx[c] = v[c];
                continue;
            }
            for (std::size_t c = 0; c < n; ++c) {
                sum[c] += v[c];
                mn[c] = std::min(mn[c], v[c]);
                mx[c] = std::max(mx[c], v[c]);
            }
        }
    }
    for (std::size_t ch = 0; ch < 4; ++ch)
        store(a[ch], n, static_cast<std::uint32_t>(rows), out[3 * ch], out[3 * ch + 1], out[3 * ch + 2]);
}

void colourRows(const std::uint8_t* data, int rows, int columns, int stride,
                const RowColProfile::Outputs& out) {
    for (int r = 0; r < rows; ++r) {
        const std::uint8_t* row = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(stride);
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
}
}  // namespace

void RowColProfile::compute(const std::uint8_t* data, int rows, int columns, int stride, Kind kind,
                            bool rowMode, const Outputs& out) {
    if (!data || rows <= 0 || columns <= 0) return;
    auto byte = [](const std::uint8_t* row, std::size_t c) -> std::uint32_t { return row[c]; };
    auto word = [](const std::uint8_t* row, std::size_t c) -> std::uint32_t {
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
