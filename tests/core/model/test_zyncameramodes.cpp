// The video mode part: the fixed mode table against the identity's mode numbers, packet sizes and
// bus fit at every speed, the mode register writes, the support test, and the current mode and image
// size following the camera.
#include <gtest/gtest.h>

#include <set>

#include <zyn/vistrel.h>

#include "core/model/zyncamerainfo.h"
#include "core/model/zyncameramodes.h"
#include "modelcontext.h"

using modeltest::ModelContext;
using Modes = ZYNCameraModes;

namespace {

// Speeds count in steps of 100 Mbit/s, so 1 is S100 and 32 is S3200; a packet may take up to 1024
// bytes per step.
constexpr std::uint32_t kSpeeds[] = {1, 2, 4, 8, 16, 32};

// The walk stops at the record whose id is kEndOfTable, so the table has to keep that end marker.
// With 28 distinct ids running from 10000 to 10027 there can be no gaps. The rate inquiry offset
// follows from format and mode: 10013 is format 1 mode 5, giving 0x200 + 0x20 + 0x14 = 0x234.
TEST(ModeTable, EveryRecordMatchesTheIdentityModeNumbersAndIsFoundByIdentifier) {
    std::set<std::uint32_t> ids;
    int count = 0;
    for (const Modes::ModeRecord* m = zyn::modes::kModeTable; m->id != Modes::kEndOfTable; ++m, ++count) {
        EXPECT_EQ(ZYNCameraInfo::videoModeIdentifier(m->format, m->mode), m->id) << m->name;
        EXPECT_EQ(Modes::findMode(m->id), m) << m->name;
        EXPECT_EQ(Modes::findMode(m->format, m->mode), m) << m->name;
        EXPECT_EQ(m->rateInquiry, 0x200 + 0x20 * m->format + 4 * m->mode) << m->name;
        ids.insert(m->id);
    }
    EXPECT_EQ(count, 28);
    EXPECT_EQ(ids.size(), 28u);
    EXPECT_EQ(*ids.begin(), 10000u);
    EXPECT_EQ(*ids.rbegin(), 10027u);
    EXPECT_EQ(Modes::findMode(VideoModeCustomImage), nullptr);
    EXPECT_EQ(Modes::findMode(VideoModeCurrent), nullptr);
}

// 10002 at rate 0 is 460800 bytes, exactly 3840 packets of 120, so nothing is added. Inputs
// without a frame size differ in their answer: a table mode lacking the rate gives 8, while a mode
// or rate outside the table gives 0.
TEST(ModeTable, FrameBytesRoundUpToWholePackets) {
    EXPECT_EQ(Modes::frameBytesFor(10004, 4), 921600u);
    EXPECT_EQ(Modes::frameBytesFor(10005, 4), 307200u);
    EXPECT_EQ(Modes::frameBytesFor(10002, 0), 460800u);            // 120 bytes per packet divide it
    EXPECT_EQ(Modes::frameBytesFor(10023, 2), 4718592u);           // six stacked 1024 x 768 images
    EXPECT_EQ(Modes::frameBytesFor(10026, 1), 73728u);             // 36-byte packets
    EXPECT_EQ(Modes::frameBytesFor(10000, 0), 8u);                 // no packet size at this rate
    EXPECT_EQ(Modes::frameBytesFor(VideoModeCustomImage, 0), 0u);  // not a fixed mode
    EXPECT_EQ(Modes::frameBytesFor(10005, FrameRateCurrent), 0u);  // no table column
    // Every possible rate: whole packets, never less than the frame.
    for (const Modes::ModeRecord* m = zyn::modes::kModeTable; m->id != Modes::kEndOfTable; ++m)
        for (std::uint32_t r = 0; r < 8; ++r) {
            if (m->quadletsPerPacket[r] == Modes::kNoRate) continue;
            const std::uint32_t bytes = Modes::frameBytesFor(m->id, r);
            EXPECT_EQ(bytes % (m->quadletsPerPacket[r] * 4), 0u) << m->name << " " << r;
            EXPECT_GE(bytes, m->width * m->height * m->bitsPerPixel / 8) << m->name << " " << r;
        }
}

// modes() reaches into the camera of the same context, so what the C functions change through
// c.ctx shows up in the direct getters.
struct ModesBound : ::testing::Test {
    ModelContext c{"colour-f7", 730001};
    Modes& modes() { return c.camera().modes(); }
};

// The limit depends on the speed: 1280 bytes exceed 1024 and need S200, 5120 exceed 4096 and need
// S800, and 32000 fit S3200 alone. A combination with no packet size also answers kTooLarge, so
// the result does not tell the two apart.
TEST_F(ModesBound, PacketSizesFitTheBusAtEverySpeed) {
    struct Case {
        std::uint32_t mode, rate, bytes, slowestSpeed;  // slowestSpeed 0: never fits
    };
    const Case cases[] = {
        {10005, 4, 1280, 2},  // 640 x 480 Y8 at 30: S200, not S100
        {10000, 0, 0, 0},     // 160 x 120 at 1.875: no packet size
        {10000, 2, 60, 1},     {10001, 7, 5120, 8}, {10021, 6, 32000, 32}, {10008, 7, 0, 0},
        {10022, 5, 32000, 32}, {10026, 0, 0, 0},    {10026, 1, 36, 1},     {10012, 5, 18432, 32},
        {10003, 3, 1280, 2},   {10011, 4, 6144, 8},
    };
    for (const auto& k : cases) {
        for (std::uint32_t speed : kSpeeds) {
            const bool fits = k.slowestSpeed != 0 && speed >= k.slowestSpeed;
            EXPECT_EQ(modes().bytesPerPacketFor(speed, k.mode, k.rate), fits ? k.bytes : Modes::kTooLarge)
                << k.mode << " rate " << k.rate << " S" << 100 * speed;
        }
        // The context passes its own speed: S800 for this camera.
        const bool fitsS800 = k.slowestSpeed != 0 && k.slowestSpeed <= 8;
        // Started at the wrong answer, so the check fails if the call leaves it untouched.
        bool f = !fitsS800;
        ASSERT_EQ(vistrelCheckVideoModeBandwidth(&c.ctx, k.mode, k.rate, &f), 0u);
        EXPECT_EQ(f, fitsS800) << k.mode << " rate " << k.rate;
    }
    // Every entry: a mode fits a speed exactly when its packet is at most speed x 1024 bytes.
    for (const Modes::ModeRecord* m = zyn::modes::kModeTable; m->id != Modes::kEndOfTable; ++m)
        for (std::uint32_t r = 0; r < 8; ++r)
            for (std::uint32_t speed : kSpeeds) {
                const std::uint32_t q = m->quadletsPerPacket[r];
                const bool fits = q != Modes::kNoRate && q * 4 <= speed * 1024;
                EXPECT_EQ(modes().bytesPerPacketFor(speed, m->id, r) != Modes::kTooLarge, fits) << m->name;
            }
    // The custom mode has no fixed packet size to compare, so it answers 0 and not kTooLarge.
    EXPECT_EQ(modes().bytesPerPacketFor(32, VideoModeCustomImage, FrameRateCustom), 0u);
    EXPECT_EQ(modes().bytesPerPacketFor(32, 10005, 8), Modes::kTooLarge);  // no such rate index
    bool fits = false;
    EXPECT_EQ(vistrelCheckVideoModeBandwidth(&c.ctx, 10005, 5, &fits), 0u);  // S800 context
    EXPECT_TRUE(fits);
    EXPECT_EQ(vistrelCheckVideoModeBandwidth(&c.ctx, 10005, 5, nullptr), 9u);
}

// Format, mode and rate each go into the top three bits of their register: mode 5 is 5 << 29 =
// 0xA0000000 and rate 4 is 0x80000000. getFrameRateValue() returns that register word, whereas
// vistrelGetVideoModeAndFrameRate() hands out the index 4.
TEST_F(ModesBound, SettingAModeWritesFormatModeAndRate) {
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 4), 0u);
    EXPECT_EQ(c.sim().writesTo(0x608), std::vector<std::uint32_t>{0u});
    EXPECT_EQ(c.sim().writesTo(0x604), std::vector<std::uint32_t>{0xA0000000u});
    EXPECT_EQ(c.sim().writesTo(0x600), std::vector<std::uint32_t>{0x80000000u});
    EXPECT_EQ(modes().getImageSize(), 307200u);
    EXPECT_EQ(modes().getImageWidth(), 640u);
    EXPECT_EQ(modes().getFrameRateValue(), 0x80000000u);
    EXPECT_EQ(modes().currentBytesPerPacket(), 1280u);
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&c.ctx, &mode, &rate), 0u);
    EXPECT_EQ(mode, 10005u);
    EXPECT_EQ(rate, 4u);

    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10013, 2), 0u);  // 1024 x 768 Y8
    EXPECT_EQ(c.sim().writesTo(0x608).back(), 1u << 29);
    EXPECT_EQ(c.sim().writesTo(0x604).back(), 5u << 29);
    EXPECT_EQ(c.sim().writesTo(0x600).back(), 2u << 29);
    const auto s = c.sim().streamState();
    EXPECT_EQ(s.format, 1u);
    EXPECT_EQ(s.mode, 5u);
    EXPECT_EQ(s.rate, 2u);
    EXPECT_FALSE(s.modeError);
    EXPECT_EQ(modes().getImageSize(), 786432u);
}

