/*
 * Renders the simulated camera's frames in layers, so that work whose inputs have not changed is
 * kept from frame to frame. prepare() compares the mode and settings with the last ones and
 * rebuilds what they touch: the still scene's levels, the lookup tables, the packed clean frame
 * with its noise kept apart, and last the moving bar's spans. copy() then hands out byte ranges of
 * the finished frame, with the noise's signs chosen row by row and the bar laid on top. It reads
 * what prepare() left in the members, so prepare() has to come first.
 */
#include "sim/driver/framepattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "driver/framecopy.h"
#include "sim/driver/scene.h"

namespace sim {

namespace framecopy = zyn::abi::framecopy;

namespace {
constexpr std::int32_t kFullScale = 16384;  // linear light at saturation
constexpr std::int32_t kToneMax = 4095;     // the 12-bit scale between the tone curve and the output
constexpr double kPi = 3.14159265358979323846;
// Read noise and shot noise at 0 dB, as fractions of full scale; both grow with gain.
constexpr double kReadNoise = 0.0015, kShotNoise = 0.004;

std::uint8_t clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Integer colour conversion in 1/256 steps. The luma weights add up to 256 and each chroma row to
// 0, so a grey input keeps its value as y and gives u = v = 128. Pure blue (0, 0, 255) gives y =
// 28 and u = 127 + 128 = 255.
void yuvOf(const std::uint8_t rgb[3], std::uint8_t& y, std::uint8_t& u, std::uint8_t& v) {
    const int r = rgb[0], g = rgb[1], b = rgb[2];
    y = clamp8((77 * r + 150 * g + 29 * b) >> 8);
    u = clamp8(((-43 * r - 85 * g + 128 * b) >> 8) + 128);
    v = clamp8(((128 * r - 107 * g - 21 * b) >> 8) + 128);
}

// A noise sample for one sensor site: the sum of two uniform bytes less 255 (spread about 104).
std::int32_t noiseAt(std::uint32_t x, std::uint32_t y, std::uint32_t salt) {
    // Unsigned wrap-around is part of the hash. The same site and salt give the same sample, which
    // makes frames repeatable.
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x632BE5ABu) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return static_cast<std::int32_t>(h & 0xFF) + static_cast<std::int32_t>((h >> 8) & 0xFF) - 255;
}

bool isWide(PixelCoding c) {
    return c == PixelCoding::Mono16 || c == PixelCoding::SignedMono16 || c == PixelCoding::Raw16 ||
           c == PixelCoding::Rgb16 || c == PixelCoding::SignedRgb16;
}
bool isMono(PixelCoding c) {
    return c == PixelCoding::Mono8 || c == PixelCoding::Mono16 || c == PixelCoding::SignedMono16;
}
// Pixels per packing group (U Y V Y pairs, U Y Y V Y Y quads).
std::uint32_t groupOf(PixelCoding c) { return c == PixelCoding::Yuv422 ? 2 : c == PixelCoding::Yuv411 ? 4 : 1; }
}  // namespace

// Levels stored per pixel in still_ and in the rows handed to shadeRow(): one for patterns, mono
// and Bayer data, three for colour. Whatever walks those rows must use this stride.
std::uint32_t FramePattern::channels() const {
    if (settings_.testPattern) return 1;
    if (isMono(geometry_.coding) && !settings_.rawBayer) return 1;
    if (settings_.rawBayer || geometry_.coding == PixelCoding::Raw8 || geometry_.coding == PixelCoding::Raw16)
        return 1;
    return 3;
}

// Never 0, because callers divide and take remainders by it. Two sensors in a 1920-row frame have
// 960 rows each.
std::uint32_t FramePattern::rowsPerSensor() const {
    return std::max(1u, geometry_.sensors > 1 ? geometry_.height / geometry_.sensors : geometry_.height);
}

// Moves a sensor-relative column to the scene by the sensor's shift. In a panorama the result is
// wrapped into one turn, and floor() makes that work for negative values too: -10 in a turn of
// 1000 becomes 990.
double FramePattern::sceneX(std::uint32_t sensor, double x) const {
    const SensorView& v = settings_.view;
    const double at = x + sensor * v.shift;
    return v.panorama > 0 ? at - std::floor(at / v.panorama) * v.panorama : at;
}

// The tile holds four characters, the first in the top byte, read as the 2 x 2 mosaic row by row.
// For RGGB, pixel (0, 0) takes shift 24 and finds R, and pixel (1, 1) takes shift 0 and finds B.
// Any character other than R or B counts as green.
int FramePattern::channelAt(std::uint32_t x, std::uint32_t y) const {
    y %= rowsPerSensor();  // each sensor's mosaic starts at its own first row
    const int shift = 24 - 8 * static_cast<int>((y & 1) * 2 + (x & 1));
    const char c = static_cast<char>((settings_.tile >> shift) & 0xFF);
    return c == 'R' ? 0 : c == 'B' ? 2 : 1;
}

// The sensor column under the centre of frame pixel x. With left 0 and a step of 2, pixel 3 lies
// at 7.0; mirroring first swaps the column for its opposite.
double FramePattern::sensorX(std::uint32_t x) const {
    const std::uint32_t xs = settings_.mirror ? geometry_.width - 1 - x : x;
    return settings_.view.left + (xs + 0.5) * settings_.view.stepX;
}
// Noise positions: the rows of further sensors lie below the first's, so each sensor has its own noise.
double FramePattern::sensorY(std::uint32_t y) const { return settings_.view.top + (y + 0.5) * settings_.view.stepY; }

