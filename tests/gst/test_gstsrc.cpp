// zynvistrelsrc in pipelines on the default simulated bus: every format the cameras offer streams
// with the buffers its caps promise, settings outside the camera's ranges are refused in words,
// time stamps and offsets follow the camera, lent frames stay bounded, and nothing is left held
// after EOS, unplugging or PLAYING->NULL at any moment.
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <zyn/vistrel.h>

#include "gst/zynvistrelsrc.h"
#include "os/device.h"
#include "sim/driver/simulatedsystem.h"

namespace {

// The launch strings below spell this serial out as 7100001, and the expected error texts do too,
// so a change here has to be made there as well.
constexpr std::uint32_t kColourF7 = 7100001;
// Unplugging and the final channel check use this constant, while the pipelines name the camera as
// 7200001; the two must stay equal or those tests would act on different cameras.
constexpr std::uint32_t kMonoFixed = 7200001;

// Called back by gst_plugin_register_static during registration; returning FALSE makes GStreamer
// reject the plugin, and the launch strings would then not find the element.
gboolean registerStatic(GstPlugin* plugin) {
    return zyngst::registerElement(plugin);
}

// Checks for leaks after each test, so a test that finishes its own checks still fails if it
// leaves a frame or a camera held.
class GstSrc : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // GStreamer has to be initialised before a plugin can be registered. Registering it
        // statically puts zynvistrelsrc in this process's registry, so launch strings find it by
        // name without a plugin file.
        gst_init(nullptr, nullptr);
        gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "zynvistreltest", "zynvistrelsrc under test",
                                   registerStatic, "1.0", "Proprietary", "zynvistrel", "zynvistrel", "zynvistrel");
    }
    // Runs after the test body has returned, so the destructors of its local Pipeline and Pulled
    // objects have already stopped the streams and dropped the samples. The counts are
    // process-wide, so one leak would also show in later tests.
    void TearDown() override {
        EXPECT_EQ(zyngst::lentFrames(), 0) << "frames still lent";
        EXPECT_EQ(zyngst::openCameras(), 0) << "cameras still open";
    }
};

