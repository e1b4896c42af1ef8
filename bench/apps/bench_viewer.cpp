// The viewer with a 5-megapixel camera streaming its full 2448 x 2048 Mono8 sensor for ten seconds.
// Viewer_FiveMegapixelStream: the main window shows the live image, the settings window is open on its
// General page and the graph window on the histogram; reports the frames grabbed and shown, the CPU the
// process used (100 % is one core) and the peak resident memory of the whole process (VmHWM).
// Viewer_LosslessRecording: the main window alone, recording the stream losslessly (FFV1 in Matroska);
// reports the frames written and dropped by the recording, the frames the host missed, and the CPU.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "viewerwindow.h"

namespace {

constexpr std::uint32_t kSerial = 5050;

long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// Runs the event loop for ms milliseconds; it sleeps whenever the viewer has nothing to do, so the
// process's processor time is the viewer's own.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The camera and GUI contexts bound to the 5-megapixel camera, destroyed in order.
struct Contexts {
    ZYNCameraContext* camera = nullptr;
    GuiContext gui = nullptr;
    CameraInfo info{};
    ~Contexts() {
        if (gui) zyncamguiDestroyContext(gui);
        if (camera) vistrelDestroyContext(camera);
    }
    bool open(benchmark::State& state) {
        if (vistrelCreateContext(&camera) != VistrelOk || zyncamguiCreateContext(&gui) != GuiOk ||
            vistrelInitializeFromSerialNumber(camera, kSerial) != VistrelOk) {
            state.SkipWithError("no camera 5050 on the bus");
            return false;
        }
        vistrelGetCameraInfo(camera, &info);
        if (zyncamguiInitializeSettingsDialog(gui, camera) != GuiOk) {
            state.SkipWithError("no settings window");
            return false;
        }
        return true;
    }
};

void Viewer_FiveMegapixelStream(benchmark::State& state) {
    Contexts ctx;
    if (!ctx.open(state)) return;
    std::uint64_t grabbed = 0, shown = 0;
    double seconds = 0, cpu = 0;
    {
        ViewerWindow window(ctx.camera, ctx.gui, ctx.info, false);
        window.show();
        if (!window.startCamera()) {
            state.SkipWithError("the camera did not start");
            return;
        }
        window.toggleSettings();
        window.toggleGraphs();
        for (auto _ : state) {
            const std::uint64_t before = window.frames(), shownBefore = window.framesShown();
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = cpuSeconds();
            settle(10000);
            seconds = timer.elapsed() / 1000.0;
            cpu = (cpuSeconds() - cpuBefore) / seconds * 100;
            grabbed = window.frames() - before;
            shown = window.framesShown() - shownBefore;
        }
        window.shutdown();
    }
    state.counters["grabbed"] = static_cast<double>(grabbed);
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["frames_per_s"] = grabbed / seconds;
    state.counters["cpu_percent"] = cpu;
    state.counters["peak_rss_MB"] = statusKb("VmHWM") / 1024.0;
}
BENCHMARK(Viewer_FiveMegapixelStream)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void Viewer_LosslessRecording(benchmark::State& state) {
    Contexts ctx;
    if (!ctx.open(state)) return;
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/zyn-bench-viewer-recording.mkv";
    Recorder::Status recorded;
    CaptureThread::Stats stream;
    double seconds = 0, cpu = 0, rate = 0;
    {
        ViewerWindow window(ctx.camera, ctx.gui, ctx.info, false);
        window.show();
        if (!window.startCamera()) {
            state.SkipWithError("the camera did not start");
            return;
        }
        settle(1500);  // the stream's rate is measured before the recording starts
        rate = window.stats().framesPerSecond;
        for (auto _ : state) {
            Recorder::Options options;
            options.path = QString::fromStdString(path);
            QString error;
            if (!window.startRecording(options, &error)) {
                state.SkipWithError(qPrintable(error));
                break;
            }
            const std::uint64_t missedBefore = window.stats().dropped;
            QElapsedTimer timer;
            timer.start();
            const double cpuBefore = cpuSeconds();
            settle(10000);
            window.stopRecording();
            seconds = timer.elapsed() / 1000.0;
            cpu = (cpuSeconds() - cpuBefore) / seconds * 100;
            recorded = window.recordingStatus();
            stream = window.stats();
            stream.dropped -= missedBefore;
        }
        window.shutdown();
    }
    std::remove(path.c_str());
    state.counters["camera_frames_per_s"] = rate;
    state.counters["written"] = static_cast<double>(recorded.written);
    state.counters["written_per_s"] = recorded.seconds > 0 ? (recorded.written - 1) / recorded.seconds : 0;
    state.counters["dropped_by_recording"] = static_cast<double>(recorded.dropped);
    state.counters["missed_by_host"] = static_cast<double>(stream.dropped);
    state.counters["cpu_percent"] = cpu;
    if (!recorded.error.isEmpty()) state.SkipWithError(qPrintable(recorded.error));
}
BENCHMARK(Viewer_LosslessRecording)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The bus holds the one 5-megapixel camera; a bus file of the caller's own is left as it is.
    const std::string bus = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                            "/zyn-bench-viewer-bus.json";
    if (!std::getenv("ZYN_SIM_BUS")) {
        std::ofstream(bus) << R"({"cameras": [{"profile": "mono-5mp", "serial": 5050}]})" << "\n";
        setenv("ZYN_SIM_BUS", bus.c_str(), 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("peak resident memory: %ld kB\n", statusKb("VmHWM"));
    return 0;
}
