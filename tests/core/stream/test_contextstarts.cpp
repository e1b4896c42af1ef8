// The context's starts and stops: buffers, restarts after mode changes, retired buffers, the memory
// check, and starts on every kind of device.
#include "streamcontext.h"

#include "os/system.h"

namespace drv = zyn::abi;
namespace iso = zyn::abi::isoch;
using namespace streamtest;

namespace {

std::uint32_t modeId(std::uint32_t format, std::uint32_t mode) {
    return ZYNCameraModes::findMode(format, mode)->id;
}

TEST(ContextStarts, StopAndStartStatesAreChecked) {
    StreamContext s;
    EXPECT_EQ(vistrelStop(&s.ctx), 21u);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    const auto writes = s.writeCount();
    EXPECT_EQ(vistrelStartLockLatest(&s.ctx), 2u);
    EXPECT_EQ(s.writeCount(), writes);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
    EXPECT_EQ(vistrelStop(&s.ctx), 21u);
    ZYNCameraContext unbound;
    EXPECT_EQ(vistrelStartLockNext(&unbound), 20u);
}

TEST(ContextStarts, RestartAfterAModeChangeGrowsTheBuffersAndRetiresHeldOnes) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    EXPECT_EQ(s.ctx.imageBufferSize, 640u * 480u);
    ZYNCameraStream::Frame held;
    ASSERT_EQ(s.stream().lockFrame(2000, held), 0u);
    ASSERT_EQ(vistrelStop(&s.ctx), 0u);

    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&s.ctx, modeId(1, 5), FrameRate15), 0u);
    ASSERT_EQ(vistrelRestart(&s.ctx), 0u);
    EXPECT_EQ(s.ctx.lastStartWasLockNext, 1u);
    EXPECT_GE(s.ctx.imageBufferSize, 1024u * 768u);
    ASSERT_EQ(s.ctx.retiredBuffers.size(), 1u);  // the frame the host still holds
    EXPECT_EQ(s.ctx.retiredBuffers[0], held.data);
    // The camera renders its scene again at the new mode's pixels before the first frame.
    ZYNCameraStream::Frame f;
    ASSERT_EQ(s.stream().lockFrame(10000, f), 0u);
    EXPECT_EQ(f.bytes, 1024u * 768u);
    EXPECT_EQ(f.data[767 * 1024 + 1023], simtest::expectedFrame(s.sim(), f.sequence)[767 * 1024 + 1023]);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(ContextStarts, StartWithModeSetsTheModeAndStartsInTheAskedFashion) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartWithMode(&s.ctx, modeId(1, 5), FrameRate7_5, false), 0u);
    EXPECT_EQ(s.ctx.lastStartWasLockNext, 0u);
    EXPECT_EQ(s.stream().fashion(), ZYNCameraStream::kLockLatest);
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&s.ctx, &mode, &rate), 0u);
    EXPECT_EQ(mode, modeId(1, 5));
    EXPECT_EQ(rate, static_cast<std::uint32_t>(FrameRate7_5));
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
    ASSERT_EQ(vistrelStartWithMode(&s.ctx, VideoModeCurrent, FrameRateCurrent, true), 0u);
    EXPECT_EQ(s.stream().fashion(), ZYNCameraStream::kLockNext);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// The two-sensor stereo camera's low-resolution Format 5 mode streams, both views in each pixel.