struct Pipeline {
    GstElement* pipeline = nullptr;
    std::string error;
    // The lookup returns a new reference, which the caller must unref; holding it keeps the
    // element alive even after the pipeline is gone.
    GstElement* element(const char* name) const { return gst_bin_get_by_name(GST_BIN(pipeline), name); }
    ~Pipeline() {
        if (pipeline) {
            // GStreamer requires an element to be in NULL before its last reference goes; this
            // also stops the streaming threads, including when a failed ASSERT leaves the test
            // early.
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

// Plays the pipeline until EOS or an error (the error's text kept), at most `seconds`.
bool playToEnd(Pipeline& run, int seconds = 20) {
    // Has no effect on a pipeline that is already playing, so a test may start the stream itself,
    // disturb it and then call this to wait for the outcome.
    gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(run.pipeline);
    // Discards other messages while waiting and returns null on timeout. The bus queues messages,
    // so an error posted before this call is still found.
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, seconds * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ended = false;
    // Three outcomes: an error returns false with its text, EOS returns true, and a timeout
    // returns false with the text left empty, so a caller looking for words in the error also
    // catches a hang.
    if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError* err = nullptr;
        gst_message_parse_error(msg, &err, nullptr);
        run.error = err->message;
        g_error_free(err);
    } else if (msg) {
        ended = true;
    }
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    // The message text was copied above, so stopping here loses nothing; the pipeline is in NULL
    // on return whatever the outcome.
    gst_element_set_state(run.pipeline, GST_STATE_NULL);
    return ended;
}

Pipeline launch(const std::string& description) {
    Pipeline run;
    GError* err = nullptr;
    run.pipeline = gst_parse_launch(description.c_str(), &err);
    // A parse error counts as a failure even where the library still hands back a partly built
    // pipeline. ADD_FAILURE records it without leaving the function.
    if (err) {
        ADD_FAILURE() << description << ": " << err->message;
        g_error_free(err);
    }
    return run;
}

// The caps the element offers for one camera (the element started, in PAUSED).
GstCaps* offeredCaps(std::uint32_t serial) {
    Pipeline run = launch("zynvistrelsrc name=src serial=" + std::to_string(serial) + " ! fakesink");
    gst_element_set_state(run.pipeline, GST_STATE_PAUSED);
    // The state change may finish asynchronously, so this waits up to five seconds for it; queried
    // too early, the pad might answer with its general template instead of this camera's formats.
    gst_element_get_state(run.pipeline, nullptr, nullptr, 5 * GST_SECOND);
    GstElement* src = run.element("src");
    GstPad* pad = gst_element_get_static_pad(src, "src");
    // The query result is a reference of its own that outlives the pipeline, which is torn down on
    // return; the caller must unref it.
    GstCaps* caps = gst_pad_query_caps(pad, nullptr);
    gst_object_unref(pad);
    gst_object_unref(src);
    return caps;
}

// One caps structure made fixed: ranges at a small size, so Format 7 runs quickly.
std::string fixedCapsText(const GstStructure* offered) {
    // The offered structure belongs to the caps being iterated, so only a copy may be altered.
    GstStructure* s = gst_structure_copy(offered);
    // Only a range or list is narrowed, to the permitted value nearest the target. A field that is
    // already a single value stays, so a fixed 640x480 mode keeps its size.
    gst_structure_fixate_field_nearest_int(s, "width", 320);
    gst_structure_fixate_field_nearest_int(s, "height", 240);
    gst_structure_fixate_field_nearest_fraction(s, "framerate", 240, 1);
    // The new caps take over the structure, and gst_caps_fixate in turn consumes the caps it is
    // given, so only the final result is unreferenced. It also settles any field still open.
    GstCaps* caps = gst_caps_new_full(s, nullptr);
    caps = gst_caps_fixate(caps);
    gchar* text = gst_caps_to_string(caps);
    std::string out = text;
    g_free(text);
    gst_caps_unref(caps);
    return out;
}

// Owns the pulled samples and thereby their buffers. Its scope decides when frames go back to the
// source, which the bound test relies on.
struct Pulled {
    std::vector<GstSample*> samples;
    ~Pulled() {
        for (GstSample* s : samples) gst_sample_unref(s);
    }
};

TEST_F(GstSrc, EveryFormatOfTheDefaultBusStreamsBuffersOfItsCaps) {
    int formats = 0;
    for (std::uint32_t serial : {kColourF7, 7400001u, kMonoFixed}) {
        GstCaps* caps = offeredCaps(serial);
        ASSERT_GT(gst_caps_get_size(caps), 0u) << serial;
        for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
            const std::string fixed = fixedCapsText(gst_caps_get_structure(caps, i));
            SCOPED_TRACE(std::to_string(serial) + " " + fixed);
            // Only one sample is pulled, but the sink has room for all three, so the source can
            // reach its buffer count without blocking on a full sink.
            Pipeline run = launch("zynvistrelsrc serial=" + std::to_string(serial) + " num-buffers=3 ! " + fixed +
                             " ! appsink name=sink sync=false max-buffers=3");
            gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
            GstElement* sink = run.element("sink");
            GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
            gst_object_unref(sink);
            ASSERT_NE(sample, nullptr);
            // These caps are borrowed from the sample, and the structure taken from them below is
            // too, so the sample is released only after the size has been checked.
            GstCaps* got = gst_sample_get_caps(sample);
            GstCaps* want = gst_caps_from_string(fixed.c_str());
            // The stream must carry exactly the caps asked for, with no field changed or added on
            // the way.
            EXPECT_TRUE(gst_caps_is_equal(got, want));
            const GstStructure* st = gst_caps_get_structure(got, 0);
            int w = 0, h = 0;
            gst_structure_get_int(st, "width", &w);
            gst_structure_get_int(st, "height", &h);
            gsize expected = 0;
            if (gst_structure_has_name(st, "video/x-raw")) {
                GstVideoInfo info;
                ASSERT_TRUE(gst_video_info_from_caps(&info, got));
                expected = GST_VIDEO_INFO_SIZE(&info);
            } else {
                // Bayer sizes are worked out by hand: one byte per pixel, or two if the format
                // text contains 16, with rows rounded up to a multiple of four. A width of 322
                // gives 324 bytes per row at 8 bits and 644 at 16.
                const bool wide = std::string(gst_structure_get_string(st, "format")).find("16") != std::string::npos;
                expected = static_cast<gsize>(GST_ROUND_UP_4(w * (wide ? 2 : 1))) * h;
            }
            EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), expected);
            gst_sample_unref(sample);
            gst_caps_unref(want);
            ++formats;
        }
        gst_caps_unref(caps);
    }
    // The fixed modes of all three cameras and the Format 7 codings of the colour camera.
    EXPECT_GE(formats, 8);
}

