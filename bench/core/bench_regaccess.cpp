// Cost of a register read through the register part (access lock, driver request, bus event), against
// the bare driver-interface read of the same register, measured in the same run:
//   - with nobody listening to the camera's slot, the register part may cost at most 10% more;
//   - with `zyncam log` listening in another process and receiving every record, one thread must
//     reach 200,000 reads/s, and the listener must print a line for every read.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/zyncamerareg.h"
#include "driver/interface.h"
#include "ratios.h"
#include "sim/driver/testbus.h"

extern char** environ;

namespace {

constexpr std::uint32_t kBase = 0xF0F00000;
constexpr std::uint32_t kBrightness = 0x800;
constexpr std::uint32_t kQuietSerial = 71001;   // nobody listens
constexpr std::uint32_t kLoggedSerial = 71002;  // `zyncam log` listens

std::unique_ptr<sim::TestBus> makeBus() {
    std::vector<std::unique_ptr<sim::SimCamera>> cams;
    std::string error;
    for (std::uint32_t serial : {kQuietSerial, kLoggedSerial})
        for (auto& c : sim::makeProfileCameras("mono-fixed", serial, &error)) cams.push_back(std::move(c));
    auto bus = std::make_unique<sim::TestBus>(std::move(cams));
    bus->driver().setRequestLogging(false);
    return bus;
}

sim::TestBus& bus() {
    static std::unique_ptr<sim::TestBus> b = makeBus();
    return *b;
}

std::unique_ptr<ZYNCameraReg> makeReg(std::size_t i) {
    auto reg = std::make_unique<ZYNCameraReg>();
    reg->setDevicePath(bus().path(i).c_str());
    reg->setNodeId(bus().nodeId(i));
    reg->setCommandBase(kBase);
    reg->setCameraName(bus().camera(i).identity().modelName.c_str());
    reg->setSerialNumber(bus().camera(i).identity().serial);
    return reg;
}

// The listener process: `zyncam log SERIAL`, its lines counted as they arrive.
class Listener {
  public:
    explicit Listener(std::uint32_t serial) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const std::string number = std::to_string(serial);
        char* argv[] = {const_cast<char*>(ZYNCAM_PATH), const_cast<char*>("log"),
                        const_cast<char*>(number.c_str()), nullptr};
        if (posix_spawn(&pid_, ZYNCAM_PATH, &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        fd_ = out[0];
        reader_ = std::thread([this] { count(); });
    }
    ~Listener() {
        if (pid_ > 0) {
            kill(pid_, SIGINT);
            waitpid(pid_, nullptr, 0);
        }
        reader_.join();
        close(fd_);
    }
    // Lines after the header: one per record.
    long records() const { return lines_.load() - 1; }
    bool ready() const { return lines_.load() >= 1; }
    bool waitFor(long n, std::chrono::milliseconds bound) const {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (records() < n && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return records() >= n;
    }

  private:
    void count() {
        char buf[1 << 16];
        for (;;) {
            const ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            long found = 0;
            for (ssize_t i = 0; i < n; ++i) found += buf[i] == '\n';
            lines_ += found;
        }
    }
    pid_t pid_ = -1;
    int fd_ = -1;
    std::atomic<long> lines_{0};
    std::thread reader_;
};

std::unique_ptr<Listener> listener;
std::atomic<long> loggedReads{0};

void BareDriverRead(benchmark::State& state) {
    const std::string path = bus().path(0);
    const std::uint16_t node = bus().nodeId(0);
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (DriverReadQuadlet(path.c_str(), node, kBase + kBrightness, 0xFFFF, &value, false) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void RegisterReadNoListener(benchmark::State& state) {
    static auto reg = makeReg(0);
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (!reg->ReadQuadlet(kBrightness, &value)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void RegisterReadWithListener(benchmark::State& state) {
    static auto reg = makeReg(1);
    std::uint32_t value = 0;
    long reads = 0;
    for (auto _ : state) {
        if (!reg->ReadQuadlet(kBrightness, &value)) {
            state.SkipWithError("read failed");
            break;
        }
        ++reads;
        benchmark::DoNotOptimize(value);
    }
    loggedReads += reads;
    state.counters["reads/s"] = benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kIsRate);
}

// Batches of bare and register-part reads in alternation, each pair close in time, so the load of a
// shared machine cancels out of their ratio; the median of the pairs' ratios is the figure.
double pairedRatio = 0;
void PairedOverheadNoListener(benchmark::State& state) {
    static auto reg = makeReg(0);
    const std::string path = bus().path(0);
    const std::uint16_t node = bus().nodeId(0);
    constexpr int kBatch = 256;
    std::vector<double> ratios;
    std::uint32_t value = 0;
    bool bareFirst = true;
    for (auto _ : state) {
        // Which batch runs first alternates, so neither side gains from running after the other.
        double seconds[2] = {};
        for (int side : {bareFirst ? 0 : 1, bareFirst ? 1 : 0}) {
            const auto t0 = std::chrono::steady_clock::now();
            if (side == 0)
                for (int i = 0; i < kBatch; ++i)
                    DriverReadQuadlet(path.c_str(), node, kBase + kBrightness, 0xFFFF, &value, false);
            else
                for (int i = 0; i < kBatch; ++i) reg->ReadQuadlet(kBrightness, &value);
            seconds[side] = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
        bareFirst = !bareFirst;
        benchmark::DoNotOptimize(value);
        ratios.push_back(seconds[1] / seconds[0]);
    }
    std::sort(ratios.begin(), ratios.end());
    pairedRatio = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    state.counters["ratio"] = pairedRatio;
}
BENCHMARK(PairedOverheadNoListener)->MinTime(1.0);

// Many short repetitions, run in random interleaving (see main), so drifts of a shared machine hit
// both sides of each ratio alike; the medians make the ratios.
BENCHMARK(BareDriverRead)->Repetitions(15)->MinTime(0.05);
BENCHMARK(RegisterReadNoListener)->Repetitions(15)->MinTime(0.05);
BENCHMARK(RegisterReadWithListener)->Repetitions(15)->MinTime(0.05);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            perIteration[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;  // nanoseconds
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {interleave, aggregatesOnly});  // later arguments may override them
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    bus();
    listener = std::make_unique<Listener>(kLoggedSerial);
    for (int i = 0; i < 400 && !listener->ready(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!listener->ready()) std::fprintf(stderr, "bench_regaccess: zyncam log did not start\n");

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& t = reporter.perIteration;
    auto at = [&](const char* name) { return t.count(name) ? t.at(name) : 0.0; };
    const double bare = at("BareDriverRead"), quiet = at("RegisterReadNoListener"),
                 logged = at("RegisterReadWithListener");
    if (bare > 0 && quiet > 0)
        std::printf(
            "register part without listener / bare driver read, medians of the separate runs: %.3fx\n",
            quiet / bare);
    if (pairedRatio > 0)
        benchratio::report("register_access_no_listener_vs_bare_read",
                           "register part without listener / bare driver read:", pairedRatio, 1.10,
                           benchratio::Goal::AtMost);
    if (logged > 0) {
        const long sent = loggedReads.load();
        const bool all = listener->waitFor(sent, std::chrono::milliseconds(10000));
        std::printf(
            "register part with a listener in another process: %.0f reads/s (target at least 200000), "
            "%.3fx the bare driver read; records sent %ld, received %ld, lost %ld%s\n",
            1e9 / logged, bare > 0 ? logged / bare : 0.0, sent, listener->records(),
            sent - listener->records(), all ? "" : " (listener fell behind or lost records)");
    }
    listener.reset();
    benchmark::Shutdown();
    return 0;
}
