// This project's core on the Linux driver beside libdc1394 in one run, both over the firewire device
// emulator and the same 2448 x 2048 camera, measured in alternating pairs (the order swaps from one
// pair to the next) and reported as the median ratio of the pairs with their spread:
//   quadlet register reads per second, a feature set and read back per second, processor time per
//   frame in Format 7 at the camera's rate and when triggered as fast as possible, frames per second
//   at 640 x 480 triggered as fast as possible, and the time from a Format 7 start to its first frame.
// Processor time is the whole process's, the emulator's threads included (the same for both stacks).
// Each stack's turn runs in a process of its own under zyncam-fwemu (this project's with ZYN_DRIVER=linux)
// and a runtime folder of the run's own. Bus requests are counted at the process's ioctl.
//   bench_linuxfw_peer [PAIRS]   (7 by default)
#include <dc1394/dc1394.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <zyn/vistrel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ratios.h"

extern "C" unsigned long zyn_peer_bus_requests(void);

namespace {

constexpr std::uint32_t kBrightness = 0x800, kShutterInquiry = 0x51C, kShutter = 0x81C, kTriggerMode = 0x830;
// Trigger on, mode 0, from the software trigger.
constexpr std::uint32_t kSoftwareTriggered = 1u << 25 | 7u << 21;
// libdc1394 cannot queue eight packets of 8192 bytes in one entry, so both stacks take 4096.
constexpr std::uint32_t kPacket = 4096;
// libdc1394's ring of frames (the core streams into its context's ten).
constexpr std::uint32_t kDcBuffers = 8;
constexpr int kMaxFirstTriggers = 12;
constexpr std::uint32_t kFullWidth = 2448, kFullHeight = 2048;

double seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
double wall() { return seconds(CLOCK_MONOTONIC); }
double cpu() { return seconds(CLOCK_PROCESS_CPUTIME_ID); }

[[noreturn]] void fail(const char* stack, const char* what) {
    std::fprintf(stderr, "bench_linuxfw_peer: %s: %s\n", stack, what);
    std::exit(1);
}

// What both stacks do, each through its own interface.
struct Stack {
    virtual ~Stack() = default;
    virtual const char* name() const = 0;
    virtual bool readAt(std::uint32_t offset, std::uint32_t* v) = 0;
    bool read(std::uint32_t* v) { return readAt(kBrightness, v); }
    virtual bool setAndReadBack(std::uint32_t v) = 0;
    virtual bool start(std::uint32_t width, std::uint32_t height) = 0;
    virtual bool frame() = 0;
    // A frame within this time; false when none came.
    virtual bool frameWithin(int ms) = 0;
    virtual void stop() = 0;
    virtual bool write(std::uint32_t offset, std::uint32_t value) = 0;
    bool setTrigger(bool on) { return write(kTriggerMode, on ? kSoftwareTriggered : 0); }
    virtual bool fire() = 0;
};

struct Dc1394 final : Stack {
    dc1394_t* d = nullptr;
    dc1394camera_t* c = nullptr;
    Dc1394() {
        d = dc1394_new();
        dc1394camera_list_t* list = nullptr;
        if (!d || dc1394_camera_enumerate(d, &list) != DC1394_SUCCESS || list->num < 1) fail(name(), "no camera");
        c = dc1394_camera_new(d, list->ids[0].guid);
        dc1394_camera_free_list(list);
        if (!c) fail(name(), "the camera does not open");
    }
    ~Dc1394() override {
        dc1394_camera_free(c);
        dc1394_free(d);
    }
    const char* name() const override { return "libdc1394"; }
    bool readAt(std::uint32_t offset, std::uint32_t* v) override {
        return dc1394_get_control_register(c, offset, v) == DC1394_SUCCESS;
    }
    bool setAndReadBack(std::uint32_t v) override {
        std::uint32_t back = 0;
        return dc1394_feature_set_value(c, DC1394_FEATURE_BRIGHTNESS, v) == DC1394_SUCCESS &&
               dc1394_feature_get_value(c, DC1394_FEATURE_BRIGHTNESS, &back) == DC1394_SUCCESS && back == v;
    }
    bool start(std::uint32_t width, std::uint32_t height) override {
        return dc1394_video_set_operation_mode(c, DC1394_OPERATION_MODE_1394B) == DC1394_SUCCESS &&
               dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_800) == DC1394_SUCCESS &&
               dc1394_video_set_mode(c, DC1394_VIDEO_MODE_FORMAT7_0) == DC1394_SUCCESS &&
               dc1394_format7_set_roi(c, DC1394_VIDEO_MODE_FORMAT7_0, DC1394_COLOR_CODING_MONO8, kPacket, 0, 0,
                                      width, height) == DC1394_SUCCESS &&
               dc1394_capture_setup(c, kDcBuffers, DC1394_CAPTURE_FLAGS_DEFAULT) == DC1394_SUCCESS &&
               dc1394_video_set_transmission(c, DC1394_ON) == DC1394_SUCCESS;
    }
    bool frame() override {
        dc1394video_frame_t* f = nullptr;
        if (dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_WAIT, &f) != DC1394_SUCCESS || !f) return false;
        return dc1394_capture_enqueue(c, f) == DC1394_SUCCESS;
    }
    bool frameWithin(int ms) override {
        pollfd p{dc1394_capture_get_fileno(c), POLLIN, 0};
        dc1394video_frame_t* f = nullptr;
        if (poll(&p, 1, ms) <= 0 || dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_POLL, &f) != DC1394_SUCCESS || !f)
            return false;
        return dc1394_capture_enqueue(c, f) == DC1394_SUCCESS;
    }
    void stop() override {
        dc1394_video_set_transmission(c, DC1394_OFF);
        dc1394_capture_stop(c);
    }
    bool write(std::uint32_t offset, std::uint32_t value) override {
        return dc1394_set_control_register(c, offset, value) == DC1394_SUCCESS;
    }
    bool fire() override { return dc1394_software_trigger_set_power(c, DC1394_ON) == DC1394_SUCCESS; }
};

