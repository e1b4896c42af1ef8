/*
 * Turns a camera's register contents into the numbers a frame is made with: the part of the sensor
 * seen, exposure, colour gains, mosaic, byte order and look-up table. SensorSettings::read gathers
 * them in one pass, using FeatureReading::read for the standard features and direct register reads
 * for the rest. Nothing is cached here, so a register change counts from the next read. Absolute
 * values go through bounded before use, and an absent shutter, gain, brightness or gamma leaves
 * its setting at the default. The order matters for colour: the tile helps decide colourSensor,
 * which gates the gains, saturation and hue.
 */
#include "sim/driver/sensorsettings.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sim/camera/lookuptable.h"

namespace sim {

namespace {
constexpr std::uint32_t kPresent = 1u << 31;
// Feature inquiry bits (from the least significant end) and control bits.
constexpr std::uint32_t kInqAbsolute = 1u << 30, kInqOnePush = 1u << 28;
constexpr std::uint32_t kCtlAbsolute = 1u << 30, kCtlOnePush = 1u << 26, kCtlOn = 1u << 25, kCtlAuto = 1u << 24;
constexpr std::uint32_t kInqOnOff = 1u << 26;
constexpr std::uint32_t kFeatureInquiry = 0x500, kFeatureControl = 0x800, kFeaturePointer = 0x700;
constexpr std::uint32_t kDataDepth = 0x630, kVCsrInq7 = 0x2E0;
constexpr std::uint32_t kTileRegister = 0x1040, kImageDataFormat = 0x1048, kTestPattern = 0x104C;
constexpr std::uint32_t kRawBayerBit = 1u << 7, kMirrorBit = 1u << 8, kBigEndianBit = 1u << 0;
constexpr std::uint32_t kLutInquiry = 0x1A40, kLutPointer = 0x1A44;
// The ROM is indexed in quadlets, so the byte offset is divided by four, giving 33.
constexpr std::size_t kRomTileQuadlet = (0x484 - 0x400) / 4;
constexpr std::uint32_t kDefaultTile = 0x42474752;  // "BGGR"
// Format 7 CSR: MAX_IMAGE_SIZE_INQ.
constexpr std::uint32_t kMaxImageSize = 0x000;

// Checks the four bytes from the top one down. A register that reads 0 fails, which is what sends
// the caller on to its next source; the arrangement of the letters is not checked.
bool looksLikeTile(std::uint32_t fourcc) {
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>(fourcc >> (24 - 8 * i));
        if (c != 'R' && c != 'G' && c != 'B') return false;
    }
    return true;
}

// A quadlet pointer (offset from 0xFFFF F0000000 in quadlets) as an offset from the command base.
std::uint32_t fromPointer(const SimCamera& camera, std::uint32_t quadlets) {
    // Widened first, because a 32-bit product would wrap: 0x40000000 quadlets would come out as 0.
    const std::uint64_t bytes = std::uint64_t{quadlets} * 4;
    const std::uint32_t base = camera.identity().commandBase;
    // A pointer at or below the command base gives 0, which the callers take as no block.
    return bytes > base ? static_cast<std::uint32_t>(bytes - base) : 0;
}

// Returns the width in the upper 16 bits and the height in the lower 16, or 0 when the mode has no
// usable pointer; callers must test for 0 before splitting it.
std::uint32_t format7MaxSize(const SimCamera& camera, std::uint32_t mode) {
    const std::uint32_t pointer = camera.registerValue(kVCsrInq7 + 4 * mode);
    if (pointer == 0) return 0;
    const std::uint32_t csr = fromPointer(camera, pointer);
    return csr ? camera.registerValue(csr + kMaxImageSize) : 0;
}

SensorView viewOf(const SimCamera& camera, const StreamState& state, const FrameGeometry& g) {
    SensorView v;
    // The sensor is as large as the first Format 7 mode's largest image, else as one of the mode's images.
    const std::uint32_t rows = g.sensors > 1 && g.layout == SensorLayout::Stacked ? g.height / g.sensors : g.height;
    const std::uint32_t full = format7MaxSize(camera, 0);
    v.sensorWidth = full ? full >> 16 : g.width;
    v.sensorHeight = full ? full & 0xFFFF : rows;
    // Either half of the register may be 0. The image's own size then replaces both, raised to at
    // least 1 so that later divisions by the sensor size hold.
    if (v.sensorWidth == 0 || v.sensorHeight == 0) {
        v.sensorWidth = std::max(1u, g.width);
        v.sensorHeight = std::max(1u, rows);
    }
    if (state.format == 7) {
        // A mode whose largest image is smaller bins or subsamples the whole sensor.
        const std::uint32_t max = format7MaxSize(camera, state.format7.mode);
        const std::uint32_t mw = max ? max >> 16 : v.sensorWidth, mh = max ? max & 0xFFFF : v.sensorHeight;
        // The step is sensor pixels per image pixel: a mode at most 640 wide on a 1280 sensor
        // steps by 2, and its left offset of 100 becomes sensor column 200.
        v.stepX = mw ? static_cast<double>(v.sensorWidth) / mw : 1.0;
        v.stepY = mh ? static_cast<double>(v.sensorHeight) / mh : 1.0;
        v.left = state.format7.left * v.stepX;
        v.top = state.format7.top * v.stepY;
    } else if (g.width && rows) {
        v.stepX = static_cast<double>(v.sensorWidth) / g.width;
        v.stepY = static_cast<double>(v.sensorHeight) / rows;
    }
    if (g.sensors > 1 && g.width) {
        // Moves of whole Bayer tiles, so every sensor's mosaic keeps its phase. Sensors round a head
        // share out the scene's turn between them; a stereo rig's stand a twentieth of the width apart.
        const std::uint32_t pixels = g.layout == SensorLayout::Stacked ? g.width / g.sensors : g.width / 20;
        // Rounds up to an even number of image pixels before scaling to the sensor: a width of
        // 1300 gives 65, so 66.
        v.shift = 2 * ((pixels + 1) / 2) * v.stepX;
        if (g.layout == SensorLayout::Stacked) v.panorama = g.width * v.stepX;
    }
    return v;
}

// A value the renderer can use: finite and within [lo, hi] (a register set behind the camera's back
// may hold any float).
double bounded(double v, double lo, double hi, double otherwise) {
    // The finite test has to come first, since clamp would let a NaN through.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : otherwise;
}

// Gives microseconds from either form, the absolute value being in seconds. The result is held
// between 1 us and 60 s, and a NaN or infinity becomes 10 ms.
double rawShutterUs(const FeatureReading& f) {
    const double us = f.absoluteCapable ? static_cast<double>(f.absolute) * 1e6 : f.value * kRawShutterUs;
    return bounded(us, 1.0, 60e6, 10000.0);
}
}  // namespace

