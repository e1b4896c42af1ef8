// The camera stream over the simulated driver: the start request and submissions byte for byte, the
// channel register, lock-next order, lock-latest keeping one frame, segments, and the failure paths.
#include "streamcontext.h"

#include <optional>
#include <thread>

#include "support/slotreader.h"

namespace drv = zyn::abi;
namespace iso = zyn::abi::isoch;
using namespace streamtest;

namespace {

// Speeds 1, 2, 4, 8, 16 and 32 map to codes 0 to 5. Below channel 16 and at low speeds the channel
// takes the top four bits and the code the next four, so channel 3 at speed 2 gives 49 << 24, or
// 0x31000000. The other cases set bit 15 and put the channel above the low byte: channel 20 at
// speed 4 gives 148 * 256 + 2, or 0x9402. Speed 7, which is no power of two, yields the same value
// as speed 4.
TEST(ChannelRegister, FormulasPerSpeedWith1394bCodesAndTheLegacyFormOnlyBelow16) {
    struct Case {
        std::uint8_t channel;
        std::uint32_t speed, value;
    } cases[] = {
        {3, 1, 3u << 28},           {3, 2, (1u ^ 48u) << 24},     {3, 4, (2u ^ 48u) << 24},
        {3, 8, (3u | 128u) * 256 + 3}, {3, 16, (3u | 128u) * 256 + 4}, {3, 32, (3u | 128u) * 256 + 5},
        {20, 4, (20u | 128u) * 256 + 2}, {20, 1, (20u | 128u) * 256 + 0}, {3, 7, (3u * 16 + 2) << 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZYNCameraStream::channelRegisterValue(c.channel, c.speed), c.value)
            << int(c.channel) << " at " << c.speed;
}

// Segments hold whole packets: 24 packets of 4096 bytes fit into 100000, so a full segment is
// 98304 bytes. Nine of them cover 884736 bytes and the tenth takes the remaining 36864. A table
// entry spans 16 words and keeps its size in word 2.
TEST(SegmentPlan, TheExampleImageSplitsIntoNineFullSegmentsAndARest) {
    std::vector<std::uint32_t> table;
    std::uint32_t count = 0;
    ASSERT_EQ(ZYNContextStream::planSegments(921600, 4096, 100000, table, count), 0u);
    ASSERT_EQ(count, 10u);
    for (std::uint32_t i = 0; i < 9; ++i) EXPECT_EQ(table[i * 16 + 2], 98304u);
    EXPECT_EQ(table[9 * 16 + 2], 36864u);
    // No useful plan without packets, or with packets above the largest segment.
    EXPECT_EQ(ZYNContextStream::planSegments(921600, 0, 100000, table, count), 8u);
    EXPECT_EQ(ZYNContextStream::planSegments(921600, 200000, 100000, table, count), 8u);
}

TEST(CameraStream, LockNextStartSendsTheDriverExactlyWhatItNeeds) {
    StreamContext s;
    // Logging has to be on before the start, because the checks below read the start and
    // submission requests back from the log.
    s.bus.driver().setRequestLogging(true);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);

    const auto starts = s.requests(drv::kIsochStart);
    ASSERT_EQ(starts.size(), 1u);
    const std::uint8_t* r = starts[0].input.data();
    ASSERT_EQ(starts[0].input.size(), iso::kStartSize);
    const std::uint32_t speed = s.camera().info().isochronousSpeed;
    EXPECT_EQ(drv::getU32(r, 0), 0xFFFFFFFFu);
    EXPECT_EQ(drv::getU32(r, 20), speed);
    EXPECT_EQ(drv::getU32(r, 40), speed);
    EXPECT_EQ(drv::getU32(r, 64), 1u);
    EXPECT_EQ(drv::getU32(r, 80 + 8), 1u);
    EXPECT_EQ(drv::getU32(r, 80 + 12), 1u);
    EXPECT_EQ(drv::getU32(r, 80 + 16), 0u);
    EXPECT_EQ(drv::getU32(r, 80 + 32), s.camera().modes().currentBytesPerPacket());
    EXPECT_EQ(drv::getU32(r, 80 + 44), 640u * 480u);
    EXPECT_EQ(drv::getU32(r, 136), 10u);
    EXPECT_EQ(drv::getU16(r, 140), s.camera().reg().nodeId());
    EXPECT_EQ(r[142], 0xE1);
    for (std::size_t i : {4u, 8u, 12u, 16u, 24u, 128u, 132u, 143u}) EXPECT_EQ(r[i], 0) << i;

    // ISO_EN off, the channel, ISO_EN on.
    const std::uint8_t channel = s.stream().channel();
    EXPECT_EQ(s.engine().channelOf(s.sim()), channel);
    EXPECT_EQ(s.sim().writesTo(kIsoChannel),
              std::vector<std::uint32_t>{ZYNCameraStream::channelRegisterValue(channel, speed)});
    // The start must write ISO_EN exactly twice, first clearing it and then setting the top bit.
    const auto isoEn = s.sim().writesTo(kIsoEn);
    ASSERT_EQ(isoEn.size(), 2u);
    EXPECT_EQ(isoEn[0], 0u);
    EXPECT_EQ(isoEn[1], 0x80000000u);

    // Ten whole-frame buffers, each request naming its buffer, node and channel.
    const auto buffers = s.requests(drv::kIsochBuffer);
    ASSERT_EQ(buffers.size(), 10u);
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const std::uint8_t* b = buffers[i].input.data();
        EXPECT_EQ(drv::getPtr(b, 16), s.ctx.imageBuffers[i]);
        EXPECT_EQ(drv::getU32(b, 28), 3u);
        EXPECT_EQ(drv::getU32(b, 32), 640u * 480u);
        EXPECT_EQ(drv::getU16(b, 36), s.camera().reg().nodeId());
        EXPECT_EQ(b[38], channel);
        // Byte 39 is the complement of the channel, so channel 3 gives 0xFC. The cast is needed
        // because ~ works on int and would give a negative number, which never equals the byte.
        EXPECT_EQ(b[39], static_cast<std::uint8_t>(~channel));
        EXPECT_EQ(drv::getU64(b, 0), 0u);
        EXPECT_EQ(drv::getU32(b, 24), 0u);
    }