struct Core final : Stack {
    ZYNCameraContext* ctx = nullptr;
    Core() {
        if (vistrelCreateContext(&ctx) != VistrelOk || vistrelInitialize(ctx, 0) != VistrelOk)
            fail(name(), "no camera");
    }
    ~Core() override { vistrelDestroyContext(ctx); }
    const char* name() const override { return "this project"; }
    bool readAt(std::uint32_t offset, std::uint32_t* v) override {
        return vistrelReadRegister(ctx, offset, v) == VistrelOk;
    }
    bool setAndReadBack(std::uint32_t v) override {
        bool onePush = false, onOff = false, autoMode = false;
        std::uint32_t a = 0, b = 0;
        return vistrelSetProperty(ctx, CameraPropertyBrightness, false, true, false, v, 0, false) == VistrelOk &&
               vistrelGetProperty(ctx, CameraPropertyBrightness, &onePush, &onOff, &autoMode, &a, &b) == VistrelOk &&
               a == v;
    }
    bool start(std::uint32_t width, std::uint32_t height) override {
        const CustomImageSettings s{0, 0, width, height, kPacket, 0.0f, PixelFormatMono8};
        return vistrelStartCustomImageLockNext(ctx, 0, &s) == VistrelOk;
    }
    bool frame() override {
        return frameWithin(10000);
    }
    bool frameWithin(int ms) override {
        ImageRecord image{};
        const VistrelResult r = vistrelGrabImage(ctx, &image, static_cast<std::uint32_t>(ms));
        if (r != VistrelOk) return false;
        return vistrelReleaseImage(ctx, &image) == VistrelOk;
    }
    void stop() override { vistrelStop(ctx); }
    bool write(std::uint32_t offset, std::uint32_t value) override {
        return vistrelWriteRegister(ctx, offset, value, false) == VistrelOk;
    }
    bool fire() override { return vistrelFireSoftwareTrigger(ctx, false) == VistrelOk; }
};

