// Register semantics of the simulated cameras: what a write leaves for the next read, absolute values,
// one-push on the camera clock, memory channels, triggers, and address errors.
#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "camerafixture.h"

namespace {

using simtest::Camera;
using namespace std::chrono_literals;

std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}
float asFloat(std::uint32_t q) {
    return std::bit_cast<float>(q);
}

struct WriteCase {
    const char* what;
    std::uint32_t offset;
    std::uint32_t written;
    std::uint32_t read;
};

TEST(RegisterSemantics, WritesLeaveWhatTheRegisterMeans) {
    Camera camera("colour-f7");
    const WriteCase cases[] = {
        {"V_FORMAT_INQ is read-only", 0x100, 0, 0xE1000000},    // formats 0, 1, 2 and 7
        {"V_MODE_INQ_0 is read-only", 0x180, 0, 0x1E000000},    // modes 3..6
        {"BASIC_FUNC_INQ is read-only", 0x400, 0, 0xD0809802},  // ... camera power, two memory channels
        {"OPT_FUNCTION_INQ: PIO and strobes", 0x40C, 0, 0x50000000},
        {"CUR_V_FRM_RATE keeps bits 29..31", 0x600, 0x7FFFFFFF, 0x60000000},
        {"CUR_V_MODE", 0x604, 0x60000000, 0x60000000},
        {"CUR_V_MODE keeps a mode the format does not offer", 0x604, 0x40000000, 0x60000000},
        {"CUR_V_FORMAT", 0x608, 0x20000000, 0x20000000},
        {"CUR_V_FORMAT keeps a format the camera does not offer", 0x608, 0xC0000000, 0x20000000},
        {"ISO_EN on", 0x614, 0xFFFFFFFF, 0x80000000},
        {"CAMERA_POWER off stops transmission", 0x610, 0, 0},
        {"ISO_EN reads off while the power is off", 0x614, 0x80000000, 0},
        {"CAMERA_POWER on", 0x610, 0x80000000, 0x80000000},
        {"ISO_EN on again", 0x614, 0x80000000, 0x80000000},
        {"SOFTWARE_TRIGGER is taken at once", 0x62C, 0x80000000, 0},
        {"MEM_SAVE_CH beyond the channels is ignored", 0x620, 0x30000000, 0},
        {"MEM_SAVE_CH 2", 0x620, 0x20000000, 0x20000000},
        {"BRIGHTNESS value clamps to the maximum", 0x800, 0x82000FFF, 0x820000FF},
        {"SHARPNESS value", 0x808, 0x00000200, 0x82000200},
        {"WHITE_BALANCE both values", 0x80C, 0x82123456, 0x821233FF},
        // 315.2 K in tenths of a kelvin, as an IIDC camera reports its temperature.
        {"TEMPERATURE is read-out only", 0x82C, 0x00000001, 0x82000C50},
        {"TRIGGER_MODE on, mode 14, parameter", 0x830, 0x020E0123, 0x820E0123},
        {"TRIGGER_MODE keeps an unoffered mode", 0x830, 0x02020000, 0x820E0000},
        {"TRIGGER_MODE software source, mode 0", 0x830, 0x02E00000, 0x82E00000},
        {"LUT switch bit only", 0x1A40, 0x02000000 | 0xFFFF, 0x8E0A0400},
        {"IMAGE_DATA_FORMAT mirror, raw, big-endian", 0x1048, 0xFFFFFFFF, 0x80000181},
        {"TEST_PATTERN 2", 0x104C, 2, 0x80000002},
        {"STROBE_0_CNT", 0x1500, 0xFFFFFFFF, 0x83FFFFFF},
        {"HDR on", 0x1800, 0x02000000, 0x82000000},
        {"HDR image 3 shutter keeps bits 0..11", 0x1860, 0x0000112C, 0x8000012C},
        {"PIO_DIRECTION pins 0 and 2 out", 0x11F8, 0xA0000000, 0xA0000000},
        {"PIO_OUTPUT", 0x11F0, 0x20000000, 0x20000000},
        {"PIO_INPUT: outputs read back, inputs idle high", 0x11F4, 0, 0x70000000},
        {"GPIO_CTRL_PIN_1 mode and polarity", 0x1120, 0xFFFFFFFF, 0x800F0001},
        {"SERIAL_NUMBER is read-only", 0x1F20, 1, 4242},
        {"FIRMWARE_VERSION", 0x1F60, 0, 0x01020003},
        {"frame buffer: hold on, a transmission asked", 0x12E8, 0x02000003, 0x82000A00},
        {"delta gain left is a plain word", 0x1030, 0xFFFFFC00, 0xFFFFFC00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera.write(c.offset, c.written);
        EXPECT_EQ(camera.read(c.offset), c.read) << std::hex << "0x" << camera.read(c.offset);
    }
    const auto state = camera->streamState();
    EXPECT_EQ(state.softwareTriggers, 1u);
    EXPECT_EQ(state.retransmitRequests, 1u);
    EXPECT_EQ(state.lastRetransmitImage, 3u);
    EXPECT_TRUE(state.isoEnabled);
    EXPECT_TRUE(state.triggerOn);
    EXPECT_EQ(state.triggerSource, 7u);
}

struct CapabilityCase {
    const char* profile;
    std::size_t index;
    std::uint32_t offset;
    std::uint32_t value;
};

TEST(RegisterSemantics, InquiryRegistersDescribeEachProfile) {
    const CapabilityCase cases[] = {
        {"colour-f7", 0, 0x408, 0},           // FEATURE_LO_INQ: no zoom, pan, tilt
        {"colour-f7", 0, 0x480, 0x3C0400},    // advanced features at 0xF0F01000
        {"colour-f7", 0, 0x484, 0x3C047C},    // PIO registers at 0xF0F011F0
        {"colour-f7", 0, 0x48C, 0x3C04C0},    // strobe registers at 0xF0F01300
        {"colour-f7", 0, 0x214, 0xFC000000},  // 640 x 480 Y8 up to 60 fps
        {"mono-fixed", 0, 0x100, 0x80000000},
        {"mono-fixed", 0, 0x180, 0x06000000},  // Y8 and Y16
        {"mono-fixed", 0, 0x400, 0x50001001},  // one memory channel, no camera power
        {"mono-fixed", 0, 0x40C, 0},           // the maker's own GPIO scheme
        {"mono-fixed", 0, 0x484, 0},
        {"mono-fixed", 0, 0x530, 0x8EF0C000},  // trigger modes 0 and 1, no software trigger
        {"stereo3", 0, 0x100, 0xC0000000},
        {"stereo3", 0, 0x404, 0xE1890000},  // no white balance
        {"stereo2", 0, 0x100, 0xC4000000},
        {"stereo2", 0, 0x194, 0x40000000},  // the older firmware's Format 5 mode 1
        {"stereo2", 0, 0x2A4, 0xF8000000},
        {"adapter", 1, 0x100, 0x04000000},  // the spherical camera: Format 5 only
        {"adapter", 1, 0x194, 0xB8000000},
        {"adapter", 1, 0x2B0, 0x70000000},  // 128 x 96 x 6 at 3.75 to 15 fps
        {"guid-device", 0, 0x100, 0x20000000},
        {"guid-device", 0, 0x188, 0xA0000000},
        {"usb", 0, 0x100, 0x81000000},
        {"usb", 0, 0x1040, 0x47524247},  // "GRBG"
    };
    for (const auto& c : cases) {
        Camera camera(c.profile, 1, c.index);
        EXPECT_EQ(camera.read(c.offset), c.value)
            << c.profile << " #" << c.index << std::hex << " offset 0x" << c.offset;
        camera.write(c.offset, ~c.value);
        EXPECT_EQ(camera.read(c.offset), c.value)
            << "read-only: " << c.profile << std::hex << " 0x" << c.offset;
    }
}

TEST(RegisterSemantics, UnmappedAddressesFailLikeAnAddressError) {
    Camera camera("mono-fixed");
    std::uint32_t v = 0;
    for (std::uint32_t offset : {0x004u, 0x410u, 0x18000u, 0x3000u}) {
        EXPECT_EQ(camera->readQuadlet(sim::kCsrHigh, camera.base() + offset, v), os::status::GenFailure)
            << std::hex << offset;
    }
    EXPECT_EQ(camera->readQuadlet(sim::kCsrHigh, camera.base() + 0x802, v),
              os::status::GenFailure);  // misaligned
    EXPECT_EQ(camera->readQuadlet(0xFFFE, camera.base() + 0x400, v),
              os::status::GenFailure);  // other high part
    EXPECT_EQ(camera->writeQuadlet(sim::kCsrHigh, camera.base() + 0x3000, 1), os::status::GenFailure);
    // No strobes or flash window on this model; its HDR control answers without the presence bit.
    EXPECT_EQ(camera->readQuadlet(sim::kCsrHigh, camera.base() + 0x1400, v), os::status::GenFailure);
    ASSERT_EQ(camera->readQuadlet(sim::kCsrHigh, camera.base() + 0x1800, v), os::status::Success);
    EXPECT_EQ(v, 0u);
    // A block that runs off the end fails whole and changes nothing.
    std::uint32_t block[3] = {1, 2, 3};
    EXPECT_EQ(camera->writeBlock(sim::kCsrHigh, camera.base() + 0x1030, block, 3), os::status::GenFailure);
    EXPECT_EQ(camera.read(0x1030), 0u);
    EXPECT_EQ(camera->readBlock(sim::kCsrHigh, camera.base() + 0x1FF8, block, 3), os::status::GenFailure);
    // A block over read-only registers succeeds and leaves them as they were.
    const std::uint32_t firmware = camera.read(0x1F60);
    EXPECT_EQ(camera->writeBlock(sim::kCsrHigh, camera.base() + 0x1F60, block, 3), 0u);
    EXPECT_EQ(camera.read(0x1F60), firmware);
    // The configuration ROM space reads to its end (zeros past the image) and refuses writes with an
    // address error, whole blocks included, changing nothing.
    EXPECT_EQ(camera.readAbs(0xF00007FC), 0u);
    const std::uint32_t first = camera.readAbs(sim::kConfigRomBase);
    EXPECT_EQ(camera->writeQuadlet(sim::kCsrHigh, sim::kConfigRomBase, 0), os::status::GenFailure);
    EXPECT_EQ(camera->writeBlock(sim::kCsrHigh, sim::kConfigRomBase, block, 3), os::status::GenFailure);
    EXPECT_EQ(camera.readAbs(sim::kConfigRomBase), first);
    EXPECT_EQ(camera->readQuadlet(sim::kCsrHigh, 0xF0000800, v), os::status::GenFailure);
}

TEST(RegisterSemantics, ZentorbalModelsKeepHdrWhereOthersHaveStrobes) {
    Camera zentorbal("stereo2");
    EXPECT_EQ(zentorbal.read(0x1400) >> 31, 1u);        // HDR control
    EXPECT_EQ(zentorbal.read(0x40C) & 0x10000000, 0u);  // no strobe capability
    std::uint32_t v = 0;
    EXPECT_EQ(zentorbal->readQuadlet(sim::kCsrHigh, zentorbal.base() + 0x1500, v), os::status::GenFailure);
    EXPECT_EQ(zentorbal->readQuadlet(sim::kCsrHigh, zentorbal.base() + 0x1800, v), os::status::GenFailure);
    zentorbal.write(0x1460, 300);
    EXPECT_EQ(zentorbal.read(0x1460) & 0xFFF, 300u);
}

TEST(AbsoluteValues, IntegerAndAbsoluteValuesFollowEachOther) {
    Camera camera("colour-f7");
    const std::uint32_t pointer = camera.read(0x71C);  // shutter
    const std::uint32_t block = sim::kRegisterSpaceBase + 4 * pointer;
    EXPECT_EQ(block, camera.base() + 0x910);
    const float min = asFloat(camera.readAbs(block)), max = asFloat(camera.readAbs(block + 4));
    EXPECT_FLOAT_EQ(min, 0.000020F);
    EXPECT_FLOAT_EQ(max, 0.0825F);

    // Absolute control on, then a value in seconds: the integer value moves with it.
    camera.write(0x81C, camera.read(0x81C) | 0x40000000);
    EXPECT_NE(camera.read(0x81C) & 0x40000000, 0u);
    camera.writeAbs(block + 8, bits(0.02F));
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(block + 8)), 0.02F);
    const std::uint32_t integer = camera.read(0x81C) & 0xFFF;
    EXPECT_NEAR(integer, 1 + (0.02 - 0.00002) / (0.0825 - 0.00002) * 4094, 1.0);

    // An integer write recomputes the float; out-of-range floats clamp; NaN is ignored.
    camera.write(0x81C, 0x82000000 | 4095);
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(block + 8)), 0.0825F);
    camera.writeAbs(block + 8, bits(5.0F));
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(block + 8)), 0.0825F);
    camera.writeAbs(block + 8, 0x7FC00000);
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(block + 8)), 0.0825F);
    // Minimum and maximum are read-only.
    camera.writeAbs(block, bits(1.0F));
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(block)), min);
}