// Multiplies in 64 bits before dividing. The result is exact for whole packing groups: 4 pixels of
// YUV 4:1:1 take 48 bits, 6 bytes.
std::uint32_t FramePattern::bytesFor(std::uint32_t pixels) const {
    return static_cast<std::uint32_t>(std::uint64_t{pixels} * FrameGeometry::bitsPerPixel(geometry_.coding) / 8);
}

// Compares only what shapes the image bytes. Packet size and frame interval are left out, so
// changing them alone does not cause a rebuild.
bool FramePattern::sameGeometry(const FrameGeometry& g) const {
    return g.width == geometry_.width && g.height == geometry_.height && g.coding == geometry_.coding &&
           g.frameBytes == geometry_.frameBytes && g.sensors == geometry_.sensors && g.layout == geometry_.layout;
}

// Lets woven pairs be rendered as two stacked 8-bit images. frameBytes can stay as it is: 1024 x
// 768 at two bytes per pixel is as large as 1024 x 1536 at one. The sensor count stays 2, so each
// image gets half the doubled height.
FrameGeometry FramePattern::pairGeometry(const FrameGeometry& g) {
    FrameGeometry inner = g;
    inner.coding = PixelCoding::Mono8;
    inner.height = g.height * 2;
    return inner;
}

// Fills levels for the pixels [x0, x1) of row y; levels points at the entry of x0, not at the
// start of the row. colourAt gives the colour at a sensor position, which lets the still scene and
// the bar share this code.
template <class ColourAt>
void FramePattern::sampleRow(std::uint32_t y, std::uint32_t x0, std::uint32_t x1, ColourAt colourAt,
                             std::uint16_t* levels) {
    // Each pixel takes the light that falls on its whole area: where its four corners see the same
    // colour that colour, else the mean of 4 x 4 samples. Edges come out as a lens and the
    // sensor's pixels make them, not as jagged steps.
    const std::uint32_t n = channels();
    const bool raw = n == 1 && (!isMono(geometry_.coding) || settings_.rawBayer);
    const std::uint32_t w = geometry_.width;
    const double stepX = settings_.view.stepX, stepY = settings_.view.stepY;
    // Edge i, not the centre of pixel i. In a mirrored row of 640 pixels edge 0 lies at 640 and
    // edge 1 at 639, so right is less than left below and right - left is negative, which the
    // sampling steps handle unchanged.
    auto edgeX = [&](std::uint32_t i) {
        return settings_.view.left + (settings_.mirror ? w - i : i) * stepX;
    };
    // The remainder starts each stacked sensor image at the top of the view again.
    const double top = settings_.view.top + (y % rowsPerSensor()) * stepY, bottom = top + stepY;
    struct Corner {
        std::uint16_t c[3];
        bool operator==(const Corner& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
    };
    Corner upper{}, lower{}, nextUpper{}, nextLower{};
    colourAt(edgeX(x0), top, upper.c);
    colourAt(edgeX(x0), bottom, lower.c);
    for (std::uint32_t x = x0; x < x1; ++x) {
        const double left = edgeX(x), right = edgeX(x + 1);
        colourAt(right, top, nextUpper.c);
        colourAt(right, bottom, nextLower.c);
        double rgb[3] = {static_cast<double>(upper.c[0]), static_cast<double>(upper.c[1]),
                         static_cast<double>(upper.c[2])};
        // Only a pixel whose corners differ pays for 16 more lookups, taken at 1/8, 3/8, 5/8 and
        // 7/8 of its width and height.
        if (!(lower == upper && nextUpper == upper && nextLower == upper)) {
            rgb[0] = rgb[1] = rgb[2] = 0;
            std::uint16_t c[3];
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    colourAt(left + (i + 0.5) / 4 * (right - left), top + (j + 0.5) / 4 * stepY, c);
                    for (int k = 0; k < 3; ++k) rgb[k] += c[k] / 16.0;
                }
        }
        // This pixel's right corners are the next one's left corners, so a flat area costs two
        // lookups per pixel.
        upper = nextUpper;
        lower = nextLower;
        std::uint16_t* l = levels + std::size_t{x - x0} * n;
        if (n == 3) {
            for (int k = 0; k < 3; ++k) l[k] = static_cast<std::uint16_t>(rgb[k] + 0.5);
        } else if (raw) {
            // A mosaic site keeps just the colour of its own filter.
            l[0] = static_cast<std::uint16_t>(rgb[channelAt(x, y)] + 0.5);
        } else {
            l[0] = static_cast<std::uint16_t>(
                std::min(4095.0, (0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]) + 0.5));
        }
    }
}

// Renders the scene without bar, noise or exposure, as levels that shadeRow() later turns into
// codes. It reads geometry_ and settings_, so both must be set before the call.
void FramePattern::buildStill() {
    const std::uint32_t w = geometry_.width, h = geometry_.height, n = channels();
    const double sw = settings_.view.sensorWidth, sh = settings_.view.sensorHeight;
    still_.assign(std::size_t{w} * h * n, 0);
    for (std::uint32_t y = 0; y < h; ++y) {
        std::uint16_t* row = still_.data() + std::size_t{w} * y * n;
        if (settings_.testPattern) {
            for (std::uint32_t x = 0; x < w; ++x)
                row[x] = testPatternLevel(settings_.testPattern, settings_.mirror ? w - 1 - x : x, y);
            continue;
        }
        const std::uint32_t sensor = y / rowsPerSensor();
        auto colourAt = [&](double x, double yy, std::uint16_t* c) {
            Scene::stillColour(sceneX(sensor, x), yy, sw, sh, c);
        };
        // Rows are built from the top, so the first sensor's rows are complete before a further
        // sensor copies from them.
        if (sensor == 0 || !reuseFirstSensor(y, row, colourAt)) sampleRow(y, 0, w, colourAt, row);
    }
    haveStill_ = true;
}

