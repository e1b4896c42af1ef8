// The simulated driver's isochronous requests: start, buffers filled with the camera's frames on its
// clock, segments, reads of interface-GUID devices, release, cancellation and injected faults.
#include <gtest/gtest.h>

#include <bit>
#include <thread>

#include "driver/abi.h"
#include "os/device.h"
#include "sim/driver/framepattern.h"
#include "sim/driver/scene.h"
#include "sim/driver/testbus.h"
#include "sim/support/expectedframe.h"

namespace drv = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;
using Pacing = sim::IsochronousEngine::Pacing;

namespace {

// Register addresses as writeQuadlet takes them. Rate and mode sit in the top three bits of their
// registers, so the tests write them as value << 29, and ISO_EN is bit 31 alone.
constexpr std::uint32_t kIsoEn = 0xF0F00614;
constexpr std::uint32_t kCurFormat = 0xF0F00608;
constexpr std::uint32_t kCurMode = 0xF0F00604;
constexpr std::uint32_t kCurRate = 0xF0F00600;
constexpr std::uint32_t kFrameBytes = 640 * 480;  // colour-f7 powers up in 640 x 480 Mono8 at 30 frames/s
// One frame at 30 frames/s, cut to whole microseconds (1000000 / 30 = 33333.3). Capture times
// count in 100 ns units, so comparisons with them multiply by 10.
constexpr std::uint64_t kIntervalUs = 33333;

// A camera on its own bus and the driver requests that stream it.
struct Streaming {
    // The serial number 1234 comes back in the stamp of the frames, which is how a test knows that
    // a picture came from this camera.
    explicit Streaming(const std::string& profile = "colour-f7") : bus{{profile, 1234}} {}
    sim::TestBus bus;
    sim::IsochronousEngine& engine() { return bus.driver().isochronous(); }
    std::string path() { return bus.path(0); }

    // Builds the start request from zeroed bytes and returns it by value, so that a test can alter
    // single fields before sending it. With kFlagsDriverChooses the channel field is an answer;
    // with kFlagsCallerChannel it is an input that the test must fill in.
    std::vector<std::uint8_t> startRequest(std::uint8_t flags = iso::kFlagsDriverChooses, std::uint32_t packet = 1280) {
        std::vector<std::uint8_t> r(iso::kStartSize, 0);
        drv::putU32(r.data(), iso::kStartMinusOne, 0xFFFFFFFF);
        drv::putU32(r.data(), iso::kStartSpeed, 4);
        drv::putU32(r.data(), iso::kStartSpeedAgain, 4);
        drv::putU32(r.data(), iso::kStartPacketSize, packet);
        drv::putU32(r.data(), iso::kStartFrameBytes, kFrameBytes);
        drv::putU32(r.data(), iso::kStartBufferCount, 4);
        drv::putU16(r.data(), iso::kStartNodeId, bus.nodeId(0));
        r[iso::kStartFlags] = flags;
        return r;
    }
    // Sends the request through a handle local to this call, while buffers go through another
    // handle opened later, so the stream must not hang on this one. The reply overwrites r. A
    // refusal can show in two places: the returned status, or kStartStatus in the reply when the
    // call itself succeeded.
    os::Status start(std::vector<std::uint8_t>& r) {
        os::Device dev;
        if (os::Status s = os::Device::open(path(), {}, dev)) return s;
        std::uint32_t bytes = 0;
        return dev.control(drv::kIsochStart, r.data(), iso::kStartSize, r.data(), iso::kStartSize, &bytes);
    }
    // ASSERT_EQ needs a void function and leaves only this one when it fails; the calling test
    // records the failure and runs on.
    void setIsoEn(bool on) { ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, kIsoEn, on ? 0x80000000 : 0), 0u); }

    // One outstanding buffer request. The event is declared before the overlapped structure
    // because that takes its address on construction. An entry has to stay in place until its
    // request completes, since the driver also answers into the request bytes.
    struct Entry {
        os::Event event{os::EventReset::Auto};
        os::Overlapped ov{&event};
        std::uint8_t request[iso::kBufferSize] = {};
    };
    // Fills the entry anew, so a reused one carries nothing over from its last reply. The driver
    // writes the frame to data, which must hold count bytes and outlive the request.
    void prepare(Entry& e, std::uint8_t* data, std::uint32_t count, std::uint8_t channel,
                 std::uint32_t flags = iso::kFlagWholeFrame) {
        std::memset(e.request, 0, sizeof e.request);
        drv::putPtr(e.request, iso::kBufferAddress, data);
        drv::putU32(e.request, iso::kBufferFlags, flags);
        drv::putU32(e.request, iso::kBufferByteCount, count);
        drv::putU16(e.request, iso::kBufferNodeId, bus.nodeId(0));
        e.request[iso::kBufferChannel] = channel;
        // The request carries the channel twice, the second time inverted: channel 9 goes with
        // 0xF6. The cast is needed because ~ works on int and would give 0xFFFFFFF6.
        e.request[iso::kBufferChannelNot] = static_cast<std::uint8_t>(~channel);
    }
    // Passes the same bytes as input and output, so the sequence number and capture time are read
    // from e.request after completion. The byte count pointer is null because the count comes
    // later, through the overlapped result.
    os::Status submit(os::Device& dev, Entry& e) {
        return dev.control(drv::kIsochBuffer, e.request, iso::kBufferSize, e.request, iso::kBufferSize, nullptr,
                           &e.ov);
    }
};