// The first call leaves the camera at rate 2 and the second asks to keep it. The real index must
// be stored, since frameBytesFor() gives 0 for FrameRateCurrent and the image size would be lost.
// The 320-byte packet is a quarter of the 1280 bytes at rate 4.
TEST_F(ModesBound, TheCurrentRateIsStoredAsTheCamerasIndex) {
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10003, 2), 0u);
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, FrameRateCurrent), 0u);
    EXPECT_EQ(modes().getCurrentRate(), 2u);
    EXPECT_EQ(c.sim().writesTo(0x600).back(), 2u << 29);
    EXPECT_EQ(modes().getImageSize(), Modes::frameBytesFor(10005, 2));
    EXPECT_EQ(modes().currentBytesPerPacket(), 320u);
}

// Fixed modes that cannot be used return 24, while VideoModeCurrent and VideoModeCustomImage,
// which name no fixed mode to set, return 9. The write count is not reset between cases, so a
// stray write also fails the cases after it.
TEST_F(ModesBound, ModesTheCameraLacksOrTheTablesDoNotHoldWriteNothing) {
    struct Case {
        const char* what;
        std::uint32_t mode, rate, code;
    };
    const Case cases[] = {
        {"mode not offered", 10001, 0, 24},
        {"rate not offered", 10005, 6, 24},
        {"format not offered", 10007, 2, 24},
        {"not in the table", 10050, 0, 24},
        {"custom rate", 10005, FrameRateCustom, 24},
        {"no rate index 8", 10005, 8, 24},
        {"no packet size", 10000, 0, 24},
        {"the current mode", VideoModeCurrent, 4, 9},
        {"the custom mode", VideoModeCustomImage, FrameRateCustom, 9},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, k.mode, k.rate), k.code) << k.what;
        EXPECT_EQ(c.writeCount(), 0u) << k.what;
    }
}