// Returns false with the row untouched when copying would not give the right pixels; the caller
// then samples the whole row.
template <class ColourAt>
bool FramePattern::reuseFirstSensor(std::uint32_t y, std::uint16_t* row, ColourAt colourAt) {
    // A further sensor sees the first one's row moved by its shift, when that is a whole number of
    // Bayer tiles of the frame's pixels (so each pixel keeps its colour); round a head the row goes
    // round, on a rig the part beyond the first sensor's view is sampled.
    const SensorView& v = settings_.view;
    const std::uint32_t w = geometry_.width, n = channels(), rows = rowsPerSensor();
    const double pixels = v.shift / v.stepX;
    // A shift of 300 at a step of 2 is 150 pixels and can be reused. At a step of 4 it is 75, an
    // odd number, which would put red sites on green ones.
    if (pixels != std::floor(pixels) || std::fmod(pixels, 2.0) != 0 || pixels < 0) return false;
    const bool round = v.panorama > 0;
    // Wrapping round the row's end is right only when the row covers exactly one full turn.
    if (round && v.panorama / v.stepX != w) return false;
    const std::uint64_t moved = static_cast<std::uint64_t>(pixels) * (y / rows);
    const std::uint16_t* first = still_.data() + std::size_t{w} * (y % rows) * n;
    // Frame pixel x shows the first sensor's frame pixel x + moved (x - moved where rows are mirrored).
    const bool mirror = settings_.mirror;
    // Columns with nothing to copy. For a shift of 150 in a rig row of 640, columns 0 to 489 come
    // from 150 to 639, and 490 to 639 are sampled. Mirrored, columns 150 to 639 come from 0 to
    // 489, and 0 to 149 are sampled.
    const std::uint64_t fresh = round ? 0 : std::min<std::uint64_t>(moved, w);
    const std::uint32_t keep = w - static_cast<std::uint32_t>(fresh);
    const std::uint32_t from = mirror ? w - keep : 0;  // the reused pixels: [from, from + keep)
    for (std::uint32_t x = from; x < from + keep; ++x) {
        // The row width is added before the subtraction so that the unsigned value cannot drop
        // below zero; the remainder below takes it off again.
        const std::uint64_t at = mirror ? x + std::uint64_t{w} - moved % w : x + moved;
        std::copy_n(first + static_cast<std::size_t>(at % w) * n, n, row + std::size_t{x} * n);
    }
    if (fresh) {
        const std::uint32_t x0 = mirror ? 0 : keep;
        sampleRow(y, x0, x0 + static_cast<std::uint32_t>(fresh), colourAt, row + std::size_t{x0} * n);
    }
    return true;
}

// Turns the settings into tables, so that shading a pixel is a chain of lookups: level to light
// and noise strength, light to tone, tone to output code. The output table depends on the pixel
// coding as well, so a new coding needs new tables.
void FramePattern::buildTables() {
    const SensorSettings& s = settings_;
    const double exposure = s.exposure();
    const double gain = std::pow(10.0, s.gainDb / 20.0);
    // White balance applies only where the frame carries colour; a mono image from a colour sensor
    // keeps gain 1.
    const bool colour = s.colourSensor && !(isMono(geometry_.coding) && !s.rawBayer);
    const double channelGain[3] = {colour ? s.red : 1.0, 1.0, colour ? s.blue : 1.0};
    for (int c = 0; c < 3; ++c) {
        auto& light = tables_.light[c];
        auto& noise = tables_.noise[c];
        light.resize(Scene::kLevels);
        noise.resize(Scene::kLevels);
        for (std::uint32_t l = 0; l < Scene::kLevels; ++l) {
            const double signal = l / 4095.0 * exposure * channelGain[c];
            // Light may go up to four times full scale here. It is clamped after the noise is
            // added, so a strongly overexposed pixel is not pulled below saturation by ordinary
            // noise.
            light[l] = static_cast<std::int32_t>(std::min(4.0, signal) * kFullScale + 0.5);
            const double sigma = gain * (kReadNoise + kShotNoise * std::sqrt(std::min(1.0, signal)));
            // Scaled so that (noise x sample) >> 8 has the spread sigma of full scale.
            noise[l] = static_cast<std::int32_t>(sigma * kFullScale / 104.5 * 256.0 + 0.5);
        }
    }
    // One entry more than kFullScale, because a clamped light value can equal it.
    tables_.tone.resize(kFullScale + 1);
    for (std::int32_t i = 0; i <= kFullScale; ++i) {
        // The black level is added before the gamma curve, and the sum is held at 1.
        const double v = std::min(1.0, static_cast<double>(i) / kFullScale + s.black);
        tables_.tone[i] = static_cast<std::uint16_t>(std::pow(v, 1.0 / s.gamma) * kToneMax + 0.5);
    }
    const bool wide = isWide(geometry_.coding);
    const std::uint32_t bits = std::clamp<std::uint32_t>(s.significantBits, 9, 16);
    const double top = wide ? static_cast<double>((1u << bits) - 1) : 255.0;
    for (int c = 0; c < 3; ++c) {
        auto& out = tables_.out[c];
        out.resize(kToneMax + 1);
        // A lookup table with fewer than three channels serves all colours from its first one.
        const std::uint32_t lutChannel = s.lutChannels >= 3 ? static_cast<std::uint32_t>(c) : 0;
        for (std::int32_t i = 0; i <= kToneMax; ++i) {
            double v = static_cast<double>(i) / kToneMax;
            if (s.lutOn && !s.lut.empty()) {
                // Rounds to the nearest entry: with 1024 entries, v = 0 picks index 0 and v = 1
                // picks 1023. The table must hold lutEntries values for each channel used.
                const auto index = static_cast<std::uint32_t>(v * (s.lutEntries - 1) + 0.5);
                const std::uint32_t entry = s.lut[std::size_t{lutChannel} * s.lutEntries + index];
                v = std::min(1.0, entry / static_cast<double>((1u << s.lutBits) - 1));
            }
            const auto code = static_cast<std::uint32_t>(v * top + 0.5);
            // Wide codes sit in the high bits with zeros below: 12 significant bits put white at
            // 4095 << 4 = 65520.
            out[i] = static_cast<std::uint16_t>(wide ? code << (16 - bits) : code);
        }
    }
    // Saturation scales the chroma, hue turns it.
    const double a = s.hueDegrees * kPi / 180.0;
    // The matrix is in 1/4096 units. At hue 90 and saturation 1, cs is 0 and sn is 1, so the new
    // blue difference is minus the old red one and the new red difference is the old blue one.
    const double cs = std::cos(a) * s.saturation, sn = std::sin(a) * s.saturation;
    tables_.m[0][0] = 4096;
    tables_.m[1][1] = static_cast<std::int32_t>(cs * 4096);
    tables_.m[1][2] = static_cast<std::int32_t>(-sn * 4096);
    tables_.m[2][1] = static_cast<std::int32_t>(sn * 4096);
    tables_.m[2][2] = static_cast<std::int32_t>(cs * 4096);
    haveTables_ = true;
}