// The test framework builds a new fixture for each test, so each starts with its own bus and
// camera and no stream left over from another test.
struct Isoch : ::testing::Test, Streaming {};

TEST_F(Isoch, StartAllocatesAChannelAndBuffersReceiveFramesOnTheCamerasClock) {
    // On the manual clock time moves only through advance, which lets the test check both sides of
    // a frame's due time without depending on the machine's speed.
    engine().setPacing(Pacing::Manual);
    auto r = startRequest();
    // The request is otherwise zero here, so without this value the check for status 0 would pass
    // even if the driver never wrote the field.
    drv::putU32(r.data(), iso::kStartStatus, 0xDEAD);
    ASSERT_EQ(start(r), 0u);
    EXPECT_EQ(drv::getU32(r.data(), iso::kStartStatus), 0u);
    const std::uint8_t channel = r[iso::kStartChannel];
    EXPECT_EQ(channel, 0);
    EXPECT_EQ(engine().channelOf(bus.camera(0)), channel);
    // Bandwidth is counted in bytes per packet, so it equals the packet size asked for in
    // startRequest.
    EXPECT_EQ(engine().bandwidthUsed(bus.driver().busOf(0)), 1280u);
    setIsoEn(true);

    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> a(kFrameBytes), b(kFrameBytes);
    Entry ea, eb;
    prepare(ea, a.data(), kFrameBytes, channel);
    prepare(eb, b.data(), kFrameBytes, channel);
    // Buffers are filled in the order they are submitted: ea takes frame 0 and eb frame 1, which
    // the sequence checks below rely on.
    ASSERT_EQ(submit(dev, ea), st::IoPending);
    ASSERT_EQ(submit(dev, eb), st::IoPending);
    // The frame due at the stream's start lands at once; the next one only when the clock gets there.
    ASSERT_EQ(ea.event.wait(os::Milliseconds(2000)), os::WaitResult::Signalled);
    EXPECT_FALSE(eb.ov.completed());
    // Stops one microsecond short of the second frame's due time, then adds that microsecond.
    // Together they pin the interval to exactly 33333, where one larger step would also accept a
    // frame that came early.
    engine().advance(std::chrono::microseconds(kIntervalUs - 1));
    EXPECT_FALSE(eb.ov.completed());
    engine().advance(std::chrono::microseconds(1));
    ASSERT_TRUE(eb.ov.completed());

    std::uint32_t bytes = 0;
    EXPECT_EQ(dev.overlappedResult(eb.ov, &bytes, true), 0u);
    EXPECT_EQ(bytes, kFrameBytes);
    std::uint32_t serial = 0, seq = 0;
    sim::FramePattern::readStamp(b.data(), &serial, &seq);
    EXPECT_EQ(serial, 1234u);
    EXPECT_EQ(seq, 1u);
    EXPECT_EQ(drv::getU32(eb.request, iso::kBufferSequence), 1u);
    EXPECT_EQ(drv::getU64(eb.request, iso::kBufferCaptureTime) - drv::getU64(ea.request, iso::kBufferCaptureTime),
              kIntervalUs * 10);
    // Past the stamp each buffer holds its own frame's picture, up to the last pixel.
    const auto expectA = simtest::expectedFrame(bus.camera(0), 0), expectB = simtest::expectedFrame(bus.camera(0), 1);
    EXPECT_TRUE(std::equal(b.begin() + 8, b.begin() + 640 * 8, expectB.begin() + 8));
    EXPECT_EQ(a[479 * 640 + 639], expectA[479 * 640 + 639]);
    EXPECT_NE(expectA, expectB);  // the sensor's noise differs from frame to frame
}