// The stored mode may change only once the writes succeed; otherwise the image size would describe
// 1024 x 768 while the camera stays at 640 x 480.
TEST_F(ModesBound, ARefusedModeWriteIsAFailureAndKeepsTheState) {
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 4), 0u);
    sim::RequestFaults f;
    f.refuseWrites = 31;
    c.sim().setFaults(f);
    EXPECT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10013, 2), 8u);
    EXPECT_EQ(modes().getCurrentMode(), 10005u);
    EXPECT_EQ(modes().getImageSize(), 307200u);
}

// 1280 bytes exceed the 1024 allowed at S100, so the mode is refused before any write. The last
// argument of vistrelIsVideoModeSupported() decides whether the bus limit counts: with false the
// answer reflects the camera's offer alone.
TEST(SlowBus, AModeTooLargeForTheIsochronousSpeedIsRefused) {
    ModelContext c{"colour-f7", 730010, VistrelSpeedS100};
    EXPECT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 4), 24u);
    EXPECT_EQ(c.writeCount(), 0u);
    bool supported = true;
    ASSERT_EQ(vistrelIsVideoModeSupported(&c.ctx, 10005, 4, &supported, true), 0u);
    EXPECT_FALSE(supported);
    ASSERT_EQ(vistrelIsVideoModeSupported(&c.ctx, 10005, 4, &supported, false), 0u);
    EXPECT_TRUE(supported);
    EXPECT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 3), 0u);  // 640 bytes fit S100
}