    // Emptying the log here leaves only the requests that the stop sends.
    s.bus.driver().clearRequests();
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
    const auto releases = s.requests(drv::kIsochRelease);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(drv::getU32(releases[0].input.data(), 0), channel);
    EXPECT_FALSE(s.engine().streaming(s.sim()));
    EXPECT_EQ(s.sim().writesTo(kIsoEn).back(), 0u);
}

// An ordinary start carries 0xE1 in byte 142 of the request. With suppression set the byte is 0xF0
// and the start succeeds without a single write to the camera's channel register.
TEST(CameraStream, ChannelProgrammingSuppressedSendsF0AndLeavesTheRegister) {
    StreamContext s;
    s.ctx.channelProgrammingSuppressed = 1;
    s.bus.driver().setRequestLogging(true);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    EXPECT_EQ(s.requests(drv::kIsochStart)[0].input[142], 0xF0);
    EXPECT_TRUE(s.sim().writesTo(kIsoChannel).empty());
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(CameraStream, LockNextHandsOutEveryFrameInOrder) {
    StreamContext s;
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    // Nine periods of 33333 microseconds are enough for ten frames, since the first one needs no
    // period before it.
    s.engine().advance(std::chrono::microseconds(33333 * 9));  // the ten submitted buffers fill
    std::vector<std::uint32_t> seen;
    for (int i = 0; i < 10; ++i) {
        ZYNCameraStream::Frame f;
        ASSERT_EQ(s.stream().lockFrame(1000, f), 0u);
        seen.push_back(s.sequenceOf(f));
        EXPECT_EQ(f.bytes, 640u * 480u);
        // The index is 307199, the last byte of the image, so a frame that was cut short fails
        // here.
        EXPECT_EQ(f.data[479 * 640 + 639], simtest::expectedFrame(s.sim(), f.sequence)[479 * 640 + 639]);
        ASSERT_EQ(s.stream().unlockFrame(f.buffer), 0u);
    }
    for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(seen[i], i);
    // Released buffers went back: the next frame comes when the clock reaches it.
    ZYNCameraStream::Frame f;
    // All ten frames have been taken and the simulated clock stands still, so the wait runs out
    // with 29. One more period brings frame 10, which needs a buffer that unlockFrame gave back,
    // because all ten were filled before.
    EXPECT_EQ(s.stream().lockFrame(20, f), 29u);
    s.engine().advance(std::chrono::microseconds(33333));
    ASSERT_EQ(s.stream().lockFrame(1000, f), 0u);
    EXPECT_EQ(s.sequenceOf(f), 10u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(CameraStream, LockLatestNeverHoldsMoreThanOneReadyFrame) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartLockLatest(&s.ctx), 0u);
    std::uint32_t last = 0;
    // Watch the ring while the driver delivers forty frames (bounded, for slow builds).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The time limit ends the loop if the driver stalls; the check after the loop then fails
    // instead of the test hanging.
    for (int i = 0; s.engine().framesDelivered(s.sim()) < 40 && std::chrono::steady_clock::now() < until; ++i) {
        EXPECT_LE(s.stream().readyCount(), 1u);
        if (i % 20 == 0) {
            ZYNCameraStream::Frame f;
            ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
            const std::uint32_t seq = s.sequenceOf(f);
            if (i) {
                // Numbers must grow but may skip, because lock-latest drops frames that a newer
                // one has overtaken. The first round has no earlier number to compare with.
                EXPECT_GT(seq, last);
            }
            last = seq;
            ASSERT_EQ(s.stream().unlockFrame(f.buffer), 0u);
        }
        std::this_thread::yield();
    }
    EXPECT_GE(s.engine().framesDelivered(s.sim()), 40u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

TEST(CameraStream, SegmentedFramesAreReadyOnlyWhenEverySegmentArrived) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    s.ctx.segmentedTransferWanted = 1;
    // A frame of 307200 bytes cannot fit into segments of at most 100000, so the plan needs at
    // least four of them.
    s.ctx.largestSegment = 100000;
    s.bus.driver().setRequestLogging(true);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ASSERT_EQ(s.ctx.segmentedTransferActive, 1u);
    const std::uint32_t segments = s.stream().segmentCount();
    ASSERT_GT(segments, 1u);
    const auto buffers = s.requests(drv::kIsochBuffer);
    // Each of the ten buffers is submitted as one request per segment. The word at offset 28 is 3
    // for the first segment of a buffer and 2 for the others; with four segments, requests 0, 4
    // and 8 would carry 3.
    ASSERT_EQ(buffers.size(), 10u * segments);
    for (std::size_t i = 0; i < buffers.size(); ++i)
        EXPECT_EQ(drv::getU32(buffers[i].input.data(), 28), i % segments == 0 ? 3u : 2u) << i;
    for (int i = 0; i < 3; ++i) {
        ZYNCameraStream::Frame f;
        ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
        EXPECT_EQ(f.bytes, 640u * 480u);
        // The two bytes compared, 307199 and 153920, lie more than one largest segment apart and
        // so come from different segments. A frame handed out before its last segment arrived
        // would fail on the first of them.
        const auto expect = simtest::expectedFrame(s.sim(), f.sequence);
        EXPECT_EQ(f.data[479 * 640 + 639], expect[479 * 640 + 639]);
        EXPECT_EQ(f.data[240 * 640 + 320], expect[240 * 640 + 320]);
        s.sequenceOf(f);
        ASSERT_EQ(s.stream().unlockFrame(f.buffer), 0u);
    }
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// A segmented frame whose first segment came empty is dropped whole: what is handed out next is a
// complete later frame, its picture matching its own sequence number from the first byte to the last.
TEST(CameraStream, ASegmentedFrameWithAMissingSegmentIsDropped) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    s.ctx.segmentedTransferWanted = 1;
    s.ctx.largestSegment = 100000;
    sim::IsochFaults f;
    f.zeroByteFrames = 1;
    s.engine().setFaults(f);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ASSERT_GT(s.stream().segmentCount(), 1u);
    for (int i = 0; i < 2; ++i) {
        ZYNCameraStream::Frame frame;
        ASSERT_EQ(s.stream().lockFrame(2000, frame), 0u);
        EXPECT_EQ(frame.bytes, 640u * 480u);
        EXPECT_GE(s.sequenceOf(frame), 1u) << "the frame that lost its segment was handed out";
        const auto expect = simtest::expectedFrame(s.sim(), frame.sequence);
        EXPECT_EQ(frame.data[240 * 640 + 320], expect[240 * 640 + 320]);
        EXPECT_EQ(frame.data[479 * 640 + 639], expect[479 * 640 + 639]);
        ASSERT_EQ(s.stream().unlockFrame(frame.buffer), 0u);
    }
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// A start writes CUR_V_FRM_RATE (0x600) back as the camera reports it, but not a value of 0: that is what
// the mode part holds when it knows no rate, and writing it would set the camera to 1.875 frames/s.
TEST(CameraStream, AStartWritesTheFrameRateBackOnlyWhenItIsNotZero) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&s.ctx, VideoMode640x480Y8, FrameRate30), 0u);
    struct Case {
        std::uint32_t cameraRate;
        std::vector<std::uint32_t> written;
    };
    for (const Case& c : {Case{0, {}}, Case{3u << 29, {3u << 29}}}) {
        s.sim().setRegister(0x600, c.cameraRate);
        s.sim().clearAccessLog();
        ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u) << c.cameraRate;
        EXPECT_EQ(s.sim().writesTo(0x600), c.written) << c.cameraRate;
        EXPECT_EQ(s.sim().writesTo(0x614), std::vector<std::uint32_t>({0u, 0x80000000u})) << c.cameraRate;
        EXPECT_EQ(vistrelStop(&s.ctx), 0u);
    }
}