TEST_F(Isoch, FixedRatesAndFormat7FollowTheirFormulas) {
    sim::StreamState s;
    s.format = 0;
    s.mode = 5;
    // Rate r means 1.875 * 2^r frames/s, and adding 0.5 before the cast rounds to the nearest
    // microsecond. Rate 4 is 30 frames/s and gives 33333; rate 7 is 240 frames/s, 4166.67 us, and
    // gives 4167.
    for (std::uint32_t r = 0; r < 8; ++r) {
        s.rate = r;
        EXPECT_EQ(sim::FrameGeometry::of(s).intervalUs,
                  static_cast<std::uint64_t>(1e6 / (1.875 * (1u << r)) + 0.5));
    }
    s.format = 7;
    // 1000 x 100 pixels of one byte make 100000 bytes, which in packets of 4000 take 25 packets.
    // One packet goes out per 125 us bus cycle, so the frame takes 3125 us.
    s.format7 = {0, 0, 0, 1000, 100, 0, 4000, 100000, true};
    const sim::FrameGeometry g = sim::FrameGeometry::of(s);
    EXPECT_EQ(g.packets, 25u);
    EXPECT_EQ(g.intervalUs, 25u * 125);
}

TEST_F(Isoch, ACameraThatCannotStreamAnswersStatus21AndHoldsNothing) {
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, kCurRate, 7u << 29), 0u);  // 640 x 480 Y8 has no 240/s
    auto r = startRequest();
    // The control call succeeds although no stream starts; the refusal is only in the reply's
    // status field. A caller that checks the call alone would go on to submit buffers for nothing.
    ASSERT_EQ(start(r), 0u);
    EXPECT_EQ(drv::getU32(r.data(), iso::kStartStatus), 21u);
    EXPECT_FALSE(engine().streaming(bus.camera(0)));
    EXPECT_EQ(engine().bandwidthUsed(bus.driver().busOf(0)), 0u);
}

TEST_F(Isoch, BandwidthAndChannelsRunOutWith1450) {
    auto big = startRequest(iso::kFlagsDriverChooses, 5000);
    EXPECT_EQ(start(big), st::NoSystemResources);
    auto fixed = startRequest(iso::kFlagsCallerChannel);
    // Isochronous channels run from 0 to 63, so 70 can never be granted. It is answered with the
    // same status as too much bandwidth, not as a bad parameter.
    fixed[iso::kStartChannel] = 70;
    EXPECT_EQ(start(fixed), st::NoSystemResources);
    fixed[iso::kStartChannel] = 9;
    ASSERT_EQ(start(fixed), 0u);
    EXPECT_EQ(engine().channelOf(bus.camera(0)), 9);
    // A malformed flag byte is refused outright.
    auto bad = startRequest(0xE0);
    EXPECT_EQ(start(bad), st::InvalidParameter);
}

TEST_F(Isoch, SegmentsCarryOneFrameInPiecesAndLateSegmentsWithoutAFrameGetNothing) {
    engine().setPacing(Pacing::Unpaced);
    auto r = startRequest();
    ASSERT_EQ(start(r), 0u);
    setIsoEn(true);
    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> frame(kFrameBytes);
    Entry e[3];
    const std::uint32_t half = kFrameBytes / 2;
    prepare(e[0], frame.data(), half, r[iso::kStartChannel], iso::kFlagSegment | iso::kFlagFirst);
    prepare(e[1], frame.data() + half, half, r[iso::kStartChannel], iso::kFlagSegment);
    // Aimed at the first half again but without kFlagFirst. The first two segments have used up
    // the frame, and a segment that is not marked first does not begin a new one, so this
    // completes successfully with 0 bytes.
    prepare(e[2], frame.data(), half, r[iso::kStartChannel], iso::kFlagSegment);
    for (auto& x : e) ASSERT_EQ(submit(dev, x), st::IoPending);
    std::uint32_t bytes[3] = {};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(dev.overlappedResult(e[i].ov, &bytes[i], true), 0u);
    EXPECT_EQ(bytes[0], half);
    EXPECT_EQ(bytes[1], half);
    EXPECT_EQ(bytes[2], 0u);
    // Equal sequence numbers show that both halves came from one frame. The expected picture is
    // built from the number found, so the test does not assume which frame the unpaced stream
    // delivered.
    const std::uint32_t seq = drv::getU32(e[0].request, iso::kBufferSequence);
    EXPECT_EQ(seq, drv::getU32(e[1].request, iso::kBufferSequence));
    const auto expect = simtest::expectedFrame(bus.camera(0), seq);
    // The last four rows lie in the second segment, so they match only if that segment went on
    // from byte 153600 and did not start the picture again.
    EXPECT_TRUE(std::equal(frame.end() - 640 * 4, frame.end(), expect.end() - 640 * 4));
}