// Turns levels into packed bytes for the pixels [x0, x1) of row y; levels and dst both start at
// x0. k selects the noise pattern, or kNoNoise for none. If sum is given, it gains the brightness
// of every fourth pixel as a fraction of full scale. The range must consist of whole packing
// groups.
void FramePattern::shadeRow(std::uint32_t y, std::uint32_t x0, std::uint32_t x1, const std::uint16_t* levels,
                            std::uint32_t k, std::uint8_t* dst, double* sum) {
    const SensorSettings& s = settings_;
    const PixelCoding coding = geometry_.coding;
    const bool wide = isWide(coding);
    const bool colourOut = !(isMono(coding) || coding == PixelCoding::Raw8 || coding == PixelCoding::Raw16);
    const std::uint32_t perPixel = colourOut ? 3 : 1;
    const std::uint32_t count = x1 - x0;
    // Reuses one member buffer between rows, so two calls on the same object must not overlap.
    std::vector<std::uint16_t>& codes = scratch_;
    codes.resize(std::size_t{count} * perPixel);
    const Tables& t = tables_;
    if (s.testPattern) {
        // The maker's patterns are made after the sensor: no light, no noise.
        for (std::uint32_t i = 0; i < count; ++i) {
            // Pattern levels are 8-bit values; in a wide coding they move to the high byte, 0x80
            // becoming 0x8000.
            const auto v = static_cast<std::uint16_t>(wide ? levels[i] << 8 : levels[i]);
            for (std::uint32_t c = 0; c < perPixel; ++c) codes[std::size_t{i} * perPixel + c] = v;
        }
    } else {
        // Noise is looked up by sensor position, not frame position, so it stays with the sensor's
        // sites when the view moves.
        const auto sy = static_cast<std::uint32_t>(sensorY(y));
        // The step of 3 leaves room for the colour number 0 to 2 added below, which gives each
        // colour its own noise.
        const std::uint32_t salt = (s.seed * 8 + k) * 3;
        const bool noise = k != kNoNoise;
        auto shade = [&](int c, std::uint16_t level, std::uint32_t sx) -> std::int32_t {
            std::int32_t lin = t.light[c][level];
            // The shift by 8 takes out the factor 256 built into the noise table.
            if (noise) lin += (t.noise[c][level] * noiseAt(sx, sy, salt + static_cast<std::uint32_t>(c))) >> 8;
            return t.tone[std::clamp(lin, 0, kFullScale)];
        };
        double total = 0;
        if (!colourOut) {
            const bool raw = !isMono(coding) || s.rawBayer;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t x = x0 + i;
                // A Bayer site uses the tables of its filter colour, with that colour's white
                // balance and lookup channel. Mono uses green's, whose gain is 1.
                const int c = raw ? channelAt(x, y) : 1;
                const std::uint16_t code = t.out[c][shade(c, levels[i], static_cast<std::uint32_t>(sensorX(x)))];
                codes[i] = code;
                if (sum && (x & 3) == 0) total += code;
            }
        } else {
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint32_t x = x0 + i;
                const std::uint16_t* l = levels + std::size_t{i} * 3;
                const auto sx = static_cast<std::uint32_t>(sensorX(x));
                std::int32_t v[3] = {shade(0, l[0], sx), shade(1, l[1], sx), shade(2, l[2], sx)};
                if (s.colourAdjust) {
                    // The weights add up to 4096, so Y stays on the tone scale. U and V are the
                    // plain differences of blue and red from Y.
                    const std::int32_t Y = (1225 * v[0] + 2404 * v[1] + 467 * v[2]) >> 12;
                    const std::int32_t U = v[2] - Y, V = v[0] - Y;
                    const std::int32_t u = (t.m[1][1] * U + t.m[1][2] * V) >> 12;
                    const std::int32_t w = (t.m[2][1] * U + t.m[2][2] * V) >> 12;
                    v[0] = std::clamp(Y + w, 0, kToneMax);
                    v[2] = std::clamp(Y + u, 0, kToneMax);
                    // Green makes up for the change in red and blue, so the luma stays nearly the
                    // same: red up by 100 brings green down by 122300 / 2404 = 50.
                    v[1] = std::clamp(Y - (1223 * w + 467 * u) / 2404, 0, kToneMax);
                }
                std::uint16_t* o = codes.data() + std::size_t{i} * 3;
                for (int c = 0; c < 3; ++c) o[c] = t.out[c][v[c]];
                if (sum && (x & 3) == 0) total += (77 * o[0] + 150 * o[1] + 29 * o[2]) / 256.0;
            }
        }
        if (sum) *sum += total / (wide ? 65535.0 : 255.0);
    }
    pack(codes.data(), count, dst);
}