// Decodes one feature from its inquiry register, which tells what the camera offers, and its
// control register, which tells what is set. An absent feature returns the untouched default
// reading, so callers test present first.
FeatureReading FeatureReading::read(const SimCamera& camera, std::uint32_t id) {
    FeatureReading f;
    const std::uint32_t inquiry = camera.registerValue(kFeatureInquiry + 4 * id);
    if (!(inquiry & kPresent)) return f;
    const std::uint32_t control = camera.registerValue(kFeatureControl + 4 * id);
    f.present = true;
    f.min = (inquiry >> 12) & 0xFFF;
    f.max = inquiry & 0xFFF;
    // A feature without an on/off switch counts as on, whatever its control bit says.
    f.on = !(inquiry & kInqOnOff) || (control & kCtlOn);
    f.autoOn = (control & kCtlAuto) != 0;
    // The control bit counts only where the inquiry register offers one-push.
    f.onePush = (inquiry & kInqOnePush) && (control & kCtlOnePush);
    f.value = control & 0xFFF;
    f.value2 = (control >> 12) & 0xFFF;
    f.controlOffset = kFeatureControl + 4 * id;
    if (inquiry & kInqAbsolute) {
        const std::uint32_t block = fromPointer(camera, camera.registerValue(kFeaturePointer + 4 * id));
        // Set only with a usable pointer, so callers that see absoluteCapable can rely on
        // absoluteOffset.
        if (block) {
            f.absoluteCapable = true;
            f.absoluteControl = (control & kCtlAbsolute) != 0;
            // The value is the block's third quadlet; the two before it hold the range, which
            // SensorControl reaches by subtracting 8 again.
            f.absoluteOffset = block + 8;
            f.absolute = std::bit_cast<float>(camera.registerValue(block + 8));
        }
    }
    return f;
}

// Relative to 10 ms at 0 dB, which gives 1.0; 20 ms at 20 dB gives 2 x 10 = 20.
double SensorSettings::exposure() const { return shutterUs / 10000.0 * std::pow(10.0, gainDb / 20.0); }

