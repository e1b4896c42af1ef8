// Live images through the SDK's exports over the default bus: the mono-fixed camera (7200001) sends
// 640 x 480 Mono8 at 30 frames/s; each frame starts with its serial and sequence number (big-endian).
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include <zyn/vistrel.h>

namespace {

constexpr std::uint32_t kMono = 7200001;

// Each byte is widened before its shift so that a high first byte cannot overflow a signed int.
// The camera's serial arrives as 00 6D DD 01, which gives 7200001.
std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Grab : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(vistrelCreateContext(&ctx), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(ctx, kMono), 0u);
    }
    // Also runs after a test that destroyed the context itself; that test leaves ctx null.
    void TearDown() override { vistrelDestroyContext(ctx); }
    ZYNCameraContext* ctx = nullptr;
};

TEST_F(Grab, LockNextGivesConsecutiveFramesOfTheCurrentMode) {
    ImageRecord image{};
    EXPECT_EQ(vistrelGrabImage(ctx, &image, 100), 21u);  // not started
    ASSERT_EQ(vistrelStartLockNext(ctx), 0u);
    // A null record is refused with 9 even while the stream runs.
    EXPECT_EQ(vistrelGrabImage(ctx, nullptr, 100), 9u);
    std::uint32_t previous = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(vistrelGrabImage(ctx, &image, 3000), 0u);
        EXPECT_EQ(image.rows, 480);
        EXPECT_EQ(image.columns, 640);
        // One byte per pixel and no padding, so a row takes 640 bytes.
        EXPECT_EQ(image.rowIncrement, 640);
        EXPECT_EQ(image.pixelFormat, static_cast<std::uint32_t>(PixelFormatMono8));
        ASSERT_NE(image.data, nullptr);
        EXPECT_EQ(be32(image.data), kMono);
        const std::uint32_t seq = be32(image.data + 4);
        // The first frame has no predecessor, and its number is not fixed, so only later frames
        // are compared.
        if (i > 0) {
            EXPECT_EQ(seq, previous + 1);
        }
        previous = seq;
        ASSERT_EQ(vistrelReleaseImage(ctx, &image), 0u);
    }
    EXPECT_EQ(vistrelReleaseImage(ctx, &image), 9u);  // already back in the ring
    EXPECT_EQ(vistrelStop(ctx), 0u);
}

TEST_F(Grab, LockLatestGivesNewerFramesAndAConvertibleRecord) {
    ASSERT_EQ(vistrelStartLockLatest(ctx), 0u);
    ImageRecord a{}, b{};
    ASSERT_EQ(vistrelGrabImage(ctx, &a, 3000), 0u);
    ASSERT_EQ(vistrelGrabImage(ctx, &b, 3000), 0u);
    // Newer is all that is asked here: unlike lock-next, frames may be skipped between two grabs.
    EXPECT_GT(be32(b.data + 4), be32(a.data + 4));
    // Both frames are held at once, so they must lie in different buffers.
    EXPECT_NE(a.data, b.data);
    std::vector<std::uint8_t> bgru(640 * 480 * 4);
    ImageRecord out{};
    out.rows = 480;
    out.columns = 640;
    out.rowIncrement = 640 * 4;
    out.data = bgru.data();
    out.pixelFormat = PixelFormatBgru;
    // Converted before the release, while the buffer behind b.data still belongs to the host.
    EXPECT_EQ(vistrelConvertImage(ctx, &b, &out), 0u);
    EXPECT_EQ(vistrelReleaseImage(ctx, &a), 0u);
    EXPECT_EQ(vistrelReleaseImage(ctx, &b), 0u);
    EXPECT_EQ(vistrelStop(ctx), 0u);
}

TEST_F(Grab, TheBufferCountIsCheckedAndHoldsForTheNextStart) {
    EXPECT_EQ(vistrelSetImageBufferCount(nullptr, 4), 9u);
    // The accepted range is 2 to 1024: 1 and 1025 fail here, 1024 passes below, and the next test
    // uses 2.
    EXPECT_EQ(vistrelSetImageBufferCount(ctx, 1), 9u);
    EXPECT_EQ(vistrelSetImageBufferCount(ctx, 1025), 9u);
    // Three buffers stream lock-next but are too few for lock-latest.
    ASSERT_EQ(vistrelSetImageBufferCount(ctx, 3), 0u);
    // A refused start leaves the context stopped and the count at 3, so lock-next can start
    // straight away.
    EXPECT_NE(vistrelStartLockLatest(ctx), 0u);
    ASSERT_EQ(vistrelStartLockNext(ctx), 0u);
    // The refused 8 changes nothing; the ring still runs dry after three frames.
    EXPECT_EQ(vistrelSetImageBufferCount(ctx, 8), 2u);  // not while it runs
    ImageRecord held[3]{};
    for (ImageRecord& image : held) ASSERT_EQ(vistrelGrabImage(ctx, &image, 3000), 0u);
    ImageRecord more{};
    // The code differs from the one for a stream that was not started (21). The host has to
    // release a frame before another can arrive.
    EXPECT_EQ(vistrelGrabImage(ctx, &more, 200), 29u);  // every buffer is the host's
    for (ImageRecord& image : held) EXPECT_EQ(vistrelReleaseImage(ctx, &image), 0u);
    EXPECT_EQ(vistrelStop(ctx), 0u);
    ASSERT_EQ(vistrelSetImageBufferCount(ctx, 1024), 0u);
    ASSERT_EQ(vistrelStartLockLatest(ctx), 0u);
    ASSERT_EQ(vistrelGrabImage(ctx, &more, 3000), 0u);
    EXPECT_EQ(vistrelReleaseImage(ctx, &more), 0u);
    EXPECT_EQ(vistrelStop(ctx), 0u);
}