// Writes count pixels from p on in the byte order of the coding. codes holds one value per pixel
// for mono and raw codings, three for the others.
void FramePattern::pack(const std::uint16_t* codes, std::uint32_t count, std::uint8_t* p) const {
    const bool big = settings_.bigEndian16;
    auto put16 = [&](std::uint16_t v) {
        *p++ = static_cast<std::uint8_t>(big ? v >> 8 : v);
        *p++ = static_cast<std::uint8_t>(big ? v : v >> 8);
    };
    auto rgb8 = [&](std::uint32_t i, std::uint8_t c[3]) {
        // An index past the end repeats the last pixel, which fills up an incomplete group. count
        // must not be 0, or count - 1 would wrap.
        const std::uint16_t* o = codes + std::size_t{std::min(i, count - 1)} * 3;
        for (int j = 0; j < 3; ++j) c[j] = static_cast<std::uint8_t>(o[j]);
    };
    std::uint8_t rgb[3];
    switch (geometry_.coding) {
        case PixelCoding::Mono8:
        case PixelCoding::Raw8:
            for (std::uint32_t i = 0; i < count; ++i) *p++ = static_cast<std::uint8_t>(codes[i]);
            break;
        case PixelCoding::Mono16:
        case PixelCoding::SignedMono16:
        case PixelCoding::Raw16:
            for (std::uint32_t i = 0; i < count; ++i) put16(codes[i]);
            break;
        case PixelCoding::Rgb8:
            for (std::uint32_t i = 0; i < count * 3; ++i) *p++ = static_cast<std::uint8_t>(codes[i]);
            break;
        case PixelCoding::Rgb16:
        case PixelCoding::SignedRgb16:
            for (std::uint32_t i = 0; i < count * 3; ++i) put16(codes[i]);
            break;
        case PixelCoding::Yuv444:
            for (std::uint32_t i = 0; i < count; ++i) {
                std::uint8_t Y, U, V;
                rgb8(i, rgb);
                yuvOf(rgb, Y, U, V);
                *p++ = U, *p++ = Y, *p++ = V;
            }
            break;
        case PixelCoding::Yuv422:  // U Y V Y per pixel pair
            // The pair shares the first pixel's chroma; the second gives only its luma.
            for (std::uint32_t i = 0; i < count; i += 2) {
                std::uint8_t Y0, U, V, Y1, u1, v1;
                rgb8(i, rgb);
                yuvOf(rgb, Y0, U, V);
                rgb8(i + 1, rgb);
                yuvOf(rgb, Y1, u1, v1);
                *p++ = U, *p++ = Y0, *p++ = V, *p++ = Y1;
            }
            break;
        case PixelCoding::Yuv411:  // U Y Y V Y Y per four pixels
            for (std::uint32_t i = 0; i < count; i += 4) {
                std::uint8_t Y[4], U = 128, V = 128, u = 0, v = 0;
                // Only the first pixel's chroma is kept; that of the other three goes to u and v
                // and is dropped.
                for (std::uint32_t j = 0; j < 4; ++j) {
                    rgb8(i + j, rgb);
                    yuvOf(rgb, Y[j], j == 0 ? U : u, j == 0 ? V : v);
                }
                *p++ = U, *p++ = Y[0], *p++ = Y[1], *p++ = V, *p++ = Y[2], *p++ = Y[3];
            }
            break;
    }
}

