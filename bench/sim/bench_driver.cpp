// Cost of one quadlet read through the whole driver interface (open, request buffer, driver,
// camera, close) against a direct read of the same simulated register, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>

#include "driver/interface.h"
#include "ratios.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

namespace {

constexpr std::uint32_t kBrightness = 0xF0F00800;

std::unique_ptr<sim::TestBus> makeBus() {
    std::vector<std::unique_ptr<sim::SimCamera>> cams;
    std::string error;
    cams = sim::makeProfileCameras("colour-f7", 1234, &error);
    if (cams.empty()) cams.push_back(simtest::FakeCamera::make(sim::DeviceKind::ImageClass, 1234));
    auto bus = std::make_unique<sim::TestBus>(std::move(cams));
    bus->driver().setRequestLogging(false);
    return bus;
}

sim::TestBus& bus() {
    static std::unique_ptr<sim::TestBus> b = makeBus();
    return *b;
}

void DirectRegisterRead(benchmark::State& state) {
    sim::SimCamera& cam = bus().camera(0);
    std::uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cam.readQuadlet(0xFFFF, kBrightness, value));
        benchmark::DoNotOptimize(value);
    }
    cam.clearAccessLog();
}
BENCHMARK(DirectRegisterRead);

void DriverInterfaceQuadletRead(benchmark::State& state) {
    const std::string path = bus().path(0);
    const std::uint16_t node = bus().nodeId(0);
    std::uint32_t value = 0;
    for (auto _ : state) {
        if (DriverReadQuadlet(path.c_str(), node, kBrightness, 0xFFFF, &value, false) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    bus().camera(0).clearAccessLog();
}
BENCHMARK(DriverInterfaceQuadletRead);

// Keeps each benchmark's time per iteration to print the ratio after the run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions, the median stands for the benchmark.
        for (const Run& r : runs) {
            const bool single = r.run_type == Run::RT_Iteration;
            if (r.error_occurred || (!single && r.aggregate_name != "median")) continue;
            if (!single || !perIteration.count(r.run_name.function_name))
                perIteration[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> perIteration;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto direct = reporter.perIteration.find("DirectRegisterRead");
    const auto driver = reporter.perIteration.find("DriverInterfaceQuadletRead");
    if (direct != reporter.perIteration.end() && driver != reporter.perIteration.end() && direct->second > 0)
        benchratio::report("driver_quadlet_read_vs_direct",
                           "driver interface / direct register read:", driver->second / direct->second, 3.0,
                           benchratio::Goal::AtMost);
    benchmark::Shutdown();
    return 0;
}
