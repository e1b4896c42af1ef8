// Cost of the bus master's work over a simulated bus of every profile (nine cameras), against a bare
// driver-interface quadlet read measured in the same run:
//   - a refresh that finds the same cameras (enumeration, no camera initialised again);
//   - the first refresh of a fresh bus master (every camera object made and initialised);
//   - one identity record (GetCameraInfo: texts, sensor text with its register read).
#include <benchmark/benchmark.h>

#include "core/zynbusmaster.h"
#include "driver/interface.h"
#include "sim/driver/testbus.h"

namespace {

sim::TestBus& bus() {
    static sim::TestBus b{{"colour-f7", 1001}, {"mono-fixed", 1002},  {"stereo3", 1003}, {"stereo2", 1004},
                          {"adapter", 2001},   {"guid-device", 1005}, {"usb", 1006}};
    return b;
}

void BareDriverRead(benchmark::State& state) {
    const std::string path = bus().path(0);
    const std::uint16_t node = bus().nodeId(0);
    std::uint32_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DriverReadQuadlet(path.c_str(), node, 0xF0F00400, 0xFFFF, &v, false));
}
BENCHMARK(BareDriverRead);

void RefreshSameCameras(benchmark::State& state) {
    bus();
    ZYNSingletonRef<ZYNBusMaster> master;
    master->Refresh();
    for (auto _ : state) benchmark::DoNotOptimize(master->Refresh());
    state.counters["cameras"] = master->GetCameraCount();
}
BENCHMARK(RefreshSameCameras)->Unit(benchmark::kMicrosecond);

void FirstRefresh(benchmark::State& state) {
    bus();
    for (auto _ : state) {
        ZYNSingletonRef<ZYNBusMaster> master;
        benchmark::DoNotOptimize(master->Refresh());
    }
}
BENCHMARK(FirstRefresh)->Unit(benchmark::kMicrosecond);

void IdentityRecord(benchmark::State& state) {
    bus();
    ZYNSingletonRef<ZYNBusMaster> master;
    master->Refresh();
    ZYNCamera* cam = master->GetCamera(0);
    CameraInfo info;
    for (auto _ : state) benchmark::DoNotOptimize(cam->GetCameraInfo(&info));
}
BENCHMARK(IdentityRecord);

}  // namespace

BENCHMARK_MAIN();
