// What the simulated sensor images: the scene through each camera's own settings, judged by image
// statistics (means, ratios, spreads), never by pixel dumps.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "sdk/convert/imageconverter.h"
#include "sim/driver/framepattern.h"
#include "sim/driver/scene.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint32_t kCommandBase = 0xF0F00000;
// The colour camera's absolute value registers (the float of each block).
constexpr std::uint32_t kAbsShutter = 0x918, kAbsGain = 0x928;
constexpr std::uint32_t kBrightness = 0x800, kWhiteBalance = 0x80C, kSaturation = 0x814;
constexpr std::uint32_t kImageDataFormat = 0x1048, kPresent = 0x80000000;

struct Box {
    std::uint32_t x0, y0, x1, y1;
};

// A camera on its own bus, and frames rendered from its registers as the stream would make them.
struct Sensor {
    explicit Sensor(const std::string& profile = "colour-f7") : bus{{profile, 1234}} {}
    sim::TestBus bus;
    sim::SimCamera& camera() { return bus.camera(0); }

    void write(std::uint32_t offset, std::uint32_t value) {
        ASSERT_EQ(camera().writeQuadlet(0xFFFF, kCommandBase + offset, value), 0u) << std::hex << offset;
    }
    void writeFloat(std::uint32_t offset, float value) { write(offset, std::bit_cast<std::uint32_t>(value)); }
    // Exposure 1 (10 ms at 0 dB), no black level: the chart comes out at its printed values.
    void plainExposure() {
        writeFloat(kAbsShutter, 0.010F);
        writeFloat(kAbsGain, 0.0F);
        write(kBrightness, kPresent | 0);
    }
    // White balance at the sensor's neutral setting, saturation (on at power-up, 125 %) off.
    void plainColour() {
        write(kWhiteBalance, kPresent | 1u << 25 | 704u << 12 | 560u);
        write(kSaturation, kPresent | 1278);
    }

    sim::StreamState state;
    sim::FrameGeometry geometry;
    // The current mode, or a Format 7 region of mode `mode` in `coding`.
    void useMode() {
        state = camera().streamState();
        geometry = sim::FrameGeometry::of(state);
    }
    void useRegion(std::uint32_t mode, std::uint32_t left, std::uint32_t top, std::uint32_t w, std::uint32_t h,
                   sim::PixelCoding coding) {
        state = camera().streamState();
        state.format = 7;
        state.format7 = {mode, left, top, w, h, static_cast<std::uint32_t>(coding), 4096, 0, true};
        geometry = sim::FrameGeometry::of(state);
    }
    std::vector<std::uint8_t> frame(std::uint64_t sequence = 0, std::uint64_t timeUs = 0) {
        if (!geometry.valid) useMode();
        return sim::FramePattern::render(geometry, sim::SensorSettings::read(camera(), state, geometry), timeUs,
                                         sequence);
    }
    // The sensor box of a scene box, in the frame's pixels (the whole sensor in the frame).
    Box inFrame(const sim::Scene::Box& b, double sensorW, double sensorH, double inset = 0.2) const {
        const double dx = (b.x1 - b.x0) * inset, dy = (b.y1 - b.y0) * inset;
        const double sx = geometry.width / sensorW, sy = geometry.height / sensorH;
        return {static_cast<std::uint32_t>((b.x0 + dx) * sx), static_cast<std::uint32_t>((b.y0 + dy) * sy),
                static_cast<std::uint32_t>((b.x1 - dx) * sx), static_cast<std::uint32_t>((b.y1 - dy) * sy)};
    }
};

double mean8(const std::vector<std::uint8_t>& f, std::uint32_t width, Box b, std::uint32_t step = 1,
             std::uint32_t offset = 0) {
    double sum = 0;
    std::size_t n = 0;
    for (std::uint32_t y = b.y0; y < b.y1; ++y)
        for (std::uint32_t x = b.x0; x < b.x1; ++x) {
            sum += f[(std::size_t{y} * width + x) * step + offset];
            ++n;
        }
    return n ? sum / n : 0;
}
double mean8(const std::vector<std::uint8_t>& f) {
    double sum = 0;
    for (std::size_t i = sim::FramePattern::kStampBytes; i < f.size(); ++i) sum += f[i];
    return sum / static_cast<double>(f.size() - sim::FramePattern::kStampBytes);
}

constexpr double kSensorW = 1624, kSensorH = 1224;  // the colour camera's sensor

