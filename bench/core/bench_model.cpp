// Cost of the camera model's operations over a simulated camera, against a bare driver-interface
// quadlet read measured in the same run (each operation's register traffic is a few such requests):
//   - a manual property set (inquiry read, control read, control write);
//   - an absolute property read (pointer read, float read);
//   - a look-up table channel read and write (3 channels of 10 bits, 1024 entries: one 2048-quadlet block);
//   - a fixed mode and rate switch (three inquiries, three writes);
//   - a custom image set with the camera's validation handshake.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/model/zyncamerafeatures.h"
#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "driver/interface.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint32_t kSerial = 7700001;

sim::TestBus& bus() {
    static sim::TestBus b{{"colour-f7", kSerial}};
    return b;
}

ZYNCamera& camera() {
    static ZYNSingletonRef<ZYNBusMaster> master;
    static ZYNCamera* c = [] {
        bus();
        master->Refresh();
        return master->GetCameraBySerial(kSerial);
    }();
    return *c;
}

void BareDriverRead(benchmark::State& state) {
    const std::string path = bus().path(0);
    const std::uint16_t node = bus().nodeId(0);
    std::uint32_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(DriverReadQuadlet(path.c_str(), node, 0xF0F00400, 0xFFFF, &v, false));
}
BENCHMARK(BareDriverRead);

void SetPropertyManual(benchmark::State& state) {
    ZYNCameraFeatures& f = camera().features();
    std::uint32_t v = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.setProperty(8, false, false, false, ++v & 0x3FF, 0, false));
}
BENCHMARK(SetPropertyManual);

void GetPropertyAbs(benchmark::State& state) {
    ZYNCameraFeatures& f = camera().features();
    float v = 0;
    for (auto _ : state) benchmark::DoNotOptimize(f.getPropertyAbs(7, &v));
}
BENCHMARK(GetPropertyAbs);

void LookUpTableRead(benchmark::State& state) {
    ZYNCameraFeatures& f = camera().features();
    std::vector<std::uint32_t> values(1024);
    for (auto _ : state) benchmark::DoNotOptimize(f.getLookUpTableChannel(1, values.data()));
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(LookUpTableRead)->Unit(benchmark::kMicrosecond);

void LookUpTableWrite(benchmark::State& state) {
    ZYNCameraFeatures& f = camera().features();
    std::vector<std::uint32_t> values(1024);
    for (std::uint32_t i = 0; i < 1024; ++i) values[i] = 1023 - i;
    for (auto _ : state) benchmark::DoNotOptimize(f.setLookUpTableChannel(1, values.data()));
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(LookUpTableWrite)->Unit(benchmark::kMicrosecond);

void SwitchFixedMode(benchmark::State& state) {
    ZYNCameraModes& m = camera().modes();
    bool wide = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.setVideoModeAndFrameRate((wide = !wide) ? 10013 : 10005, 2));
}
BENCHMARK(SwitchFixedMode);

void SetCustomImage(benchmark::State& state) {
    ZYNCameraModes& m = camera().modes();
    bool wide = false;
    for (auto _ : state) {
        const CustomImageSettings s{0, 0, (wide = !wide) ? 640u : 320u, 480, 0, 50.0F, PixelFormatMono8};
        benchmark::DoNotOptimize(m.setCustomImage(0, &s));
    }
}
BENCHMARK(SetCustomImage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