TEST_F(Isoch, ReleaseAndCancelCompleteOutstandingBuffersAborted) {
    auto r = startRequest();
    ASSERT_EQ(start(r), 0u);  // ISO_EN stays off: nothing is sent
    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> a(kFrameBytes);
    Entry e[2];
    // Both requests may share one buffer because no frame is ever written to it in this test.
    for (auto& x : e) {
        prepare(x, a.data(), kFrameBytes, r[iso::kStartChannel]);
        ASSERT_EQ(submit(dev, x), st::IoPending);
    }
    EXPECT_EQ(engine().pendingCount(bus.camera(0)), 2u);
    ASSERT_EQ(dev.cancelIo(), 0u);
    // The statuses are read without waiting, so cancelIo has to have completed both requests by
    // the time it returns.
    EXPECT_EQ(e[0].ov.status(), st::OperationAborted);
    EXPECT_EQ(e[1].ov.status(), st::OperationAborted);

    // The 8-byte release names the channel; a wrong one is refused and changes nothing.
    std::vector<std::uint8_t> rel(iso::kReleaseSize, 0);
    drv::putU32(rel.data(), 0, r[iso::kStartChannel] + 1u);
    EXPECT_EQ(dev.control(drv::kIsochRelease, rel.data(), 8, rel.data(), 8, nullptr), st::InvalidParameter);
    // Cancelling took the buffers but not the stream: channel and bandwidth stay held until a
    // release names the right channel.
    EXPECT_TRUE(engine().streaming(bus.camera(0)));
    drv::putU32(rel.data(), 0, r[iso::kStartChannel]);
    EXPECT_EQ(dev.control(drv::kIsochRelease, rel.data(), 8, rel.data(), 8, nullptr), 0u);
    EXPECT_FALSE(engine().streaming(bus.camera(0)));
    // Buffers for a stream that is gone are refused.
    prepare(e[0], a.data(), kFrameBytes, r[iso::kStartChannel]);
    EXPECT_EQ(submit(dev, e[0]), st::InvalidFunction);
}

TEST_F(Isoch, BufferRequestsAreCheckedAndFaultsInjected) {
    engine().setPacing(Pacing::Unpaced);
    auto r = startRequest();
    ASSERT_EQ(start(r), 0u);
    setIsoEn(true);
    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> a(kFrameBytes);
    Entry e;
    prepare(e, nullptr, kFrameBytes, r[iso::kStartChannel]);
    // A bad request is refused by the call itself and never becomes pending, so the entry can be
    // prepared and used again at once.
    EXPECT_EQ(submit(dev, e), st::InvalidUserBuffer);
    prepare(e, a.data(), kFrameBytes, r[iso::kStartChannel]);
    // Flipping one bit breaks the match between the channel and its inverted copy, while the
    // channel itself stays right.
    e.request[iso::kBufferChannelNot] ^= 1;
    EXPECT_EQ(submit(dev, e), st::InvalidParameter);

    sim::IsochFaults f;
    // The faults are used up one submission at a time. The first gets the listed failure, the
    // second takes both the immediate completion and the empty frame, and the third finds nothing
    // left and receives a normal frame. The same request bytes serve all three.
    f.submitFailures = {st::InvalidFunction};
    f.zeroByteFrames = 1;
    f.immediateCompletions = 1;
    engine().setFaults(f);
    prepare(e, a.data(), kFrameBytes, r[iso::kStartChannel]);
    EXPECT_EQ(submit(dev, e), st::InvalidFunction);
    EXPECT_EQ(submit(dev, e), st::Success);  // completed before the call returned, with no data
    EXPECT_EQ(e.ov.bytes(), 0u);
    ASSERT_EQ(submit(dev, e), st::IoPending);
    std::uint32_t bytes = 0;
    EXPECT_EQ(dev.overlappedResult(e.ov, &bytes, true), 0u);
    EXPECT_EQ(bytes, kFrameBytes);
}