TEST_F(GstSrc, FormatSevenStreamsAnyRegionTheCameraUnitsAllow) {
    struct Case {
        const char* properties;
        const char* caps;
        // Exact size of one buffer, without row padding because each row here is already a
        // multiple of four: 328 bytes for the first case, 1624 * 3 = 4872 for the RGB one.
        gsize bytes;
    } cases[] = {
        {"roi-left=16 roi-top=8", "video/x-raw,format=GRAY8,width=328,height=100", 328u * 100u},
        {"roi-width=64 roi-height=48", "video/x-bayer", 64u * 48u},
        {"mode=auto roi-width=96 roi-height=64", "video/x-raw,format=GRAY8", 96u * 64u},
        {"", "video/x-raw,format=RGB,width=1624,height=1224", 1624u * 3u * 1224u},
    };
    // The region's size comes from the caps in some cases and from the roi properties in others,
    // so both ways of choosing it have to lead to the same buffer arithmetic.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        Pipeline run = launch(std::string("zynvistrelsrc serial=7100001 mode=format7-0 num-buffers=2 ") + c.properties +
                              " ! " + c.caps + " ! appsink name=sink sync=false");
        gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
        GstElement* sink = run.element("sink");
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        gst_object_unref(sink);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(sample)), c.bytes);
        gst_sample_unref(sample);
    }
}

// The same frame in both byte orders: every sample's two bytes swapped.
TEST_F(GstSrc, SixteenBitSamplesComeInEitherByteOrder) {
    // Index 0 holds the little-endian frame and index 1 the big-endian one. They come from
    // separate runs, so they can only be compared approximately.
    std::vector<std::uint8_t> frames[2];
    const char* orders[] = {"GRAY16_LE", "GRAY16_BE"};
    for (int k = 0; k < 2; ++k) {
        Pipeline run = launch(std::string("zynvistrelsrc serial=7200001 num-buffers=1 mode=640x480-mono16 ! "
                                          "video/x-raw,format=") + orders[k] + " ! appsink name=sink sync=false");
        gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
        GstElement* sink = run.element("sink");
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        gst_object_unref(sink);
        ASSERT_NE(sample, nullptr) << orders[k];
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ));
        // Copied because the mapped memory is valid only until the unmap below.
        frames[k].assign(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        gst_sample_unref(sample);
    }
    ASSERT_EQ(frames[0].size(), 640u * 2u * 480u);
    ASSERT_EQ(frames[1].size(), frames[0].size());
    // Frames differ in noise; the high bytes of the little-endian frame are the first of the other.
    std::size_t close = 0;
    // A sample 0x1234 is stored as 34 12 in the first frame and 12 34 in the second, so byte i + 1
    // of one is set against byte i of the other. A difference of up to 8 counts as equal.
    for (std::size_t i = 0; i + 1 < frames[0].size(); i += 2)
        close += std::abs(static_cast<int>(frames[0][i + 1]) - static_cast<int>(frames[1][i])) <= 8;
    // Of 640 * 480 = 307200 samples, more than 276480 must agree; unswapped bytes would compare
    // high bytes with low ones.
    EXPECT_GT(close, frames[0].size() / 2 * 9 / 10);
}