TEST(SensorImage, TheSceneHasTheChartsStepsAndAFullRangeOfLevels) {
    Sensor s;
    s.plainExposure();
    const auto f = s.frame();
    // The grey steps run from black to white; the histogram is spread, not one flat ramp.
    const double black = mean8(f, 640, s.inFrame(sim::Scene::greyStepBox(0, kSensorW, kSensorH), kSensorW, kSensorH));
    const double white = mean8(f, 640, s.inFrame(sim::Scene::greyStepBox(11, kSensorW, kSensorH), kSensorW, kSensorH));
    EXPECT_LT(black, 3);
    EXPECT_GT(white, 250);
    for (std::uint32_t i = 1; i < sim::Scene::kGreySteps; ++i) {
        const auto step = [&](std::uint32_t k) {
            return mean8(f, 640, s.inFrame(sim::Scene::greyStepBox(k, kSensorW, kSensorH), kSensorW, kSensorH));
        };
        EXPECT_GT(step(i), step(i - 1) + 15) << i;
    }
}

// Each setting of light raises the mean; gain and shutter saturate at full scale.
TEST(SensorImage, BrightnessGainAndShutterRaiseTheMeanAndSaturate) {
    struct Case {
        const char* name;
        std::function<void(Sensor&, double)> set;
        std::vector<double> values;
        bool saturates;
    };
    const Case cases[] = {
        {"brightness", [](Sensor& s, double v) { s.write(kBrightness, kPresent | static_cast<std::uint32_t>(v)); },
         {0, 64, 128, 255}, false},
        {"gain dB", [](Sensor& s, double v) { s.writeFloat(kAbsGain, static_cast<float>(v)); }, {-2, 4, 10, 24},
         true},
        {"shutter s", [](Sensor& s, double v) { s.writeFloat(kAbsShutter, static_cast<float>(v)); },
         {0.002, 0.006, 0.02, 0.08}, true},
    };
    for (const Case& c : cases) {
        Sensor s;
        s.plainExposure();
        double last = -1;
        std::vector<std::uint8_t> f;
        for (double v : c.values) {
            c.set(s, v);
            f = s.frame();
            const double m = mean8(f);
            EXPECT_GT(m, last + 2) << c.name << " " << v;
            last = m;
        }
        if (c.saturates) {
            // The white step sits at full scale, noise and all.
            const Box white = s.inFrame(sim::Scene::greyStepBox(11, kSensorW, kSensorH), kSensorW, kSensorH);
            EXPECT_EQ(mean8(f, 640, white), 255.0) << c.name;
        }
    }
}

TEST(SensorImage, DoublingTheShutterDoublesTheSignalBelowSaturation) {
    Sensor s;
    s.plainExposure();
    s.writeFloat(kAbsShutter, 0.002F);
    const double once = mean8(s.frame());
    s.writeFloat(kAbsShutter, 0.004F);
    const double twice = mean8(s.frame());
    EXPECT_NEAR(twice / once, 2.0, 0.04);
}

TEST(SensorImage, NoiseGrowsWithGain) {
    // The same light (shutter x gain) at two gains: the frame-to-frame spread on the plain background.
    auto spread = [](float shutter, float gainDb) {
        Sensor s;
        s.plainExposure();
        s.writeFloat(kAbsShutter, shutter);
        s.writeFloat(kAbsGain, gainDb);
        const auto a = s.frame(0), b = s.frame(1);
        double sum = 0, sum2 = 0;
        std::size_t n = 0;
        // Background left of the star, below the grey steps.
        for (std::uint32_t y = 90; y < 110; ++y)
            for (std::uint32_t x = 360; x < 380; ++x) {
                const double d = a[y * 640 + x] - b[y * 640 + x];
                sum += d;
                sum2 += d * d;
                ++n;
            }
        return std::sqrt(sum2 / n - (sum / n) * (sum / n));
    };
    const double low = spread(0.016F, 0.0F), high = spread(0.004F, 12.04F);
    EXPECT_GT(low, 0.3);  // there is noise at all
    EXPECT_GT(high, 2.5 * low);
    // Seeded: the same frame twice is the same.
    Sensor s;
    EXPECT_EQ(s.frame(3), s.frame(3));
}