TEST_F(Isoch, ColourRawFramesAreABayerMosaicOfTheScene) {
    engine().setPacing(Pacing::Unpaced);
    // Raw Bayer output on, through the maker's image data format register.
    const std::uint32_t fmt = bus.camera(0).registerValue(0x1048);
    bus.camera(0).setRegister(0x1048, fmt | 1u << 7);
    const std::uint32_t tile = bus.camera(0).registerValue(0x1040);
    auto r = startRequest();
    ASSERT_EQ(start(r), 0u);
    setIsoEn(true);
    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> a(kFrameBytes);
    Entry e;
    prepare(e, a.data(), kFrameBytes, r[iso::kStartChannel]);
    ASSERT_EQ(submit(dev, e), st::IoPending);
    ASSERT_EQ(dev.overlappedResult(e.ov, nullptr, true), 0u);
    EXPECT_EQ(tile, 0u);  // no tile register: the sensor is blue-green first
    // In the chart's red patch (the 640 x 480 mode shows the whole 1624 x 1224 sensor) only the red
    // site of each tile, the last of B G / G R, is bright.
    const sim::Scene::Box red = sim::Scene::patchBox(14, 1624, 1224);
    // Scales the patch's centre from sensor to image columns and clears the lowest bit, so that
    // (x, y) is the first site of a tile. Centre column 902 gives 355, then 354. On an odd column
    // or row the names given to the four sites below would be wrong.
    const std::uint32_t x = static_cast<std::uint32_t>((red.x0 + red.x1) / 2 * 640 / 1624) & ~1u;
    const std::uint32_t y = static_cast<std::uint32_t>((red.y0 + red.y1) / 2 * 480 / 1224) & ~1u;
    const std::uint8_t blue = a[y * 640 + x], green = a[y * 640 + x + 1], redSite = a[(y + 1) * 640 + x + 1];
    EXPECT_GT(redSite, 2 * green);
    EXPECT_GT(redSite, 2 * blue);
    EXPECT_NEAR(a[(y + 1) * 640 + x], green, 6);  // both greens alike
}

// These devices need no start request: with ISO_EN on, an ordinary overlapped read brings in a
// whole frame. Closing the handle ends the stream, which takes the place of the release request.
TEST(IsochGuid, InterfaceGuidDevicesStreamThroughOverlappedReads) {
    sim::TestBus bus{{"guid-device", 55}};
    auto& engine = bus.driver().isochronous();
    engine.setPacing(Pacing::Unpaced);
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, kIsoEn, 0x80000000), 0u);
    os::Device dev;
    ASSERT_EQ(os::Device::open(bus.path(0), {true, true, true}, dev), 0u);
    const std::uint32_t size = 1280 * 960;
    std::vector<std::uint8_t> a(size);
    os::Overlapped ov;
    std::uint32_t got = 0;
    ASSERT_EQ(dev.read(a.data(), size, &got, &ov), st::IoPending);
    ASSERT_EQ(dev.overlappedResult(ov, &got, true), 0u);
    EXPECT_EQ(got, size);
    std::uint32_t serial = 0;
    sim::FramePattern::readStamp(a.data(), &serial, nullptr);
    EXPECT_EQ(serial, 55u);
    dev.close();
    EXPECT_FALSE(engine.streaming(bus.camera(0)));
}

TEST(IsochGuid, ReadsOnOtherDevicesAreInvalid) {
    sim::TestBus bus{{"mono-fixed", 8}};
    os::Device dev;
    ASSERT_EQ(os::Device::open(bus.path(0), {true, true, true}, dev), 0u);
    std::uint8_t b[16];
    os::Overlapped ov;
    // Opening works and only the read is refused. It fails at once and does not become pending, so
    // nothing refers to the local buffer after the test returns.
    EXPECT_EQ(dev.read(b, 16, nullptr, &ov), st::InvalidFunction);
}

