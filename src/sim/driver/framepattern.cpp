#include "sim/driver/framepattern.h"

#include <algorithm>

namespace sim {

namespace {
// White, yellow, cyan, green, magenta, red, blue, black at 75 % level.
constexpr std::uint8_t kBars[8][3] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                                      {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

void yuvOf(const std::uint8_t rgb[3], std::uint8_t& y, std::uint8_t& u, std::uint8_t& v) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    y = clamp8((77 * r + 150 * g + 29 * b) >> 8);
    u = clamp8(((-43 * r - 85 * g + 128 * b) >> 8) + 128);
    v = clamp8(((128 * r - 107 * g - 21 * b) >> 8) + 128);
}

// Which channel (0 red, 1 green, 2 blue) the tile puts at (x, y).
int tileChannel(std::uint32_t fourcc, std::uint32_t x, std::uint32_t y) {
    const int shift = 24 - 8 * static_cast<int>((y & 1) * 2 + (x & 1));
    const char c = static_cast<char>((fourcc >> shift) & 0xFF);
    return c == 'R' ? 0 : c == 'B' ? 2 : 1;
}
}  // namespace

void FramePattern::barColour(std::uint32_t x, std::uint32_t width, std::uint8_t rgb[3]) {
    const std::uint32_t bar = width ? std::min<std::uint32_t>(7, x * 8 / width) : 0;
    std::copy(kBars[bar], kBars[bar] + 3, rgb);
}

std::vector<std::uint8_t> FramePattern::render(const FrameGeometry& g, std::uint32_t serial, const Options& o) {
    std::vector<std::uint8_t> out(g.frameBytes);
    std::uint8_t* p = out.data();
    std::uint8_t rgb[3];
    const std::uint32_t w = g.width, h = g.height;
    const std::uint32_t tileFourcc = o.tileFourcc;
    // The scene at sensor position (x, y): the bars, or the test pattern's grey.
    auto barColour = [&](std::uint32_t x, std::uint32_t width, std::uint8_t c[3], std::uint32_t y = 0) {
        if (o.mirror) x = width - 1 - std::min(x, width - 1);
        if (o.testPattern) {
            c[0] = c[1] = c[2] = testPatternLevel(o.testPattern, x, y);
            return;
        }
        FramePattern::barColour(x, width, c);
    };
    auto monoAt = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t xs = o.mirror ? w - 1 - x : x;
        return o.testPattern ? testPatternLevel(o.testPattern, xs, y) : mono8(xs, y, serial);
    };
    auto mono16At = [&](std::uint32_t x, std::uint32_t y) {
        const std::uint32_t xs = o.mirror ? w - 1 - x : x;
        return o.testPattern ? static_cast<std::uint16_t>(testPatternLevel(o.testPattern, xs, y) << 8)
                             : mono16(xs, y, w, serial);
    };
    switch (g.coding) {
        case PixelCoding::Mono8:
        case PixelCoding::Raw8:
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    if (tileFourcc) {
                        barColour(x, w, rgb, y);
                        *p++ = rgb[tileChannel(tileFourcc, x, y)];
                    } else {
                        *p++ = monoAt(x, y);
                    }
                }
            break;
        case PixelCoding::Mono16:
        case PixelCoding::SignedMono16:
        case PixelCoding::Raw16:
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    std::uint16_t v;
                    if (tileFourcc) {
                        barColour(x, w, rgb, y);
                        v = static_cast<std::uint16_t>(rgb[tileChannel(tileFourcc, x, y)] << 8);
                    } else {
                        v = mono16At(x, y);
                    }
                    *p++ = static_cast<std::uint8_t>(o.bigEndian16 ? v >> 8 : v);
                    *p++ = static_cast<std::uint8_t>(o.bigEndian16 ? v : v >> 8);
                }
            break;
        case PixelCoding::Rgb8:
        case PixelCoding::Rgb16:
        case PixelCoding::SignedRgb16: {
            const bool wide = g.coding != PixelCoding::Rgb8;
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    barColour(x, w, rgb, y);
                    for (int c = 0; c < 3; ++c) {
                        *p++ = rgb[c];
                        if (wide) *p++ = 0;
                    }
                }
            break;
        }
        case PixelCoding::Yuv444:
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; ++x) {
                    std::uint8_t Y, U, V;
                    barColour(x, w, rgb, y);
                    yuvOf(rgb, Y, U, V);
                    *p++ = U;
                    *p++ = Y;
                    *p++ = V;
                }
            break;
        case PixelCoding::Yuv422:  // U Y V Y per pixel pair
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x + 1 < w + 1; x += 2) {
                    std::uint8_t Y0, U, V, Y1, u1, v1;
                    barColour(x, w, rgb, y);
                    yuvOf(rgb, Y0, U, V);
                    barColour(x + 1, w, rgb, y);
                    yuvOf(rgb, Y1, u1, v1);
                    if (p + 4 > out.data() + out.size()) break;
                    *p++ = U;
                    *p++ = Y0;
                    *p++ = V;
                    *p++ = Y1;
                }
            break;
        case PixelCoding::Yuv411:  // U Y Y V Y Y per four pixels
            for (std::uint32_t y = 0; y < h; ++y)
                for (std::uint32_t x = 0; x < w; x += 4) {
                    std::uint8_t Y[4], U = 128, V = 128, u = 0, v = 0;
                    for (std::uint32_t k = 0; k < 4; ++k) {
                        barColour(x + k, w, rgb, y);
                        yuvOf(rgb, Y[k], k == 0 ? U : u, k == 0 ? V : v);
                    }
                    if (p + 6 > out.data() + out.size()) break;
                    *p++ = U;
                    *p++ = Y[0];
                    *p++ = Y[1];
                    *p++ = V;
                    *p++ = Y[2];
                    *p++ = Y[3];
                }
            break;
    }
    return out;
}

void FramePattern::stamp(std::uint8_t* frame, std::uint32_t bytes, std::uint32_t serial, std::uint32_t sequence) {
    if (bytes < kStampBytes) return;
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<std::uint8_t>(serial >> (24 - 8 * i));
        frame[4 + i] = static_cast<std::uint8_t>(sequence >> (24 - 8 * i));
    }
}

bool FramePattern::readStamp(const std::uint8_t* frame, std::uint32_t* serial, std::uint32_t* sequence) {
    std::uint32_t s = 0, n = 0;
    for (int i = 0; i < 4; ++i) {
        s = s << 8 | frame[i];
        n = n << 8 | frame[4 + i];
    }
    if (serial) *serial = s;
    if (sequence) *sequence = n;
    return true;
}

}  // namespace sim