// FrameRateCurrent asks whether the mode offers some rate, and the custom mode goes with
// FrameRateCustom but not with a fixed rate. An unsupported pair is still a successful call: the
// code is 0 and the answer is in supported.
TEST_F(ModesBound, SupportFollowsTheInquiryRegisters) {
    struct Case {
        std::uint32_t mode, rate;
        bool check, supported;
    };
    const Case cases[] = {
        {10005, 4, true, true},
        {10005, 5, true, true},
        {10005, 6, false, false},                             // rate not offered
        {10001, 0, false, false},                             // mode not offered
        {10007, FrameRateCurrent, false, false},              // format 1 mode 0 not offered
        {10013, FrameRateCurrent, false, true},               // some rate offered
        {VideoModeCustomImage, FrameRateCustom, true, true},  // Format 7 modes 0 and 1
        {VideoModeCustomImage, 4, false, false},
        {10005, FrameRateCustom, false, false},
        {10000, 0, true, false},  // never: no packet size
    };
    for (const auto& k : cases) {
        bool supported = !k.supported;
        ASSERT_EQ(vistrelIsVideoModeSupported(&c.ctx, k.mode, k.rate, &supported, k.check), 0u)
            << k.mode << " " << k.rate;
        EXPECT_EQ(supported, k.supported) << k.mode << " " << k.rate;
    }
    // VideoModeCurrent and an id outside the table cannot be answered with yes or no, so they
    // return 24.
    bool supported = false;
    EXPECT_EQ(vistrelIsVideoModeSupported(&c.ctx, VideoModeCurrent, 4, &supported, false), 24u);
    EXPECT_EQ(vistrelIsVideoModeSupported(&c.ctx, 10050, 4, &supported, false), 24u);
    EXPECT_EQ(vistrelIsVideoModeSupported(&c.ctx, 10005, 4, nullptr, false), 9u);

    ModelContext mono{"mono-fixed", 730020};
    ASSERT_EQ(
        vistrelIsVideoModeSupported(&mono.ctx, VideoModeCustomImage, FrameRateCustom, &supported, false), 0u);
    EXPECT_FALSE(supported);
}

// vistrelGetVideoModeAndFrameRate() works from the camera's registers and not from the mode set
// last, and the image values have to match its answer afterwards. 640 x 480 at two bytes per pixel
// is 614400 bytes, or 480 packets of 1280.
TEST_F(ModesBound, TheImageSizeFollowsAModeSetBehindTheCoresBack) {
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10013, 2), 0u);
    // Another program (or a memory channel) puts the camera into 640 x 480 YUV 422 at 15.
    c.sim().setRegister(0x608, 0);
    c.sim().setRegister(0x604, 3u << 29);
    c.sim().setRegister(0x600, 3u << 29);
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&c.ctx, &mode, &rate), 0u);
    EXPECT_EQ(mode, 10003u);
    EXPECT_EQ(rate, 3u);
    EXPECT_EQ(modes().getImageWidth(), 640u);
    EXPECT_EQ(modes().getImageHeight(), 480u);
    EXPECT_EQ(modes().getImageSize(), 614400u);
    EXPECT_EQ(modes().currentBytesPerPacket(), 1280u);

    // And into Format 7 mode 1.
    c.sim().setRegister(0x608, 7u << 29);
    c.sim().setRegister(0x604, 1u << 29);
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&c.ctx, &mode, &rate), 0u);
    EXPECT_EQ(mode, static_cast<std::uint32_t>(VideoModeCustomImage));
    EXPECT_EQ(rate, static_cast<std::uint32_t>(FrameRateCustom));
    EXPECT_TRUE(modes().isCustomImageActive());
    const CustomModeRecord& r = modes().record(1);
    EXPECT_EQ(modes().getImageWidth(), r.width);
    EXPECT_EQ(modes().getImageHeight(), r.height);
    // The rounding below divides by the packet size, so a zero has to end the test here.
    ASSERT_NE(r.bytesPerPacket, 0u);
    const std::uint32_t frame = r.width * r.height;  // Mono8 at power-up
    EXPECT_EQ(modes().getImageSize(), (frame + r.bytesPerPacket - 1) / r.bytesPerPacket * r.bytesPerPacket);
    EXPECT_EQ(modes().currentBytesPerPacket(), r.bytesPerPacket);

    c.sim().setRegister(0x608, 6u << 29);  // a format the table does not describe
    EXPECT_EQ(vistrelGetVideoModeAndFrameRate(&c.ctx, &mode, &rate), 24u);
}

