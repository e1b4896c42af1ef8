// Frames per second and processor time per frame through the Python package against the C API, in one
// run on the same simulated 2448 x 2048 Mono8 camera (lock-next, ten buffers). Each side measures its
// own grab loop with getrusage over the whole process, so the bus's delivery thread, which both pay
// alike, is counted on both sides. Goal: the package costs at most 1.1 times the C API per frame.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <zyn/vistrel.h>

#include "ratios.h"

namespace {

constexpr std::uint32_t kSerial = 5501;
constexpr int kFrames = 80;
// The two sides take turns, three times each; each side's cheapest round counts, since a neighbour's
// load on a shared machine only ever adds.
constexpr int kRounds = 3;
constexpr int kWarmup = 5;

double cpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Run {
    int frames = 0;
    double wall = 0, cpu = 0;
};

bool grabThroughTheCApi(Run& run) {
    ZYNCameraContext* ctx = nullptr;
    if (vistrelCreateContext(&ctx) != VistrelOk) return false;
    bool ok = vistrelInitializeFromSerialNumber(ctx, kSerial) == VistrelOk &&
              vistrelSetImageBufferCount(ctx, 10) == VistrelOk && vistrelStartLockNext(ctx) == VistrelOk;
    unsigned touched = 0;
    for (int i = 0; ok && i < kWarmup + kFrames; ++i) {
        if (i == kWarmup) {
            run.wall = wallSeconds();
            run.cpu = cpuSeconds();
        }
        ImageRecord image{};
        ok = vistrelGrabImage(ctx, &image, 5000) == VistrelOk;
        if (ok) {
            touched += image.data[0];
            ok = vistrelReleaseImage(ctx, &image) == VistrelOk;
        }
    }
    run.cpu = cpuSeconds() - run.cpu;
    run.wall = wallSeconds() - run.wall;
    run.frames = kFrames;
    vistrelStop(ctx);
    vistrelDestroyContext(ctx);
    return ok && touched != 1;
}

bool grabThroughPython(Run& run) {
    const std::string command = std::string(ZYN_PYTHON) + " " + ZYN_BENCH_SCRIPT + " " + std::to_string(kSerial) +
                                " " + std::to_string(kFrames) + " " + std::to_string(kWarmup);
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return false;
    int touched = 0;
    const int got = std::fscanf(p, "%d %lf %lf %d", &run.frames, &run.wall, &run.cpu, &touched);
    return pclose(p) == 0 && got == 4;
}

}  // namespace

int main() {
    char dir[] = "/tmp/zyn-bench-python-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string bus = std::string(dir) + "/bus.json";
    if (std::FILE* f = std::fopen(bus.c_str(), "w")) {
        std::fprintf(f, "{\"cameras\": [{\"profile\": \"mono-5mp\", \"serial\": %u}]}\n", kSerial);
        std::fclose(f);
    }
    setenv("XDG_RUNTIME_DIR", dir, 1);
    setenv("ZYN_SIM_BUS", bus.c_str(), 1);
    setenv("ZYN_DRIVER", "sim", 1);
    setenv("ZYN_LIB_DIR", ZYN_LIB_DIRS, 1);
    setenv("PYTHONPATH", ZYN_PYTHON_PATH, 1);

    Run c, py;
    bool ok = true;
    auto cheaper = [](const Run& a, const Run& b) { return b.frames == 0 || a.cpu / a.frames < b.cpu / b.frames; };
    for (int round = 0; ok && round < kRounds; ++round) {
        Run a, b;
        ok = grabThroughTheCApi(a) && grabThroughPython(b);
        if (cheaper(a, c)) c = a;
        if (cheaper(b, py)) py = b;
    }
    std::string cleanup = std::string("rm -rf ") + dir;
    if (!ok) {
        std::fprintf(stderr, "bench_python: a grab loop failed\n");
        std::system(cleanup.c_str());
        return 1;
    }
    std::printf("2448 x 2048 Mono8, lock-next, the cheapest of %d rounds of %d frames each\n", kRounds, kFrames);
    std::printf("  C API   %7.2f frames/s  %8.3f ms CPU per frame\n", c.frames / c.wall, 1e3 * c.cpu / c.frames);
    std::printf("  Python  %7.2f frames/s  %8.3f ms CPU per frame\n", py.frames / py.wall, 1e3 * py.cpu / py.frames);
    benchratio::report("python_grab_cpu_per_frame_2448x2048", "Python / C API CPU per frame, 2448 x 2048",
                       (py.cpu / py.frames) / (c.cpu / c.frames), 1.1, benchratio::Goal::AtMost);
    std::system(cleanup.c_str());
    return 0;
}