// Makes the frame once without noise and once with noise pattern 0, and keeps the clean bytes and
// the difference. copyNoisy() builds each frame's noise from these two without shading again.
void FramePattern::buildFrames() {
    const std::uint32_t w = geometry_.width, h = geometry_.height, n = channels();
    clean_.assign(geometry_.frameBytes, 0);
    std::vector<std::uint8_t> noisy(settings_.testPattern ? 0 : geometry_.frameBytes, 0);
    const std::uint32_t group = groupOf(geometry_.coding);
    // A 642-pixel row in groups of 4 has 640 whole-group pixels; the bytes after them stay 0.
    const std::uint32_t rowPixels = w / group * group;  // whole packing groups only
    double sum = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::size_t at = std::size_t{bytesFor(w)} * y;
        // Rows that would run past frameBytes are left out, so a short frame is never overrun.
        if (at + bytesFor(rowPixels) > clean_.size()) break;
        const std::uint16_t* levels = still_.data() + std::size_t{w} * y * n;
        shadeRow(y, 0, rowPixels, levels, kNoNoise, clean_.data() + at, (y & 3) == 0 ? &sum : nullptr);
        if (!noisy.empty()) shadeRow(y, 0, rowPixels, levels, 0, noisy.data() + at, nullptr);
    }
    // Matches what shadeRow() adds up: a 640 x 480 frame has 160 x 120 = 19200 samples, from every
    // fourth column of every fourth row.
    const double samples = std::ceil(h / 4.0) * std::ceil(rowPixels / 4.0);
    if (samples > 0) mean_ = sum / samples;
    // The noise of each sample: what the sensor's noise made of it.
    residual_.clear();
    // At most one of the two residuals is filled, the 16-bit one for wide codings and the byte one
    // for the rest. prepare() takes both being empty as a frame without noise.
    residual8_.clear();
    if (!noisy.empty()) {
        if (runs_.empty()) buildRuns();
        if (isWide(geometry_.coding)) {
            const bool big = settings_.bigEndian16;
            auto sample = [big](const std::uint8_t* p) { return big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]; };
            residual_.resize(clean_.size() / 2);
            for (std::size_t i = 0; i < residual_.size(); ++i)
                residual_[i] = static_cast<std::int16_t>(
                    std::clamp(sample(&noisy[2 * i]) - sample(&clean_[2 * i]), -32768, 32767));
        } else {
            residual8_.resize(clean_.size());
            // Held to -127 rather than -128, so that the negated value also fits a signed byte.
            for (std::size_t i = 0; i < residual8_.size(); ++i)
                residual8_[i] = static_cast<std::int8_t>(std::clamp(noisy[i] - clean_[i], -127, 127));
        }
    }
    framesReady_ = true;
}

// Each run ends before byte end and names the sensor row whose sign its bytes share. At a vertical
// step of 2 from the top, frame row 3 has its centre at 7.0 and gets cell 7.
void FramePattern::buildRuns() {
    // The frame's bytes by the sensor row they show, in frame order.
    const std::uint32_t w = geometry_.width, h = geometry_.height;
    const std::uint32_t group = groupOf(geometry_.coding);
    const std::uint32_t rowPixels = w / group * group;
    runs_.clear();
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t rowStart = bytesFor(w) * y;
        if (rowStart + bytesFor(rowPixels) > geometry_.frameBytes) break;
        // A row's sensor row; the rows of further sensors lie below the first's.
        runs_.push_back({rowStart + bytesFor(w), static_cast<std::uint64_t>(std::max(0.0, sensorY(y)))});
    }
    // Covers the bytes after the last whole row, so that the runs reach the end of the frame.
    if (runs_.empty() || runs_.back().end < geometry_.frameBytes) runs_.push_back({geometry_.frameBytes, 0});
}

// Cell 70 uses bit 6 of word 1. The result depends only on the word and on noiseKey_, so a row has
// the same sign however the frame is cut into copies.
std::uint64_t FramePattern::noiseSigns(std::uint64_t word) const {
    // One 64-bit mix gives the signs of 64 cells of a row.
    std::uint64_t h = noiseKey_ ^ (word + 1) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

// Adds or subtracts each sensor row's stored noise as its sign says, which makes frames differ
// without shading them anew. The caller must already have limited the range to the size of clean_.
void FramePattern::copyNoisy(std::uint8_t* out, std::uint32_t offset, std::uint32_t n, bool streaming) const {
    // Made a block at a time in a buffer that stays in the cache, then copied on as any frame is.
    constexpr std::uint32_t kBlock = 4096;
    alignas(64) std::uint8_t block[kBlock];
    const bool wide = isWide(geometry_.coding);
    const bool big = settings_.bigEndian16;
    // The largest code of the significant bits; the codes below keep their zero low bits.
    const std::uint32_t bits = std::clamp<std::uint32_t>(settings_.significantBits, 9, 16);
    const std::int32_t top = wide ? static_cast<std::int32_t>(((1u << bits) - 1) << (16 - bits)) : 255;
    const std::uint8_t* clean = clean_.data();
    const std::int16_t* noise = residual_.data();
    // Finds the first run that ends after offset, so a copy can start in the middle of a row.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), offset,
                                [](std::uint32_t at, const NoiseRun& r) { return at < r.end; });
    // No cell divided by 64 reaches this start value, so the first run always fetches its signs.
    std::uint64_t word = ~std::uint64_t{0}, signs = 0;
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t from = offset + done;
        const std::uint32_t length = std::min(kBlock, n - done);
        for (std::uint32_t at = from; at < from + length && run != runs_.end();) {
            const std::uint32_t end = std::min(from + length, run->end);
            if (run->cell / 64 != word) {
                word = run->cell / 64;
                signs = noiseSigns(word);
            }
            const std::int32_t sign = (signs >> (run->cell % 64)) & 1 ? -1 : 1;
            std::uint8_t* o = block + (at - from);
            if (!wide) {
                const std::uint8_t* c = clean + at;
                const std::int8_t* r = residual8_.data() + at;
                const std::uint32_t count = end - at;
                std::uint32_t i = 0;
#if defined(__SSE2__)
                // Sixteen samples at a time, with saturation: as signed bytes about 128, the noise
                // added or taken away.
                const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80)), zero = _mm_setzero_si128();
                for (; i + 16 <= count; i += 16) {
                    // Flipping the top bit maps 0..255 to -128..127, where signed saturation does
                    // the same as a clamp to 0..255. 250 plus 10 becomes 122 + 10, saturates at
                    // 127 and returns as 255.
                    const __m128i bytes = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i)), bias);
                    __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
                    if (sign < 0) n = _mm_subs_epi8(zero, n);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_xor_si128(_mm_adds_epi8(bytes, n), bias));
                }
