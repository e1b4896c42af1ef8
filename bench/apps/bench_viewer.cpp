// The viewer with a 5-megapixel camera: the main window shows the live image, the settings window is
// open on its General page and the graph window on the histogram, and the camera streams its full
// 2448 x 2048 Mono8 sensor for ten seconds while the application's event loop runs as it does for a
// user. Reports the frames grabbed and shown, the processor time of the whole process (every thread)
// over those ten seconds, and the peak resident memory of the whole process (VmHWM).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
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

// Runs the event loop for ms milliseconds; it sleeps whenever the viewer has nothing to do, so the
// process's processor time is the viewer's own.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void Viewer_FiveMegapixelStream(benchmark::State& state) {
    ZYNCameraContext* camera = nullptr;
    GuiContext gui = nullptr;
    if (vistrelCreateContext(&camera) != VistrelOk || zyncamguiCreateContext(&gui) != GuiOk ||
        vistrelInitializeFromSerialNumber(camera, kSerial) != VistrelOk) {
        state.SkipWithError("no camera 5050 on the bus");
        return;
    }
    CameraInfo info{};
    vistrelGetCameraInfo(camera, &info);
    if (zyncamguiInitializeSettingsDialog(gui, camera) != GuiOk) {
        state.SkipWithError("no settings window");
        return;
    }
    std::uint64_t grabbed = 0, shown = 0;
    double seconds = 0, cpu = 0;
    {
        ViewerWindow window(camera, gui, info);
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
            const double cpuBefore = processCpuSeconds();
            settle(10000);
            cpu = processCpuSeconds() - cpuBefore;
            seconds = timer.elapsed() / 1000.0;
            grabbed = window.frames() - before;
            shown = window.framesShown() - shownBefore;
        }
        window.shutdown();
    }
    state.counters["grabbed"] = static_cast<double>(grabbed);
    state.counters["shown"] = static_cast<double>(shown);
    state.counters["frames_per_s"] = grabbed / seconds;
    // Processors kept busy by the viewer, all its threads together (1 = one processor all the time).
    state.counters["process_cpu"] = cpu / seconds;
    state.counters["peak_rss_MB"] = statusKb("VmHWM") / 1024.0;
    zyncamguiDestroyContext(gui);
    vistrelDestroyContext(camera);
}
BENCHMARK(Viewer_FiveMegapixelStream)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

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
