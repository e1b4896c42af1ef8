// Cost of one quadlet read through the whole driver interface (open, request buffer, driver,
// camera, close) against a direct read of the same simulated register, measured in the same run and,
// for the goal ratio, by turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>
#include <memory>

#include "driver/interface.h"
#include "ratios.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

namespace {

// Both benchmarks read this one address, so the ratio compares two paths and not two registers.
constexpr std::uint32_t kBrightness = 0xF0F00800;

// Builds the bus from the profile's cameras; when the profile yields none, one fake camera takes
// their place, so that camera(0) exists either way.
std::unique_ptr<sim::TestBus> makeBus() {
    std::vector<std::unique_ptr<sim::SimCamera>> cams;
    std::string error;
    cams = sim::makeProfileCameras("colour-f7", 1234, &error);
    if (cams.empty()) cams.push_back(simtest::FakeCamera::make(sim::DeviceKind::ImageClass, 1234));
    auto bus = std::make_unique<sim::TestBus>(std::move(cams));
    bus->driver().setRequestLogging(false);
    return bus;
}

// The bus is built on the first call and kept until the process ends, so both benchmarks reach the
// same camera. Each makes its first call before its loop, which keeps the building out of the
// timing.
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
        // SkipWithError does not leave the loop by itself, so the break is needed.
        if (DriverReadQuadlet(path.c_str(), node, kBrightness, 0xFFFF, &value, false) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    bus().camera(0).clearAccessLog();
}
BENCHMARK(DriverInterfaceQuadletRead);

// The goal ratio, from the two reads measured by turns in windows of 50 ms (the order swapping from
// one pair to the next), as the median of the pairs' ratios with the lowest and highest beside it: on
// a shared machine two measurements one after the other say more about the machine than the reads.
benchratio::Spread& paired() {
    static benchratio::Spread s;
    return s;
}

void DriverReadBesideDirectRead(benchmark::State& state) {
    sim::SimCamera& cam = bus().camera(0);
    const std::string path = bus().path(0);
    const std::uint16_t node = bus().nodeId(0);
    using Clock = std::chrono::steady_clock;
    // Seconds per read over one window; negative when a read failed.
    auto perRead = [](auto&& read) {
        const auto from = Clock::now();
        std::size_t n = 0;
        while (Clock::now() - from < std::chrono::milliseconds(50)) {
            for (int i = 0; i < 64; ++i, ++n)
                if (!read()) return -1.0;
        }
        return std::chrono::duration<double>(Clock::now() - from).count() / static_cast<double>(n);
    };
    std::uint32_t value = 0;
    auto direct = [&] {
        benchmark::DoNotOptimize(cam.readQuadlet(0xFFFF, kBrightness, value));
        return true;
    };
    auto driver = [&] { return DriverReadQuadlet(path.c_str(), node, kBrightness, 0xFFFF, &value, false) == 0; };
    for (auto _ : state) paired() = benchratio::byTurns(7, [&] { return perRead(driver); }, [&] { return perRead(direct); });
    cam.clearAccessLog();
    if (paired().median <= 0) {
        state.SkipWithError("read failed");
        return;
    }
    state.counters["median ratio"] = paired().median;
    state.counters["lowest"] = paired().lowest;
    state.counters["highest"] = paired().highest;
}
BENCHMARK(DriverReadBesideDirectRead)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (paired().median > 0) {
        benchratio::report("driver_quadlet_read_vs_direct", "driver interface / direct register read:",
                           paired().median, 3.0, benchratio::Goal::AtMost);
        std::printf("  spread of the pairs: lowest %.3f, highest %.3f\n", paired().lowest, paired().highest);
    } else {
        benchratio::notRun("driver_quadlet_read_vs_direct", "the paired read benchmark did not run");
    }
    benchmark::Shutdown();
    return 0;
}