#endif
                // Handles the bytes left over from the blocks of sixteen, or all of them without
                // SSE2, with the same result.
                for (; i < count; ++i) o[i] = static_cast<std::uint8_t>(std::clamp(c[i] + sign * r[i], 0, 255));
            } else {
                // Goes byte by byte, because a range or a block may begin or end between the two
                // bytes of a sample.
                for (std::uint32_t i = at; i < end; ++i) {
                    if (i / 2 >= residual_.size()) {  // an odd last byte has no sample
                        o[i - at] = clean[i];
                        continue;
                    }
                    // Sample i / 2; byte i is its high byte where big-endian and i even, or little and i odd.
                    const std::uint32_t s = i / 2;
                    const std::uint8_t* c = clean + 2 * s;
                    const std::int32_t code = big ? c[0] << 8 | c[1] : c[1] << 8 | c[0];
                    const std::int32_t v = std::clamp(code + sign * noise[s], 0, top);
                    const bool high = ((i & 1) == 0) == big;
                    o[i - at] = static_cast<std::uint8_t>(high ? v >> 8 : v);
                }
            }
            at = end;
            // A row cut by the end of a block keeps its run, and the next block goes on with the
            // same sign.
            if (end == run->end) ++run;
        }
        framecopy::copy(out + done, block, length, streaming);
        done += length;
    }
}

// Renders the stretches of each row that the bar touches into packed bytes, background and noise
// included, so copyPrepared() can simply write them over the frame.
void FramePattern::buildOverlay(std::uint32_t step) {
    Overlay& o = overlay_;
    // Set before the early return for test patterns, so their empty overlay counts as built for
    // this step.
    o.ready = true;
    o.step = step;
    o.spans.clear();
    o.bytes.clear();
    const SensorView& v = settings_.view;
    if (settings_.testPattern) return;
    const double sw = v.sensorWidth, sh = v.sensorHeight;
    const Scene::Bar bar = Scene::barAt(sw, sh, step);
    const std::uint32_t group = groupOf(geometry_.coding);
    const std::uint32_t rowPixels = geometry_.width / group * group;
    const std::uint32_t n = channels();
    // One noise for the bar, changing as it moves.
    const std::uint32_t k = step % kNoiseFrames;
    const std::uint32_t rows = rowsPerSensor();
    std::vector<std::uint16_t> levels;
    for (std::uint32_t y = 0; y < geometry_.height; ++y) {
        const std::uint32_t sensor = y / rows;
        auto colourAt = [&](double x, double yy, std::uint16_t* c) {
            const double at = sceneX(sensor, x);
            // Positions beside the bar take the still scene's colour, so sampleRow() can blend the
            // bar's edges with what lies behind.
            if (!Scene::barColour(bar, at, yy, c)) Scene::stillColour(at, yy, sw, sh, c);
        };
        const double top = v.top + (y % rows) * v.stepY;
        // The bar where this sensor sees it; round a head also one turn either side.
        const double turns[3] = {0.0, v.panorama, -v.panorama};
        for (int t = 0; t < (v.panorama > 0 ? 3 : 1); ++t) {
            Scene::Bar seen = bar;
            // Moves the bar into this sensor's view. In a turn of 1000, a bar at 50 lies at -250
            // for a sensor shifted by 300; one turn further it is seen at 750.
            seen.cx += turns[t] - sensor * v.shift;
            double a = 0, b = 0;
            if (!Scene::barSpan(seen, top, top + v.stepY, a, b)) continue;
            // Frame pixels from the span's sensor columns, a pixel either side, whole packing groups.
            double xa = (a - v.left) / v.stepX - 1, xb = (b - v.left) / v.stepX + 1;
            if (settings_.mirror) {
                // Mirroring also swaps the ends: in a row of 640, the span 100 to 150 becomes 490
                // to 540.
                const double ma = geometry_.width - xb, mb = geometry_.width - xa;
                xa = ma;
                xb = mb;
            }
            // Clamped before the conversion to unsigned, which is undefined for negative values.
            xa = std::clamp(std::floor(xa), 0.0, static_cast<double>(rowPixels));
            xb = std::clamp(std::ceil(xb), 0.0, static_cast<double>(rowPixels));
            // The start goes down and the end up to a group boundary: with groups of 4, pixels 5
            // to 10 become 4 to 12.
            const std::uint32_t x0 = static_cast<std::uint32_t>(xa) / group * group;
            const std::uint32_t x1 =
                std::min(rowPixels, (static_cast<std::uint32_t>(xb) + group - 1) / group * group);
            if (x1 <= x0) continue;
            const std::size_t at = o.bytes.size();
            // The span keeps an offset into bytes rather than a pointer, because the vector may
            // move as it grows.
            o.spans.push_back({y, x0, x1, at});
            o.bytes.resize(at + bytesFor(x1 - x0));
            levels.resize(std::size_t{x1 - x0} * n);
            sampleRow(y, x0, x1, colourAt, levels.data());
            shadeRow(y, x0, x1, levels.data(), k, o.bytes.data() + at, nullptr);
        }
    }
}

