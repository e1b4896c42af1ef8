// Frames per second and processor time per frame through the Python package against the C API, in one
// run on the same simulated 2448 x 2048 Mono8 camera (lock-next, ten buffers). Each side runs in a
// child process of its own that stays up (this program again for the C API, the interpreter for the
// package) and measures its grab loop with getrusage over its whole process, so the simulated
// camera's rendering and the bus's delivery thread, which both pay alike, are counted on both sides.
// The two sides take turns in pairs close in time, their order alternating, and the median of the
// pairs' ratios is the figure. Goal: the package costs at most 1.1 times the C
// API per frame.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "ratios.h"

namespace {

constexpr std::uint32_t kSerial = 5501;
constexpr int kFrames = 50;  // about four seconds a side
constexpr int kPairs = 13;
// More than the ring's buffers, so that each buffer's first touch falls before the clock starts.
constexpr int kWarmup = 15;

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

// A child process that runs one side's rounds, one for each line "FRAMES WARMUP" it is sent, and
// answers each with "frames wall-seconds cpu-seconds touched".
class Side {
  public:
    Side(const char* program, const char* argument) {
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            const std::string serial = std::to_string(kSerial);
            execl(program, program, argument, serial.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = fdopen(in[1], "w");
        from_ = fdopen(out[0], "r");
    }
    ~Side() {
        if (to_) std::fclose(to_);  // end of input: the script returns
        if (from_) std::fclose(from_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Side(const Side&) = delete;
    Side& operator=(const Side&) = delete;

    bool grab(Run& run) {
        if (!to_ || !from_) return false;
        std::fprintf(to_, "%d %d\n", kFrames, kWarmup);
        std::fflush(to_);
        int touched = 0;
        return std::fscanf(from_, "%d %lf %lf %d", &run.frames, &run.wall, &run.cpu, &touched) == 4 &&
               run.frames == kFrames;
    }

  private:
    pid_t pid_ = -1;
    std::FILE* to_ = nullptr;
    std::FILE* from_ = nullptr;
};

double median(std::vector<double> v) {
    return benchratio::spread(std::move(v)).median;
}

}  // namespace

// The C API's side, run as this program's child: rounds until its input ends.
int cApiSide() {
    int frames = 0, warmup = 0;
    while (std::scanf("%d %d", &frames, &warmup) == 2) {
        Run run;
        if (frames != kFrames || warmup != kWarmup || !grabThroughTheCApi(run)) return 1;
        std::printf("%d %.6f %.6f 0\n", run.frames, run.wall, run.cpu);
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--c-api-side") return cApiSide();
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

    std::vector<double> ratios, cCpu, pyCpu, cRate, pyRate;
    bool ok = true;
    {
        Side capi("/proc/self/exe", "--c-api-side");
        Side python(ZYN_PYTHON, ZYN_BENCH_SCRIPT);
        for (int pair = 0; ok && pair < kPairs; ++pair) {
            Run c, py;
            ok = pair % 2 == 0 ? capi.grab(c) && python.grab(py) : python.grab(py) && capi.grab(c);
            if (!ok) break;
            ratios.push_back((py.cpu / py.frames) / (c.cpu / c.frames));
            cCpu.push_back(c.cpu / c.frames);
            pyCpu.push_back(py.cpu / py.frames);
            cRate.push_back(c.frames / c.wall);
            pyRate.push_back(py.frames / py.wall);
        }
    }
    std::string cleanup = std::string("rm -rf ") + dir;
    if (!ok) {
        std::fprintf(stderr, "bench_python: a grab loop failed\n");
        std::system(cleanup.c_str());
        return 1;
    }
    std::printf("2448 x 2048 Mono8, lock-next, %d pairs of rounds of %d frames a side (medians)\n", kPairs, kFrames);
    std::printf("  C API   %7.2f frames/s  %8.3f ms CPU per frame\n", median(cRate), 1e3 * median(cCpu));
    std::printf("  Python  %7.2f frames/s  %8.3f ms CPU per frame\n", median(pyRate), 1e3 * median(pyCpu));
    const auto s = benchratio::spread(ratios);
    benchratio::printSpread("Python / C API CPU per frame, per pair", s);
    benchratio::report("python_grab_cpu_per_frame_2448x2048", "Python / C API CPU per frame, 2448 x 2048",
                       s.median, 1.1, benchratio::Goal::AtMost);
    std::system(cleanup.c_str());
    return 0;
}