// A new video frame rate (CUR_V_FRM_RATE) becomes the frame rate feature's physical value where it has one;
// an integer-only frame rate feature keeps its value.
TEST(AbsoluteValues, TheFrameRateFeatureFollowsTheVideoFrameRate) {
    Camera colour("colour-f7");
    const std::uint32_t block = sim::kRegisterSpaceBase + 4 * colour.read(0x73C);
    const struct {
        std::uint32_t rate;
        float fps;
    } cases[] = {{3, 15.0F}, {0, 1.875F}, {5, 60.0F}, {6, 60.0F}};  // 120 Hz is past the feature's range
    for (const auto& c : cases) {
        colour.write(0x600, c.rate << 29);
        EXPECT_FLOAT_EQ(asFloat(colour.readAbs(block + 8)), c.fps) << c.rate;
    }
    Camera stereo("stereo2");
    const std::uint32_t before = stereo.read(0x83C);
    stereo.write(0x600, 3u << 29);
    EXPECT_EQ(stereo.read(0x83C), before);
}

TEST(AbsoluteValues, CamerasWithoutAbsoluteControlHaveZeroPointers) {
    Camera camera("mono-fixed");
    for (std::uint32_t offset = 0x700; offset <= 0x73C; offset += 4) EXPECT_EQ(camera.read(offset), 0u);
    EXPECT_EQ(camera.read(0x51C) & 0x40000000, 0u);
    camera.write(0x81C, 0x42000000 | 300);  // bit 30 cannot be set
    EXPECT_EQ(camera.read(0x81C), 0x82000000u | 300);
}