SensorSettings SensorSettings::read(const SimCamera& camera, const StreamState& state, const FrameGeometry& g) {
    SensorSettings s;
    s.seed = camera.identity().serial;
    s.view = viewOf(camera, state, g);

    const FeatureReading shutter = FeatureReading::read(camera, feature::kShutter);
    if (shutter.present) s.shutterUs = rawShutterUs(shutter);
    const FeatureReading gain = FeatureReading::read(camera, feature::kGain);
    if (gain.present) {
        s.gainDb = bounded(gain.absoluteCapable ? static_cast<double>(gain.absolute) : gain.fraction() * kRawGainRangeDb,
                           -40.0, 60.0, 0.0);
    }
    // Brightness spans the lowest 6.25 % of the scale.
    const FeatureReading brightness = FeatureReading::read(camera, feature::kBrightness);
    // The max guards against dividing by zero when the feature reports an upper limit of 0.
    if (brightness.present && brightness.on) s.black = 0.0625 * brightness.value / std::max(1u, brightness.max);
    const FeatureReading gamma = FeatureReading::read(camera, feature::kGamma);
    if (gamma.present && gamma.on) {
        // The integer form runs from 1.0 at fraction 0 to 2.2 at fraction 1.
        s.gamma = bounded(gamma.absoluteCapable ? static_cast<double>(gamma.absolute) : 1.0 + 1.2 * gamma.fraction(),
                          0.1, 10.0, 1.0);
    }

    // The maker's image format: raw mosaic, mirror image, byte order.
    const std::uint32_t format = camera.registerValue(kImageDataFormat);
    const bool formatPresent = (format & kPresent) != 0;
    s.mirror = formatPresent && (format & kMirrorBit);
    // Without the format register 16-bit data is big-endian; with it, the bit decides.
    s.bigEndian16 = !formatPresent || (format & kBigEndianBit);
    const std::uint32_t pattern = camera.registerValue(kTestPattern);
    // Bit 0 wins when both pattern bits are set.
    if (pattern & kPresent) s.testPattern = (pattern & 1) ? 1 : (pattern & 2) ? 2 : 0;

    const FeatureReading wb = FeatureReading::read(camera, feature::kWhiteBalance);
    const bool rawCoding = g.coding == PixelCoding::Raw8 || g.coding == PixelCoding::Raw16;
    const bool monoCoding = g.coding == PixelCoding::Mono8 || g.coding == PixelCoding::Mono16 ||
                            g.coding == PixelCoding::SignedMono16;
    // Colour sensors: Bayer tile from the maker's register, else the ROM's quadlet, else blue-green first.
    std::uint32_t tile = camera.registerValue(kTileRegister);
    if (!looksLikeTile(tile)) {
        const auto rom = camera.configRom();
        // The size test keeps a short ROM from being read past its end; the 0 used instead fails
        // the tile check below.
        tile = rom.size() > kRomTileQuadlet ? rom[kRomTileQuadlet] : 0;
    }
    const bool tileKnown = looksLikeTile(tile);
    // Any one sign of colour is enough: white balance, a known tile, the raw mosaic bit, or a
    // coding that is not monochrome.
    s.colourSensor = wb.present || tileKnown || (formatPresent && (format & kRawBayerBit)) || !monoCoding;
    if (s.colourSensor) {
        s.tile = tileKnown ? tile : kDefaultTile;
        // A mono coding carries the mosaic only when the maker's raw bit is set.
        s.rawBayer = rawCoding || (monoCoding && formatPresent && (format & kRawBayerBit));
        // The sensor's own cast (green strongest), which white balance at the neutral setting cancels.
        s.red = 512.0 / kNeutralRed;
        s.blue = 512.0 / kNeutralBlue;
        if (wb.present && wb.on) {
            // The 512s cancel, leaving value / kNeutralRed, which is 1 at the neutral setting.
            // SensorControl relies on this: dividing the register value by this gain leads back to
            // the neutral value.
            s.red *= wb.value / 512.0;
            s.blue *= wb.value2 / 512.0;
        }
        const FeatureReading sat = FeatureReading::read(camera, feature::kSaturation);
        const FeatureReading hue = FeatureReading::read(camera, feature::kHue);
        if (sat.present && sat.on) {
            s.colourAdjust = true;
            // The absolute form is in percent, so 100 gives 1.0; the integer form reaches 1.0 at
            // half its range.
            s.saturation = bounded(
                sat.absoluteCapable ? static_cast<double>(sat.absolute) / 100.0 : 2.0 * sat.fraction(), 0.0, 8.0, 1.0);
        }
        if (hue.present && hue.on) {
            s.colourAdjust = true;
            // The integer form is centred: fraction 0.5 gives 0 degrees, 0.75 gives 90.
            s.hueDegrees = bounded(
                hue.absoluteCapable ? static_cast<double>(hue.absolute) : 360.0 * hue.fraction() - 180.0, -360.0, 360.0,
                0.0);
        }
    }
    if (g.coding == PixelCoding::Raw8 || monoCoding) s.colourAdjust = false;
    const std::uint32_t depth = camera.registerValue(kDataDepth) >> 24;
    // Only 9 to 16 bits are taken from the register; other depths leave the default.
    if (depth > 8 && depth <= 16) s.significantBits = depth;

    const std::uint32_t lut = camera.registerValue(kLutInquiry);
    if ((lut & kPresent) && (lut & (1u << 25))) {
        // A channel count of 0 is read as one channel.
        const std::uint32_t channels = std::max(1u, (lut >> 26) & 7);
        const std::uint32_t bits = (lut >> 16) & 0xFF, entries = lut & 0xFFFF;
        const std::uint32_t data = fromPointer(camera, camera.registerValue(kLutPointer));
        // lutOn is set only inside this test, so an inquiry with no data block, an unusable bit
        // width or fewer than two entries leaves the table off.
        if (data && bits > 0 && bits <= 16 && entries > 1) {
            std::vector<std::uint32_t> quadlets(LookUpTable::blockQuadlets(channels, bits, entries));
            // The block is read one quadlet at a time, 4 bytes apart, and decoded only once
            // complete.
            for (std::uint32_t i = 0; i < quadlets.size(); ++i) quadlets[i] = camera.registerValue(data + 4 * i);
            s.lutOn = true;
            s.lutChannels = channels;
            s.lutBits = bits;
            s.lutEntries = entries;
            s.lut = LookUpTable::decode(channels, bits, entries, quadlets);
        }
    }
    return s;
}

}  // namespace sim
