// Streaming speed and memory. A Mono8 camera streams unpaced, lock-next, into the context's ten
// buffers at frame sizes from 640 x 480 to 2448 x 2048; the host locks and unlocks every frame, and the
// bytes of the frames it received per second stand beside memcpy of frames of the same size into a
// ring of ten (the baseline). The peak resident size is reported after the largest size, beside the
// size of its ten buffers; the test bus's request log is off, so it does not grow with the run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "core/zyncontextstream.h"
#include "ratereporter.h"
#include "ratios.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint32_t kSerial = 5005;
constexpr std::uint32_t kMaxWidth = 2448, kMaxHeight = 2048;
struct Size {
    std::uint32_t width, height;
};
constexpr Size kSizes[] = {{640, 480}, {1024, 768}, {1600, 1200}, {2448, 2048}};

std::vector<std::unique_ptr<sim::SimCamera>> cameras() {
    sim::CameraProfile p = sim::builtInProfile("colour-f7").at(0);
    p.format7.at(0).maxWidth = kMaxWidth;
    p.format7.at(0).maxHeight = kMaxHeight;
    p.format7.at(0).colorCodingId = 0;
    std::vector<std::unique_ptr<sim::SimCamera>> v;
    v.push_back(std::make_unique<sim::SimIidcCamera>(p, kSerial, 0));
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
void BM_StreamLockNextUnpaced(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    sim::TestBus bus(cameras());
    bus.driver().setRequestLogging(false);
    bus.driver().clearRequests();
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    ZYNCameraContext ctx{99};
    if (ctx.busMaster->Refresh() != 0 || vistrelInitializeFromSerialNumber(&ctx, kSerial) != 0) {
        state.SkipWithError("camera not bound");
        return;
    }
    const CustomImageSettings s{0, 0, size.width, size.height, 0, 100.0F, PixelFormatMono8};
    if (VistrelResult r = vistrelStartCustomImageLockNext(&ctx, 0, &s)) {
        state.SkipWithError(("start failed: " + std::to_string(r)).c_str());
        return;
    }
    ZYNCameraStream& stream = *ctx.streaming->stream();
    // The first frame waits for the sensor picture, which is rendered once.
    ZYNCameraStream::Frame f;
    if (stream.lockFrame(5000, f) != 0) {
        state.SkipWithError("no first frame");
        return;
    }
    stream.unlockFrame(f.buffer);
    std::uint64_t received = 0, bytes = 0;
    for (auto _ : state) {
        if (stream.lockFrame(5000, f) != 0) {
            state.SkipWithError("frame lost");
            break;
        }
        bytes += f.bytes;
        ++received;
        stream.unlockFrame(f.buffer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["frames_received"] = static_cast<double>(received);
    vistrelStop(&ctx);
    state.counters["buffers_MB"] = static_cast<double>(ctx.imageBufferSize) * ctx.bufferCount / (1024.0 * 1024.0);
    state.counters["peak_resident_MB"] = peakResidentMB();
}
BENCHMARK(BM_StreamLockNextUnpaced)->DenseRange(0, 3)->UseRealTime()->MinTime(1.0);

void BM_MemcpyFrames(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::size_t frame = std::size_t{size.width} * size.height;
    std::vector<std::uint8_t> source(frame, 0x5A);
    std::vector<std::vector<std::uint8_t>> ring(10, std::vector<std::uint8_t>(frame));
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(ring[i].data(), source.data(), frame);
        benchmark::DoNotOptimize(ring[i].data());
        i = (i + 1) % ring.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame));
}
BENCHMARK(BM_MemcpyFrames)->DenseRange(0, 3)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchratio::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < 4; ++i) {
        const double stream = reporter.rate["BM_StreamLockNextUnpaced/" + std::to_string(i)];
        const double copy = reporter.rate["BM_MemcpyFrames/" + std::to_string(i)];
        if (stream <= 0 || copy <= 0) continue;
        const std::string size = std::to_string(kSizes[i].width) + "x" + std::to_string(kSizes[i].height);
        benchratio::report(("stream_" + size + "_vs_memcpy").c_str(),
                           ("frames received at " + size + " / memcpy:").c_str(), stream / copy, 0.7,
                           benchratio::Goal::AtLeast);
    }
    benchmark::Shutdown();
    return 0;
}