TEST(OnePush, ClearsItselfAfterTheDelayOnTheCameraClock) {
    Camera camera("colour-f7");
    camera->setManualClock(true);
    camera->setOnePushDelay(100ms);
    camera.write(0x80C, camera.read(0x80C) | 0x04000000);
    EXPECT_NE(camera.read(0x80C) & 0x04000000, 0u);
    camera->advance(99ms);
    EXPECT_NE(camera.read(0x80C) & 0x04000000, 0u);
    camera->advance(1ms);
    EXPECT_EQ(camera.read(0x80C) & 0x04000000, 0u);
    EXPECT_EQ(camera.read(0x80C) & 0xFFFFFF, 704u << 12 | 560u);  // the balance the camera found
    // A feature without one-push ignores the bit.
    camera.write(0x800, camera.read(0x800) | 0x04000000);
    EXPECT_EQ(camera.read(0x800) & 0x04000000, 0u);
}

TEST(OnePush, CompletesInRealTimeByDefault) {
    Camera camera("colour-f7");
    camera->setOnePushDelay(2ms);
    camera.write(0x804, camera.read(0x804) | 0x04000000);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(camera.read(0x804) & 0x04000000, 0u);
}

TEST(MemoryChannels, SaveAndRestoreRealSettingsWithChannelZeroAsFactoryDefaults) {
    Camera camera("colour-f7");
    const std::uint32_t factoryGain = camera.read(0x820);
    const std::uint32_t factoryMode = camera.read(0x604);
    const std::uint32_t gainValue = sim::kRegisterSpaceBase + 4 * camera.read(0x720) + 8;

    camera.write(0x820, 0x82000000 | 700);
    camera.write(0x604, 0x60000000);
    camera.write(0x1A40, 0x02000000);  // LUT on
    camera.write(0xA08, 0x00100008);   // Format 7 mode 0 position
    const std::uint32_t savedAbs = camera.readAbs(gainValue);
    camera.write(0x620, 0x10000000);
    camera.write(0x618, 0x80000000);

    camera.write(0x820, 0x82000000 | 5);
    camera.write(0x604, 0x80000000);
    camera.write(0x1A40, 0);

    camera.write(0x624, 0x10000000);  // load channel 1
    EXPECT_EQ(camera.read(0x624), 0x10000000u);
    EXPECT_EQ(camera.read(0x820), 0x82000000u | 700);
    EXPECT_EQ(camera.readAbs(gainValue), savedAbs);
    EXPECT_EQ(camera.read(0x604), 0x60000000u);
    EXPECT_NE(camera.read(0x1A40) & 0x02000000, 0u);
    EXPECT_EQ(camera.read(0xA08), 0x00100008u);

    camera.write(0x624, 0);  // factory defaults
    EXPECT_EQ(camera.read(0x820), factoryGain);
    EXPECT_EQ(camera.read(0x604), factoryMode);
    EXPECT_EQ(camera.read(0xA08), 0u);

    // An absolute value is saved as it was set, not rounded to the integer value.
    camera.write(0x820, 0xC2000000 | 100);
    camera.writeAbs(gainValue, bits(3.14159F));
    camera.write(0x618, 0x80000000);  // channel 1 is still selected
    camera.write(0x624, 0);
    camera.write(0x624, 0x10000000);
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(gainValue)), 3.14159F);
    EXPECT_NE(camera.read(0x820) & 0x40000000, 0u);

    // Channel 0 cannot be overwritten.
    camera.write(0x820, 0x82000000 | 9);
    camera.write(0x620, 0);
    camera.write(0x618, 0x80000000);
    camera.write(0x624, 0);
    EXPECT_EQ(camera.read(0x820), factoryGain);
    // INITIALIZE returns to the factory defaults too.
    camera.write(0x820, 0x82000000 | 9);
    camera.write(0x000, 0x80000000);
    EXPECT_EQ(camera.read(0x820), factoryGain);
}

