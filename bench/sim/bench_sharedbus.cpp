// The bus every process shares against the bus private to one process, in the same run: a quadlet
// read through the whole driver interface on each, and unpaced 2448 x 2048 Mono8 streaming on each
// beside memcpy of the same frames into a ring of ten. The shared bus lives in a runtime directory
// made for this run, so it meets nobody else's.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "core/zyncontextstream.h"
#include "driver/interface.h"
#include "sim/driver/simulatedsystem.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint32_t kBrightness = 0xF0F00800;
// One Mono8 pixel is one byte, so kFrame is both the pixel count and the frame size in bytes: 2448
// * 2048 = 5,013,504.
constexpr std::uint32_t kWidth = 2448, kHeight = 2048, kFrame = kWidth * kHeight;
// Must stay equal to the serial in the JSON that prepare() writes, since streamLoop looks the
// camera up by this number on both buses.
constexpr std::uint32_t kSerial = 5005;  // mono-5mp: powers up streaming its full sensor in Format 7

std::unique_ptr<sim::SimulatedSystem> sharedSystem() {
    std::string error;
    auto system = sim::makeSharedSystem(&error);
    // An error text is only printed; the system is installed and returned either way.
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    system->install();
    return system;
}

std::unique_ptr<sim::TestBus> privateBus() {
    std::string error;
    auto bus = std::make_unique<sim::TestBus>(sim::makeProfileCameras("mono-5mp", kSerial, &error));
    bus->driver().setRequestLogging(false);
    return bus;
}