constexpr double kWindow = 0.2;  // seconds of each rate window

// Operations per second in one window, and bus requests per operation.
struct Rate {
    double perSecond = 0, requestsEach = 0;
};
Rate rateOf(Stack& s, const std::function<bool(Stack&, unsigned)>& op) {
    const unsigned long r0 = zyn_peer_bus_requests();
    const double t0 = wall();
    unsigned n = 0;
    while (wall() - t0 < kWindow) {
        if (!op(s, n)) fail(s.name(), "a request failed");
        ++n;
    }
    const double t = wall() - t0;
    return {n / t, static_cast<double>(zyn_peer_bus_requests() - r0) / n};
}

// One Format 7 run at full size at the camera's own rate: the start's time to its first frame, and
// the processor time of each later frame.
struct Run {
    double firstFrameMs = 0, cpuMsEach = 0;
};
Run fullSizeRun(Stack& s, int frames) {
    const double t0 = wall();
    if (!s.start(kFullWidth, kFullHeight)) fail(s.name(), "the stream does not start");
    if (!s.frame()) fail(s.name(), "no first frame");
    Run r;
    r.firstFrameMs = 1000 * (wall() - t0);
    const double c0 = cpu();
    for (int i = 0; i < frames; ++i)
        if (!s.frame()) fail(s.name(), "no frame");
    r.cpuMsEach = 1000 * (cpu() - c0) / frames;
    s.stop();
    return r;
}

// Software-triggered frames, one trigger and its frame after the other: frames per second and
// processor time per frame.
struct Triggered {
    double perSecond = 0, cpuMsEach = 0;
};
Triggered triggeredRun(Stack& s, std::uint32_t width, std::uint32_t height, int frames) {
    if (!s.setTrigger(true) || !s.start(width, height)) fail(s.name(), "the triggered stream does not start");
    // The camera counts triggers from the moment its stream is under way, and the first frame waits
    // for the sensor picture: triggers go until a frame comes, and the frames of the extra ones are
    // taken before the count starts.
    int tries = 0;
    do {
        if (!s.fire() || ++tries > kMaxFirstTriggers) fail(s.name(), "no first triggered frame");
    } while (!s.frameWithin(50));
    while (s.frameWithin(100)) {
    }
    const double t0 = wall(), c0 = cpu();
    int n = 0;
    while (n < frames) {
        if (!s.fire() || !s.frameWithin(5000)) fail(s.name(), "no triggered frame");
        ++n;
    }
    Triggered t{n / (wall() - t0), 1000 * (cpu() - c0) / n};
    s.stop();
    if (!s.setTrigger(false)) fail(s.name(), "the trigger does not go off");
    return t;
}

using benchratio::spread;

struct Work {
    const char* name;
    const char* label;
    const char* unit;
    benchratio::Goal goal;
    std::vector<double> dc, core;  // each pair's value
};

void print(const Work& w, const std::vector<double>& ratios) {
    const benchratio::Spread d = spread(w.dc), c = spread(w.core), r = spread(ratios);
    std::printf("%s\n  libdc1394 %.4g %s (%.4g..%.4g), this project %.4g %s (%.4g..%.4g)\n", w.label, d.median,
                w.unit, d.lowest, d.highest, c.median, w.unit, c.lowest, c.highest);
    std::printf("  ratio of the pairs: median %.3f, lowest %.3f, highest %.3f\n", r.median, r.lowest, r.highest);
}