// 50 percent of the 8192 maximum gives 4096-byte packets. The frame of 288000 bytes fills 70.3 of
// them, so the image size becomes 71 packets, or 290816 bytes; width x height alone would
// understate it.
TEST_F(ModesBound, ACustomImageSetsTheCustomState) {
    CustomImageSettings s{0, 0, 600, 480, 0, 50.0F, PixelFormatMono8};
    ASSERT_EQ(vistrelSetCustomImageSettings(&c.ctx, 0, &s), 0u);
    EXPECT_TRUE(modes().isCustomImageActive());
    EXPECT_EQ(modes().getImageWidth(), 600u);
    EXPECT_EQ(modes().getImageHeight(), 480u);
    EXPECT_EQ(modes().getImageSize(), 71u * 4096);  // 288000 bytes in 4096-byte packets
    EXPECT_EQ(modes().currentBytesPerPacket(), 4096u);
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&c.ctx, &mode, &rate), 0u);
    EXPECT_EQ(mode, static_cast<std::uint32_t>(VideoModeCustomImage));
    EXPECT_EQ(modes().getImageSize(), 71u * 4096);

    CustomImageSettings back{};
    ASSERT_EQ(vistrelGetCustomImageSettings(&c.ctx, &mode, &back), 0u);
    EXPECT_EQ(back.width, 600u);
    const CustomModeRecord* record = vistrelGetCustomImageModeRecord(&c.ctx, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bytesPerPacket, 4096u);
    // The query does not follow the 50 percent in s: it reports the packet that leaves no padding,
    // 288000 / 8000 = 36 packets.
    std::uint32_t packet[3] = {};
    ASSERT_EQ(vistrelQueryCustomImage(&c.ctx, 0, &s, packet), 0u);
    EXPECT_EQ(packet[2], 8000u);  // the largest divisor of 288000 up to the maximum of 8192

    // Back to a fixed mode: the fixed packet size again.
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 4), 0u);
    // The custom flag and the custom packet size have to go together, or the 4096 bytes would
    // outlive the mode they belong to.
    EXPECT_FALSE(modes().isCustomImageActive());
    EXPECT_EQ(modes().currentBytesPerPacket(), 1280u);
}

// The value is the whole register word, so 0x60000000 is index 3 already shifted by 29. A refused
// write returns 5, where vistrelSetVideoModeAndFrameRate() returns 8 for the same fault, and the
// last accepted value is kept.
TEST_F(ModesBound, FrameRateValueIsWrittenAsGiven) {
    ASSERT_EQ(modes().setFrameRateValue(0x60000000), 0u);
    EXPECT_EQ(c.sim().writesTo(0x600), std::vector<std::uint32_t>{0x60000000u});
    EXPECT_EQ(modes().getFrameRateValue(), 0x60000000u);
    sim::RequestFaults f;
    f.refuseWrites = 31;
    c.sim().setFaults(f);
    EXPECT_EQ(modes().setFrameRateValue(0x40000000), 5u);
    EXPECT_EQ(modes().getFrameRateValue(), 0x60000000u);
    // 0x19C is 0x180 + 4 x 7. There is no format 8, and the 0 returned for it is not a register to
    // read.
    EXPECT_EQ(Modes::formatModeInquiryOffset(7), 0x19Cu);
    EXPECT_EQ(Modes::formatModeInquiryOffset(8), 0u);
}

// Initialisation picks up the rate as a register word but not the mode, which still reads
// VideoModeCurrent with a packet size of 0. Code that runs before a mode is set has to expect
// both.
TEST(Initialisation, TheModePartStartsFromTheCamerasRate) {
    ModelContext c{"colour-f7", 730030};
    EXPECT_EQ(c.camera().modes().getFrameRateValue(), 4u << 29);  // the profile starts at 30 fps
    EXPECT_EQ(c.camera().modes().getCurrentMode(), static_cast<std::uint32_t>(VideoModeCurrent));
    EXPECT_EQ(c.camera().modes().currentBytesPerPacket(), 0u);  // nothing set yet
}

}  // namespace
