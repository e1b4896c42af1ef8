// The feature part over the simulated cameras: property inquiry, control and absolute registers, the
// trigger, the look-up table layouts and the small switches, checked against what reached the camera.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <zyn/vistrel.h>

#include "core/model/zyncamerafeatures.h"
#include "modelbus.h"

using modeltest::ModelBus;

namespace {

// Calls on ZYNCameraFeatures go through a ZYNCameraReg to a simulated camera, and the tests
// compare the returned code, the outputs and the writes found in the camera's access log.
// Registers and faults are planted straight in the simulator, past the driver path, so a starting
// state adds no driver write to the log. In most refusals tested here, 9 answers a bad argument,
// 19 something the camera does not offer and 8 a failed register read. The masks name bits of the
// property registers; trigger and table registers reuse some positions, so bit 24 is automatic
// mode in one and polarity in another.
constexpr std::uint32_t kPresent = 1u << 31, kAbs = 1u << 30, kOnePush = 1u << 26, kOn = 1u << 25,
                        kAuto = 1u << 24;

// GoogleTest builds a new fixture for each test, so planted registers and faults do not carry
// over. The bus must stay declared before the feature part, which is constructed from its register
// object.
struct Features : ::testing::Test {
    ModelBus colour{"colour-f7", 710001};
    ZYNCameraFeatures features{colour.reg};
};

// The integer calls answer an unknown identifier with 9, the absolute ones with 8. The log starts
// empty because ModelBus clears it after binding, so one stray read would already fail the last
// check.
TEST_F(Features, IdentifiersWithoutARecordAreRefusedBeforeAnyAccess) {
    for (std::uint32_t id : {14u, 26u, 0xFFFFFFFFu}) {
        bool b = false;
        std::uint32_t v = 0;
        float f = 0;
        EXPECT_EQ(features.queryProperty(id, &b, &b, &b, &b, &b, &b, &v, &v, &v), 9u) << id;
        EXPECT_EQ(features.getProperty(id, &b, &b, &b, &v, &v), 9u) << id;
        EXPECT_EQ(features.setProperty(id, false, true, false, 1, 1, false), 9u) << id;
        EXPECT_EQ(features.queryPropertyAbs(id, &b, &f, &f, nullptr, nullptr), 8u) << id;
        EXPECT_EQ(features.getPropertyAbs(id, &f), 8u) << id;
        EXPECT_EQ(features.setPropertyAbs(id, 1.0F, false), 8u) << id;
    }
    EXPECT_TRUE(colour.camera().accessLog().empty());
}

// There is no column for the read-out flag: on this camera it equals presence in every row, and
// the loop checks it that way.
struct InquiryCase {
    std::uint32_t id;
    bool present, onePush, onOff, autoMode, manual;
    std::uint32_t min, max;
};

TEST_F(Features, QueryDecodesTheInquiryRegister) {
    const InquiryCase cases[] = {
        {0, true, false, false, false, true, 0, 255},     // Brightness
        {3, true, true, true, true, true, 0, 1023},       // White Balance
        {7, true, true, false, true, true, 1, 4095},      // Shutter
        {9, false, false, false, false, false, 0, 0},     // Iris: absent on this camera
        {11, true, false, false, false, false, 2731, 3731},  // Temperature: read only, 0.1 K
    };
    for (const auto& c : cases) {
        // The outputs start with values that a correct answer has to replace: presence starts
        // inverted, and 77 is no limit in the table. A query that returned 0 without storing
        // anything would fail.
        bool present = !c.present, onePush = true, readOut = false, onOff = true, autoMode = true,
             manual = true;
        std::uint32_t min = 77, max = 77, reserved = 77;
        ASSERT_EQ(features.queryProperty(c.id, &present, &onePush, &readOut, &onOff, &autoMode, &manual, &min,
                                         &max, &reserved),
                  0u);
        EXPECT_EQ(present, c.present) << c.id;
        EXPECT_EQ(onePush, c.onePush) << c.id;
        EXPECT_EQ(onOff, c.onOff) << c.id;
        EXPECT_EQ(autoMode, c.autoMode) << c.id;
        EXPECT_EQ(manual, c.manual) << c.id;
        EXPECT_EQ(readOut, c.present) << c.id;
        EXPECT_EQ(min, c.min) << c.id;
        EXPECT_EQ(max, c.max) << c.id;
        EXPECT_EQ(reserved, 0u);
    }
    // Every output may be left out.
    EXPECT_EQ(features.queryProperty(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr),
              0u);
}

// The two kinds of read differ on failure: the queries clear the outputs they were given, while
// getProperty leaves the caller's value alone. setProperty reports 8 as well, the code of a failed
// read, and not a write error.
TEST_F(Features, FailedReadsReportEightAndClearQueryOutputs) {
    sim::RequestFaults f;
    f.refuseAll = 31;
    colour.camera().setFaults(f);
    bool present = true, onePush = true, manual = true;
    std::uint32_t max = 9, a = 5;
    EXPECT_EQ(features.queryProperty(0, &present, &onePush, nullptr, nullptr, nullptr, &manual, nullptr, &max,
                                     nullptr),
              8u);
    EXPECT_FALSE(present || onePush || manual);
    EXPECT_EQ(max, 0u);
    EXPECT_EQ(features.getProperty(0, nullptr, nullptr, nullptr, &a, nullptr), 8u);
    EXPECT_EQ(a, 5u);  // untouched
    EXPECT_EQ(features.setProperty(0, false, false, false, 1, 0, false), 8u);
    bool on = true;
    std::uint32_t mask = 3;
    EXPECT_EQ(features.queryTrigger(&on, nullptr, nullptr, nullptr, nullptr, &mask, nullptr, nullptr), 8u);
    EXPECT_FALSE(on);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(features.queryLookUpTable(&on, nullptr, nullptr, nullptr, nullptr), 8u);
    EXPECT_FALSE(on);
}

// The first value sits in the low 12 bits and the second in the 12 above. 500 is 0x1F4 and 600 is
// 0x258, so with the on bit the low 26 bits of the register become 0x22581F4.
TEST_F(Features, WhiteBalanceChecksAndWritesBothValues) {
    ASSERT_EQ(features.setProperty(3, false, true, false, 500, 600, false), 0u);
    ASSERT_EQ(colour.camera().writesTo(0x80C).size(), 1u);
    const std::uint32_t written = colour.camera().writesTo(0x80C).back();
    EXPECT_EQ(written & 0xFFF, 500u);
    EXPECT_EQ((written >> 12) & 0xFFF, 600u);
    EXPECT_EQ(written & (kOn | kAuto | kOnePush | kAbs), kOn);
    bool onePush = true, onOff = false, autoMode = true;
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(features.getProperty(3, &onePush, &onOff, &autoMode, &a, &b), 0u);
    EXPECT_EQ(a, 500u);
    EXPECT_EQ(b, 600u);
    EXPECT_TRUE(onOff);
    EXPECT_FALSE(autoMode || onePush);

    // Without this clearing, the accepted write above would still be in the log and the check for
    // no writes would fail. The second value is checked against the same maximum of 1023 as the
    // first, and one bad value stops both.
    colour.camera().clearAccessLog();
    EXPECT_EQ(features.setProperty(3, false, true, false, 500, 1024, false), 9u);  // blue above 1023
    EXPECT_TRUE(colour.camera().writesTo(0x80C).empty());
}

// The second value counts for white balance only. Here 4000 is above any limit Brightness has, yet
// the call succeeds and the planted 0xABC survives: 0x80ABC010 becomes 0x80ABC014. Reading gives 0
// for the second value, not 0xABC.
TEST_F(Features, OtherPropertiesIgnoreTheSecondValueAndKeepItsBits) {
    colour.camera().setRegister(0x800, kPresent | 0xABCu << 12 | 16);
    ASSERT_EQ(features.setProperty(0, false, false, false, 20, 4000, false), 0u);
    ASSERT_EQ(colour.camera().writesTo(0x800).size(), 1u);
    EXPECT_EQ(colour.camera().writesTo(0x800).back(), kPresent | 0xABCu << 12 | 20);
    std::uint32_t b = 99;
    ASSERT_EQ(features.getProperty(0, nullptr, nullptr, nullptr, nullptr, &b), 0u);
    EXPECT_EQ(b, 0u);
}

// The expected code also decides the write check: 0 demands exactly one write to the control
// register, anything else demands none.
struct SetCase {
    const char* what;
    std::uint32_t id;
    bool autoMode;
    std::uint32_t value;
    std::uint32_t code;
};

// A missing ability gives 19 and a value out of range gives 9. The range is compared as signed
// numbers, so 0xFFFFFFFF fails as -1. In automatic mode the range check is skipped, but the value
// is still stored: 1024 reaches the register as 0x400.
TEST_F(Features, ManualValuesMustLieInRangeAutoValuesAreNotChecked) {
    const SetCase cases[] = {
        {"Gain one above the maximum", 8, false, 1024, 9},
        {"Gain at the maximum", 8, false, 1023, 0},
        {"Gain -1 is below the minimum as a signed number", 8, false, 0xFFFFFFFF, 9},
        {"Shutter below its minimum of 1", 7, false, 0, 9},
        {"Gain one above the maximum in auto", 8, true, 1024, 0},
        {"Brightness offers no auto", 0, true, 10, 19},
        {"Temperature offers no manual", 11, false, 10, 19},
        {"Iris is absent", 9, false, 0, 19},
    };
    for (const auto& c : cases) {
        const std::uint32_t control = ZYNCameraFeatures::findProperty(c.id)->control;
        // Several rows use the same Gain register, so the log is emptied for each. Otherwise the
        // write at the maximum would be counted against the refused row that follows it.
        colour.camera().clearAccessLog();
        EXPECT_EQ(features.setProperty(c.id, false, false, c.autoMode, c.value, 0, false), c.code) << c.what;
        const auto writes = colour.camera().writesTo(control);
        if (c.code != 0) {
            EXPECT_TRUE(writes.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(writes.size(), 1u) << c.what;
        EXPECT_EQ(writes[0] & 0xFFF, c.value & 0xFFF) << c.what;  // replaced in auto too
        EXPECT_EQ((writes[0] & kAuto) != 0, c.autoMode) << c.what;
    }
}

// The register starts under absolute control. An integer set must clear bit 30, since the integer
// written would otherwise sit beside a flag that still selects the absolute value.
TEST_F(Features, IntegerSetLeavesAbsoluteControl) {
    colour.camera().setRegister(0x81C, kPresent | kAbs | 533);
    ASSERT_EQ(features.setProperty(7, true, false, false, 600, 0, false), 0u);
    const std::uint32_t w = colour.camera().writesTo(0x81C).back();
    EXPECT_EQ(w & kAbs, 0u);
    EXPECT_NE(w & kOnePush, 0u);
}

// The colour camera's absolute blocks (offsets from the command base).
constexpr std::uint32_t kShutterBlock = 0x910, kTemperatureBlock = 0x990;

// The camera holds seconds and the caller sees milliseconds, so 0.0125 reads as 12.5 and the
// limits are scaled too. A set makes two writes: the control register gets the absolute bit, and
// the third quadlet of the block, at offset 8, gets the value.
TEST_F(Features, ShutterIsShownInMillisecondsAndWrittenInSeconds) {
    colour.camera().setRegister(kShutterBlock + 8, std::bit_cast<std::uint32_t>(0.0125F));
    float shown = 0;
    ASSERT_EQ(features.getPropertyAbs(7, &shown), 0u);
    EXPECT_FLOAT_EQ(shown, 12.5F);

    bool present = false;
    float min = 0, max = 0;
    const char* unit = nullptr;
    const char* abbrev = nullptr;
    ASSERT_EQ(features.queryPropertyAbs(7, &present, &min, &max, &unit, &abbrev), 0u);
    EXPECT_TRUE(present);
    EXPECT_FLOAT_EQ(min, 0.02F);
    EXPECT_FLOAT_EQ(max, 82.5F);
    EXPECT_STREQ(unit, "Milliseconds");
    EXPECT_STREQ(abbrev, "ms");

    colour.camera().clearAccessLog();
    ASSERT_EQ(features.setPropertyAbs(7, 20.0F, false), 0u);
    ASSERT_EQ(colour.camera().writesTo(0x81C).size(), 1u);
    EXPECT_NE(colour.camera().writesTo(0x81C)[0] & kAbs, 0u);
    // This helper compares full addresses, so it needs the command base added, while writesTo
    // takes the bare register offset.
    const auto values = colour.writesAt(colour.base() + kShutterBlock + 8);
    ASSERT_EQ(values.size(), 1u);
    // The bits are compared exactly, so the expected value uses one float division by 1000. Other
    // arithmetic, such as multiplying by 0.001F, could differ in the last bit.
    EXPECT_EQ(values[0], std::bit_cast<std::uint32_t>(20.0F / 1000.0F));
    ASSERT_EQ(features.getPropertyAbs(7, &shown), 0u);
    EXPECT_FLOAT_EQ(shown, 20.0F);
}

// The camera's number is a hundred times the one shown: 4210 reads as 42.1, and setting 50 writes
// 5000. The absolute set succeeds here although the integer set refuses Temperature with 19 for
// lack of manual control.
TEST_F(Features, TemperatureIsShownInHundredths) {
    bool present = false;
    float min = -1, max = 0, shown = 0;
    const char* unit = nullptr;
    ASSERT_EQ(features.queryPropertyAbs(11, &present, &min, &max, &unit, nullptr), 0u);
    EXPECT_FLOAT_EQ(min, 0.0F);
    EXPECT_FLOAT_EQ(max, 100.0F);
    EXPECT_STREQ(unit, "Celcius");
    colour.camera().setRegister(kTemperatureBlock + 8, std::bit_cast<std::uint32_t>(4210.0F));
    ASSERT_EQ(features.getPropertyAbs(11, &shown), 0u);
    EXPECT_FLOAT_EQ(shown, 42.1F);
    colour.camera().clearAccessLog();
    ASSERT_EQ(features.setPropertyAbs(11, 50.0F, false), 0u);
    const auto values = colour.writesAt(colour.base() + kTemperatureBlock + 8);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(values[0]), 5000.0F);
}

// The shown range is 0.02 to 82.5, so 82.6 and 0 miss it on either side. NaN compares false with
// both limits, so a test for "below or above" alone would let it pass. Counting writes to every
// register proves that the check comes before the switch to absolute control.
TEST_F(Features, AbsoluteValuesOutsideTheRangeOrNotNumbersWriteNothing) {
    for (float v :
         {82.6F, 0.0F, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        colour.camera().clearAccessLog();
        EXPECT_EQ(features.setPropertyAbs(7, v, false), 9u) << v;
        EXPECT_EQ(colour.writeCount(), 0u) << v;
    }
    EXPECT_EQ(features.getPropertyAbs(7, nullptr), 9u);
}

// A property without an absolute block is a valid answer to the query, which returns 0 with
// presence false, limits zeroed and both texts null. Reading or setting it is refused with 19, and
// the read still zeroes its output.
TEST(FeaturesWithoutAbsolute, AZeroPointerMeansNoAbsoluteControl) {
    ModelBus mono{"mono-fixed", 710011};
    ZYNCameraFeatures features{mono.reg};
    float value = 5;
    EXPECT_EQ(features.getPropertyAbs(0, &value), 19u);
    EXPECT_EQ(value, 0.0F);
    bool present = true;
    float min = 1, max = 1;
    const char* unit = "x";
    const char* abbrev = "x";
    EXPECT_EQ(features.queryPropertyAbs(0, &present, &min, &max, &unit, &abbrev), 0u);
    EXPECT_FALSE(present);
    EXPECT_EQ(min, 0.0F);
    EXPECT_EQ(max, 0.0F);
    EXPECT_EQ(unit, nullptr);
    EXPECT_EQ(abbrev, nullptr);
    EXPECT_EQ(features.setPropertyAbs(0, 1.0F, false), 19u);
    EXPECT_EQ(mono.writeCount(), 0u);
}

// Bit n of either mask stands for source n or mode n. Modes 0, 1, 3, 14 and 15 thus give 0xC00B.
struct TriggerInquiryCase {
    const char* profile;
    bool polarity, valueRead, software;
    std::uint32_t sources, modes;
};

TEST(Trigger, InquiryMasksCountSourcesAndModesFromZero) {
    const TriggerInquiryCase cases[] = {
        {"colour-f7", true, true, true, 0xF, 1u << 0 | 1u << 1 | 1u << 3 | 1u << 14 | 1u << 15},
        {"mono-fixed", true, false, false, 0xF, 0x3},
        {"stereo3", true, false, false, 0x1, 0x1},
    };
    std::uint32_t serial = 710020;
    for (const auto& c : cases) {
        ModelBus bus{c.profile, ++serial};
        ZYNCameraFeatures features{bus.reg};
        // Each flag starts as the opposite of what its row expects, so one that the query leaves
        // unset is caught whether true or false is wanted.
        bool present = false, readOut = false, onOff = false, polarity = !c.polarity,
             valueRead = !c.valueRead, software = !c.software;
        std::uint32_t sources = 0, modes = 0;
        ASSERT_EQ(features.queryTrigger(&present, &readOut, &onOff, &polarity, &valueRead, &sources,
                                        &software, &modes),
                  0u);
        EXPECT_TRUE(present && readOut && onOff) << c.profile;
        EXPECT_EQ(polarity, c.polarity) << c.profile;
        EXPECT_EQ(valueRead, c.valueRead) << c.profile;
        EXPECT_EQ(software, c.software) << c.profile;
        EXPECT_EQ(sources, c.sources) << c.profile;
        EXPECT_EQ(modes, c.modes) << c.profile;
    }
}

// Only bit 0 of polarity 2 is used, so the planted bit 24 is cleared. Source 3 goes to bit 21,
// mode 1 to bit 16 and the parameter to the low bits, while presence and the input value at bit 20
// are kept. The register ends as 0x82710123.
TEST_F(Features, TriggerSetReplacesItsFieldsAndKeepsTheRest) {
    colour.camera().setRegister(0x830, kPresent | 1u << 24 | 1u << 20);  // input value high
    ASSERT_EQ(features.setTrigger(true, 2, 3, 1, 0x123, false), 0u);     // polarity takes bit 0 only
    ASSERT_EQ(colour.camera().writesTo(0x830).size(), 1u);
    EXPECT_EQ(colour.camera().writesTo(0x830)[0], kPresent | kOn | 3u << 21 | 1u << 20 | 1u << 16 | 0x123);
    bool on = false;
    std::uint32_t polarity = 9, source = 0, input = 9, mode = 0, parameter = 0;
    ASSERT_EQ(features.getTrigger(&on, &polarity, &source, &input, &mode, &parameter), 0u);
    EXPECT_TRUE(on);
    EXPECT_EQ(polarity, 0u);
    EXPECT_EQ(source, 3u);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(parameter, 0x123u);
    EXPECT_EQ(input, 1u);
}

// --- look-up tables ---

struct LutCase {
    // A row is one entry's values for all channels, and packed means that they share a quadlet.
    // The last field is the size of the whole table in quadlets, not bytes.
    std::uint32_t channels, bits, entries;
    bool packed;
    std::uint32_t blockQuadlets;
};

// Values deeper than 8 bits take 16. Three 10-bit channels need 48 bits, which do not fit one
// quadlet, so each row takes two and 1024 entries take 2048. Two such channels fit in 32 bits and
// take 1024. A channel count of 0 is laid out as one channel.
TEST(LookUpTable, GeometryPacksRowsThatFitOneQuadlet) {
    const LutCase cases[] = {
        {1, 8, 256, true, 64},      {2, 8, 256, true, 128},    {3, 8, 256, true, 192},
        {0, 8, 256, true, 64},      {1, 10, 1024, true, 512},  {2, 10, 1024, true, 1024},
        {3, 10, 1024, false, 2048}, {1, 12, 4096, true, 2048}, {3, 12, 4096, false, 8192},
        {2, 16, 100, true, 100},    {3, 16, 100, false, 200},  {1, 32, 10, true, 10},
        {3, 8, 5, true, 4},  // 15 bytes round up to 4 quadlets
    };
    for (const auto& c : cases) {
        ZYNCameraFeatures::LutGeometry g;
        // Channels start at bit 26, depth at bit 16 and the entry count fills the low bits: 3
        // channels of 10 bits with 1024 entries give 0x8C0A0400.
        const std::uint32_t inq = kPresent | c.channels << 26 | c.bits << 16 | c.entries;
        ASSERT_EQ(ZYNCameraFeatures::lutGeometry(inq, g), 0u);
        EXPECT_EQ(g.packed, c.packed) << c.channels << "x" << c.bits;
        EXPECT_EQ(g.blockQuadlets, c.blockQuadlets) << c.channels << "x" << c.bits;
    }
    ZYNCameraFeatures::LutGeometry g;
    // Depths of 0 and 33 lie just outside what a quadlet can hold, and the code is 19 because the
    // fault is in the camera's description, not in an argument.
    EXPECT_EQ(ZYNCameraFeatures::lutGeometry(kPresent | 1u << 26 | 0u << 16 | 16, g), 19u);
    EXPECT_EQ(ZYNCameraFeatures::lutGeometry(kPresent | 1u << 26 | 33u << 16 | 16, g), 19u);
}

// A camera with the given table; the simulator fills every channel with the identity curve.
ModelBus lutCamera(std::uint32_t channels, std::uint32_t bits, std::uint32_t entries, std::uint32_t serial) {
    auto p = modeltest::profile("colour-f7");
    p.lut = {true, channels, bits, entries, false, 0x10000};
    // The bus is returned as a temporary and so is built directly in the caller's variable,
    // without a copy or move.
    return ModelBus{modeltest::cameraOf(p, serial)};
}

// The curve rises from 0 to the largest value of the width, rounding down: with 8 bits and 64
// entries, entry 1 is 255 / 63 = 4 and entry 63 is 255. It must round as the simulator does,
// because the tables are compared exactly.
std::vector<std::uint32_t> identityCurve(std::uint32_t bits, std::uint32_t entries) {
    // The arithmetic is 64 bits wide because a depth of 32 would shift a 32-bit one by its full
    // width, which is undefined, and the products below would overflow. The check for a single
    // entry avoids dividing by zero.
    const std::uint64_t top = (1ull << bits) - 1;
    std::vector<std::uint32_t> v(entries);
    for (std::uint32_t i = 0; i < entries; ++i)
        v[i] = static_cast<std::uint32_t>(entries > 1 ? i * top / (entries - 1) : 0);
    return v;
}

// All channels are read again after one is written, because channels can share quadlets and a
// write must keep its neighbours' bits. The first index past the end is refused with 9.
TEST(LookUpTable, ChannelsReadAndWriteInEveryLayout) {
    const std::uint32_t layouts[][3] = {
        {1, 8, 256},  {2, 8, 256},  {3, 8, 256},  {0, 8, 64},   {1, 10, 1024}, {2, 10, 512}, {3, 10, 1024},
        {1, 12, 256}, {2, 12, 256}, {3, 12, 256}, {1, 16, 256}, {2, 16, 128},  {3, 16, 256}, {2, 32, 16},
    };
    std::uint32_t serial = 710100;
    for (const auto& [channels, bits, entries] : layouts) {
        SCOPED_TRACE(testing::Message() << channels << " channels of " << bits << " bits");
        ModelBus bus = lutCamera(channels, bits, entries, ++serial);
        ZYNCameraFeatures features{bus.reg};
        const std::uint32_t count = channels == 0 ? 1 : channels;
        const auto identity = identityCurve(bits, entries);
        std::vector<std::uint32_t> got(entries);
        for (std::uint32_t c = 0; c < count; ++c) {
            ASSERT_EQ(features.getLookUpTableChannel(c, got.data()), 0u);
            ASSERT_EQ(got, identity) << "channel " << c;
        }
        // A pattern that sets the top and bottom bit of every width, in the middle channel.
        const std::uint64_t top = (1ull << bits) - 1;
        std::vector<std::uint32_t> pattern(entries);
        // Entry 0 has every bit set. Later ones wrap below zero, which is defined for unsigned
        // numbers, and the mask cuts them to the width: with 8 bits, entry 1 is 16.
        for (std::uint32_t i = 0; i < entries; ++i)
            pattern[i] = static_cast<std::uint32_t>((top - std::uint64_t{i} * 7919u) & top);
        // This picks channel 0 of one and channel 1 of two or three, so a table of three has a
        // neighbour on each side.
        const std::uint32_t middle = count / 2;
        ASSERT_EQ(features.setLookUpTableChannel(middle, pattern.data()), 0u);
        for (std::uint32_t c = 0; c < count; ++c) {
            ASSERT_EQ(features.getLookUpTableChannel(c, got.data()), 0u);
            EXPECT_EQ(got, c == middle ? pattern : identity) << "channel " << c;
        }
        EXPECT_EQ(features.getLookUpTableChannel(count, got.data()), 9u);
    }
}

// Reading the raw block checks the byte order itself. A write and read through the same class
// would agree even if both placed the bytes wrongly.
TEST(LookUpTable, TwoEightBitChannelsInterleaveBytes) {
    ModelBus orna{"adapter", 710200, 2};
    ZYNCameraFeatures features{orna.reg};
    std::vector<std::uint32_t> values(256);
    // The exclusive or with a nonzero constant differs from the identity value at every entry, so
    // swapped channels cannot go unnoticed.
    for (std::uint32_t e = 0; e < 256; ++e) values[e] = e ^ 0x5A;
    ASSERT_EQ(features.setLookUpTableChannel(1, values.data()), 0u);
    std::uint32_t q = 0;
    ASSERT_TRUE(orna.reg.ReadQuadlet(0x1A44, &q));
    std::vector<std::uint32_t> block(128);
    // The register gives the table's place in quadlets, hence the factor 4. Two channels of 256
    // bytes fill 128 quadlets. ReadBlock returns 0 for success, whereas ReadQuadlet above returns
    // true.
    ASSERT_EQ(orna.reg.ReadBlock(0xF0000000 + 4 * q, 0xFFFF, block.data(), 128), 0u);
    for (std::uint32_t e = 0; e < 256; ++e) {
        // Byte 0 is the highest in its quadlet. Entry 2 of channel 1 is byte 5, so it lies in
        // quadlet 1, shifted by 16.
        const std::uint32_t at = 2 * e + 1;
        EXPECT_EQ((block[at / 4] >> (8 * (3 - at % 4))) & 0xFF, e ^ 0x5A) << e;
        const std::uint32_t other = 2 * e;
        EXPECT_EQ((block[other / 4] >> (8 * (3 - other % 4))) & 0xFF, e) << e;  // channel 0 untouched
    }
}

TEST(LookUpTable, RefusalsAndSwitching) {
    ModelBus mono{"mono-fixed", 710210};
    ZYNCameraFeatures features{mono.reg};
    bool present = false, on = false;
    std::uint32_t channels = 9, bits = 0, entries = 0;
    ASSERT_EQ(features.queryLookUpTable(&present, &channels, &on, &bits, &entries), 0u);
    EXPECT_TRUE(present && on);  // no channel field: always on
    EXPECT_EQ(channels, 0u);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(entries, 256u);
    // A table that is always on cannot be turned off, so this is refused, while turning it on
    // succeeds with nothing to do. Neither call may write.
    EXPECT_EQ(features.enableLookUpTable(false), 19u);
    EXPECT_EQ(features.enableLookUpTable(true), 0u);
    EXPECT_EQ(mono.writeCount(), 0u);
    std::vector<std::uint32_t> values(256);
    EXPECT_EQ(features.getLookUpTableChannel(0, nullptr), 9u);
    EXPECT_EQ(features.setLookUpTableChannel(0, nullptr), 9u);
    for (const std::uint32_t depth : {0u, 33u, 40u}) {  // depths no entry can hold
        mono.camera().setRegister(0x1A40, kPresent | depth << 16 | 256);
        EXPECT_EQ(features.getLookUpTableChannel(0, values.data()), 19u) << depth;
        EXPECT_EQ(features.setLookUpTableChannel(0, values.data()), 19u) << depth;
    }

    ModelBus colour{"colour-f7", 710211};
    ZYNCameraFeatures cf{colour.reg};
    ASSERT_EQ(cf.enableLookUpTable(true), 0u);
    ASSERT_EQ(colour.camera().writesTo(0x1A40).size(), 1u);
    EXPECT_NE(colour.camera().writesTo(0x1A40)[0] & kOn, 0u);
    ASSERT_EQ(cf.queryLookUpTable(&present, &channels, &on, &bits, &entries), 0u);
    EXPECT_TRUE(on);
    EXPECT_EQ(channels, 3u);
    EXPECT_EQ(bits, 10u);
    ASSERT_EQ(cf.enableLookUpTable(false), 0u);
    ASSERT_EQ(cf.queryLookUpTable(&present, nullptr, &on, nullptr, nullptr), 0u);
    EXPECT_FALSE(on);

    // The outputs still hold the colour camera's 3 channels and 10 bits, so the zeros below show
    // that the query clears them when there is no table.
    ModelBus stereo{"stereo3", 710212};
    ZYNCameraFeatures sf{stereo.reg};
    present = true;
    ASSERT_EQ(sf.queryLookUpTable(&present, &channels, &on, &bits, &entries), 0u);
    EXPECT_FALSE(present);
    EXPECT_EQ(channels + bits + entries, 0u);
    EXPECT_EQ(sf.enableLookUpTable(true), 19u);
    EXPECT_EQ(sf.getLookUpTableChannel(0, values.data()), 19u);
}

// Table calls pass on the code of the block transfer instead of the 8 used for register reads.
// With only writes refused, the set gives 5. The buffer keeps its 7 after the failed read.
TEST_F(Features, TableBlockFailuresKeepTheBlockTransferCode) {
    std::vector<std::uint32_t> values(1024, 7);
    sim::RequestFaults f;
    f.blockTimeouts = true;
    colour.camera().setFaults(f);
    EXPECT_EQ(features.getLookUpTableChannel(0, values.data()), 29u);
    EXPECT_EQ(features.setLookUpTableChannel(0, values.data()), 29u);
    EXPECT_EQ(values[0], 7u);
    f.blockTimeouts = false;
    f.refuseWrites = 31;
    colour.camera().setFaults(f);
    EXPECT_EQ(features.setLookUpTableChannel(0, values.data()), 5u);
}

// Power is bit 31 of its register. A software trigger writes two registers once each, as comparing
// the whole lists shows, and the simulator's counter confirms that it took effect. The return
// value cannot prove that, since refused writes also give 0.
TEST_F(Features, PowerAndSoftwareTrigger) {
    bool available = false, on = true;
    ASSERT_EQ(features.queryCameraPower(&available), 0u);
    EXPECT_TRUE(available);
    ASSERT_EQ(features.setCameraPower(false, false), 0u);
    EXPECT_EQ(colour.camera().writesTo(0x610).back(), 0u);
    ASSERT_EQ(features.getCameraPower(&on), 0u);
    EXPECT_FALSE(on);
    ASSERT_EQ(features.setCameraPower(true, false), 0u);
    EXPECT_EQ(colour.camera().writesTo(0x610).back(), 0x80000000u);
    ASSERT_EQ(features.getCameraPower(&on), 0u);
    EXPECT_TRUE(on);

    const auto before = colour.camera().streamState().softwareTriggers;
    EXPECT_EQ(features.fireSoftwareTrigger(false), 0u);
    EXPECT_EQ(colour.camera().writesTo(0x62C), std::vector<std::uint32_t>{0x80000000u});
    EXPECT_EQ(colour.camera().writesTo(0x102C), std::vector<std::uint32_t>{0u});
    EXPECT_GT(colour.camera().streamState().softwareTriggers, before);

    ModelBus mono{"mono-fixed", 710220};
    ZYNCameraFeatures mf{mono.reg};
    available = true;
    ASSERT_EQ(mf.queryCameraPower(&available), 0u);
    EXPECT_FALSE(available);
    EXPECT_EQ(mf.fireSoftwareTrigger(false), 0u);  // refused writes are no error
}

}  // namespace