// The first two transfers complete with no bytes. The lock must pass over them and return the
// frame with sequence number 2, at full size.
TEST(CameraStream, ZeroByteTransfersGoBackToTheRingAndAreNotHandedOut) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    sim::IsochFaults f;
    f.zeroByteFrames = 2;
    s.engine().setFaults(f);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ZYNCameraStream::Frame frame;
    ASSERT_EQ(s.stream().lockFrame(2000, frame), 0u);
    EXPECT_EQ(frame.bytes, 640u * 480u);
    EXPECT_EQ(s.sequenceOf(frame), 2u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// Three submissions complete during the call instead of later. Getting frame 0 first shows that
// such completions are neither taken for errors nor lost.
TEST(CameraStream, ADriverThatCompletesSubmissionsAtOnceIsAccepted) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    sim::IsochFaults f;
    f.immediateCompletions = 3;
    s.engine().setFaults(f);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ZYNCameraStream::Frame frame;
    ASSERT_EQ(s.stream().lockFrame(2000, frame), 0u);
    EXPECT_EQ(s.sequenceOf(frame), 0u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// One row of the table below: the three queues are copied into the simulated driver's faults, and
// result is the code the start must return, with 0 for success.
struct StartFailure {
    const char* name;
    std::deque<std::uint32_t> statuses;
    std::deque<os::Status> failures;
    std::deque<os::Status> submits;
    std::uint32_t result;
};

TEST(CameraStream, FailedStartsGiveTheirCodesAndLeaveNothingAcquired) {
    const StartFailure cases[] = {
        {"status 21 twice", {21, 21}, {}, {}, 23},
        {"status 21 then accepted", {21}, {}, {}, 0},
        {"another status", {5, 5}, {}, {}, 13},
        {"invalid parameter", {}, {87, 87}, {}, 22},
        {"no resources", {}, {1450, 1450}, {}, 22},
        {"device failure", {}, {31, 31}, {}, 13},
        {"invalid function on submission", {}, {}, {1}, 28},
        {"invalid user buffer on submission", {}, {}, {1784}, 31},
        {"other submission error", {}, {}, {31}, 12},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.name);
        StreamContext s;
        sim::IsochFaults f;
        f.startStatuses = c.statuses;
        f.startFailures = c.failures;
        f.submitFailures = c.submits;
        s.engine().setFaults(f);
        EXPECT_EQ(vistrelStartLockNext(&s.ctx), c.result);
        EXPECT_EQ(s.ctx.started, c.result == 0 ? 1 : 0);
        if (c.result != 0) {
            EXPECT_FALSE(s.engine().streaming(s.sim()));
            EXPECT_EQ(s.engine().bandwidthUsed(s.bus.driver().busOf(s.at)), 0u);
            // A start the driver refused never touched the camera (another program may stream it);
            // one refused later stopped the camera while the channel was still its own.
            const auto isoEn = s.sim().writesTo(kIsoEn);
            if (c.submits.empty())
                EXPECT_TRUE(isoEn.empty());
            else
                EXPECT_EQ(isoEn, (std::vector<std::uint32_t>{0u, 0x80000000u, 0u}));
            EXPECT_FALSE(s.stream().channelAllocated());
        } else {
            EXPECT_EQ(vistrelStop(&s.ctx), 0u);
        }
    }
}

TEST(CameraStream, ACameraThatCannotStreamGives23) {
    StreamContext s;
    // A camera whose power is off: the driver answers status 21 twice.
    s.sim().setRegister(0x610, 0);
    EXPECT_EQ(vistrelStartLockNext(&s.ctx), 23u);
    EXPECT_FALSE(s.engine().streaming(s.sim()));
}

TEST(CameraStream, BufferCountsAndAddressesAreChecked) {
    StreamContext s;
    // A second stream on the same camera, called directly so that bad arguments reach it without
    // passing through the context.
    ZYNCameraStream stream(s.camera());
    std::uint8_t* buffers[4] = {};
    EXPECT_EQ(stream.startLockLatest(3, buffers), 8u);
    EXPECT_EQ(stream.startLockNext(1, buffers), 8u);
    // Two buffers are enough for lock-next, so this call gets past the count check (8) and fails
    // on the missing address list (9).
    EXPECT_EQ(stream.startLockNext(2, nullptr), 9u);
    EXPECT_EQ(stream.stopStream(), 13u);  // never started
    // Room for two entries of 16 words, with the sizes at index 2 and 18. Both a size of zero and
    // one of 100000000 in the second entry give 9.
    std::uint32_t table[32] = {};
    table[2] = 10;
    EXPECT_EQ(stream.setSegments(2, table), 9u);  // the second segment has size 0
    table[16 + 2] = 100000000;
    EXPECT_EQ(stream.setSegments(2, table), 9u);
    EXPECT_TRUE(s.sim().writesTo(kIsoEn).size() <= 1u);  // only the stop's ISO_EN off
}

TEST(CameraStream, AWorkerThatFailedIsReportedByTheNextStop) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    ASSERT_EQ(vistrelStartLockLatest(&s.ctx), 0u);
    sim::IsochFaults f;
    // The fault is set after the start, so the first submissions have gone through and a later one
    // by the worker meets it. The single entry is used up by that failure, which lets the restart
    // below succeed.
    f.submitFailures = {1784};
    s.engine().setFaults(f);
    // The next buffer submission fails; on a loaded machine (or under a sanitizer) that may take a while.
    for (int i = 0; i < 2000 && s.stream().started(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(s.stream().started());
    // The stop returns the worker's stored error, the same 31 that error 1784 gives when it hits a
    // start.
    EXPECT_EQ(vistrelStop(&s.ctx), 31u);
    EXPECT_FALSE(s.engine().streaming(s.sim()));
    EXPECT_EQ(vistrelStartLockLatest(&s.ctx), 0u);  // and it starts again
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

// A camera pulled out refuses the release of its channel; the stream's worker still takes back every
// buffer it left with the driver before it ends, so nothing writes into the ring of a stream that is over
// (whose buffers the next start hands out again).
TEST(CameraStream, AWorkerEndedByAPulledOutCameraLeavesNoBufferWithTheDriver) {
    StreamContext s("colour-f7", 1234, Pacing::Manual);
    ASSERT_EQ(vistrelStartLockLatest(&s.ctx), 0u);
    ASSERT_GT(s.engine().pendingCount(s.sim()), 1u);
    ASSERT_TRUE(s.bus.driver().unplug(1234));
    // Frames go on falling due until the worker gives up on the camera.
    for (int i = 0; i < 2000 && s.stream().started(); ++i) {
        s.engine().advance(std::chrono::milliseconds(100));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(s.stream().started());
    EXPECT_EQ(s.engine().pendingCount(s.sim()), 0u);
    const std::uint64_t delivered = s.engine().framesDelivered(s.sim());
    s.engine().advance(std::chrono::seconds(1));
    EXPECT_EQ(s.engine().framesDelivered(s.sim()), delivered);
    vistrelStop(&s.ctx);
}

TEST(CameraStream, StopWhileTheWorkerRunsRepeatedly) {
    StreamContext s("colour-f7", 1234, Pacing::Unpaced);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(vistrelStartLockLatest(&s.ctx), 0u);
        ZYNCameraStream::Frame f;
        // This frame is not unlocked, so each stop also happens with a buffer still held by the
        // caller.
        ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
        std::thread grabber([&] {
            ZYNCameraStream::Frame g;
            while (s.stream().lockFrame(50, g) == 0) s.stream().unlockFrame(g.buffer);
        });
        // This must stay an EXPECT: an ASSERT would leave the function before the join, and
        // destroying a joinable std::thread ends the process.
        EXPECT_EQ(vistrelStop(&s.ctx), 0u);
        grabber.join();
        EXPECT_FALSE(s.engine().streaming(s.sim()));
    }
}

TEST(CameraStream, RealTimeStreamingStops) {
    StreamContext s("colour-f7", 1234, Pacing::RealTime);
    ASSERT_EQ(vistrelStartLockLatest(&s.ctx), 0u);
    ZYNCameraStream::Frame f;
    ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

}  // namespace


namespace {

TEST(CameraStreamEvents, EveryCompletedTransferPostsAnImageEvent) {
    StreamContext s("colour-f7", 61301, Pacing::Unpaced);
    // The reader opens its slot before the start, so the event of the first frame cannot be
    // missed. Being declared after the context, it also closes the slot before the context is
    // destroyed.
    coretest::SlotReader reader(s.camera().reg().messenger(), 61301);
    ASSERT_EQ(reader.created(), 0u);
    ASSERT_EQ(vistrelStartLockNext(&s.ctx), 0u);
    ZYNCameraStream::Frame f;
    ASSERT_EQ(s.stream().lockFrame(2000, f), 0u);
    std::optional<BusEventRecord> image;
    // Records of other kinds may come first and are skipped, up to 200 of them. The first image
    // event must describe the first locked frame, since lock-next hands frames out in order.
    for (int i = 0; i < 200 && !image; ++i) {
        auto r = reader.next();
        ASSERT_TRUE(r);
        if (r->kind == BusEventImage) image = r;
    }
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body.image.sequenceNumber, f.sequence);
    EXPECT_EQ(image->body.image.byteCount, f.bytes);
    EXPECT_EQ(image->body.image.camera.serialNumber, 61301u);
    EXPECT_EQ(vistrelStop(&s.ctx), 0u);
}

}  // namespace