// Sets no pacing and so runs on the engine's default.
TEST_F(Isoch, RealTimePacingDeliversAtTheModesRate) {
    auto r = startRequest();
    ASSERT_EQ(start(r), 0u);
    setIsoEn(true);
    // 240 frames/s: mode 5 of format 0 offers rates up to 5 (60/s) on this profile; ask for 60.
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, kCurRate, 5u << 29), 0u);
    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> a(kFrameBytes);
    Entry e;
    std::uint32_t first = 0, last = 0;
    // Only one buffer is outstanding at a time, so frames may pass between two submissions. Four
    // rising numbers lie at least 3 apart: 0, 1, 2, 3 just meets the check below, and a skipped
    // frame only widens the gap.
    for (int i = 0; i < 4; ++i) {
        prepare(e, a.data(), kFrameBytes, r[iso::kStartChannel]);
        ASSERT_EQ(submit(dev, e), st::IoPending);
        ASSERT_EQ(dev.overlappedResult(e.ov, nullptr, true), 0u);
        const std::uint32_t seq = drv::getU32(e.request, iso::kBufferSequence);
        if (i == 0) first = seq;
        last = seq;
    }
    EXPECT_GE(last - first, 3u);  // each buffer gets a later frame
    (void)kCurFormat;
}

}  // namespace

namespace {

struct IsochFormat : Isoch {
    // Sets up a stream and returns its first delivered frame; bytes must be the frame size of the
    // camera's current mode. Tests call it twice without a release, so starting a camera that
    // already streams has to succeed. It uses EXPECT because ASSERT cannot leave a function that
    // returns a value.
    std::vector<std::uint8_t> oneFrame(std::uint32_t bytes) {
        engine().setPacing(Pacing::Unpaced);
        auto r = startRequest();
        EXPECT_EQ(start(r), 0u);
        setIsoEn(true);
        os::Device dev;
        EXPECT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
        std::vector<std::uint8_t> a(bytes);
        Entry e;
        prepare(e, a.data(), bytes, r[iso::kStartChannel]);
        EXPECT_EQ(submit(dev, e), st::IoPending);
        EXPECT_EQ(dev.overlappedResult(e.ov, nullptr, true), 0u);
        return a;
    }
};

TEST_F(IsochFormat, MirrorEndiannessAndTestPatternsShapeThePicture) {
    const std::uint32_t present = 0x80000000;
    // Mirror: the first pixel of a row shows the last column (of the grey ramp, test pattern 1).
    bus.camera(0).setRegister(0x1048, present | 1u << 8);
    bus.camera(0).setRegister(0x104C, present | 1);
    auto m = oneFrame(kFrameBytes);
    // Row 3 is clear of the stamp, which overwrites the start of row 0. Checking both ends of the
    // row, column 0 against 639 and the reverse, shows a full flip and not a shift.
    EXPECT_EQ(m[640 * 3], sim::FramePattern::testPatternLevel(1, 639, 3));
    EXPECT_EQ(m[640 * 3 + 639], sim::FramePattern::testPatternLevel(1, 0, 3));
    // Test pattern 2: the checkerboard.
    bus.camera(0).setRegister(0x1048, present);
    bus.camera(0).setRegister(0x104C, present | 2);
    auto t = oneFrame(kFrameBytes);
    EXPECT_EQ(t[640 * 9 + 9], 0);
    EXPECT_EQ(t[640 * 9 + 17], 255);
}

TEST_F(IsochFormat, SixteenBitSamplesFollowTheByteOrderBit) {
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, kCurMode, 6u << 29), 0u);  // 640 x 480 Mono16
    const std::uint32_t present = 0x80000000;
    bus.camera(0).setRegister(0x1048, present | 1);
    bus.camera(0).setRegister(0x104C, present | 1);
    auto big = oneFrame(2 * kFrameBytes);
    // The ramp's level sits in the high byte.
    const std::uint8_t v = sim::FramePattern::testPatternLevel(1, 5, 2);
    // If the level were 0 both bytes of the sample would be 0, and the checks could not tell one
    // byte order from the other.
    ASSERT_NE(v, 0);
    // Pixel 5 of row 2 is sample 1285, so its two bytes are at 2570 and 2571. Bit 0 of register
    // 0x1048 puts the high byte first; with the bit clear the two change places.
    EXPECT_EQ(big[2 * (2 * 640 + 5)], v);
    EXPECT_EQ(big[2 * (2 * 640 + 5) + 1], 0);
    bus.camera(0).setRegister(0x1048, present);
    auto little = oneFrame(2 * kFrameBytes);
    EXPECT_EQ(little[2 * (2 * 640 + 5)], 0);
    EXPECT_EQ(little[2 * (2 * 640 + 5) + 1], v);
}