// A sensor's noise is new in every frame: no two frames of a stream share it, the frame-to-frame spread
// is the sensor's noise, and the mean of many frames comes closer to the light with every frame added
// (a sixteenth of the noise's variance for sixteen). In 8-bit and 16-bit samples alike.
TEST(SensorImage, EveryFrameHasNoiseOfItsOwn) {
    const struct {
        const char* what;
        std::uint32_t mode;  // of format 0
        std::uint32_t bytes;
    } cases[] = {{"Mono8", 5, 1}, {"Mono16", 6, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sensor s;
        s.plainExposure();
        s.writeFloat(kAbsShutter, 0.004F);
        s.writeFloat(kAbsGain, 12.04F);
        s.write(0x604, c.mode << 29);
        s.useMode();
        constexpr int kFrames = 32;
        std::vector<std::vector<double>> frames;
        for (int i = 0; i < kFrames; ++i) {
            const auto f = s.frame(static_cast<std::uint64_t>(i));
            std::vector<double> v;
            // Background left of the star, below the grey steps.
            for (std::uint32_t y = 90; y < 110; ++y)
                for (std::uint32_t x = 360; x < 380; ++x) {
                    const std::size_t at = (std::size_t{y} * 640 + x) * c.bytes;
                    v.push_back(c.bytes == 1 ? f[at] : (f[at] << 8 | f[at + 1]) / 256.0);
                }
            frames.push_back(std::move(v));
        }
        EXPECT_EQ(s.frame(3), s.frame(3));  // seeded: a sequence repeats
        auto spread = [](const std::vector<double>& a, const std::vector<double>& b) {
            double sum = 0, sum2 = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                sum += a[i] - b[i];
                sum2 += (a[i] - b[i]) * (a[i] - b[i]);
            }
            return std::sqrt(sum2 / a.size() - (sum / a.size()) * (sum / a.size()));
        };
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j) EXPECT_NE(frames[i], frames[j]) << i << " and " << j;
        // Frames two apart differ as much as neighbours do.
        const double single = spread(frames[0], frames[1]);
        EXPECT_GT(single, 1.0);
        EXPECT_NEAR(spread(frames[0], frames[2]) / single, 1.0, 0.3);
        EXPECT_NEAR(spread(frames[0], frames[4]) / single, 1.0, 0.3);
        // Two means of sixteen frames each: a quarter of one frame's spread.
        std::vector<double> even(frames[0].size()), odd(frames[0].size());
        for (int i = 0; i < kFrames; ++i)
            for (std::size_t p = 0; p < even.size(); ++p) (i < kFrames / 2 ? even : odd)[p] += frames[i][p] / (kFrames / 2);
        EXPECT_NEAR(spread(even, odd) / single, 0.25, 0.1);
    }
}

TEST(SensorImage, WhiteBalanceMovesTheRedBlueRatioOfTheGreyPatch) {
    struct Case {
        std::uint32_t vr, ub;
        double redOverGreen, blueOverGreen;
    };
    const Case cases[] = {
        {560, 704, 1.0, 1.0},           // the sensor's neutral setting
        {700, 704, 700.0 / 560, 1.0},   // more red
        {560, 528, 1.0, 528.0 / 704},   // less blue
    };
    for (const Case& c : cases) {
        Sensor s;
        s.plainExposure();
        s.plainColour();
        s.write(0x604, 4u << 29);  // 640 x 480 RGB
        s.write(kWhiteBalance, kPresent | 1u << 25 | c.ub << 12 | c.vr);
        const auto f = s.frame();
        const Box grey = s.inFrame(sim::Scene::patchBox(sim::Scene::kNeutralPatch, kSensorW, kSensorH), kSensorW,
                                   kSensorH);
        const double r = mean8(f, 640, grey, 3, 0), g = mean8(f, 640, grey, 3, 1), b = mean8(f, 640, grey, 3, 2);
        ASSERT_EQ(f.size(), 640u * 480u * 3);
        EXPECT_NEAR(r / g, c.redOverGreen, 0.03) << c.vr << "/" << c.ub;
        EXPECT_NEAR(b / g, c.blueOverGreen, 0.03) << c.vr << "/" << c.ub;
    }
}