TEST(ContextStarts, TheStereoCamerasWovenPairModeStreamsBothViews) {
    StreamContext s("stereo2", 7400001, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartWithMode(&s.ctx, modeId(5, 1), FrameRate15, true), 0u);
    ZYNCameraStream::Frame f;
    ASSERT_EQ(s.stream().lockFrame(3000, f), 0u);
    ASSERT_EQ(f.bytes, 640u * 480u * 2);
    std::uint64_t apart = 0;
    for (std::uint32_t i = 8; i < f.bytes; i += 2) apart += f.data[i] != f.data[i + 1];
    EXPECT_GT(apart, f.bytes / 8);  // the left and right sensors see different things
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(ContextStarts, BuffersThatDoNotFitTheAvailableMemoryGive15BeforeTheStream) {
    StreamContext s;
    s.bus.driver().setRequestLogging(true);
    os::setAvailablePhysicalMemoryOverride(640u * 480u * 5);
    EXPECT_EQ(vistrelStartLockNext(&s.ctx), 15u);
    os::setAvailablePhysicalMemoryOverride(std::nullopt);
    EXPECT_TRUE(s.requests(drv::kIsochStart).empty());
    EXPECT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(ContextStarts, CustomImageStartStreamsTheRegion) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartCustomImage(&s.ctx, 0, 0, 0, 800, 600, 4000, PixelFormatMono8), 0u);
    ZYNCameraStream::Frame f;
    ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
    EXPECT_EQ(f.bytes, 800u * 600u);
    EXPECT_EQ(f.data[599 * 800 + 799], simtest::expectedFrame(s.sim(), f.sequence)[599 * 800 + 799]);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(ContextStarts, FiveMegapixelCameraStreamsItsFullSensorFromPowerUp) {
    StreamContext s("mono-5mp", 5050, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartLockLatest(&s.ctx), 0u);
    ZYNCameraStream::Frame f;
    // The first frame of a mode samples the whole scene at its 5 million pixels: slow under sanitizers.
    ASSERT_EQ(s.stream().lockFrame(20000, f), 0u);
    EXPECT_EQ(f.bytes, 2448u * 2048u);
    EXPECT_EQ(f.data[2047 * 2448 + 2447], simtest::expectedFrame(s.sim(), f.sequence)[2047 * 2448 + 2447]);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// Every device kind: the requests the driver sees at start and stop.
struct KindCase {
    const char* profile;
    std::uint32_t serial;
    bool startSent;
    std::uint32_t releaseCode;  // 0: none
};

TEST(ContextStarts, EveryDeviceKindStartsAndStops) {
    const KindCase cases[] = {
        {"colour-f7", 10, true, drv::kIsochRelease},
        {"stereo3", 20, true, drv::kIsochRelease},
        {"adapter", 30, true, drv::kIsochReleaseChannel},
        {"adapter", 31, true, drv::kIsochReleaseChannel},  // the spherical camera behind the adapter
        {"guid-device", 40, false, 0},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.profile);
        StreamContext s(c.profile, c.serial, Pacing::Unpaced);
        s.bus.driver().setRequestLogging(true);
        const std::uint32_t r = vistrelStartLockNext(&s.ctx);
        ASSERT_EQ(r, 0u);
        const auto starts = s.requests(drv::kIsochStart);
        EXPECT_EQ(starts.size(), c.startSent ? 1u : 0u);
        if (c.startSent) {
            EXPECT_EQ(drv::getU16(starts[0].input.data(), 140), s.camera().reg().nodeId());
        }
        // The first frame waits for the camera's scene, rendered once per mode.
        ZYNCameraStream::Frame f;
        ASSERT_EQ(s.stream().lockFrame(10000, f), 0u);
        s.sequenceOf(f);
        if (!c.startSent) {
            EXPECT_GE(s.requests(sim::BusDriver::kReadRequest).size(), 10u);
        }
        s.bus.driver().clearRequests();
        EXPECT_EQ(vistrelStop(&s.ctx), 0u);
        EXPECT_FALSE(s.engine().streaming(s.sim()));
        if (c.releaseCode == drv::kIsochReleaseChannel) {
            const auto rel = s.requests(c.releaseCode);
            ASSERT_EQ(rel.size(), 1u);
            EXPECT_EQ(drv::getU16(rel[0].input.data(), 8), s.camera().reg().nodeId());
            EXPECT_EQ(rel[0].input[11], static_cast<std::uint8_t>(~rel[0].input[10]));
        } else if (c.releaseCode) {
            EXPECT_EQ(s.requests(c.releaseCode).size(), 1u);
        } else {
            EXPECT_TRUE(s.requests(drv::kIsochRelease).empty());
        }
    }
}

TEST(ContextStarts, TheSdkSegmentLimitCapsThePacketsTheDriverIsAskedFor) {
    StreamContext s;
    std::uint32_t mode = 0, rate = 0;
    ASSERT_EQ(vistrelGetVideoModeAndFrameRate(&s.ctx, &mode, &rate), 0u);
    const std::uint32_t modePacket = s.camera().modes().currentBytesPerPacket();
    ASSERT_GT(modePacket, 1000u);
    s.ctx.segmentedTransferWanted = 1;
    s.ctx.largestSegment = 1000;
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&s.ctx, 1234), 0u);  // the limit is handed over here
    s.bus.driver().setRequestLogging(true);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    const auto starts = s.requests(drv::kIsochStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(drv::getU32(starts[0].input.data(), iso::kStartPacketSize), 1000u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);

    // Without the wish the mode's own packet size goes out.
    s.ctx.segmentedTransferWanted = 0;
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&s.ctx, 1234), 0u);
    s.bus.driver().clearRequests();
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    EXPECT_EQ(drv::getU32(s.requests(drv::kIsochStart)[0].input.data(), iso::kStartPacketSize), modePacket);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(ContextStarts, TheHostsBufferCountAndItsOwnBuffersAreUsed) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    // A count set after initialisation is the one the stream gets.
    s.ctx.bufferCount = 4;
    s.bus.driver().setRequestLogging(true);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    EXPECT_EQ(s.ctx.imageBuffers.size(), 4u);
    EXPECT_EQ(s.requests(drv::kIsochBuffer).size(), 4u);
    ASSERT_EQ(vistrelStop(&s.ctx), 0u);

    // Buffers not wanted: the context streams into the host's table and allocates nothing.
    std::vector<std::vector<std::uint8_t>> mine(3, std::vector<std::uint8_t>(640 * 480));
    s.ctx.buffersWanted = 0;
    s.ctx.bufferCount = 3;
    s.ctx.imageBuffers.clear();
    for (auto& b : mine) s.ctx.imageBuffers.push_back(b.data());
    s.bus.driver().clearRequests();
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    const auto buffers = s.requests(drv::kIsochBuffer);
    ASSERT_EQ(buffers.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(drv::getPtr(buffers[i].input.data(), 16), mine[i].data());
    ZYNCameraStream::Frame f;
    ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
    EXPECT_EQ(f.data, mine[f.buffer].data());
    EXPECT_EQ(f.data[479 * 640 + 639], simtest::expectedFrame(s.sim(), f.sequence)[479 * 640 + 639]);
    ASSERT_EQ(vistrelStop(&s.ctx), 0u);

    // A table shorter than the count is refused before the stream starts.
    s.ctx.bufferCount = 5;
    EXPECT_EQ(vistrelStartLockNext(&s.ctx), 9u);
    EXPECT_FALSE(s.engine().streaming(s.sim()));
    s.ctx.imageBuffers.clear();  // the host's buffers go with `mine`, not with the context
}


// A stop while the camera is off the bus still ends the context's stream, whatever the camera
// answers: the channel and the stream go, the context is no longer started, and a start after the
// camera is back streams again.
TEST(ContextStarts, AStopWhileTheCameraIsOffTheBusEndsTheStream) {
    StreamContext s("mono-fixed", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ASSERT_TRUE(s.bus.unplug(1234));
    const VistrelResult stopped = vistrelStop(&s.ctx);
    EXPECT_TRUE(stopped == 0u || stopped == 20u) << stopped;
    EXPECT_EQ(s.ctx.started, 0u);
    EXPECT_FALSE(s.stream().started());
    EXPECT_FALSE(s.stream().channelAllocated());
    ASSERT_TRUE(s.bus.replug(1234));
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ZYNCameraStream::Frame f;
    EXPECT_EQ(s.stream().lockFrame(5000, f), 0u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

}  // namespace
