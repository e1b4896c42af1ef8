// The built-in camera profiles. Model names are chosen so that the camera type table finds the type
// each profile stands for; board and sensor words are chosen so the identity's colour, resolution and
// sensor texts come out as that camera's.
#include <algorithm>
#include "sim/camera/cameraprofile.h"

namespace sim {
namespace {

// Index 0 is the top bit, so {0, 1, 2, 3, 4} becomes 0xF8000000. Indexes must lie between 0 and 31
// for the shift to be valid.
constexpr std::uint32_t rates(std::initializer_list<std::uint32_t> list) {
    std::uint32_t mask = 0;
    for (std::uint32_t r : list) mask |= 1u << (31 - r);
    return mask;
}
// Colour codings use the same bit order as rates: {0, 5} gives 0x84000000. Format7Mode tests ids
// against this mask.
constexpr std::uint32_t codings(std::initializer_list<std::uint32_t> ids) {
    return rates(ids);
}
// The array parameter accepts exactly four characters plus the terminator, so another literal
// length fails to compile. "BGGR" becomes 0x42474752. The byte casts keep a negative char from
// spreading into the higher bytes.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// Absolute blocks on the maker's cameras: 0x900 + 0x10 k.
constexpr std::uint32_t kAbsAutoExposure = 0x900, kAbsShutter = 0x910, kAbsGain = 0x920,
                        kAbsBrightness = 0x930, kAbsGamma = 0x940, kAbsTriggerDelay = 0x950,
                        kAbsFrameRate = 0x960, kAbsHue = 0x970, kAbsSaturation = 0x980,
                        kAbsTemperature = 0x990;

// Builds the raw-value part of a feature and leaves the other fields at their defaults. Nothing
// checks the numbers, so the caller must keep value between min and max.
FeatureSpec feature(std::uint32_t id, std::uint32_t min, std::uint32_t max, std::uint32_t value) {
    FeatureSpec f;
    f.id = id;
    f.min = min;
    f.max = max;
    f.value = value;
    return f;
}
// The helpers take the feature by value and return the changed copy, which lets them nest in the
// tables below. Each changes its own fields, so the nesting order does not affect the result. The
// block must be distinct for each feature that has one.
FeatureSpec absolute(FeatureSpec f, float absMin, float absMax, std::uint32_t block) {
    f.absolute = true;
    f.absMin = absMin;
    f.absMax = absMax;
    f.absBlock = block;
    return f;
}
// One-push comes with automatic mode unless the caller passes false.
FeatureSpec withAuto(FeatureSpec f, bool onePush = true) {
    f.autoMode = true;
    f.onePush = onePush;
    return f;
}
// The second argument is the starting state; a feature given false can be switched but begins off.
FeatureSpec withOnOff(FeatureSpec f, bool on = true) {
    f.onOff = true;
    f.on = on;
    return f;
}

constexpr std::uint32_t kBasicAdvanced = 1u << 31, kBasicVModeError = 1u << 30, kBasicOptFunc = 1u << 28,
                        kBasic1394b = 1u << 23, kBasicOneShot = 1u << 12, kBasicMultiShot = 1u << 11;
constexpr std::uint32_t kBuildDate2008 = 1205515621;  // 2008-03-14 17:27:01 UTC

CameraProfile colourF7() {
    CameraProfile p;
    p.profile = "colour-f7";
    p.modelName = "Brevanthium BRV-20S4C";
    p.kind = DeviceKind::ImageClass;
    p.maxSpeed = 8;
    p.unitSwVersion = 0x102;
    p.unitSubSwVersion = 0x10;  // IIDC 1.31
    p.vendorUnique = {0x000001, 0x000002, 0x000003, 0x000004};
    p.basicFuncInq =
        kBasicAdvanced | kBasicVModeError | kBasicOptFunc | kBasic1394b | kBasicOneShot | kBasicMultiShot;
    p.memoryChannels = 2;
    p.cameraPower = true;
    p.dataDepth = 8;
    p.colour = true;
    p.fixedModes = {
        {0, 3, rates({0, 1, 2, 3, 4})},     // 640 x 480 YUV 422
        {0, 4, rates({0, 1, 2, 3})},        // 640 x 480 RGB
        {0, 5, rates({0, 1, 2, 3, 4, 5})},  // 640 x 480 Y8
        {0, 6, rates({0, 1, 2, 3, 4})},     // 640 x 480 Y16
        {1, 3, rates({0, 1, 2, 3})},        // 1024 x 768 YUV422
        {1, 5, rates({0, 1, 2, 3, 4})},     // 1024 x 768 Y8
        {2, 2, rates({0, 1, 2, 3, 4})},     // 1280 x 960 Y8
        {2, 5, rates({0, 1, 2, 3})},        // 1600 x 1200 Y8
    };
    // Mode blocks at base + 0xA00 + 0x80 n, the maker's layout.
    Format7Spec full;
    full.mode = 0;
    full.maxWidth = 1624;
    full.maxHeight = 1224;
    full.unitWidth = 8;
    full.unitHeight = 2;
    full.positionUnitWidth = 8;
    full.positionUnitHeight = 2;
    full.colorCodings = codings({0, 2, 4, 5, 9, 10});
    full.colorCodingId = 9;
    full.packetUnit = 8;
    full.csrOffset = 0xA00;
    Format7Spec binned;
    binned.mode = 1;
    binned.maxWidth = 812;
    binned.maxHeight = 612;
    binned.unitWidth = 4;
    binned.unitHeight = 2;
    binned.positionUnitWidth = 4;
    binned.positionUnitHeight = 2;
    binned.colorCodings = codings({0, 5});
    binned.colorCodingId = 0;
    binned.packetUnit = 4;
    binned.csrOffset = 0xA80;
    p.format7 = {full, binned};
    p.startFormat = 0;
    p.startMode = 5;
    p.startRate = 4;

    FeatureSpec wb = withOnOff(withAuto(feature(3, 0, 1023, 512)));
    wb.value2 = 640;
    wb.onePushResult = std::pair<std::uint32_t, std::uint32_t>{560, 704};
    // Read-out in tenths of a kelvin, as IIDC cameras report it: 315.2 K (42 degrees Celsius) over a
    // range of 0 to 100 degrees Celsius; the absolute value is in hundredths of a degree Celsius.
    FeatureSpec temperature = absolute(feature(11, 2731, 3731, 3152), 0.0F, 10000.0F, kAbsTemperature);
    temperature.manual = false;
    p.features = {
        absolute(feature(0, 0, 255, 16), 0.0F, 6.25F, kAbsBrightness),
        withOnOff(withAuto(absolute(feature(1, 1, 1023, 400), -7.585F, 2.414F, kAbsAutoExposure))),
        withAuto(feature(2, 0, 4095, 1024), false),
        wb,
        withOnOff(absolute(feature(4, 0, 4095, 2048), -180.0F, 180.0F, kAbsHue), false),
        withOnOff(withAuto(absolute(feature(5, 0, 4095, 1278), 0.0F, 399.902F, kAbsSaturation), false)),
        withOnOff(absolute(feature(6, 512, 4095, 1024), 0.5F, 3.999F, kAbsGamma), false),
        withAuto(absolute(feature(7, 1, 4095, 533), 0.000020F, 0.0825F, kAbsShutter)),
        withAuto(absolute(feature(8, 0, 1023, 0), -2.81F, 24.0F, kAbsGain)),
        temperature,
        withOnOff(absolute(feature(13, 0, 4095, 0), 0.0F, 0.1F, kAbsTriggerDelay), false),
        withOnOff(withAuto(absolute(feature(15, 1, 1023, 512), 1.0F, 60.0F, kAbsFrameRate), false)),
    };
    p.trigger.present = true;
    // Read-out, on/off, polarity, value readable; sources 0..3; software trigger; modes 0, 1, 3, 14, 15.
    p.trigger.inquiry = 1u << 27 | 1u << 26 | 1u << 25 | 1u << 24 | 0xFu << 20 | 1u << 16 | 1u << 15 |
                        1u << 14 | 1u << 12 | 1u << 1 | 1u << 0;
    p.trigger.control = 1u << 24;  // off, high polarity, source 0, mode 0
    p.lut = {true, 3, 10, 1024, false, 0x10000};

    p.boardExtraInfo = 0x00000001;
    p.mainBoardInfo = 0x01F00123;    // main board family 0x01F
    p.sensorBoardInfo = 0x00500000;  // sensor code 5, colour, high resolution
    p.imageDataFormat = 0x80000000;
    p.testPattern = 0x80000000;
    p.gpioPins = 4;
    p.pio = true;
    p.strobes = true;
    p.hdr = true;
    p.hdrBase = 0x1800;
    p.voltages = {3.3F, 5.0F, 12.0F};
    p.subsampling = 0x80110081;
    p.pixelClock = 48000000.0F;
    p.lineFrequency = 19531.25F;
    p.firmwareVersion = 0x01020003;
    p.firmwareBuildDate = kBuildDate2008;
    p.firmwareText = "1.2.3 release";
    p.frameBuffers = 10;
    p.flash = {true, 10, 6, 0x20000};
    return p;
}

// A 5-megapixel monochrome camera of the colour-f7 family, powered up streaming its full sensor in
// Format 7: the size the graph window and the viewer are measured at.
CameraProfile mono5mp() {
    // Starts from a full copy and replaces what a larger monochrome sensor changes. The trigger,
    // table, flash, GPIO and voltages carry over.
    CameraProfile p = colourF7();
    p.profile = "mono-5mp";
    p.modelName = "Brevanthium BRV-50S5M";
    p.colour = false;
    p.fixedModes = {
        {0, 5, rates({0, 1, 2, 3, 4, 5})},  // 640 x 480 Y8
        {2, 2, rates({0, 1, 2, 3})},        // 1280 x 960 Y8
    };
    // Copying keeps the 8 x 2 unit, the packet unit and the register offset. The new size still
    // fits them: 2448 / 8 = 306. At 8 bits a frame is 5013504 bytes, exactly 612 packets of 8192.
    Format7Spec full = p.format7[0];
    full.maxWidth = 2448;
    full.maxHeight = 2048;
    full.colorCodings = codings({0, 5});
    full.colorCodingId = 0;
    // Only the size differs; the inherited codings and starting coding already suit a monochrome
    // sensor.
    Format7Spec binned = p.format7[1];
    binned.maxWidth = 1224;
    binned.maxHeight = 1024;
    p.format7 = {full, binned};
    // Format 7 with mode 0 names the full-sensor entry above, not a row of fixedModes.
    p.startFormat = 7;
    p.startMode = 0;
    p.startRate = 0;
    // Features 3, 4 and 5 are white balance, hue and saturation, which need colour. remove_if only
    // moves the kept features forward, so erase must drop the leftover tail.
    p.features.erase(std::remove_if(p.features.begin(), p.features.end(),
                                    [](const FeatureSpec& f) { return f.id == 3 || f.id == 4 || f.id == 5; }),
                     p.features.end());
    p.sensorBoardInfo = 0x01100001;  // sensor code 17; bit 0: monochrome
    // With the presence bit gone, the test pattern register reads 0 and accepts no writes.
    p.testPattern = 0;
    p.firmwareText = "1.2.3 release";
    return p;
}

// A plain camera with fixed modes alone: it sets up no Format 7 block, and its features have raw
// ranges without absolute values.
CameraProfile monoFixed() {
    CameraProfile p;
    p.profile = "mono-fixed";
    p.modelName = "Tessaline TSL-03S2M";
    p.kind = DeviceKind::MakerSecond;
    p.hdrControl = true;  // no HDR, as its control register says
    p.maxSpeed = 4;
    p.unitSwVersion = 0x102;
    p.unitSubSwVersion = 0;  // IIDC 1.30
    p.basicFuncInq = kBasicVModeError | kBasicOptFunc | kBasicOneShot;
    p.memoryChannels = 1;
    p.fixedModes = {
        {0, 5, rates({0, 1, 2, 3, 4, 5})},  // 640 x 480 Y8
        {0, 6, rates({0, 1, 2, 3, 4})},     // 640 x 480 Y16
    };
    p.startFormat = 0;
    p.startMode = 5;
    p.startRate = 4;
    p.features = {
        feature(0, 0, 255, 16),
        withOnOff(withAuto(feature(1, 1, 1023, 400))),
        feature(2, 0, 255, 80),
        withOnOff(feature(6, 0, 1, 0), false),
        withAuto(feature(7, 1, 1150, 400), false),
        withAuto(feature(8, 0, 680, 100), false),
        withOnOff(feature(13, 0, 4095, 0), false),
    };
    p.trigger.present = true;
    // Unlike colour-f7, this leaves out bit 24 for a readable value and bit 16 for a software
    // trigger.
    p.trigger.inquiry = 1u << 27 | 1u << 26 | 1u << 25 | 0xFu << 20 | 1u << 15 | 1u << 14;  // modes 0, 1
    p.trigger.control = 0;
    // A table without a channel field: always on, 8-bit, packed rows.
    p.lut = {true, 0, 8, 256, true, 0x10000};
    p.mainBoardInfo = 0x0020000B;  // low bits 11: Sony ICX084AL/ICX424AL, monochrome, 640 x 480
    p.pixelClock = 24545454.0F;
    p.sensorBoardInfo = 0x00000001;
    p.gpioPins = 4;
    p.firmwareVersion = 0x00090102;
    // Two hundred days earlier than the shared date, counted in seconds of 86400 a day.
    p.firmwareBuildDate = kBuildDate2008 - 86400 * 200;
    p.firmwareText = "0.9.1";
    return p;
}

// Fills what both stereo models share, then branches for identity and model-specific registers.
// guidDevice() builds on the two-sensor result, so edits to that branch reach it as well.
CameraProfile stereo(bool threeSensors) {
    CameraProfile p;
    p.colour = true;
    p.specialFeatures = true;
    p.basicFuncInq = kBasicVModeError | kBasicOptFunc;
    p.fixedModes = {
        {1, 3, rates({0, 1, 2, 3})},     // 1024 x 768 YUV422
        {1, 5, rates({0, 1, 2, 3, 4})},  // 1024 x 768 Y8
        {0, 5, rates({0, 1, 2, 3, 4})},  // 640 x 480 Y8
    };
    // Selects the 1024 x 768 Y8 row with rate index 3, which both branches keep.
    p.startFormat = 1;
    p.startMode = 5;
    p.startRate = 3;
    // No hardware white balance: the stereo cameras balance in software.
    p.features = {
        feature(0, 0, 255, 0),
        withOnOff(withAuto(feature(1, 1, 1023, 400), false)),
        feature(2, 0, 255, 0),
        withAuto(feature(7, 0, 1023, 400), false),
        withAuto(feature(8, 0, 1023, 200), false),
        withOnOff(withAuto(feature(15, 1, 1023, 512), false)),
    };
    p.trigger.present = true;
    // One trigger source, 0, and one mode, 0: the word is 0x0E808000.
    p.trigger.inquiry = 1u << 27 | 1u << 26 | 1u << 25 | 1u << 23 | 1u << 15;
    if (threeSensors) {
        p.profile = "stereo3";
        p.modelName = "Trivantel TRV-3C";
        p.kind = DeviceKind::MakerFirst;
        p.unitSwVersion = 0x101;  // IIDC 1.20
        p.vendorUnique = {0x000100, 0x000200, 0x000300, 0x000400};
        p.boardWordsInRom = true;
        p.boardExtraInfo = 0x00000003;
        p.hdrControl = true;  // no HDR, as its control register says
        p.mainBoardInfo = 0x00300028;  // bits 0..3 = 8: colour; bits 4..7 = 2: 1024 x 768
        // Each pair is a register offset and a value. Both offsets fall among the plain words that
        // MakerRegisters starts at 0.
        p.initialValues = {{0x1014, 600}, {0x1024, 818}};
    } else {
        p.profile = "stereo2";
        p.modelName = "Zentorbal2 ZB2-C";
        p.kind = DeviceKind::ImageClass;
        p.vendorName = "ZYN";  // the older firmware's short vendor text
        p.unitSwVersion = 0x102;
        p.mainBoardInfo = 0x00400011;
        p.sensorBoardInfo = 0x00000000;  // bit 0 clear: colour; bit 1 clear: 1024 x 768
        // Appending requires the shared list to be assigned already; an assignment after this
        // point would lose the row.
        p.fixedModes.push_back({5, 1, rates({0, 1, 2, 3, 4})});  // the older firmware's low-resolution mode
        p.hdr = true;
        // With this base the control register is at 0x1400 and the last gain at 0x1484, across the
        // strobe inquiry addresses.
        p.hdrBase = 0x1400;  // on these models the HDR block takes the strobe registers' place
        p.initialValues = {{0x1014, 600}, {0x1024, 818}};
    }
    p.gpioPins = 4;
    p.pixelClock = 25000000.0F;
    p.firmwareVersion = 0x02000001;
    p.firmwareBuildDate = kBuildDate2008;
    p.firmwareText = "2.0.0.1";
    return p;
}

// Returns three cameras under one profile name. The second and third are copies of the first, so
// what they do not override, such as features and pixel clock, follows it.
std::vector<CameraProfile> adapter() {
    CameraProfile karvodan;
    karvodan.profile = "adapter";
    karvodan.modelName = "Karvodan KV-13M";
    karvodan.kind = DeviceKind::Adapter;
    karvodan.maxSpeed = 8;
    karvodan.basicFuncInq = kBasicVModeError | kBasicOptFunc;
    karvodan.fixedModes = {{0, 5, rates({0, 1, 2, 3, 4})}, {2, 2, rates({0, 1, 2})}};
    karvodan.startFormat = 0;
    karvodan.startMode = 5;
    karvodan.startRate = 3;
    karvodan.features = {feature(0, 0, 255, 0), withAuto(feature(7, 1, 1023, 300), false),
                         withAuto(feature(8, 0, 255, 20), false)};
    karvodan.mainBoardInfo = 0x00A10005;    // family 0x00A; 0x00A1 with sensor 0x001: sensor filters
    karvodan.sensorBoardInfo = 0x00100001;  // sensor code 1, monochrome
    karvodan.pixelClock = 40000000.0F;
    karvodan.pio = true;
    karvodan.strobes = true;
    karvodan.firmwareVersion = 0x01000000;
    karvodan.firmwareBuildDate = kBuildDate2008;

    // The copy must come after the first camera is complete, since later changes to that one would
    // not reach it.
    CameraProfile orbinax = karvodan;
    orbinax.modelName = "Orbinax OBX-6C";
    orbinax.colour = true;
    // This replaces the copied list entirely. The last row lacks rate index 0, so its mask is
    // 0x70000000; the start settings below choose the 512 x 384 row with index 3.
    orbinax.fixedModes = {
        {5, 0, rates({0, 1, 2})},     // 1024 x 768 x 6
        {5, 2, rates({0, 1, 2, 3})},  // 512 x 384 x 6
        {5, 3, rates({0, 1, 2, 3})},  // 256 x 192 x 6
        {5, 4, rates({1, 2, 3})},     // 128 x 96 x 6
    };
    orbinax.startFormat = 5;
    orbinax.startMode = 2;
    orbinax.startRate = 3;
    orbinax.mainBoardInfo = 0x00600001;
    orbinax.sensorBoardInfo = 0x00000000;
    orbinax.bayerTile = 0x00000000;  // no pattern here: the ROM quadlet at 0x484 decides
    orbinax.romBayer = fourcc("BGGR");
    orbinax.headFirmwareVersion = 0x01010002;
    // The base unit's serial register reads the camera's serial plus this amount.
    orbinax.baseUnitSerialDelta = 1000000;
    orbinax.pio = false;
    orbinax.strobes = false;

    // Copied from the first camera rather than the second, so it gets no Bayer text, head firmware
    // or serial delta.
    CameraProfile orna = karvodan;
    orna.modelName = "Orna OR-03S2M";
    orna.fixedModes = {{0, 5, rates({0, 1, 2, 3, 4, 5})}, {0, 6, rates({0, 1, 2, 3, 4})}};
    orna.mainBoardInfo = 0x00700002;
    orna.sensorBoardInfo = 0x0000000B;             // v = 11: Sony ICX424AL, monochrome
    // Two bytes a row times 256 entries make 512 bytes, or 128 quadlets.
    orna.lut = {true, 2, 8, 256, false, 0x10000};  // two 8-bit channels: packed rows
    orna.pio = false;
    orna.strobes = false;
    return {karvodan, orbinax, orna};
}

// Inherits the two-sensor stereo camera, including its HDR block at 0x1400 and initial values.
CameraProfile guidDevice() {
    CameraProfile p = stereo(false);
    p.profile = "guid-device";
    p.modelName = "Zentorbal3 ZB3-C";
    p.kind = DeviceKind::InterfaceGuid;
    p.maxSpeed = 4;
    // Replaces the inherited rows, the appended low-resolution one included, so the start settings
    // must change with them.
    p.fixedModes = {{2, 0, rates({0, 1, 2, 3})}, {2, 2, rates({0, 1, 2, 3, 4})}};  // 1280 x 960
    p.startFormat = 2;
    p.startMode = 2;
    p.startRate = 3;
    return p;
}

CameraProfile usb() {
    CameraProfile p;
    p.profile = "usb";
    p.modelName = "Lumetra MV LMV-03C";
    p.kind = DeviceKind::Usb;
    p.maxSpeed = 4;
    p.unitSwVersion = 0x102;
    p.unitSubSwVersion = 0x10;
    p.colour = true;
    p.basicFuncInq = kBasicVModeError | kBasicOptFunc;
    p.memoryChannels = 1;
    p.fixedModes = {{0, 5, rates({0, 1, 2, 3, 4, 5})}};
    // One Format 7 mode in a block of its own, away from the maker's 0xA00 layout.
    Format7Spec roi;
    roi.mode = 0;
    roi.maxWidth = 752;
    roi.maxHeight = 480;
    roi.unitWidth = 4;
    roi.unitHeight = 2;
    // Positions move in finer steps than sizes: a left edge of 2 is accepted, a width of 2 is not.
    roi.positionUnitWidth = 2;
    roi.positionUnitHeight = 2;
    roi.colorCodings = codings({0, 9});
    roi.colorCodingId = 9;
    // At speed 4 the packet limit is 4096 bytes, so the full 752 x 480 image at 8 bits, 360960
    // bytes, takes 89 packets.
    roi.packetUnit = 4;
    roi.csrOffset = 0x4000;
    p.format7 = {roi};
    p.startFormat = 0;
    p.startMode = 5;
    p.startRate = 4;
    p.features = {feature(0, 0, 255, 0), withAuto(feature(7, 1, 480, 240), false),
                  withAuto(feature(8, 16, 64, 16), false), withOnOff(withAuto(feature(3, 0, 1023, 512)))};
    // back() is white balance only while that feature stays last in the list above.
    p.features.back().value2 = 512;
    p.bayerTile = fourcc("GRBG");
    p.mainBoardInfo = 0x00800001;
    p.sensorBoardInfo = 0x00000000;
    p.gpioPins = 2;
    p.pixelClock = 26666666.0F;
    p.firmwareVersion = 0x00010005;
    p.firmwareBuildDate = kBuildDate2008;
    return p;
}

}  // namespace

namespace {

// Each built-in profile once: its name, the serial number its first camera gets when the bus
// description names none (kept as they are, so hosts and stored settings find the same cameras), and
// its cameras.
struct BuiltInProfile {
    const char* name;
    std::uint32_t defaultSerial;
    std::vector<CameraProfile> (*make)();
};
const BuiltInProfile kBuiltInProfiles[] = {
    {"colour-f7", 7100001, [] { return std::vector<CameraProfile>{colourF7()}; }},
    {"mono-fixed", 7200001, [] { return std::vector<CameraProfile>{monoFixed()}; }},
    {"stereo3", 7300001, [] { return std::vector<CameraProfile>{stereo(true)}; }},
    {"stereo2", 7400001, [] { return std::vector<CameraProfile>{stereo(false)}; }},
    {"adapter", 7500001, [] { return adapter(); }},
    {"guid-device", 7600001, [] { return std::vector<CameraProfile>{guidDevice()}; }},
    {"usb", 7700001, [] { return std::vector<CameraProfile>{usb()}; }},
    {"mono-5mp", 7800001, [] { return std::vector<CameraProfile>{mono5mp()}; }},
};

const BuiltInProfile* findBuiltIn(const std::string& name) {
    for (const BuiltInProfile& p : kBuiltInProfiles)
        if (name == p.name) return &p;
    return nullptr;
}

}  // namespace

std::vector<std::string> builtInProfileNames() {
    std::vector<std::string> names;
    for (const BuiltInProfile& p : kBuiltInProfiles) names.emplace_back(p.name);
    return names;
}

std::vector<CameraProfile> builtInProfile(const std::string& name) {
    const BuiltInProfile* p = findBuiltIn(name);
    return p ? p->make() : std::vector<CameraProfile>{};
}

std::uint32_t builtInProfileSerial(const std::string& name) {
    const BuiltInProfile* p = findBuiltIn(name);
    return p ? p->defaultSerial : 0;
}

}  // namespace sim