// Gamma lifts the middle tones and keeps black and white; saturation and hue act on colour alone.
TEST(SensorImage, GammaSaturationAndHueShapeTheColourOutput) {
    constexpr std::uint32_t kOn = 1u << 25;
    auto rgbOf = [](Sensor& s, const sim::Scene::Box& box) {
        const auto f = s.frame();
        const Box b = s.inFrame(box, kSensorW, kSensorH);
        return std::array<double, 3>{mean8(f, 640, b, 3, 0), mean8(f, 640, b, 3, 1), mean8(f, 640, b, 3, 2)};
    };
    const sim::Scene::Box mid = sim::Scene::greyStepBox(5, kSensorW, kSensorH);
    const sim::Scene::Box white = sim::Scene::greyStepBox(11, kSensorW, kSensorH);
    const sim::Scene::Box red = sim::Scene::patchBox(14, kSensorW, kSensorH);
    Sensor s;
    s.plainExposure();
    s.plainColour();
    s.write(0x604, 4u << 29);  // 640 x 480 RGB
    const auto plainMid = rgbOf(s, mid), plainRed = rgbOf(s, red);
    EXPECT_GT(plainRed[0], 2 * plainRed[1]);

    s.write(0x818, kPresent | kOn | 1024);  // gamma on, then 2.0 through its absolute value
    s.writeFloat(0x948, 2.0F);
    const auto gammaMid = rgbOf(s, mid);
    EXPECT_GT(gammaMid[1], plainMid[1] * 1.3);
    EXPECT_NEAR(rgbOf(s, white)[1], 255, 2);
    s.write(0x818, kPresent | 1024);  // off again

    s.write(kSaturation, kPresent | kOn | 0);  // no colour left
    const auto grey = rgbOf(s, red);
    EXPECT_NEAR(grey[0], grey[1], 3);
    EXPECT_NEAR(grey[2], grey[1], 3);
    EXPECT_NEAR(rgbOf(s, mid)[1], plainMid[1], 2);  // greys untouched

    s.write(kSaturation, kPresent | kOn | 1024);
    s.writeFloat(0x988, 100.0F);  // 100 %
    s.write(0x810, kPresent | kOn | 2048);
    s.writeFloat(0x978, 180.0F);  // the hue turned half round: red comes out cyan
    const auto turned = rgbOf(s, red);
    EXPECT_LT(turned[0], turned[1]);
    EXPECT_LT(turned[0], turned[2]);
}

TEST(SensorImage, RawBayerConvertedThroughTheSdkGivesBackTheScenesColours) {
    Sensor s;
    s.plainExposure();
    s.plainColour();
    s.useRegion(0, 0, 0, 1624, 1224, sim::PixelCoding::Raw8);
    auto raw = s.frame();
    s.useRegion(0, 0, 0, 1624, 1224, sim::PixelCoding::Rgb8);
    const auto rgb = s.frame();
    // The colour camera says nothing of its tile: blue-green first.
    ImageRecord in{};
    in.rows = 1224;
    in.columns = 1624;
    in.rowIncrement = 1624;
    in.pixelFormat = PixelFormatRaw8;
    in.data = raw.data();
    std::vector<std::uint8_t> bgru(std::size_t{1624} * 1224 * 4);
    ImageRecord out{};
    out.pixelFormat = PixelFormatBgru;
    out.data = bgru.data();
    ASSERT_EQ(sdk::convertImage(in, out, sdk::TileOrder::Bggr), VistrelOk);
    double squared = 0;
    const std::size_t pixels = std::size_t{1624} * 1224;
    for (std::size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            const double d = static_cast<double>(bgru[4 * i + 2 - c]) - rgb[3 * i + c];
            squared += d * d;
        }
    const double psnr = 10 * std::log10(255.0 * 255.0 / (squared / (3.0 * pixels)));
    EXPECT_GE(psnr, 30.0);
    // Every patch of the chart within a few levels of its printed colour.
    s.geometry.width = 1624;
    s.geometry.height = 1224;
    for (std::uint32_t i = 0; i < sim::Scene::kPatches; ++i) {
        const Box b = s.inFrame(sim::Scene::patchBox(i, kSensorW, kSensorH), kSensorW, kSensorH);
        const std::uint8_t* srgb = sim::Scene::patchSrgb(i);
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            std::size_t n = 0;
            for (std::uint32_t y = b.y0; y < b.y1; ++y)
                for (std::uint32_t x = b.x0; x < b.x1; ++x, ++n) sum += bgru[(std::size_t{y} * 1624 + x) * 4 + 2 - c];
            EXPECT_NEAR(sum / n, srgb[c], 4.0) << "patch " << i << " channel " << c;
        }
    }
}