TEST(ModeState, TheStreamStateFollowsTheModeRegisters) {
    Camera camera("colour-f7");
    auto s = camera->streamState();
    EXPECT_EQ(s.format, 0u);
    EXPECT_EQ(s.mode, 5u);
    EXPECT_EQ(s.rate, 4u);
    EXPECT_FALSE(s.modeError);
    EXPECT_EQ(camera.read(0x628), 0u);
    camera.write(0x600, 7u << 29);  // 240 fps is not offered
    EXPECT_EQ(camera.read(0x628), 0x80000000u);
    EXPECT_TRUE(camera->streamState().modeError);
    camera.write(0x608, 0xE0000000);
    camera.write(0x604, 0x20000000);
    s = camera->streamState();
    EXPECT_EQ(s.format, 7u);
    EXPECT_FALSE(s.modeError);
    EXPECT_EQ(s.format7.mode, 1u);
    EXPECT_EQ(s.format7.width, 812u);
    EXPECT_TRUE(s.format7.valid);
}

TEST(Faults, DataErrorsAreTakenOneAtATime) {
    Camera camera("mono-fixed");
    sim::RequestFaults f;
    f.dataErrorReads = 2;
    f.refuseWrites = os::status::AccessDenied;
    camera->setFaults(f);
    EXPECT_TRUE(camera->takeDataError());
    EXPECT_TRUE(camera->takeDataError());
    EXPECT_FALSE(camera->takeDataError());
    EXPECT_EQ(camera->faults().dataErrorReads, 0u);
    EXPECT_EQ(camera->faults().refuseWrites, os::status::AccessDenied);
}