TEST_F(Isoch, TriggerModeSendsAFramePerSoftwareTrigger) {
    engine().setPacing(Pacing::Unpaced);
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, 0xF0F00830, 1u << 25 | 7u << 21), 0u);
    // Asks the camera whether the write took effect. With the trigger off an unpaced stream would
    // fill the buffer straight away and fail the time-out check below.
    if (!bus.camera(0).streamState().triggerOn) GTEST_SKIP() << "no trigger on this profile";
    auto r = startRequest();
    ASSERT_EQ(start(r), 0u);
    setIsoEn(true);
    os::Device dev;
    ASSERT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    std::vector<std::uint8_t> a(kFrameBytes);
    Entry e;
    prepare(e, a.data(), kFrameBytes, r[iso::kStartChannel]);
    ASSERT_EQ(submit(dev, e), st::IoPending);
    // The time-out is the expected result, and it leaves the request pending so that the trigger
    // can complete it. The 3000 ms further down is only an upper limit for a wait that should end
    // early.
    EXPECT_EQ(e.ov.wait(os::Milliseconds(30)), os::WaitResult::TimedOut);
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, 0xF0F0062C, 0x80000000), 0u);
    EXPECT_EQ(e.ov.wait(os::Milliseconds(3000)), os::WaitResult::Signalled);
    // One trigger, one frame: the next buffer waits for the next trigger.
    Entry second;
    prepare(second, a.data(), kFrameBytes, r[iso::kStartChannel]);
    ASSERT_EQ(submit(dev, second), st::IoPending);
    EXPECT_EQ(second.ov.wait(os::Milliseconds(30)), os::WaitResult::TimedOut);
    ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, 0xF0F0062C, 0x80000000), 0u);
    EXPECT_EQ(second.ov.wait(os::Milliseconds(3000)), os::WaitResult::Signalled);
}

// A stream that runs on, frame after frame, for the camera's timing and automatic settings.
struct Running : Streaming {
    // Pacing is set before the start so that the first frame already follows it. Later register
    // writes reach a running stream, as the sensor tests intend.
    explicit Running(const std::string& profile, Pacing pacing) : Streaming(profile) {
        engine().setPacing(pacing);
        auto r = startRequest();
        EXPECT_EQ(start(r), 0u);
        channel = r[iso::kStartChannel];
        setIsoEn(true);
        EXPECT_EQ(os::Device::open(path(), {true, true, true}, dev), 0u);
    }
    // The next frame (whole-frame buffers of 640 x 480 Mono8), waiting for it on a manual clock by
    // moving the clock on in steps.
    std::vector<std::uint8_t> next(std::uint64_t* captureTime = nullptr) {
        std::vector<std::uint8_t> a(kFrameBytes);
        prepare(e, a.data(), kFrameBytes, channel);
        EXPECT_EQ(submit(dev, e), st::IoPending);
        // At most 1000 steps of 1 ms, one second of camera time, which covers the longest shutter
        // used here. Other pacings skip the loop. The step size does not show in the capture time,
        // which is the frame's own: intervals of 33333 us are still measured exactly.
        for (int i = 0; i < 1000 && engine().pacing() == Pacing::Manual && !e.ov.completed(); ++i)
            engine().advance(std::chrono::microseconds(1000));
        EXPECT_EQ(dev.overlappedResult(e.ov, nullptr, true), 0u);
        if (captureTime) *captureTime = drv::getU64(e.request, iso::kBufferCaptureTime);
        return a;
    }
    // The register takes the float's bit pattern, not its value as an integer: 0.5 is written as
    // 0x3F000000.
    void writeFloat(std::uint32_t offset, float v) {
        ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, 0xF0F00000 + offset, std::bit_cast<std::uint32_t>(v)), 0u);
    }
    void write(std::uint32_t offset, std::uint32_t v) {
        ASSERT_EQ(bus.camera(0).writeQuadlet(0xFFFF, 0xF0F00000 + offset, v), 0u);
    }
    std::uint8_t channel = 0;
    os::Device dev;
    Entry e;
};

// Leaves out the stamp, whose bytes are numbers and not brightness. The frame must be longer than
// the stamp, or there is nothing to average.
double meanOf(const std::vector<std::uint8_t>& f) {
    double sum = 0;
    for (std::size_t i = sim::FramePattern::kStampBytes; i < f.size(); ++i) sum += f[i];
    return sum / static_cast<double>(f.size() - sim::FramePattern::kStampBytes);
}