TEST(SensorImage, AFormat7RegionIsTheSameCropOfTheFullFrameAndBinningShowsTheWholeScene) {
    Sensor s;
    s.useRegion(0, 0, 0, 1624, 1224, sim::PixelCoding::Mono8);
    const std::uint64_t t = 1234567;  // the turning bar in the crop too
    const auto full = s.frame(5, t);
    s.useRegion(0, 1000, 800, 400, 300, sim::PixelCoding::Mono8);
    const auto crop = s.frame(5, t);
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < 300; ++y)
        for (std::uint32_t x = 0; x < 400; ++x)
            differing += crop[y * 400 + x] != full[(800 + y) * 1624 + 1000 + x];
    EXPECT_EQ(differing, 0u);
    // The binned mode (half the size each way) sees all of it: the same mean, within the noise.
    s.useRegion(1, 0, 0, 812, 612, sim::PixelCoding::Mono8);
    const auto binned = s.frame(5, t);
    EXPECT_NEAR(mean8(binned), mean8(full), 1.5);
}

// Absolute values set behind the camera's back (bus description overrides) may be any float: the
// sensor falls back to usable values instead of computing with them.
TEST(SensorImage, AbsoluteValuesThatAreNotNumbersFallBackToUsableOnes) {
    Sensor s;
    s.camera().setRegister(kAbsGain, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    s.camera().setRegister(kAbsShutter, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()));
    s.camera().setRegister(0x988, std::bit_cast<std::uint32_t>(std::numeric_limits<float>::infinity()));
    s.write(kSaturation, kPresent | 1u << 25 | 1278);
    s.write(0x604, 4u << 29);  // RGB: saturation applies
    s.useMode();
    const sim::SensorSettings settings = sim::SensorSettings::read(s.camera(), s.state, s.geometry);
    EXPECT_EQ(settings.gainDb, 0.0);
    EXPECT_LE(settings.shutterUs, 60e6);
    EXPECT_LE(settings.saturation, 8.0);
    const auto f = s.frame();
    EXPECT_GT(mean8(f), 0.0);
}

TEST(SensorImage, MirrorFlipsEveryRow) {
    Sensor s;
    const auto plain = s.frame(2, 500000);
    s.write(kImageDataFormat, kPresent | 1u << 8);
    const auto mirrored = s.frame(2, 500000);
    std::size_t differing = 0;
    for (std::uint32_t y = 1; y < 480; ++y)
        for (std::uint32_t x = 0; x < 640; ++x) differing += mirrored[y * 640 + x] != plain[y * 640 + 639 - x];
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(plain, mirrored);
}

TEST(SensorImage, TheLookUpTableMapsValues) {
    // The monochrome camera's table is always on: 256 entries of 8 bits, four to a quadlet.
    Sensor s("mono-fixed");
    const auto identity = s.frame();
    std::vector<std::uint32_t> inverted(64);
    for (std::uint32_t i = 0; i < 256; ++i) inverted[i / 4] |= (255 - i) << (24 - 8 * (i % 4));
    ASSERT_EQ(s.camera().writeBlock(0xFFFF, kCommandBase + 0x10000, inverted.data(), 64), 0u);
    const auto mapped = s.frame();
    std::size_t wrong = 0;
    for (std::size_t i = sim::FramePattern::kStampBytes; i < identity.size(); ++i) wrong += mapped[i] != 255 - identity[i];
    EXPECT_EQ(wrong, 0u);
}

TEST(SensorImage, SixteenBitFramesCarryTheSignificantBitsAtTheTop) {
    Sensor s;
    s.write(0x604, 6u << 29);  // 640 x 480 Mono16; the maker's format register says low byte first
    const auto f = s.frame();
    ASSERT_EQ(f.size(), 640u * 480u * 2);
    std::uint32_t lowBits = 0, distinct = 0;
    std::vector<bool> seen(65536);
    for (std::size_t i = sim::FramePattern::kStampBytes; i + 1 < f.size(); i += 2) {
        const std::uint32_t v = f[i + 1] << 8 | f[i];
        lowBits |= v & 0xF;
        if (!seen[v]) ++distinct, seen[v] = true;
    }
    EXPECT_EQ(lowBits, 0u);   // 12 significant bits
    EXPECT_GT(distinct, 256u);  // finer than 8 bits
}

TEST(SensorImage, TheBarTurnsSoFramesApartInTimeDiffer) {
    Sensor s;
    const auto a = s.frame(0, 0), b = s.frame(0, 700000);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
    EXPECT_GT(differing, 500u);  // the bar moved
    EXPECT_LT(differing, a.size() / 20);  // and only the bar
}

}  // namespace