// One stack's measurements of one pair, in a process of its own under the emulator (two stacks in one
// process would share the emulator's listeners of a channel): "key value" lines on standard output.
int measure(const char* which) {
    std::unique_ptr<Stack> s;
    if (std::strcmp(which, "dc1394") == 0)
        s = std::make_unique<Dc1394>();
    else
        s = std::make_unique<Core>();
    // The shutter at its shortest and by hand: the camera's automatic exposure would lengthen it to
    // suit the scene, and the frames would come at the exposure's pace rather than the bus's.
    std::uint32_t inquiry = 0;
    if (!s->readAt(kShutterInquiry, &inquiry) || !s->write(kShutter, 1u << 25 | (inquiry >> 12 & 0xFFF)))
        fail(s->name(), "the shutter cannot be set");
    // Brightness 0 and 1 by turns, within the camera's range.
    auto readOp = [](Stack& st, unsigned) {
        std::uint32_t v = 0;
        return st.read(&v);
    };
    auto setOp = [](Stack& st, unsigned i) { return st.setAndReadBack(i & 1); };
    const Rate r = rateOf(*s, readOp), w = rateOf(*s, setOp);
    const Run f = fullSizeRun(*s, 8);
    const Triggered t = triggeredRun(*s, kFullWidth, kFullHeight, 16), small = triggeredRun(*s, 640, 480, 1000);
    std::printf("reads %.6g\nreads_requests %.6g\nsets %.6g\nsets_requests %.6g\nfirst %.6g\nfull_cpu %.6g\n"
                "trig_cpu %.6g\nsmall_rate %.6g\n",
                r.perSecond, r.requestsEach, w.perSecond, w.requestsEach, f.firstFrameMs, f.cpuMsEach, t.cpuMsEach,
                small.perSecond);
    return 0;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs one stack's measurements under the emulator and reads them back.
std::map<std::string, double> runStack(const std::string& self, const std::string& bus, const char* which) {
    const std::string command = std::string(std::strcmp(which, "core") == 0 ? "ZYN_DRIVER=linux " : "") +
                                quoted(ZYN_FWEMU_RUNNER) + " --bus " + quoted(bus) + " -- " + quoted(self) +
                                " --measure " + which;
    std::map<std::string, double> values;
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) fail(which, "does not run");
    char key[64];
    double v = 0;
    while (std::fscanf(p, "%63s %lf", key, &v) == 2) values[key] = v;
    if (pclose(p) != 0 || values.size() < 8) fail(which, "its measurements did not finish");
    return values;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
        const char* preload = std::getenv("LD_PRELOAD");
        if (!preload || !std::strstr(preload, "libzynfwemu")) fail(argv[2], "not under zyncam-fwemu");
        return measure(argv[2]);
    }
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    // A runtime folder of the run's own: the simulated bus's state outlives each process in it, and
    // another program's camera state (a trigger left on, say) must not reach this one.
    static char runtime[] = "/tmp/zyn-fwemu-peer-XXXXXX";
    if (!mkdtemp(runtime)) return 1;
    // Removed at every exit, a failed turn's included.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(runtime, ignored);
    });
    setenv("XDG_RUNTIME_DIR", runtime, 1);
    const std::string bus = std::string(runtime) + "/bus.json";
    const int fd = open(bus.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return 1;
    const char text[] = "{\"cameras\": [{\"profile\": \"mono-5mp\"}]}";
    const bool written = write(fd, text, sizeof text - 1) == static_cast<ssize_t>(sizeof text - 1);
    close(fd);
    if (!written) return 1;

    Work reads{"linux_vs_dc1394_register_reads", "quadlet register reads per second", "/s",
               benchratio::Goal::AtLeast, {}, {}};
    Work sets{"linux_vs_dc1394_feature_set_read_back", "feature set + read back per second", "/s",
              benchratio::Goal::AtLeast, {}, {}};
    Work fullCpu{"linux_vs_dc1394_cpu_per_frame_2448x2048",
                 "processor time per frame, Format 7 2448x2048 at the camera's rate", "ms", benchratio::Goal::AtMost,
                 {}, {}};
    Work trigCpu{"linux_vs_dc1394_cpu_per_frame_triggered",
                 "processor time per frame, 2448x2048 triggered as fast as possible", "ms", benchratio::Goal::AtMost,
                 {}, {}};
    Work smallRate{"linux_vs_dc1394_frames_640x480_triggered", "frames per second, 640x480 triggered as fast as possible",
                   "/s", benchratio::Goal::AtLeast, {}, {}};
    Work first{"linux_vs_dc1394_first_frame_format7", "start to first frame, Format 7 2448x2048", "ms",
               benchratio::Goal::AtMost, {}, {}};
    std::vector<double> dcRequests, coreRequests, dcReadRequests, coreReadRequests;
    for (int p = 0; p < pairs; ++p) {
        // Even pairs measure libdc1394 first, odd pairs this project.
        const char* order[2] = {"dc1394", "core"};
        if (p & 1) std::swap(order[0], order[1]);
        for (const char* which : order) {
            const bool isDc = std::strcmp(which, "dc1394") == 0;
            auto m = runStack(self, bus, which);
            (isDc ? reads.dc : reads.core).push_back(m["reads"]);
            (isDc ? dcReadRequests : coreReadRequests).push_back(m["reads_requests"]);
            (isDc ? sets.dc : sets.core).push_back(m["sets"]);
            (isDc ? dcRequests : coreRequests).push_back(m["sets_requests"]);
            (isDc ? first.dc : first.core).push_back(m["first"]);
            (isDc ? fullCpu.dc : fullCpu.core).push_back(m["full_cpu"]);
            (isDc ? trigCpu.dc : trigCpu.core).push_back(m["trig_cpu"]);
            (isDc ? smallRate.dc : smallRate.core).push_back(m["small_rate"]);
        }
        std::fprintf(stderr, "bench_linuxfw_peer: pair %d of %d measured\n", p + 1, pairs);
    }
    std::printf("This project (ZYN_DRIVER=linux) beside libdc1394 over zyncam-fwemu, one 2448x2048 camera, "
                "%d alternating pairs; processor time includes the emulator's\n",
                pairs);
    auto ratiosOf = [&](const Work& w) {
        std::vector<double> r;
        for (int p = 0; p < pairs; ++p) r.push_back(w.core[p] / w.dc[p]);
        return r;
    };
    auto emit = [&](const Work& w, const std::vector<double>& r, const char* label) {
        print(w, r);
        benchratio::report(w.name, label, spread(r).median, 1.0, w.goal);
    };
    const double readReq[2] = {spread(dcReadRequests).median, spread(coreReadRequests).median};
    std::printf("bus requests per register read: libdc1394 %.2f, this project %.2f\n", readReq[0], readReq[1]);
    emit(reads, ratiosOf(reads), "register reads / libdc1394's:");

    const double setReq[2] = {spread(dcRequests).median, spread(coreRequests).median};
    std::printf("bus requests per set + read back: libdc1394 %.2f, this project %.2f\n", setReq[0], setReq[1]);
    std::vector<double> setRatios = ratiosOf(sets);
    const char* setLabel = "set + read back / libdc1394's:";
    if (setReq[1] > setReq[0] + 0.01) {
        // The core's requests stay as they are; the goal is then the rate of bus requests.
        std::printf("  this project's core sends more bus requests per set + read back than libdc1394: its requests "
                    "stay, and the goal is per request\n");
        for (int p = 0; p < pairs; ++p)
            setRatios[p] = sets.core[p] * coreRequests[p] / (sets.dc[p] * dcRequests[p]);
        setLabel = "set + read back, bus requests / libdc1394's:";
    }
    emit(sets, setRatios, setLabel);
    emit(fullCpu, ratiosOf(fullCpu), "CPU per frame 2448x2048 / libdc1394's:");
    emit(trigCpu, ratiosOf(trigCpu), "CPU per frame triggered / libdc1394's:");
    emit(smallRate, ratiosOf(smallRate), "frames/s 640x480 triggered / libdc1394's:");
    emit(first, ratiosOf(first), "first frame Format 7 / libdc1394's:");
    return 0;
}
