// The custom image part over the simulated cameras' Format 7 registers: the mode records, the
// validation handshake with the camera's own checks, packet sizes from percent, the query's packet
// result and reading the current settings back.
#include <gtest/gtest.h>

#include <chrono>

#include <zyn/vistrel.h>

#include "core/model/zyncameraformat7.h"
#include "modelbus.h"

using modeltest::ModelBus;
using namespace std::chrono_literals;

namespace {

// This counts from the command base, as setRegister() expects; writesAt() wants the full address,
// so csr() adds the base on top.
constexpr std::uint32_t kCsr0 = 0xA00;  // the colour camera's mode 0 CSR, from the command base

// A bpp of 0 leaves the packet size to be worked out from percent; a nonzero bpp is an explicit
// size and wins over it. Left and top come last here although they lead in the struct.
CustomImageSettings settings(std::uint32_t w, std::uint32_t h, std::uint32_t bpp = 0, float percent = 50.0F,
                             std::uint32_t pixelFormat = PixelFormatMono8, std::uint32_t left = 0,
                             std::uint32_t top = 0) {
    return CustomImageSettings{left, top, w, h, bpp, percent, pixelFormat};
}

// The result is rounded to the nearest whole unit: 50.9 percent of 1000 is 509, or 63.6 units of
// 8, hence 512. The tie at 62.5 units gives 62. A small nonzero percent still yields one unit,
// while a percent or unit of 0 yields 0.
TEST(Format7Math, BytesPerPacketFromPercent) {
    struct Case {
        std::uint32_t unit, max;
        float percent;
        std::uint32_t bytes;
    };
    const Case cases[] = {
        {4, 4096, 50, 2048},   {100, 4000, 33, 1300}, {100, 4000, 1, 100}, {0, 4096, 50, 0},
        {4, 4096, 0, 0},       {4, 4096, 100, 4096},  {8, 1000, 50, 496},  {8, 1000, 50.5F, 504},
        {8, 1000, 50.7F, 504}, {8, 1000, 50.9F, 512}, {8, 1000, 0.1F, 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZYNCameraFormat7::bytesPerPacketFromPercent(c.unit, c.max, c.percent), c.bytes)
            << c.unit << " " << c.max << " " << c.percent;
}

// The packet must be a multiple of 4 as well as a divisor: with a maximum of 12 and a frame of 20
// bytes, 10 would divide but the answer is 4. Values off that step, a zero maximum and a maximum
// above the whole frame return 8.
TEST(Format7Math, LargestPacketThatDividesTheFrame) {
    struct Case {
        std::uint32_t max, total, code, packet;
    };
    const Case cases[] = {
        {2048, 307200, 0, 2048}, {3000, 307200, 0, 2560}, {3002, 307200, 8, 0}, {0, 307200, 8, 0},
        {2048, 307202, 8, 0},    {4096, 2048, 8, 0},      {12, 20, 0, 4},
    };
    for (const auto& c : cases) {
        std::uint32_t p = 0;
        EXPECT_EQ(ZYNCameraFormat7::largestDividingPacket(c.max, c.total, p), c.code)
            << c.max << " " << c.total;
        if (c.code == 0) {
            EXPECT_EQ(p, c.packet) << c.max << " " << c.total;
        }
    }
}

// Two formats in one mask yield id 0, the same as Mono8, so a caller has to refuse combinations
// before converting.
TEST(Format7Math, PixelFormatsAndColourCodings) {
    EXPECT_EQ(ZYNCameraFormat7::colorCodingIdOf(PixelFormatRaw16), 10u);
    EXPECT_EQ(ZYNCameraFormat7::colorCodingIdOf(PixelFormatYuv411 | PixelFormatMono8), 0u);
    EXPECT_EQ(ZYNCameraFormat7::pixelFormatOf(9), PixelFormatRaw8);
    EXPECT_EQ(ZYNCameraFormat7::pixelFormatOf(0), PixelFormatMono8);
    EXPECT_EQ(ZYNCameraFormat7::pixelFormatOf(11), PixelFormatMono8);
    const std::uint32_t bits[] = {8, 12, 16, 24, 24, 16, 48, 16, 48, 8, 16, 8};
    for (std::uint32_t id = 0; id < 12; ++id) EXPECT_EQ(ZYNCameraFormat7::bitsPerPixelOf(id), bits[id]) << id;
    // The inquiry word counts down from its top bit: bit 31 is id 0, bit 29 is id 2 and bit 21 is
    // id 10, giving the masks 0x001, 0x004 and 0x400.
    EXPECT_EQ(ZYNCameraFormat7::pixelFormatsOf(1u << 31 | 1u << 29 | 1u << 21), 0x001u | 0x004u | 0x400u);
    EXPECT_STREQ(ZYNCameraFormat7::pixelFormatName(PixelFormatSignedRgb16), "Signed RGB16");
}

// f7 takes its register access from colour, and members are built in declaration order, so colour
// has to come first.
struct Format7 : ::testing::Test {
    ModelBus colour{"colour-f7", 720001};
    ZYNCameraFormat7 f7{colour.reg};
    std::uint32_t csr(std::uint32_t offset) const { return colour.base() + kCsr0 + offset; }
};

TEST_F(Format7, ModeRecordsCacheTheInquiryRegisters) {
    ASSERT_EQ(f7.readCustomModes(), 0u);
    const CustomModeRecord& r0 = f7.record(0);
    EXPECT_TRUE(r0.available);
    EXPECT_EQ(r0.csrInquiryRegister, 0x2E0u);
    EXPECT_EQ(r0.csrBase, colour.base() + kCsr0 - 0xF0000000u);
    EXPECT_EQ(r0.maxWidth, 1624u);
    EXPECT_EQ(r0.maxHeight, 1224u);
    EXPECT_EQ(r0.unitWidth, 8u);
    EXPECT_EQ(r0.unitHeight, 2u);
    EXPECT_EQ(r0.colorCodingId, 9u);
    EXPECT_EQ(r0.packetUnit, 8u);
    EXPECT_EQ(r0.packetMax, 8192u);  // S800
    EXPECT_EQ(r0.pixelFormats, 0x001u | 0x004u | 0x010u | 0x020u | 0x200u | 0x400u);
    EXPECT_TRUE(f7.record(1).available);
    EXPECT_EQ(f7.record(1).maxWidth, 812u);
    EXPECT_EQ(f7.record(1).pixelFormats, 0x001u | 0x020u);
    for (std::uint32_t n = 2; n < 8; ++n) EXPECT_FALSE(f7.record(n).available) << n;
    // A mode number out of range gets record 0 and not a null pointer, so the result does not
    // reveal a bad number.
    EXPECT_EQ(f7.getCustomModeRecord(9), &f7.record(0));

    CustomImageInfo info{};
    ASSERT_EQ(f7.getCustomImageInfo(1, &info), 0u);
    EXPECT_TRUE(info.available);
    EXPECT_EQ(info.maxHeight, 612u);
    EXPECT_EQ(info.positionUnitWidth, 4u);
    EXPECT_EQ(f7.getCustomImageInfo(0, nullptr), 9u);
    // A leftover value is planted so that the zero below proves the struct is cleared for a mode
    // that is not offered. Such a mode is still a successful call, with available false.
    info.maxWidth = 5;
    ASSERT_EQ(f7.getCustomImageInfo(2, &info), 0u);
    EXPECT_FALSE(info.available);
    EXPECT_EQ(info.maxWidth, 0u);
}

// Lacking Format 7 is an answer and not an error: reading the modes returns 0 and leaves none
// available. The setter then refuses mode 0 with 9 before writing a register.
TEST(Format7Absent, ACameraWithoutFormat7OffersNoMode) {
    ModelBus mono{"mono-fixed", 720010};
    ZYNCameraFormat7 f7{mono.reg};
    EXPECT_EQ(f7.readCustomModes(), 0u);
    EXPECT_FALSE(f7.anyCustomModeAvailable());
    auto s = settings(640, 480);
    EXPECT_EQ(f7.setCustomImageSettings(0, &s), 9u);
    EXPECT_EQ(mono.writeCount(), 0u);
}

// The one-element vectors check the value and also that each register is written just once. Format
// and mode sit in the top three bits, so format 7 is 7 << 29 = 0xE0000000. Position and size carry
// the horizontal value in the upper 16 bits and the vertical one in the lower.
TEST_F(Format7, ValidSettingsGoThroughTheHandshake) {
    auto s = settings(640, 480, 0, 50.0F, PixelFormatMono8, 16, 8);
    ASSERT_EQ(f7.setCustomImageSettings(0, &s), 0u);
    EXPECT_EQ(colour.camera().writesTo(0x608), std::vector<std::uint32_t>{0xE0000000u});
    EXPECT_EQ(colour.camera().writesTo(0x604), std::vector<std::uint32_t>{0u});
    EXPECT_EQ(colour.writesAt(csr(0x008)), std::vector<std::uint32_t>{16u << 16 | 8});
    EXPECT_EQ(colour.writesAt(csr(0x00C)), std::vector<std::uint32_t>{640u << 16 | 480});
    EXPECT_EQ(colour.writesAt(csr(0x010)), std::vector<std::uint32_t>{0u});
    EXPECT_EQ(colour.writesAt(csr(0x07C)), std::vector<std::uint32_t>{0x40000000u});
    // Half of the S800 maximum of 8192.
    EXPECT_EQ(colour.writesAt(csr(0x044)), std::vector<std::uint32_t>{4096u << 16});
    const CustomModeRecord& r = f7.record(0);
    EXPECT_EQ(r.width, 640u);
    EXPECT_EQ(r.left, 16u);
    EXPECT_EQ(r.bytesPerPacket, 4096u);
    EXPECT_EQ(r.totalBytesLow, 307200u);
    EXPECT_EQ(r.packetsPerFrame, 75u);
    EXPECT_EQ(r.lastPixelFormat, PixelFormatMono8);
    EXPECT_TRUE(colour.camera().streamState().format7.valid);

    // Seeded with a number no mode has, so the 0 below must come from the call. The percentage is
    // worked back from the packet size: 4096 of 8192 is 50.
    std::uint32_t mode = 9;
    CustomImageSettings back{};
    ASSERT_EQ(f7.getCustomImageSettings(&mode, &back), 0u);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(back.left, 16u);
    EXPECT_EQ(back.top, 8u);
    EXPECT_EQ(back.width, 640u);
    EXPECT_EQ(back.height, 480u);
    EXPECT_EQ(back.bytesPerPacket, 4096u);
    EXPECT_FLOAT_EQ(back.percent, 50.0F);
    EXPECT_EQ(back.pixelFormat, PixelFormatMono8);

    // The binned mode with an explicit packet size, then its maximum: 100 percent.
    auto b = settings(800, 600, 0, 100.0F, PixelFormatMono16);
    ASSERT_EQ(f7.setCustomImageSettings(1, &b), 0u);
    EXPECT_EQ(f7.currentCustomMode(), 1u);
    ASSERT_EQ(f7.getCustomImageSettings(&mode, &back), 0u);
    EXPECT_EQ(mode, 1u);
    EXPECT_FLOAT_EQ(back.percent, 100.0F);
    EXPECT_EQ(back.pixelFormat, PixelFormatMono16);
}

// 64 x 2 in Mono8 is 128 bytes, so 100 percent has to give a 128-byte packet. The delay makes the
// camera settle late, which exposes a limit that is read too early.
TEST_F(Format7, TheCameraIsWaitedForBeforeThePacketSizeIsDerived) {
    // A tiny image has a tiny maximum; the old maximum would be refused as too large.
    colour.camera().setValueSettingDelay(30ms);
    auto s = settings(64, 2, 0, 100.0F);
    ASSERT_EQ(f7.setCustomImageSettings(0, &s), 0u);
    EXPECT_EQ(colour.writesAt(csr(0x044)), std::vector<std::uint32_t>{128u << 16});
}

struct RejectCase {
    const char* what;
    CustomImageSettings s;
    std::uint32_t code;
    bool packetWritten;
};

// Code 25 covers two stages. A bad size or position stops before the packet register: 641 is not a
// multiple of 8, and 1000 + 640 passes the 1624 columns. A bad packet size is written first and
// then refused: 4100 is off the unit of 8, while 8200 is on it but exceeds 8192.
TEST_F(Format7, TheCameraValidatesTheValues) {
    const RejectCase cases[] = {
        {"width off the unit", settings(641, 480), 25, false},
        {"beyond the sensor", settings(640, 480, 0, 50, PixelFormatMono8, 1000, 0), 25, false},
        {"packet off the unit", settings(640, 480, 4100), 25, true},
        {"packet above the maximum", settings(640, 480, 8200), 25, true},
        {"explicit packet", settings(640, 480, 1024), 0, true},
    };
    for (const auto& c : cases) {
        // Without this, a packet write from an earlier case would stay in the log and be counted
        // for the next one.
        colour.camera().clearAccessLog();
        EXPECT_EQ(f7.setCustomImageSettings(0, &c.s), c.code) << c.what;
        EXPECT_EQ(colour.writesAt(csr(0x044)).empty(), !c.packetWritten) << c.what;
    }
}

// Arguments that make no sense return 9; a format the mode lacks, or a mask that is not one known
// format, returns 24. A percent of 0 is bad here because bpp is 0 too, which leaves nothing to
// give the packet size.
TEST_F(Format7, BadArgumentsAndFormatsWriteNothing) {
    const RejectCase cases[] = {
        {"percent 0 without a packet size", settings(640, 480, 0, 0.0F), 9, false},
        {"percent above 100", settings(640, 480, 0, 100.5F), 9, false},
        {"width 0", settings(0, 480), 9, false},
        {"format the mode lacks", settings(640, 480, 0, 50, PixelFormatYuv411), 24, false},
        {"two formats at once", settings(640, 480, 0, 50, PixelFormatMono8 | PixelFormatYuv422), 24, false},
        {"a code that is no format", settings(640, 480, 0, 50, PixelFormatBgru), 24, false},
    };
    for (const auto& c : cases) {
        colour.camera().clearAccessLog();
        EXPECT_EQ(f7.setCustomImageSettings(0, &c.s), c.code) << c.what;
        EXPECT_EQ(colour.writeCount(), 0u) << c.what;
    }
    auto s = settings(640, 480);
    EXPECT_EQ(f7.setCustomImageSettings(8, &s), 9u);
    EXPECT_EQ(f7.setCustomImageSettings(2, &s), 9u);  // not offered
    EXPECT_EQ(f7.setCustomImageSettings(0, nullptr), 9u);
    EXPECT_EQ(colour.writeCount(), 0u);
}

// The three results are the packet unit, the maximum and the largest packet that divides the
// frame. The size is still checked: 642 is not a multiple of 8 and returns 25.
TEST(Format7Query, ReportsThePacketLimitsWithoutSelectingTheMode) {
    auto p = modeltest::profile("colour-f7");
    p.maxSpeed = 2;  // S200: a maximum of 2048
    ModelBus slow{modeltest::cameraOf(p, 720020)};
    ZYNCameraFormat7 f7{slow.reg};
    auto s = settings(640, 480);
    std::uint32_t result[3] = {};
    ASSERT_EQ(f7.queryCustomImage(0, &s, result), 0u);
    EXPECT_EQ(result[0], 8u);
    EXPECT_EQ(result[1], 2048u);
    EXPECT_EQ(result[2], 2048u);  // 307200 = 150 x 2048
    EXPECT_TRUE(slow.camera().writesTo(0x608).empty());
    EXPECT_TRUE(slow.camera().writesTo(0x604).empty());

    auto odd = settings(600, 480);  // 288000 bytes: 2048 does not divide it, 2000 does
    ASSERT_EQ(f7.queryCustomImage(0, &odd, result), 0u);
    EXPECT_EQ(result[2], 2000u);

    auto bad = settings(642, 480);
    EXPECT_EQ(f7.queryCustomImage(0, &bad, result), 25u);
    EXPECT_EQ(f7.queryCustomImage(0, &s, nullptr), 9u);
    EXPECT_EQ(f7.queryCustomImage(3, &s, result), 9u);
}

// The null pointer returns 9 although the camera is in a fixed mode, which by itself gives 8, so
// the arguments are checked first.
TEST_F(Format7, CurrentSettingsNeedTheCameraInFormat7) {
    std::uint32_t mode = 0;
    CustomImageSettings s{};
    EXPECT_EQ(f7.getCustomImageSettings(&mode, &s), 8u);  // starts in a fixed mode
    EXPECT_EQ(f7.getCustomImageSettings(nullptr, &s), 9u);
}

// The successful read comes first to show that the register change alone causes the failure. That
// register holds the unit in its upper half and the maximum in its lower half, so testing the
// unit, still 4, would not catch this.
TEST_F(Format7, APacketMaximumOfZeroMakesTheSettingsReadFail) {
    auto s = settings(640, 480, 0, 50.0F, PixelFormatMono8, 16, 8);
    ASSERT_EQ(f7.setCustomImageSettings(0, &s), 0u);
    std::uint32_t mode = 9;
    CustomImageSettings back{};
    ASSERT_EQ(f7.getCustomImageSettings(&mode, &back), 0u);
    EXPECT_EQ(mode, 0u);
    EXPECT_FLOAT_EQ(back.percent, 50.0F);
    // A unit but no maximum: the percentage would divide by zero.
    colour.camera().setRegister(kCsr0 + 0x040, 4u << 16 | 0u);
    EXPECT_EQ(f7.getCustomImageSettings(&mode, &back), 8u);
}

}  // namespace