TEST_F(GstSrc, SettingsOutsideTheCameraAreRefusedNamingValueAndRange) {
    struct Case {
        const char* properties;
        // A fragment the error must contain. Some stop just before a limit, so the test does not
        // depend on the camera's actual bounds.
        const char* words;
    } cases[] = {
        {"serial=7100001 brightness=100000", "brightness=100000 is out of range: camera 7100001 takes 0 to "},
        {"serial=7100001 white-balance-red=99999", "white-balance-red=99999 is out of range: camera 7100001 takes "},
        {"serial=7100001 mode=2000x2000-mono8", "mode '2000x2000-mono8' is not known; the modes are auto, 160x120"},
        {"serial=7200001 mode=format7-3", "camera 7200001 offers nothing for mode 'format7-3'; it offers 640x480-mono8"},
        {"serial=7100001 mode=format7-0 roi-left=100000", "offers nothing for mode 'format7-0' with roi-left 100000"},
        {"serial=7100001 mode=format7-0 roi-left=3", "with roi-left 3, roi-top 0, roi-width 0, roi-height 0; it offers 640x480-yuv422"},
        {"serial=7100001 mode=format7-0 packet-size=3", "packet-size=3 is out of range: camera 7100001 takes multiples of "},
        {"serial=123", "camera 123 cannot be opened"},
        {"index=17", "camera index 17 cannot be opened"},
        {"serial=7100001 trigger-mode=13", "trigger-mode=13 is not offered: camera 7100001 offers modes "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        // If a bad setting were accepted, two buffers would bring EOS quickly and the check below
        // would fail at once instead of waiting for the timeout.
        Pipeline run = launch(std::string("zynvistrelsrc ") + c.properties + " num-buffers=2 ! fakesink");
        EXPECT_FALSE(playToEnd(run));
        EXPECT_NE(run.error.find(c.words), std::string::npos) << run.error;
    }
}

TEST_F(GstSrc, BuffersCarryTheCameraStampsAndFrameNumbers) {
    Pipeline run = launch("zynvistrelsrc serial=7200001 num-buffers=12 ! appsink name=sink sync=false max-buffers=20");
    gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
    GstElement* sink = run.element("sink");
    Pulled pulled;
    while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) pulled.samples.push_back(s);
    gst_object_unref(sink);
    // The pull loop ends on null, which means either EOS or ten seconds without a sample; the
    // exact count tells a complete stream from a stalled one.
    ASSERT_EQ(pulled.samples.size(), 12u);
    GstClockTime lastPts = 0;
    guint64 lastOffset = 0;
    for (std::size_t i = 0; i < pulled.samples.size(); ++i) {
        GstBuffer* b = gst_sample_get_buffer(pulled.samples[i]);
        ASSERT_TRUE(GST_BUFFER_PTS_IS_VALID(b));
        // The first buffer has no predecessor, and its frame number is not assumed to be zero.
        // After it, offsets must rise by exactly one, so a dropped frame fails here.
        if (i > 0) {
            EXPECT_GT(GST_BUFFER_PTS(b), lastPts);
            EXPECT_EQ(GST_BUFFER_OFFSET(b), lastOffset + 1);
        }
        EXPECT_EQ(GST_BUFFER_OFFSET_END(b), GST_BUFFER_OFFSET(b) + 1);
        lastPts = GST_BUFFER_PTS(b);
        lastOffset = GST_BUFFER_OFFSET(b);
    }
}