void readLoop(benchmark::State& state, const std::string& path, std::uint16_t node) {
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (DriverReadQuadlet(path.c_str(), node, kBrightness, 0xFFFF, &value, false) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void PrivateBusQuadletRead(benchmark::State& state) {
    auto bus = privateBus();
    readLoop(state, bus->path(0), bus->nodeId(0));
    // Cleared after the loop, so the clearing is not part of the measured read time.
    bus->camera(0).clearAccessLog();
}
BENCHMARK(PrivateBusQuadletRead);

void SharedBusQuadletRead(benchmark::State& state) {
    auto system = sharedSystem();
    sim::BusDriver& d = system->driver();
    d.setRequestLogging(false);
    // Node 0 is used when the bus gives no node ID for the camera.
    readLoop(state, d.pathOf(0), d.busOf(0)->nodeIdOf(&d.camera(0)).value_or(0));
    d.camera(0).clearAccessLog();
}
BENCHMARK(SharedBusQuadletRead);

// Unpaced lock-latest streaming into the context's buffers; one iteration is one frame delivered.
void streamLoop(benchmark::State& state, sim::BusDriver& driver) {
    auto& engine = driver.isochronous();
    engine.setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    ZYNCameraContext ctx{99};
    // The order matters: the bus master is refreshed first, and the lookup by serial number runs
    // only if that returned 0.
    if (ctx.busMaster->Refresh() != 0 || vistrelInitializeFromSerialNumber(&ctx, kSerial) != 0) {
        state.SkipWithError("camera not bound");
        return;
    }
    const CustomImageSettings s{0, 0, kWidth, kHeight, 0, 100.0F, PixelFormatMono8};
    if (VistrelResult r = vistrelStartCustomImageLockLatest(&ctx, 0, &s)) {
        state.SkipWithError(("start failed: " + std::to_string(r)).c_str());
        return;
    }
    ZYNCameraStream::Frame f;
    ctx.streaming->stream()->lockFrame(5000, f);
    ctx.streaming->stream()->unlockFrame(f.buffer);
    // The baseline is read after one frame has been locked and released, so deliveries during
    // start-up do not count.
    const std::uint64_t first = engine.framesDelivered(driver.camera(0));
    std::uint64_t target = first;
    for (auto _ : state) {
        // The target is cumulative, not "one more than now". With first = 10 the iterations wait
        // for 11, 12, 13; if the engine has already reached 13, the next ones pass at once, so the
        // mean time per iteration follows the delivery rate.
        target += 1;
        while (engine.framesDelivered(driver.camera(0)) < target) std::this_thread::yield();
    }
    // Counts deliveries rather than iterations, because the engine can run ahead of the loop: from
    // 10 to 112 is 102 frames even if only 100 iterations ran.
    const std::uint64_t frames = engine.framesDelivered(driver.camera(0)) - first;
    state.SetBytesProcessed(static_cast<std::int64_t>(frames) * kFrame);
    vistrelStop(&ctx);
}

void PrivateBusStreamUnpaced(benchmark::State& state) {
    auto bus = privateBus();
    streamLoop(state, bus->driver());
}
// Real time is needed because the loop mostly waits for frames delivered elsewhere; its own CPU
// time would not show their rate.
BENCHMARK(PrivateBusStreamUnpaced)->UseRealTime()->MinTime(2.0);

void SharedBusStreamUnpaced(benchmark::State& state) {
    auto system = sharedSystem();
    streamLoop(state, system->driver());
}
BENCHMARK(SharedBusStreamUnpaced)->UseRealTime()->MinTime(2.0);

void MemcpyFrames(benchmark::State& state) {
    std::vector<std::uint8_t> source(kFrame, 0x5A);
    // The buffers are zero-filled here, so their memory is first written before timing starts. Ten
    // of them hold about 50 MB, and i wraps from 9 to 0.
    std::vector<std::vector<std::uint8_t>> ring(10, std::vector<std::uint8_t>(kFrame));
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(ring[i].data(), source.data(), kFrame);
        benchmark::DoNotOptimize(ring[i].data());
        i = (i + 1) % ring.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrame);
}
BENCHMARK(MemcpyFrames)->UseRealTime();

// Keeps one real time per iteration for each benchmark, keyed by the function name alone, so
// suffixes such as the minimum time do not get in the way of the lookups in main.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration;
            if (r.error_occurred || (!single && r.aggregate_name != "median")) continue;
            // The first plain run is kept and later ones ignored, but a median replaces it:
            // repetitions of 7, 4 and 5 store 7, then 5.
            if (!single || !perIteration.count(r.run_name.function_name))
                perIteration[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double ratio(const char* a, const char* b) const {
        auto x = perIteration.find(a), y = perIteration.find(b);
        // 0 means "not measured": a benchmark was filtered out, failed or has no usable time. The
        // callers print nothing then.
        return x == perIteration.end() || y == perIteration.end() || y->second <= 0 ? 0 : x->second / y->second;
    }
    std::map<std::string, double> perIteration;
};

// A runtime directory and a bus description of this run's own.
std::string prepare() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char dir[] = "/tmp/zynbench-sharedbus-XXXXXX";
    if (!mkdtemp(dir)) return {};
    const std::string run = std::string(dir) + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    setenv("ZYN_SIM_FLASH_DIR", (std::string(dir) + "/flash").c_str(), 1);
    const std::string file = std::string(dir) + "/bus.json";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before a bus is made from it.
    std::ofstream(file) << R"({"cameras": [{"profile": "mono-5mp", "serial": 5005}]})";
    setenv("ZYN_SIM_BUS", file.c_str(), 1);
    return dir;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before the benchmarks, which create their buses while running and so find the
    // environment already set.
    const std::string dir = prepare();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (const double r = reporter.ratio("SharedBusQuadletRead", "PrivateBusQuadletRead"))
        std::printf("shared / private bus quadlet read: %.2fx (target at most 3x)\n", r);
    // Memcpy is the numerator because these are times per frame: 0.7 ms for the copy against 1.0
    // ms for streaming means streaming reaches 70% of memcpy's throughput.
    if (const double r = reporter.ratio("MemcpyFrames", "SharedBusStreamUnpaced"))
        std::printf("shared bus streaming / memcpy: %.0f%% (target at least 70%%)\n", 100 * r);
    if (const double r = reporter.ratio("MemcpyFrames", "PrivateBusStreamUnpaced"))
        std::printf("private bus streaming / memcpy: %.0f%%\n", 100 * r);
    benchmark::Shutdown();
    // The buses are locals of the benchmark functions and are gone by now. An empty name means no
    // directory was made, so there is nothing to remove.
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
