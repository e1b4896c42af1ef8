/*
 * Estimates the red and blue gains that balance an image's colours. balancedChannelMeans samples
 * the image and averages each channel, with red and blue passed through the current gain tables;
 * greyWorldStep turns those means, and the gains they were measured with, into the next gains. The
 * caller rebuilds the tables from the result, so the two form a loop over successive frames.
 * Neither function keeps state between calls.
 */
#include "sdk/greyworld.h"

#include <algorithm>
#include <cmath>

namespace sdk {

namespace {

constexpr double kTolerance = 0.01;
constexpr std::uint32_t kMaxGain = 200;
// Looking at every site of a large frame buys no accuracy: rows and columns are skipped so that about
// this many are read.
constexpr std::uint64_t kWantedSamples = 1u << 18;

// Finds the smallest stride whose square brings the count down to kWantedSamples or less. 1280 x
// 960 pixels are 1228800 sites: stride 2 leaves 307200, stride 3 leaves 136533, so 3 is returned.
// A small image keeps stride 1.
std::uint32_t strideFor(std::uint64_t sites) {
    std::uint32_t stride = 1;
    while (sites / (std::uint64_t{stride} * stride) > kWantedSamples) ++stride;
    return stride;
}

}  // namespace

bool balancedChannelMeans(const ImageRecord& image, TileOrder order,
                          const std::array<std::uint8_t, 256>& redTable,
                          const std::array<std::uint8_t, 256>& blueTable, ChannelMeans& out) {
    out = ChannelMeans{};
    if (image.data == nullptr || image.rows <= 0 || image.columns <= 0) return false;
    const auto rows = static_cast<std::uint32_t>(image.rows);
    const auto columns = static_cast<std::uint32_t>(image.columns);
    std::uint64_t sum[3] = {0, 0, 0}, count[3] = {0, 0, 0};

    if (image.pixelFormat == PixelFormatRaw8) {
        if (rows < 2 || columns < 2 || image.rowIncrement < image.columns) return false;
        // Whole 2 x 2 tiles, every stride-th one in each direction.
        const std::uint32_t stride = strideFor(std::uint64_t{rows / 2} * (columns / 2));
        // ty moves by whole tiles, so it stays even and the colour pattern keeps its phase. An odd
        // last row has no partner and is left out.
        for (std::uint32_t ty = 0; ty + 1 < rows; ty += 2 * stride) {
            for (int dy = 0; dy < 2; ++dy) {
                const std::uint8_t* row =
                    image.data + std::size_t{ty + dy} * static_cast<std::size_t>(image.rowIncrement);
                for (int dx = 0; dx < 2; ++dx) {
                    const auto colour = static_cast<int>(bayerColourAt(order, static_cast<int>(ty) + dy, dx));
                    const std::uint8_t* table = colour == 0   ? redTable.data()
                                                : colour == 2 ? blueTable.data()
                                                              : nullptr;
                    std::uint64_t s = 0, n = 0;
                    // x - dx is the tile's left column, so both values of dx visit the same tiles
                    // and an odd last column is skipped.
                    for (std::uint32_t x = dx; x + 1 - dx < columns; x += 2 * stride, ++n)
                        s += table ? table[row[x]] : row[x];
                    sum[colour] += s;
                    // Green holds two of a tile's four sites, so its count ends at twice that of
                    // red or blue; each mean needs its own divisor.
                    count[colour] += n;
                }
            }
        }
    } else if (image.pixelFormat == PixelFormatRgb8 || image.pixelFormat == PixelFormatUnlabelled) {
        if (image.rowIncrement < image.columns * 3) return false;
        const bool bgr = image.pixelFormat == PixelFormatUnlabelled;
        const std::uint32_t stride = strideFor(std::uint64_t{rows} * columns);
        for (std::uint32_t y = 0; y < rows; y += stride) {
            const std::uint8_t* row =
                image.data + std::size_t{y} * static_cast<std::size_t>(image.rowIncrement);
            for (std::uint32_t x = 0; x < columns; x += stride) {
                const std::uint8_t* p = row + std::size_t{x} * 3;
                sum[0] += redTable[bgr ? p[2] : p[0]];
                sum[1] += p[1];
                sum[2] += blueTable[bgr ? p[0] : p[2]];
                ++count[0];
            }
        }
        count[1] = count[2] = count[0];
    } else {
        return false;
    }
    if (count[0] == 0 || count[1] == 0 || count[2] == 0) return false;
    out.red = static_cast<double>(sum[0]) / static_cast<double>(count[0]);
    out.green = static_cast<double>(sum[1]) / static_cast<double>(count[1]);
    out.blue = static_cast<double>(sum[2]) / static_cast<double>(count[2]);
    out.samples = count[0] + count[1] + count[2];
    return true;
}

GreyWorldStep greyWorldStep(const ChannelMeans& means, std::uint8_t red, std::uint8_t blue) {
    GreyWorldStep step{red, blue, true};
    // A black frame says nothing about colour.
    if (means.samples == 0 || means.green < 1.0) return step;
    auto next = [&](double mean, std::uint8_t gain, bool& settled) -> std::uint8_t {
        if (std::abs(mean - means.green) <= kTolerance * means.green) return gain;
        // The mean was measured through the gain: scaling the gain by green/mean scales the mean alike,
        // as long as nothing clips. A channel with no signal goes to the largest gain.
        const double wanted = mean < 0.5 ? kMaxGain : std::max<double>(gain, 1) * means.green / mean;
        // With green at 100, a mean of 80 at gain 100 asks for 125, while a mean of 40 asks for
        // 250 and is held at 200.
        const auto g = static_cast<std::uint32_t>(std::clamp(std::lround(wanted), 1L, long{kMaxGain}));
        // An unchanged gain counts as settled even outside the tolerance: at a limit, or when
        // rounding swallows the correction. Gain 10 with mean 98 against green 100 wants 10.2,
        // which is 10 again.
        if (g != gain) settled = false;
        return static_cast<std::uint8_t>(g);
    };
    step.red = next(means.red, red, step.settled);
    step.blue = next(means.blue, blue, step.settled);
    return step;
}

}  // namespace sdk