TEST_F(GstSrc, FramesTheSinkWasTooSlowForAreGapsNotDuplicates) {
    // With room for one buffer and no dropping in the sink, the slow reader blocks the source, and
    // the skipping has to happen at the camera.
    Pipeline run = launch("zynvistrelsrc serial=7200001 lock-latest=true num-buffers=6 ! appsink name=sink sync=false "
                     "max-buffers=1");
    gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
    GstElement* sink = run.element("sink");
    std::vector<guint64> offsets;
    bool discont = false;
    while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
        GstBuffer* b = gst_sample_get_buffer(s);
        offsets.push_back(GST_BUFFER_OFFSET(b));
        // The first buffer is left out because the start of a stream may be marked DISCONT by
        // itself, which would hide a missing mark at a real gap.
        if (offsets.size() > 1) discont = discont || GST_BUFFER_FLAG_IS_SET(b, GST_BUFFER_FLAG_DISCONT);
        gst_sample_unref(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // several frame periods
    }
    gst_object_unref(sink);
    ASSERT_GE(offsets.size(), 3u);
    bool gap = false;
    for (std::size_t i = 1; i < offsets.size(); ++i) {
        EXPECT_GT(offsets[i], offsets[i - 1]);
        // Offsets 5 then 9 are a gap, 5 then 6 are not; a repeated or older frame already fails
        // the check above.
        gap = gap || offsets[i] > offsets[i - 1] + 1;
    }
    EXPECT_TRUE(gap);
    EXPECT_TRUE(discont);
}

TEST_F(GstSrc, FramesLentDownstreamStayWithinTheBoundAndComeBack) {
    // The sink has room for all ten buffers, so only max-held limits the frames lent.
    Pipeline run = launch("zynvistrelsrc serial=7200001 max-held=3 num-buffers=10 ! appsink name=sink sync=false "
                     "max-buffers=20");
    gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
    GstElement* sink = run.element("sink");
    {
        Pulled pulled;  // all ten held at once: the stream went on, the rest were copies
        while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
            pulled.samples.push_back(s);
            EXPECT_LE(zyngst::lentFrames(), 3);
        }
        EXPECT_EQ(pulled.samples.size(), 10u);
        // Exactly three, not merely at most: with all ten samples still held, the allowance must
        // be used in full before copying starts.
        EXPECT_EQ(zyngst::lentFrames(), 3);
    }
    gst_object_unref(sink);
    // The pipeline has not been stopped yet, so the frames came back because the samples were
    // released, not because of a shutdown.
    EXPECT_EQ(zyngst::lentFrames(), 0);
}

TEST_F(GstSrc, BuffersOutlivingThePipelineKeepTheirFramesUntilFreed) {
    // Declared outside the block so that it survives the pipeline, which the block's end stops and
    // frees.
    GstSample* kept = nullptr;
    {
        Pipeline run = launch("zynvistrelsrc serial=7200001 num-buffers=5 ! appsink name=sink sync=false max-buffers=5");
        gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
        GstElement* sink = run.element("sink");
        kept = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
        gst_object_unref(sink);
        ASSERT_NE(kept, nullptr);
    }
    EXPECT_EQ(zyngst::openCameras(), 1);  // the context stays for the lent frame
    GstMapInfo map;
    GstBuffer* b = gst_sample_get_buffer(kept);
    ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
    // Volatile keeps the compiler from removing the reads, which show that the frame's memory is
    // still readable after the pipeline is gone.
    volatile std::uint8_t sum = 0;
    for (gsize i = 0; i < map.size; i += 64) sum = sum + map.data[i];
    gst_buffer_unmap(b, &map);
    gst_sample_unref(kept);
    // Releasing the last sample must close the camera by itself, as no element is left to do it.
    EXPECT_EQ(zyngst::openCameras(), 0);
}

