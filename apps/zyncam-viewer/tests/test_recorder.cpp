// Recordings as FFmpeg's own decoders read them back: synthetic frames with known samples and time
// stamps go in, and the file must give the same count, size, samples (lossless) and times.
#include <gtest/gtest.h>

#include <QFile>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include <zyn/vistrel.h>

#include "recorder.h"
#include "viewertestenv.h"

namespace {

using viewertest::decode;

constexpr std::uint64_t kStart = 133000000000000000ull;  // a file time in 2022
constexpr std::uint64_t kPeriod = 333333;                // 30 frames a second, in 100 ns

// Frame i of a w x h stream: every sample differs from its neighbours and from frame to frame.
FramePtr makeFrame(std::uint32_t format, int w, int h, int i) {
    // Rows are packed without padding, so raw can be compared directly with a decoded plane.
    // captureTime follows from i alone, which makes the expected times exact.
    auto f = std::make_shared<Frame>();
    f->width = w;
    f->height = h;
    f->pixelFormat = format;
    f->sequence = static_cast<std::uint32_t>(i);
    f->captureTime = kStart + static_cast<std::uint64_t>(i) * kPeriod;
    const SampleLayout layout = sampleLayout(format);
    const int bytesPerPixel = layout == SampleLayout::Grey8 ? 1 : layout == SampleLayout::Grey16 ? 2 : 4;
    f->rowBytes = w * bytesPerPixel;
    f->raw.resize(static_cast<std::size_t>(f->rowBytes) * h);
    // k * 7 by itself repeats every 256 bytes. The k >> 9 term shifts the pattern every 512 bytes,
    // so rows taken from the wrong place show up, and i * 13 tells the frames apart.
    for (std::size_t k = 0; k < f->raw.size(); ++k) f->raw[k] = static_cast<std::uint8_t>(k * 7 + i * 13 + (k >> 9));
    // Grey frames are left without a picture, so a recording of one has to come from its raw
    // samples.
    if (layout == SampleLayout::Colour8) {
        QImage picture(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) picture.setPixel(x, y, qRgb((x + i) & 255, (y * 3) & 255, (x ^ y) & 255));
        f->picture = picture;
    }
    return f;
}

// Asks once more after the deadline, so a condition that came true during the last sleep still
// counts. The steady clock keeps the wait unaffected by changes of the system time.
bool until(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// Records the frames in step with the writer and returns the status after stop, when the file is
// finished and can be decoded.
Recorder::Status record(Recorder::Options options, const std::vector<FramePtr>& frames) {
    Recorder recorder;
    QString error;
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions that
    // return void.
    EXPECT_TRUE(recorder.start(options, &error)) << error.toStdString();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        recorder.push(frames[i]);
        // Each frame is written before the next comes: the queue never overflows here.
        EXPECT_TRUE(until([&] { return !recorder.status().running || recorder.status().written > i; }));
    }
    recorder.stop();
    return recorder.status();
}

struct Case {
    const char* name;
    std::uint32_t format;
    Recorder::Codec codec;
    // The name FFmpeg gives the pixel format that the decoder puts out.
    const char* decodedFormat;
};

class RecordingDecodes : public ::testing::TestWithParam<Case> {};

TEST_P(RecordingDecodes, ToEveryFrameOfTheRightSizeInTheOrderOfItsTimeStamps) {
    const Case& c = GetParam();
    const bool lossless = c.codec == Recorder::Codec::Lossless;
    const QString path = viewertest::scratch(c.name) + (lossless ? "/take.mkv" : "/take.mp4");
    // An odd size: the compressed file drops the last column and row, the lossless one keeps them.
    constexpr int kW = 161, kH = 121, kFrames = 12;
    std::vector<FramePtr> frames;
    for (int i = 0; i < kFrames; ++i) frames.push_back(makeFrame(c.format, kW, kH, i));
    Recorder::Options options;
    options.path = path;
    options.codec = c.codec;
    const Recorder::Status s = record(options, frames);
    EXPECT_TRUE(s.error.isEmpty()) << s.error.toStdString();
    EXPECT_EQ(s.written, static_cast<std::uint64_t>(kFrames));
    EXPECT_EQ(s.dropped, 0u);

    viewertest::Decoded d = decode(path);
    ASSERT_TRUE(d.error.isEmpty()) << d.error.toStdString();
    EXPECT_EQ(d.codec, lossless ? "ffv1" : "h264");
    EXPECT_EQ(d.pixelFormat, c.decodedFormat);
    // 161 x 121 becomes 160 x 120 when compressed: yuv420p halves the colour planes in both
    // directions, so it wants even sizes.
    EXPECT_EQ(d.width, lossless ? kW : kW - 1);
    EXPECT_EQ(d.height, lossless ? kH : kH - 1);
    // Fatal, because the loop below indexes pts up to kFrames.
    ASSERT_EQ(d.pts.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        // The camera's times from the first frame on, to the container's precision (1 ms in Matroska).
        const double expected = i * kPeriod / 10.0;
        EXPECT_NEAR(static_cast<double>(d.pts[i] - d.pts[0]), expected, 1000.0) << "frame " << i;
        // Rounding to the container's precision must not give two frames the same time.
        if (i > 0) {
            EXPECT_GT(d.pts[i], d.pts[i - 1]);
        }
    }
    if (!lossless) return;
    // Lossless: the first frame's samples come back bit for bit (sixteen-bit ones byte-swapped to
    // the little-endian order the decoder gives).
    const Frame& first = *frames[0];
    std::vector<std::uint8_t> expected;
    switch (sampleLayout(c.format)) {
        case SampleLayout::Grey8:
            expected = first.raw;
            break;
        case SampleLayout::Grey16:
            // Swaps each pair, so 0x12, 0x34 from the camera is expected as 0x34, 0x12.
            for (std::size_t k = 0; k + 1 < first.raw.size(); k += 2) {
                expected.push_back(first.raw[k + 1]);
                expected.push_back(first.raw[k]);
            }
            break;
        default:
            // Blue, green, red and an unused byte, as the picture holds them; the decoder leaves the
            // unused byte 0.
            for (int y = 0; y < kH; ++y) {
                // On a little-endian host a 32-bit QRgb lies in memory as blue, green, red and
                // then the fourth byte, which is the order taken here.
                const std::uint8_t* row = first.picture.constScanLine(y);
                for (int x = 0; x < kW; ++x) expected.insert(expected.end(), {row[4 * x], row[4 * x + 1], row[4 * x + 2], 0});
            }
    }
    // The fourth byte of each pixel is cleared on the decoded side as well, so it cannot decide
    // the comparison.
    for (std::size_t k = 3; k < d.firstPlane.size() && sampleLayout(c.format) == SampleLayout::Colour8; k += 4)
        d.firstPlane[k] = 0;
    EXPECT_EQ(d.firstPlane, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RecordingDecodes,
    ::testing::Values(Case{"LosslessMono8", PixelFormatMono8, Recorder::Codec::Lossless, "gray"},
                      Case{"LosslessMono16", PixelFormatMono16, Recorder::Codec::Lossless, "gray16le"},
                      Case{"LosslessRawBayer16", PixelFormatRaw16, Recorder::Codec::Lossless, "gray16le"},
                      Case{"LosslessColour", PixelFormatYuv422, Recorder::Codec::Lossless, "bgr0"},
                      Case{"CompressedMono8", PixelFormatMono8, Recorder::Codec::Compressed, "yuv420p"},
                      Case{"CompressedMono16", PixelFormatMono16, Recorder::Codec::Compressed, "yuv420p"},
                      Case{"CompressedColour", PixelFormatRgb8, Recorder::Codec::Compressed, "yuv420p"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Recording, WithAFrameLimitEndsByItselfAfterThatManyFrames) {
    const QString path = viewertest::scratch("limit") + "/five.mkv";
    Recorder recorder;
    Recorder::Options options;
    options.path = path;
    options.frames = 5;
    QString error;
    ASSERT_TRUE(recorder.start(options, &error));
    // Up to 40 frames are offered for a limit of 5, so the limit can still be reached if the queue
    // drops some of them.
    for (int i = 0; i < 40 && recorder.accepting(); ++i) {
        recorder.push(makeFrame(PixelFormatMono8, 64, 48, i));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(recorder.accepting());
    // The recorder can stop accepting before its file is complete, so the test waits for the end
    // before it decodes.
    ASSERT_TRUE(recorder.waitFinished(5000));
    EXPECT_EQ(recorder.status().written, 5u) << "frames the queue dropped do not count towards the limit";
    EXPECT_EQ(decode(path).pts.size(), recorder.status().written);
}

TEST(Recording, WithADurationStopsAtTheCamerasTimeNotTheHosts) {
    const QString path = viewertest::scratch("duration") + "/half.mkv";
    Recorder recorder;
    Recorder::Options options;
    options.path = path;
    options.seconds = 0.25;  // frames 0 to 7 at 30 a second; frame 8 is at 0.267 s
    QString error;
    ASSERT_TRUE(recorder.start(options, &error));
    // The 20 pushes are about 5 ms apart, some 100 ms in all, while their time stamps span 633 ms.
    // A limit kept by the host's clock would not have been reached after 0.25 s and would let more
    // than 8 frames in.
    for (int i = 0; i < 20; ++i) {
        recorder.push(makeFrame(PixelFormatMono8, 64, 48, i));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(recorder.waitFinished(5000));
    EXPECT_TRUE(recorder.status().error.isEmpty());
    EXPECT_EQ(recorder.status().written, 8u);
    EXPECT_EQ(decode(path).pts.size(), 8u);
}

TEST(Recording, ThatCannotKeepUpDropsFramesAndCountsThemWithoutGrowing) {
    // A burst of large frames far faster than any encoder: most find the queue full, whether its
    // frame count or its bytes bound it.
    struct Bound {
        std::size_t depth;
        std::size_t bytes;
    };
    const FramePtr big = makeFrame(PixelFormatMono16, 1024, 768, 0);
    // Each bound is tested with the other out of reach. A frame is 1572864 bytes, so 256 MiB would
    // hold 170 of them and the depth of 2 decides; in the second case one and a half frames' worth
    // of bytes decides, as 60 pushes cannot reach a depth of 1000.
    for (const Bound& bound : {Bound{2, 256u << 20}, Bound{1000, big->raw.size() * 3 / 2}}) {
        SCOPED_TRACE(bound.depth);
        const QString path = viewertest::scratch("slow") + "/burst.mkv";
        Recorder recorder;
        Recorder::Options options;
        options.path = path;
        options.queueDepth = bound.depth;
        options.queueBytes = bound.bytes;
        QString error;
        ASSERT_TRUE(recorder.start(options, &error));
        constexpr int kPushed = 60;
        for (int i = 0; i < kPushed; ++i) {
            // Each push gets a frame of its own, since the recorder may still be reading the
            // earlier ones on its side while the next time stamp is set.
            auto f = std::make_shared<Frame>(*big);
            f->captureTime = kStart + static_cast<std::uint64_t>(i) * kPeriod;
            recorder.push(f);
        }
        recorder.stop();
        const Recorder::Status s = recorder.status();
        EXPECT_GT(s.dropped, 0u);
        // stop has to write out what is still queued: each pushed frame must end up in exactly one
        // of the two counts, with none lost between them.
        EXPECT_EQ(s.written + s.dropped, static_cast<std::uint64_t>(kPushed));
        EXPECT_EQ(decode(path).pts.size(), s.written);
    }
}

TEST(Recording, IntoAFullDiskStopsWithTheReasonAndLeavesAPlayableFile) {
    for (const Recorder::Codec codec : {Recorder::Codec::Lossless, Recorder::Codec::Compressed}) {
        const bool lossless = codec == Recorder::Codec::Lossless;
        SCOPED_TRACE(lossless ? "lossless" : "compressed");
        const QString path = viewertest::scratch("full") + (lossless ? "/full.mkv" : "/full.mp4");
        Recorder recorder;
        Recorder::Options options;
        options.path = path;
        options.codec = codec;
        // Room for some frames, not for all of them.
        options.byteLimit = lossless ? 200 * 1024 : 24 * 1024;
        QString error;
        ASSERT_TRUE(recorder.start(options, &error));
        int pushed = 0;
        // The loop ends when the recorder gives up; 400 is there so that a recorder which misses
        // the full disk fails at the wait below instead of running on.
        for (; pushed < 400 && recorder.accepting(); ++pushed) {
            recorder.push(makeFrame(PixelFormatMono8, 320, 240, pushed));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(recorder.waitFinished(10000)) << "the recording did not end on a full disk";
        const Recorder::Status s = recorder.status();
        EXPECT_FALSE(s.running);
        EXPECT_NE(s.error.indexOf("No space left on device"), -1) << s.error.toStdString();
        EXPECT_GT(s.written, 0u);
        EXPECT_LE(QFile(path).size(), options.byteLimit);
        const viewertest::Decoded d = decode(path);
        EXPECT_TRUE(d.error.isEmpty()) << d.error.toStdString();
        EXPECT_GT(d.pts.size(), 0u) << "nothing of what was written plays";
        // At most, not exactly: frames already counted as written may be missing from what can be
        // read back after the disk filled up.
        EXPECT_LE(d.pts.size(), s.written);
        recorder.push(makeFrame(PixelFormatMono8, 320, 240, 999));  // ignored once stopped
        // Stopping a recorder that has already ended by itself must return normally.
        recorder.stop();
    }
}

TEST(Recording, IntoAnUnwritableFolderDoesNotStart) {
    Recorder recorder;
    Recorder::Options options;
    // The missing folder is not created, so start itself has to report the failure, before any
    // frame is pushed.
    options.path = viewertest::scratch("nofolder") + "/missing/take.mkv";
    QString error;
    EXPECT_FALSE(recorder.start(options, &error));
    EXPECT_NE(error.indexOf("cannot be written"), -1) << error.toStdString();
}

TEST(Recording, OfAFrameWhoseSizeChangesStopsWithTheReason) {
    const QString path = viewertest::scratch("resize") + "/resize.mkv";
    Recorder recorder;
    Recorder::Options options;
    options.path = path;
    QString error;
    ASSERT_TRUE(recorder.start(options, &error));
    recorder.push(makeFrame(PixelFormatMono8, 64, 48, 0));
    // Waits until the first frame is in the file, so its size is settled before the smaller one
    // arrives and the final count is exactly 1.
    ASSERT_TRUE(until([&] { return recorder.status().written == 1; }));
    recorder.push(makeFrame(PixelFormatMono8, 32, 24, 1));
    ASSERT_TRUE(recorder.waitFinished(5000));
    EXPECT_NE(recorder.status().error.indexOf("changed its image"), -1);
    // The frame written before the change must survive: stopping on an error still has to leave a
    // file that can be read.
    EXPECT_EQ(decode(path).pts.size(), 1u);
}

}  // namespace
