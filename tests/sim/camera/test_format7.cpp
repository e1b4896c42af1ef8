// Format 7 CSRs: the inquiry registers and the VALUE_SETTING handshake computed from the written values.
#include <gtest/gtest.h>

#include "camerafixture.h"

namespace {

using simtest::Camera;
using namespace std::chrono_literals;

// Bits of VALUE_SETTING. kSetting1 starts the check and stays set while it is pending; kError1
// reports a bad region or colour coding, kError2 a bad packet size.
constexpr std::uint32_t kSetting1 = 1u << 30, kError1 = 1u << 23, kError2 = 1u << 22;

struct Mode {
    // Held by reference, so the Camera has to outlive the Mode.
    const Camera& camera;
    std::uint32_t csr;  // absolute
    std::uint32_t get(std::uint32_t o) const { return camera.readAbs(csr + o); }
    void put(std::uint32_t o, std::uint32_t v) const { camera.writeAbs(csr + o, v); }
    // Writes the settings the way the core does, lets the camera work, and returns VALUE_SETTING.
    std::uint32_t apply(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height,
                        std::uint32_t colorId) const {
        // The first value of each pair goes in the upper half: left 8 and top 2 become 0x00080002.
        put(0x008, left << 16 | top);
        put(0x00C, width << 16 | height);
        put(0x010, colorId << 24);
        // Written last, since it asks the camera to judge the values already in the registers. The
        // callers have switched to the manual clock, so the camera's delay passes only through
        // advance().
        put(0x07C, kSetting1);
        camera->advance(5ms);
        return get(0x07C);
    }
};

Mode modeOf(const Camera& camera, std::uint32_t n) {
    // The inquiry register holds a quadlet offset: for mode 0 of colour-f7, 0x3C0280 * 4 =
    // 0xF00A00, added to the register space base. A mode the camera lacks reads 0.
    return {camera, sim::kRegisterSpaceBase + 4 * camera.read(0x2E0 + 4 * n)};
}

TEST(Format7, MakersCameraPlacesItsModeBlocksAt0xA00) {
    Camera camera("colour-f7");
    EXPECT_EQ(camera.read(0x19C), 0xC0000000u);  // modes 0 and 1
    EXPECT_EQ(modeOf(camera, 0).csr, camera.base() + 0xA00);
    EXPECT_EQ(modeOf(camera, 1).csr, camera.base() + 0xA80);
    EXPECT_EQ(camera.read(0x2E8), 0u);
    const Mode m = modeOf(camera, 0);
    EXPECT_EQ(m.get(0x000), 1624u << 16 | 1224u);
    EXPECT_EQ(m.get(0x004), 8u << 16 | 2u);
    EXPECT_EQ(m.get(0x04C), 8u << 16 | 2u);
    // Id n is bit 31 - n: 0xA8000000 gives 0, 2 and 4, 0x04000000 gives 5, and 0x00600000 gives 9
    // and 10.
    EXPECT_EQ(m.get(0x014), 0xA8000000u | 0x04000000u | 0x00600000u);  // ids 0, 2, 4, 5, 9, 10
    EXPECT_EQ(m.get(0x07C), 0x80000000u);
    // Power-up: full sensor, Raw8, the largest packet the S800 camera allows.
    EXPECT_EQ(m.get(0x034), 1624u * 1224u);
    EXPECT_EQ(m.get(0x03C), 1624u * 1224u);
    EXPECT_EQ(m.get(0x040), 8u << 16 | 8192u);
    EXPECT_EQ(m.get(0x044), 8192u << 16 | 8192u);
    // Packets per frame, rounded up: 1987776 / 8192 is about 242.6, so 243.
    EXPECT_EQ(m.get(0x048), (1624u * 1224u + 8191) / 8192);
}

TEST(Format7, OtherCamerasKeepTheirBlockElsewhere) {
    Camera camera("usb");
    EXPECT_EQ(modeOf(camera, 0).csr, camera.base() + 0x4000);
    EXPECT_EQ(camera.read(0x100) & 0x01000000u, 0x01000000u);
    Camera mono("mono-fixed");
    EXPECT_EQ(mono.read(0x100) & 0x01000000u, 0u);
    EXPECT_EQ(mono.read(0x19C), 0u);
}

struct HandshakeCase {
    const char* what;
    std::uint32_t left, top, width, height, colorId;
    std::uint32_t flags;  // VALUE_SETTING after the camera's work
};

TEST(Format7, ValueSettingFlagsFollowTheWrittenValues) {
    // Units are 8 x 2 and the sensor is 1624 x 1224: 644 is not a multiple of 8, and 1000 + 640 =
    // 1640 passes the right edge.
    const HandshakeCase cases[] = {
        {"a valid region", 8, 2, 640, 480, 0, 0},
        {"the whole sensor in Mono16", 0, 0, 1624, 1224, 5, 0},
        {"width not a multiple of the unit", 0, 0, 644, 480, 0, kError1},
        {"height not a multiple of the unit", 0, 0, 640, 481, 0, kError1},
        {"left not a multiple of the position unit", 4, 0, 640, 480, 0, kError1},
        {"region beyond the sensor", 1000, 0, 640, 480, 0, kError1},
        {"zero width", 0, 0, 0, 480, 0, kError1},
        {"a colour coding the mode does not offer", 0, 0, 640, 480, 1, kError1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera("colour-f7");
        camera->setManualClock(true);
        const Mode m = modeOf(camera, 0);
        const std::uint32_t flags = m.apply(c.left, c.top, c.width, c.height, c.colorId);
        // Bit 31 reads as set in this register whatever the outcome, so it is left out of the
        // comparison.
        EXPECT_EQ(flags & ~0x80000000u, c.flags) << std::hex << flags;
        // A rejected setting does not update the inquiry registers, so they are compared for
        // accepted ones only.
        if (c.flags == 0) {
            const std::uint32_t bpp = c.colorId == 5 ? 16 : 8;
            const std::uint32_t total = c.width * c.height * bpp / 8;
            EXPECT_EQ(m.get(0x034), c.width * c.height);
            EXPECT_EQ(m.get(0x03C), total);
            // The maximum packet is the image size rounded down to the 8-byte unit and capped at
            // 8192; both accepted cases reach the cap.
            EXPECT_EQ(m.get(0x040) & 0xFFFF, std::min(8192u, total / 8 * 8));
        }
    }
}

TEST(Format7, SettingOneStaysSetUntilTheCameraHasWorked) {
    Camera camera("colour-f7");
    camera->setManualClock(true);
    camera->setValueSettingDelay(3ms);
    const Mode m = modeOf(camera, 1);
    m.put(0x00C, 400u << 16 | 300u);
    m.put(0x07C, kSetting1);
    EXPECT_EQ(m.get(0x07C), 0x80000000u | kSetting1);
    camera->advance(2ms);
    EXPECT_NE(m.get(0x07C) & kSetting1, 0u);
    // 2 ms + 1 ms is exactly the delay, so the work is due on the limit and not after it.
    camera->advance(1ms);
    EXPECT_EQ(m.get(0x07C), 0x80000000u);
    EXPECT_EQ(m.get(0x034), 400u * 300u);
}

TEST(Format7, PacketSizeIsCheckedAgainstTheNewLimits) {
    Camera camera("colour-f7");
    camera->setManualClock(true);
    const Mode m = modeOf(camera, 1);  // unit 4 bytes
    ASSERT_EQ(m.apply(0, 0, 320, 240, 0) & (kError1 | kError2), 0u);
    EXPECT_EQ(m.get(0x040), 4u << 16 | 8192u);
    const struct {
        std::uint32_t bytes;
        std::uint32_t flags;
    } sizes[] = {{4096, 0}, {4098, kError2}, {8196, kError2}, {0, kError2}, {1024, 0}};
    for (const auto& s : sizes) {
        // The packet size is judged as soon as it is written, with no kSetting1 and no advance();
        // a refused size still reads back as written.
        m.put(0x044, s.bytes << 16);
        EXPECT_EQ(m.get(0x07C) & (kError1 | kError2), s.flags) << s.bytes;
        EXPECT_EQ(m.get(0x044) >> 16, s.bytes);
    }
    EXPECT_EQ(m.get(0x048), 320u * 240u / 1024u);
    // A smaller image lowers the maximum below the packet size that was valid before.
    m.put(0x044, 8192u << 16);
    ASSERT_EQ(m.get(0x07C) & kError2, 0u);
    // The region itself is accepted, so kError1 stays clear, but 64 * 48 = 3072 bytes is now the
    // maximum and the 8192 still in the register exceeds it.
    EXPECT_EQ(m.apply(0, 0, 64, 48, 0) & (kError1 | kError2), kError2);
    EXPECT_EQ(m.get(0x040) & 0xFFFF, 64u * 48u);
    const auto region = camera->streamState().format7;
    EXPECT_FALSE(region.valid);  // the camera is not in Format 7 mode 1 either
}

// As an IIDC camera does, the packet limits are those of the current ISO speed: the most one
// isochronous packet carries at that speed (S100 1024 bytes ... S800 8192). A speed change recomputes
// them at once, and a packet size the new speed cannot carry comes down to the new maximum.
TEST(Format7, PacketLimitsFollowTheIsoSpeed) {
    Camera camera("colour-f7");  // an S800 camera: 1394b form at S800 from power-up
    camera->setManualClock(true);
    const Mode m = modeOf(camera, 0);  // unit 8 bytes, the whole sensor: 1987776 bytes
    EXPECT_EQ(camera.read(0x60C), 0x8000u | 3u);
    const struct {
        const char* what;
        std::uint32_t isoChannelSpeed, largest;
    } speeds[] = {
        {"legacy S100", 0u << 24, 1024},       {"legacy S200", 1u << 24, 2048},
        {"legacy S400, channel 3", 3u << 28 | 2u << 24, 4096}, {"1394b S400", 0x8000u | 5u << 8 | 2u, 4096},
        {"1394b S800", 0x8000u | 3u, 8192},    {"1394b S1600 on an S800 camera", 0x8000u | 4u, 8192},
    };
    for (const auto& c : speeds) {
        SCOPED_TRACE(c.what);
        camera.write(0x60C, c.isoChannelSpeed);
        EXPECT_EQ(m.get(0x040), 8u << 16 | c.largest);
        EXPECT_EQ(m.get(0x044) & 0xFFFF, c.largest);  // the recommended size
        EXPECT_LE(m.get(0x044) >> 16, c.largest);
        EXPECT_EQ(m.get(0x07C) & kError2, 0u);
    }
    // At S800 8192 bytes per packet; down to S400 the size comes to 4096, and back up it stays.
    m.put(0x044, 8192u << 16);
    camera.write(0x60C, 2u << 24);
    EXPECT_EQ(m.get(0x044), 4096u << 16 | 4096u);
    EXPECT_EQ(m.get(0x048), (1624u * 1224u + 4095) / 4096);
    camera.write(0x60C, 0x8000u | 3u);
    EXPECT_EQ(m.get(0x044), 4096u << 16 | 8192u);
    // A new image at S400: the limits are S400's.
    camera.write(0x60C, 2u << 24);
    ASSERT_EQ(m.apply(0, 0, 800, 600, 0) & (kError1 | kError2), 0u);
    EXPECT_EQ(m.get(0x040), 8u << 16 | 4096u);
    m.put(0x044, 8192u << 16);
    EXPECT_EQ(m.get(0x07C) & kError2, kError2);

    // An S400 camera powers up in the legacy form and never goes past S400's packets.
    Camera s400("usb");
    const Mode n = modeOf(s400, 0);
    EXPECT_EQ(s400.read(0x60C), 2u << 24);
    EXPECT_EQ(n.get(0x040) & 0xFFFF, 4096u);
    s400.write(0x60C, 0x8000u | 3u);
    EXPECT_EQ(n.get(0x040) & 0xFFFF, 4096u);
}

TEST(Format7, RejectedSettingsLeaveTheLastAcceptedInquiryValues) {
    Camera camera("colour-f7");
    camera->setManualClock(true);
    const Mode m = modeOf(camera, 0);
    ASSERT_EQ(m.apply(0, 0, 800, 600, 0) & kError1, 0u);
    // 801 is not a multiple of 8, so the pixel count below has to remain that of the 800 x 600
    // region.
    EXPECT_EQ(m.apply(0, 0, 801, 600, 0) & kError1, kError1);
    EXPECT_EQ(m.get(0x034), 800u * 600u);
    // The camera's current Format 7 region is what the stream will use.
    camera.write(0x608, 0xE0000000);
    camera.write(0x604, 0);
    // Comparing the whole value also shows that the kError1 left by the rejected width is gone.
    ASSERT_EQ(m.apply(16, 4, 800, 600, 9), 0x80000000u);
    const auto r = camera->streamState().format7;
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(r.left, 16u);
    EXPECT_EQ(r.top, 4u);
    EXPECT_EQ(r.width, 800u);
    EXPECT_EQ(r.colorCodingId, 9u);
    // Coding id 9 takes one byte per pixel here: 800 * 600 = 480000.
    EXPECT_EQ(r.totalBytes, 480000u);
}

}  // namespace