TEST(AccessLog, RecordsWhatReachedTheCamera) {
    Camera camera("mono-fixed");
    camera->clearAccessLog();
    camera.write(0x820, 0x82000010);
    camera.read(0x820);
    camera.write(0x820, 0x82000011);
    EXPECT_EQ(camera->writesTo(0x820), (std::vector<std::uint32_t>{0x82000010, 0x82000011}));
    const auto log = camera->accessLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_FALSE(log[1].write);
    EXPECT_EQ(log[1].address, 0xFFFF00000000ull | (camera.base() + 0x820));
    EXPECT_EQ(log[1].value, 0x82000010u);
    // setRegister is not a bus access.
    camera->setRegister(0x1F28, 5);
    EXPECT_EQ(camera->accessLog().size(), 3u);
    EXPECT_EQ(camera->registerValue(0x1F28), 5u);
}

TEST(SetRegister, StoresWhatReadsReturnAndKeepsDerivedValuesInStep) {
    Camera camera("colour-f7");
    // A read-only inquiry takes the value; bus writes still cannot change it.
    camera->setRegister(0x1F28, 0x00900001);
    EXPECT_EQ(camera.read(0x1F28), 0x00900001u);
    camera.write(0x1F28, 0);
    EXPECT_EQ(camera.read(0x1F28), 0x00900001u);
    // An offset the camera lacks becomes a read-only register.
    camera->setRegister(0x3000, 0x12345678);
    EXPECT_EQ(camera.read(0x3000), 0x12345678u);
    camera.write(0x3000, 1);
    EXPECT_EQ(camera.read(0x3000), 0x12345678u);
    // A feature value set directly carries its absolute value along.
    const std::uint32_t brightness = sim::kRegisterSpaceBase + 4 * camera.read(0x700) + 8;
    camera->setRegister(0x800, 0x820000FF);
    EXPECT_FLOAT_EQ(asFloat(camera.readAbs(brightness)), 6.25F);
    // A Format 7 size set directly is validated as the camera would.
    camera->setRegister(0xA0C, 320u << 16 | 240u);
    EXPECT_EQ(camera.read(0xA34), 320u * 240u);
    camera->setRegister(0xA0C, 321u << 16 | 240u);
    EXPECT_EQ(camera.read(0xA7C), 0x80800000u);
}

TEST(Concurrency, ParallelWritersAndReadersSeeWholeValues) {
    Camera camera("colour-f7");
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&camera, t] {
            for (int i = 0; i < 2000; ++i) {
                std::uint32_t v = 0;
                camera->writeQuadlet(sim::kCsrHigh, camera.base() + 0x1030,
                                     0x01010101u * static_cast<std::uint32_t>(t));
                camera->readQuadlet(sim::kCsrHigh, camera.base() + 0x1030, v);
                EXPECT_EQ(v % 0x01010101u, 0u);
            }
        });
    }
    for (auto& th : threads) th.join();
}

}  // namespace
