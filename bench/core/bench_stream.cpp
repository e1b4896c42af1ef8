// Streaming speed and memory. A 2448 x 2048 Mono8 camera streams unpaced lock-latest into the
// context's ten buffers; the delivered bytes per second stand beside memcpy of the same frames into
// the same kind of ring (the baseline). The peak resident size of the process is reported after
// streaming, beside the size of the ten buffers.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "core/zyncontextstream.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint32_t kWidth = 2448, kHeight = 2048, kFrame = kWidth * kHeight;
constexpr std::uint32_t kSerial = 5005;

std::unique_ptr<sim::SimCamera> bigCamera() {
    sim::CameraProfile p = sim::builtInProfile("colour-f7").at(0);
    p.format7.at(0).maxWidth = kWidth;
    p.format7.at(0).maxHeight = kHeight;
    p.format7.at(0).colorCodingId = 0;
    return std::make_unique<sim::SimIidcCamera>(p, kSerial, 0);
}

std::vector<std::unique_ptr<sim::SimCamera>> cameras() {
    std::vector<std::unique_ptr<sim::SimCamera>> v;
    v.push_back(bigCamera());
    return v;
}

double peakResidentMB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Streaming first, so that the peak resident size it reports is its own.
void BM_StreamLockLatestUnpaced(benchmark::State& state) {
    sim::TestBus bus(cameras());
    auto& engine = bus.driver().isochronous();
    engine.setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    ZYNCameraContext ctx{99};
    if (ctx.busMaster->Refresh() != 0 || vistrelInitializeFromSerialNumber(&ctx, kSerial) != 0) {
        state.SkipWithError("camera not bound");
        return;
    }
    const CustomImageSettings s{0, 0, kWidth, kHeight, 0, 100.0F, PixelFormatMono8};
    if (VistrelResult r = vistrelStartCustomImageLockLatest(&ctx, 0, &s)) {
        state.SkipWithError(("start failed: " + std::to_string(r)).c_str());
        return;
    }
    // Let the first frames through (the sensor picture is rendered once).
    ZYNCameraStream::Frame f;
    ctx.streaming->stream()->lockFrame(5000, f);
    ctx.streaming->stream()->unlockFrame(f.buffer);
    const std::uint64_t first = engine.framesDelivered(bus.camera(0));
    std::uint64_t target = first;
    for (auto _ : state) {
        target += 1;
        while (engine.framesDelivered(bus.camera(0)) < target) std::this_thread::yield();
    }
    const std::uint64_t frames = engine.framesDelivered(bus.camera(0)) - first;
    state.SetBytesProcessed(static_cast<std::int64_t>(frames) * kFrame);
    vistrelStop(&ctx);
    state.counters["buffers_MB"] = static_cast<double>(ctx.imageBufferSize) * ctx.bufferCount / (1024.0 * 1024.0);
    state.counters["peak_resident_MB"] = peakResidentMB();
}
BENCHMARK(BM_StreamLockLatestUnpaced)->UseRealTime()->MinTime(2.0);

void BM_MemcpyFrames(benchmark::State& state) {
    std::vector<std::uint8_t> source(kFrame, 0x5A);
    std::vector<std::vector<std::uint8_t>> ring(10, std::vector<std::uint8_t>(kFrame));
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(ring[i].data(), source.data(), kFrame);
        benchmark::DoNotOptimize(ring[i].data());
        i = (i + 1) % ring.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFrame);
}
BENCHMARK(BM_MemcpyFrames)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