TEST_F(GstSrc, AnUnpluggedCameraEndsTheStreamWithAnError) {
    // Dropping in the sink keeps the source running while nobody pulls, so it meets the unplugging
    // instead of waiting on a full queue. With no buffer count set, EOS is not expected.
    Pipeline run = launch("zynvistrelsrc serial=7200001 ! appsink name=sink sync=false max-buffers=2 drop=true");
    gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
    GstElement* sink = run.element("sink");
    // Waiting for one frame makes sure the camera is streaming before it is unplugged; otherwise
    // the test might only cover a failed start.
    GstSample* first = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
    ASSERT_NE(first, nullptr);
    gst_sample_unref(first);
    gst_object_unref(sink);
    os::ensureDriversLoaded();
    ASSERT_NE(sim::SimulatedSystem::current(), nullptr);
    ASSERT_TRUE(sim::SimulatedSystem::current()->unplug(kMonoFixed));
    EXPECT_FALSE(playToEnd(run));
    EXPECT_NE(run.error.find("camera 7200001"), std::string::npos) << run.error;
    // The simulated bus is shared by the tests of this process, and later ones need this camera.
    sim::SimulatedSystem::current()->replug(kMonoFixed);
}

// Linux lists one directory per thread here; names starting with a dot are the directory's own
// entries. Returns 0 if the listing cannot be opened.
std::size_t threadCount() {
    std::size_t n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

TEST_F(GstSrc, PlayingToNullAtAnyMomentLeavesNothingHeld) {
    Pipeline run = launch("zynvistrelsrc serial=7200001 ! queue max-size-buffers=3 ! fakesink");
    std::size_t threadsAfterFirst = 0;
    for (int i = 0; i < 100; ++i) {
        gst_element_set_state(run.pipeline, GST_STATE_PLAYING);
        // Stopped at spread moments: before caps, while starting, with frames in the queue.
        std::this_thread::sleep_for(std::chrono::microseconds((i % 10) * 3000));
        // Going to NULL completes before the call returns, so the counts can be checked at once,
        // without waiting.
        gst_element_set_state(run.pipeline, GST_STATE_NULL);
        ASSERT_EQ(zyngst::openCameras(), 0) << "round " << i;
        ASSERT_EQ(zyngst::lentFrames(), 0) << "round " << i;
        // The baseline is taken after one full round, because libraries may start lasting threads
        // on first use. With two threads of slack, a leak of one per round would still stand out
        // after 99 more.
        if (i == 0) threadsAfterFirst = threadCount();
    }
    EXPECT_LE(threadCount(), threadsAfterFirst + 2);
    // The channel is free again: another context streams the camera.
    ZYNCameraContext* ctx = nullptr;
    ASSERT_EQ(vistrelCreateContext(&ctx), VistrelOk);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(ctx, kMonoFixed), VistrelOk);
    EXPECT_EQ(vistrelStartLockNext(ctx), VistrelOk);
    vistrelDestroyContext(ctx);
}

TEST_F(GstSrc, EveryPropertyIsDescribed) {
    GstElementFactory* factory = gst_element_factory_find("zynvistrelsrc");
    ASSERT_NE(factory, nullptr);
    GstElement* e = gst_element_factory_create(factory, nullptr);
    guint n = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(e), &n);
    for (guint i = 0; i < n; ++i) {
        // Properties inherited from GStreamer's base classes are skipped; only the element's own
        // are judged.
        if (specs[i]->owner_type != G_OBJECT_TYPE(e)) continue;
        // A description longer than the property's name cannot be just that name repeated.
        EXPECT_GT(std::string(g_param_spec_get_blurb(specs[i])).size(), std::string(specs[i]->name).size())
            << specs[i]->name;
    }
    // Frees only the array; the specs themselves belong to the class.
    g_free(specs);
    gst_object_unref(e);
    gst_object_unref(factory);
}

}  // namespace
