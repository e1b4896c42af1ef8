// The source element's processor time per frame against a plain vistrelGrabImage/vistrelReleaseImage
// loop on the same camera, mode and rate in the same run (goal: at most 1.1 times), and zyncam
// serve's processor time for one camera streamed at 30 frames a second, 640 x 480, through H.264.
// Every figure is the whole process's CPU time, the simulated camera's own rendering and delivery
// included on both sides alike (both run in this process on the same camera); the two sides run in
// pairs close in time, their order alternating, and the median of the pairs' ratios is the figure.
// The grab loop's figure at 30 frames a second stands beside the server's, so the server's own share
// shows.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>
#include <zyn/vistrel.h>

#include "gst/zynvistrelsrc.h"
#include "ratios.h"

namespace {

constexpr std::uint32_t kSerial = 7200001;  // the default bus's mono camera, 640 x 480 Mono8
constexpr int kFrames = 120;  // two seconds a side at 60 frames a second
constexpr int kPairs = 15;
// Frames before the clock starts on either side: more than the ten buffers of a context's ring, so
// that each buffer's first touch and the pipeline's start fall outside the measure.
constexpr int kWarmup = 12;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double childCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor time per frame of the grab loop; 0 when the camera cannot stream.
double grabLoopCpuPerFrame(std::uint32_t rate, int frames) {
    ZYNCameraContext* ctx = nullptr;
    if (vistrelCreateContext(&ctx) != VistrelOk) return 0;
    double perFrame = 0;
    if (vistrelInitializeFromSerialNumber(ctx, kSerial) == VistrelOk &&
        vistrelStartWithMode(ctx, VideoMode640x480Y8, rate, true) == VistrelOk) {
        ImageRecord image{};
        for (int i = 0; i < kWarmup; ++i)
            if (vistrelGrabImage(ctx, &image, 5000) == VistrelOk) vistrelReleaseImage(ctx, &image);
        const double begin = processCpuSeconds();
        int got = 0;
        for (; got < frames; ++got) {
            if (vistrelGrabImage(ctx, &image, 5000) != VistrelOk) break;
            vistrelReleaseImage(ctx, &image);
        }
        perFrame = got == frames ? (processCpuSeconds() - begin) / frames : 0;
        vistrelStop(ctx);
    }
    vistrelDestroyContext(ctx);
    return perFrame;
}

// Processor time per frame of a pipeline of the element into fakesink.
double elementCpuPerFrame(const char* rate, int frames) {
    const std::string line = "zynvistrelsrc serial=" + std::to_string(kSerial) +
                             " mode=640x480-mono8 num-buffers=" + std::to_string(frames + kWarmup) +
                             " ! video/x-raw,framerate=" + rate + " ! fakesink name=sink sync=false";
    GstElement* pipeline = gst_parse_launch(line.c_str(), nullptr);
    if (!pipeline) return 0;
    struct Count {
        int seen = 0;
        double begin = 0;
    } count;
    // The clock starts after the warm-up frames, from a probe that then removes itself, so that
    // nothing of the measuring runs per frame after it.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER,
                      +[](GstPad*, GstPadProbeInfo*, gpointer data) {
                          auto* c = static_cast<Count*>(data);
                          if (++c->seen < kWarmup) return GST_PAD_PROBE_OK;
                          c->begin = processCpuSeconds();
                          return GST_PAD_PROBE_REMOVE;
                      },
                      &count, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const double end = processCpuSeconds();
    const bool ended = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended && count.begin > 0 ? (end - count.begin) / frames : 0;
}

// zyncam serve's processor share for one camera at 30 frames a second while a client receives it
// for `seconds`; negative when the server or the client could not run.
double serveCpuShare(const char* zyncam, double seconds) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t server = fork();
    if (server == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execl(zyncam, zyncam, "serve", "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char line[512];
    int port = 0;
    while (port == 0 && lines && std::fgets(line, sizeof line, lines)) std::sscanf(line, "listening on rtsp://127.0.0.1:%d/", &port);
    double share = -1;
    if (port) {
        const std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(kSerial);
        GstElement* client =
            gst_parse_launch(("rtspsrc location=" + url + " latency=0 protocols=tcp ! fakesink sync=false").c_str(), nullptr);
        gst_element_set_state(client, GST_STATE_PLAYING);
        std::this_thread::sleep_for(std::chrono::seconds(2));  // the camera's first picture, the encoder's start
        const double begin = childCpuSeconds(server);
        const auto wallBegin = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        const double used = childCpuSeconds(server) - begin;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBegin).count();
        share = used / wall;
        gst_element_set_state(client, GST_STATE_NULL);
        gst_object_unref(client);
    }
    kill(server, SIGINT);
    int status = 0;
    waitpid(server, &status, 0);
    if (lines) std::fclose(lines);
    return share;
}

gboolean registerStatic(GstPlugin* plugin) {
    return zyngst::registerElement(plugin);
}

}  // namespace

int main() {
    // A bus of this run's own: the default three cameras.
    char runtime[] = "/tmp/zyn-bench-gst-XXXXXX";
    if (!mkdtemp(runtime)) return 1;
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    setenv("ZYN_DRIVER", "sim", 1);
    unsetenv("ZYN_SIM_BUS");
    gst_init(nullptr, nullptr);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "zynvistrelbench", "zynvistrelsrc measured",
                               registerStatic, "1.0", "Proprietary", "zynvistrel", "zynvistrel", "zynvistrel");

    std::vector<double> ratios, grabs, elements;
    for (int pair = 0; pair < kPairs; ++pair) {
        double g = 0, e = 0;
        if (pair % 2 == 0) {
            g = grabLoopCpuPerFrame(FrameRate60, kFrames);
            e = elementCpuPerFrame("60/1", kFrames);
        } else {
            e = elementCpuPerFrame("60/1", kFrames);
            g = grabLoopCpuPerFrame(FrameRate60, kFrames);
        }
        if (g <= 0 || e <= 0) continue;  // a side that could not run leaves its pair out
        ratios.push_back(e / g);
        grabs.push_back(g);
        elements.push_back(e);
    }
    const auto median = [](std::vector<double> v) { return benchratio::spread(std::move(v)).median; };
    std::printf("640x480 Mono8 at 60 fps, %d pairs of %d frames a side: vistrelGrabImage %.1f us/frame, "
                "zynvistrelsrc %.1f us/frame (medians)\n",
                kPairs, kFrames, median(grabs) * 1e6, median(elements) * 1e6);
    if (!ratios.empty()) {
        const auto s = benchratio::spread(ratios);
        benchratio::printSpread("element CPU per frame / vistrelGrabImage, per pair", s);
        benchratio::report("gst_element_vs_grabimage_cpu", "element CPU per frame / vistrelGrabImage:", s.median,
                           1.1, benchratio::Goal::AtMost);
    } else {
        std::printf("no pair of runs completed\n");
    }

    const double grab30 = grabLoopCpuPerFrame(FrameRate30, 90) * 30;
    const double share = serveCpuShare(ZYN_BENCH_ZYNCAM, 5.0);
    if (share >= 0)
        std::printf("zyncam serve, one camera 640x480 at 30 fps through H.264: %.1f %% of a processor "
                    "(the camera's own stream in a grab loop: %.1f %%)\n",
                    share * 100, grab30 * 100);
    else
        std::printf("zyncam serve could not be measured (x264enc or rtspsrc missing?)\n");
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    return 0;
}