// Brings every layer up to date for one frame. The comparisons come before geometry_ and settings_
// are overwritten, and the layers are then built in order of dependence: still levels, tables,
// frames, bar, weaving.
void FramePattern::prepare(const FrameGeometry& g, const SensorSettings& s, std::uint64_t timeUs,
                           std::uint64_t sequence) {
    pairs_ = g.layout == SensorLayout::PixelPairs && g.sensors == 2 && g.coding == PixelCoding::Mono16;
    const FrameGeometry& inner = pairs_ ? pairGeometry(g) : g;
    // Lists only what the still levels depend on. A new gain or exposure leaves them alone and
    // rebuilds just the tables, frames and bar.
    const bool stillChanged = !sameGeometry(inner) || !haveStill_ || s.view != settings_.view ||
                              s.mirror != settings_.mirror || s.tile != settings_.tile ||
                              s.rawBayer != settings_.rawBayer || s.testPattern != settings_.testPattern ||
                              s.colourSensor != settings_.colourSensor;
    const bool settingsChanged = stillChanged || !haveTables_ || !(s == settings_);
    geometry_ = inner;
    if (settingsChanged) settings_ = s;
    if (stillChanged) {
        buildStill();
        runs_.clear();  // the frame's pixels see other sensor cells
    }
    if (settingsChanged) {
        buildTables();
        framesReady_ = false;
        overlay_.ready = false;
    }
    if (!framesReady_) buildFrames();
    // Test patterns carry no noise: one frame serves them all.
    noisy_ = !s.testPattern && (!residual_.empty() || !residual8_.empty());
    // A new sequence number gives new row signs, and the seed sets cameras with different seeds
    // apart. The same seed and sequence repeat the same noise.
    noiseKey_ = (std::uint64_t{s.seed} << 32 | (sequence & 0xFFFFFFFF)) * 0xD6E8FEB86659FD93ull + (sequence >> 32);
    const std::uint32_t step = Scene::angleStep(timeUs);
    // The bar is drawn again only when the time reaches another angle step or the settings have
    // changed.
    if (!overlay_.ready || overlay_.step != step) buildOverlay(step);
    if (pairs_) weavePairs();
}

// Comes last in prepare(), since it needs the finished frame, noise key and bar. Byte i of the
// first image goes to 2i and byte i of the second to 2i + 1.
void FramePattern::weavePairs() {
    // The two images one under the other, bar and all, then each pixel's two samples side by side.
    const std::uint32_t bytes = geometry_.frameBytes, half = bytes / 2;
    std::vector<std::uint8_t> stacked(bytes);
    copyPrepared(stacked.data(), 0, bytes, false);
    woven_.resize(bytes);
    for (std::uint32_t i = 0; i < half; ++i) {
        woven_[2 * i] = stacked[i];
        woven_[2 * i + 1] = stacked[half + i];
    }
}

// Writes up to n bytes from offset on, fewer at the frame's end and none beyond it. No state
// changes, so a frame may be fetched in pieces and in any order.
void FramePattern::copy(std::uint8_t* out, std::uint32_t offset, std::uint32_t n) const {
    if (pairs_) {
        if (offset >= woven_.size()) return;
        n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(woven_.size() - offset));
        framecopy::copy(out, woven_.data() + offset, n, streamed());
        if (streamed()) framecopy::finish();
        return;
    }
    copyPrepared(out, offset, n, streamed());
}

bool FramePattern::streamed() const { return geometry_.frameBytes >= framecopy::kStreamingFrameBytes; }

// Copies the base frame first and the bar second; the other way round the base would cover the
// bar.
void FramePattern::copyPrepared(std::uint8_t* out, std::uint32_t offset, std::uint32_t n, bool streaming) const {
    const auto& frame = clean_;
    if (offset >= frame.size()) return;
    n = std::min<std::uint32_t>(n, static_cast<std::uint32_t>(frame.size() - offset));
    if (noisy_)
        copyNoisy(out, offset, n, streaming);
    else
        framecopy::copy(out, frame.data() + offset, n, streaming);
    if (streaming) framecopy::finish();  // before the bar's bytes are written over the streamed ones
    // Patch the bar's spans that fall in [offset, offset + n).
    const std::uint32_t rowBytes = bytesFor(geometry_.width);
    const std::uint64_t end = std::uint64_t{offset} + n;
    for (const Span& span : overlay_.spans) {
        const std::uint64_t a = std::uint64_t{rowBytes} * span.y + bytesFor(span.x0);
        const std::uint64_t b = a + bytesFor(span.x1 - span.x0);
        if (b <= offset || a >= end) continue;
        // For a span of bytes 1000 to 1100 and a copy of 500 bytes from 1050, the overlap is 1050
        // to 1100: 50 bytes, read 50 into the span and written at the start of out.
        const std::uint64_t from = std::max<std::uint64_t>(a, offset), to = std::min(b, end);
        std::memcpy(out + (from - offset), overlay_.bytes.data() + span.at + (from - a), to - from);
    }
}

// Builds every layer from nothing for a single frame, so a stream of frames is better served by
// one pattern that is kept. Equal arguments give equal bytes.
std::vector<std::uint8_t> FramePattern::render(const FrameGeometry& g, const SensorSettings& s, std::uint64_t timeUs,
                                               std::uint64_t sequence) {
    FramePattern p;
    p.prepare(g, s, timeUs, sequence);
    std::vector<std::uint8_t> out(g.frameBytes);
    p.copy(out.data(), 0, g.frameBytes);
    return out;
}

// Overwrites the first eight image bytes with serial and sequence, high byte first: serial
// 0x01020304 is stored as 01 02 03 04. A frame shorter than kStampBytes is left unchanged.
void FramePattern::stamp(std::uint8_t* frame, std::uint32_t bytes, std::uint32_t serial, std::uint32_t sequence) {
    if (bytes < kStampBytes) return;
    for (int i = 0; i < 4; ++i) {
        frame[i] = static_cast<std::uint8_t>(serial >> (24 - 8 * i));
        frame[4 + i] = static_cast<std::uint8_t>(sequence >> (24 - 8 * i));
    }
}

// The frame must have at least eight bytes, as no length is passed to check. Either output may be
// null, and the result is true whatever the bytes hold.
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