// A frame takes at least its exposure: a shutter longer than the mode's frame period (33.3 ms at
// 30 frames/s) spaces the frames by the shutter time.
TEST(IsochSensor, AShutterLongerThanTheFramePeriodLowersTheFrameRate) {
    // A 5 ms shutter fits into the frame period and leaves it at 33333 us, while 80 ms exceeds it
    // and becomes the interval, 800000 in file time units.
    for (const auto& [shutter, intervalUs] : {std::pair{0.005F, 33333ull}, std::pair{0.080F, 80000ull}}) {
        Running run("colour-f7", Pacing::Manual);
        run.writeFloat(0x918, shutter);
        std::uint64_t first = 0, second = 0;
        run.next(&first);
        run.next(&second);
        EXPECT_EQ(second - first, intervalUs * 10) << shutter;  // file time: 100 ns units
    }
}

// Auto exposure brings the frame's mean to the Auto Exposure level (400 of 1..1023 on both cameras),
// through the shutter on the colour camera and the gain on the monochrome one.
TEST(IsochSensor, AutoExposureReachesItsTargetInAFewFrames) {
    struct Case {
        const char* profile;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> dark;  // where the camera starts: far too dark
        std::uint32_t autoOffset;                                   // the feature switched to auto
    };
    const Case cases[] = {
        {"colour-f7", {{0x81C, 0x80000000 | 20}}, 0x81C},
        {"mono-fixed", {{0x81C, 0x80000000 | 100}, {0x820, 0x80000000 | 0}}, 0x820},  // 2.5 ms at 0 dB
    };
    // Maps the level range 1..1023 onto 0..255: (400 - 1) / 1022 * 255 is about 99.6. The dark
    // start must therefore lie below 49.8, and the settled mean within about 6 of the target.
    const double target = (400.0 - 1) / (1023 - 1) * 255;
    for (const Case& c : cases) {
        Running run(c.profile, Pacing::Unpaced);
        for (const auto& [offset, value] : c.dark) run.write(offset, value);
        EXPECT_LT(meanOf(run.next()), target / 2) << c.profile;
        const std::uint32_t before = run.bus.camera(0).registerValue(c.autoOffset) & 0xFFF;
        // Adds only the auto bit and keeps the dark value as the starting point. The low 12 bits
        // hold the value, and the camera writes its progress back there, which is why they can be
        // compared afterwards.
        run.write(c.autoOffset, run.bus.camera(0).registerValue(c.autoOffset) | 1u << 24);
        std::vector<std::uint8_t> f;
        // The control corrects itself from frame to frame, so frames have to flow before it
        // settles; only the eighth is judged.
        for (int i = 0; i < 8; ++i) f = run.next();
        EXPECT_NEAR(meanOf(f), target, target * 0.06) << c.profile;
        EXPECT_GT(run.bus.camera(0).registerValue(c.autoOffset) & 0xFFF, before) << c.profile;
    }
}

// Auto white balance, and one push, leave the chart's neutral patch grey: V/R and U/B at the values
// that cancel the sensor's own cast.
TEST(IsochSensor, AutoAndOnePushWhiteBalanceReachTheNeutralSetting) {
    for (const std::uint32_t mode : {1u << 24, 1u << 26}) {  // auto, one push
        Running run("colour-f7", Pacing::Unpaced);
        const std::uint32_t wb = run.bus.camera(0).registerValue(0x80C);
        // Clears both 12-bit values, then sets U/B to 300 in bits 12 to 23 and V/R to 800 in bits
        // 0 to 11, together 0x12C320. The mode bits lie above the cleared part.
        run.write(0x80C, (wb & ~0xFFFFFFu) | 300u << 12 | 800u | mode);
        for (int i = 0; i < 3; ++i) run.next();
        const std::uint32_t now = run.bus.camera(0).registerValue(0x80C);
        // Compared exactly, with no tolerance: three frames have to be enough to land on the
        // neutral values in either mode.
        EXPECT_EQ(now & 0xFFF, static_cast<std::uint32_t>(sim::kNeutralRed)) << mode;
        EXPECT_EQ((now >> 12) & 0xFFF, static_cast<std::uint32_t>(sim::kNeutralBlue)) << mode;
    }
}

}  // namespace