TEST_F(Grab, AFrameHeldOverAStopStaysUntouchedWhenTheCountIsSetAgain) {
    ASSERT_EQ(vistrelSetImageBufferCount(ctx, 2), 0u);
    ASSERT_EQ(vistrelStartLockNext(ctx), 0u);
    ImageRecord kept{};
    ASSERT_EQ(vistrelGrabImage(ctx, &kept, 3000), 0u);
    // A copy of all 307,200 bytes of the Mono8 frame, to compare with once the new stream has run.
    const std::vector<std::uint8_t> before(kept.data, kept.data + 640 * 480);
    ASSERT_EQ(vistrelStop(ctx), 0u);
    // The count is the same as before, yet setting it again must give the next stream buffers
    // apart from the kept one.
    ASSERT_EQ(vistrelSetImageBufferCount(ctx, 2), 0u);
    ASSERT_EQ(vistrelStartLockNext(ctx), 0u);
    // Four frames pass through two buffers, so a ring that still included the kept frame would
    // have reached it.
    for (int i = 0; i < 4; ++i) {
        ImageRecord image{};
        ASSERT_EQ(vistrelGrabImage(ctx, &image, 3000), 0u);  // both new buffers stream
        EXPECT_NE(image.data, kept.data);
        ASSERT_EQ(vistrelReleaseImage(ctx, &image), 0u);
    }
    // Compared before the release, since the memory is the host's only until then.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), kept.data));
    // A frame of the earlier stream can still be given back while the new one runs, but only once.
    EXPECT_EQ(vistrelReleaseImage(ctx, &kept), 0u);
    EXPECT_EQ(vistrelReleaseImage(ctx, &kept), 9u);
    EXPECT_EQ(vistrelStop(ctx), 0u);
}

TEST_F(Grab, DestroyingAStartedContextStopsIt) {
    ASSERT_EQ(vistrelStartLockLatest(ctx), 0u);
    ImageRecord image{};
    ASSERT_EQ(vistrelGrabImage(ctx, &image, 3000), 0u);
    // The stream is running and a frame is still held; destroying must cope with both.
    EXPECT_EQ(vistrelDestroyContext(ctx), 0u);
    // Keeps TearDown from destroying the same context twice.
    ctx = nullptr;
    ZYNCameraContext* again = nullptr;
    ASSERT_EQ(vistrelCreateContext(&again), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(again, kMono), 0u);
    EXPECT_EQ(vistrelStartLockNext(again), 0u);  // the channel came back
    EXPECT_EQ(vistrelStop(again), 0u);
    vistrelDestroyContext(again);
}

// Another context (in another program, the camera's mode) changes the mode under a running stream: a
// frame that the new, larger mode would describe past the stream's buffers is refused, and the
// stream started again in the new mode hands out frames of that shape.
TEST_F(Grab, AFrameLargerInTheModeSetSinceTheStartIsRefused) {
    ASSERT_EQ(vistrelStartLockLatest(ctx), 0u);
    ImageRecord image{};
    ASSERT_EQ(vistrelGrabImage(ctx, &image, 3000), 0u);
    ASSERT_EQ(vistrelReleaseImage(ctx, &image), 0u);
    ZYNCameraContext* other = nullptr;
    ASSERT_EQ(vistrelCreateContext(&other), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(other, kMono), 0u);
    // Y16 takes two bytes per pixel, so a frame grows from 307,200 to 614,400 bytes, twice what
    // the running stream was started for.
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(other, VideoMode640x480Y16, FrameRate15), 0u);
    EXPECT_EQ(vistrelGrabImage(ctx, &image, 3000), static_cast<std::uint32_t>(VistrelFailed));
    // A failed grab leaves no pointer in the record, so there is nothing to read or release.
    EXPECT_EQ(image.data, nullptr);
    // Only a new start takes up the new mode, so the stream has to be stopped first.
    ASSERT_EQ(vistrelStop(ctx), 0u);
    ASSERT_EQ(vistrelStartLockLatest(ctx), 0u);
    ASSERT_EQ(vistrelGrabImage(ctx, &image, 3000), 0u);
    // 640 columns of two bytes each.
    EXPECT_EQ(image.rowIncrement, 1280);
    EXPECT_EQ(image.pixelFormat, static_cast<std::uint32_t>(PixelFormatMono16));
    ASSERT_EQ(vistrelReleaseImage(ctx, &image), 0u);
    EXPECT_EQ(vistrelStop(ctx), 0u);
    // The fixture knows only ctx, so the second context is destroyed here.
    vistrelDestroyContext(other);
}

}  // namespace
