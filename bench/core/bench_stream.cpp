// Streaming speed and memory. A Mono8 camera streams unpaced, lock-next, into the context's ten
// buffers at frame sizes from 640 x 480 to 2448 x 2048; the host locks and unlocks every frame, and the
// bytes of the frames it received per second stand beside memcpy of frames of the same size into a
// ring of ten (the baseline). The peak resident size is reported after the largest size, beside the
// size of its ten buffers; the test bus's request log is off, so it does not grow with the run. The goal
// ratios come from the stream and memcpy measured by turns, past the caches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// The context's stream started lock-next at `size`, past its first frame (which waits for the sensor
// picture, rendered once); null, with the benchmark skipped, when it did not start.
ZYNCameraStream* startLockNext(ZYNCameraContext& ctx, Size size, benchmark::State& state) {
    if (ctx.busMaster->Refresh() != 0 || vistrelInitializeFromSerialNumber(&ctx, kSerial) != 0) {
        state.SkipWithError("camera not bound");
        return nullptr;
    }
    const CustomImageSettings s{0, 0, size.width, size.height, 0, 100.0F, PixelFormatMono8};
    if (VistrelResult r = vistrelStartCustomImageLockNext(&ctx, 0, &s)) {
        state.SkipWithError(("start failed: " + std::to_string(r)).c_str());
        return nullptr;
    }
    ZYNCameraStream* stream = ctx.streaming->stream();
    ZYNCameraStream::Frame f;
    if (stream->lockFrame(5000, f) != 0) {
        state.SkipWithError("no first frame");
        return nullptr;
    }
    stream->unlockFrame(f.buffer);
    return stream;
}

// Streaming first, so that the peak resident size it reports is its own.
void BM_StreamLockNextUnpaced(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    sim::TestBus bus(cameras());
    bus.driver().setRequestLogging(false);
    bus.driver().clearRequests();
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    ZYNCameraContext ctx{99};
    ZYNCameraStream* started = startLockNext(ctx, size, state);
    if (!started) return;
    ZYNCameraStream& stream = *started;
    ZYNCameraStream::Frame f;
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

// The goal ratios: the stream and memcpy measured by turns at each size (seven pairs of quarter-second
// windows, the order swapping), memcpy from a ring of frames into another, each ring larger than the
// processor's caches, as the stream's frames land in buffers the host has not touched for a while.
benchratio::Spread& pairedAt(int size) {
    static benchratio::Spread spreads[4];
    return spreads[size];
}

void BM_StreamBesideMemcpy(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const Size size = kSizes[index];
    sim::TestBus bus(cameras());
    bus.driver().setRequestLogging(false);
    bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    ZYNCameraContext ctx{98};
    ZYNCameraStream* started = startLockNext(ctx, size, state);
    if (!started) return;
    ZYNCameraStream& stream = *started;
    ZYNCameraStream::Frame f;
    const std::size_t frame = std::size_t{size.width} * size.height;
    constexpr std::size_t kPastCaches = std::size_t{96} << 20;
    const std::size_t count = std::max<std::size_t>(10, (kPastCaches + frame - 1) / frame);
    std::vector<std::vector<std::uint8_t>> from(count, std::vector<std::uint8_t>(frame, 0x5A)),
        to(count, std::vector<std::uint8_t>(frame, 0));
    using Clock = std::chrono::steady_clock;
    const auto window = std::chrono::milliseconds(250);
    // Seconds per byte over one window; -1 when the stream lost a frame.
    auto streamed = [&] {
        // The buffers that completed while memcpy ran go round once first, uncounted.
        for (int i = 0; i < 20; ++i) {
            if (stream.lockFrame(5000, f) != 0) return -1.0;
            stream.unlockFrame(f.buffer);
        }
        std::uint64_t bytes = 0;
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < window) {
            if (stream.lockFrame(5000, f) != 0) return -1.0;
            bytes += f.bytes;
            stream.unlockFrame(f.buffer);
        }
        return bytes ? std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(bytes) : -1.0;
    };
    std::size_t next = 0;
    auto copied = [&] {
        std::uint64_t bytes = 0;
        const auto t0 = Clock::now();
        while (Clock::now() - t0 < window) {
            std::memcpy(to[next].data(), from[next].data(), frame);
            benchmark::ClobberMemory();
            next = (next + 1) % count;
            bytes += frame;
        }
        return std::chrono::duration<double>(Clock::now() - t0).count() / static_cast<double>(bytes);
    };
    // Seconds per byte of memcpy over the stream's: the stream's rate over memcpy's.
    for (auto _ : state) pairedAt(index) = benchratio::byTurns(7, copied, streamed);
    vistrelStop(&ctx);
    if (pairedAt(index).median <= 0) {
        state.SkipWithError("frame lost");
        return;
    }
    state.counters["median ratio"] = pairedAt(index).median;
    state.counters["lowest"] = pairedAt(index).lowest;
    state.counters["highest"] = pairedAt(index).highest;
}
BENCHMARK(BM_StreamBesideMemcpy)->DenseRange(0, 3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);


}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchratio::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int i = 0; i < 4; ++i) {
        const std::string size = std::to_string(kSizes[i].width) + "x" + std::to_string(kSizes[i].height);
        const std::string name = "stream_" + size + "_vs_memcpy";
        const benchratio::Spread& r = pairedAt(i);
        if (r.median <= 0) {
            benchratio::notRun(name, "the paired stream and memcpy benchmark did not run");
            continue;
        }
        benchratio::report(name.c_str(), ("frames received at " + size + " / memcpy:").c_str(), r.median, 0.7,
                           benchratio::Goal::AtLeast);
        std::printf("  spread of the pairs: lowest %.3f, highest %.3f\n", r.lowest, r.highest);
    }
    benchmark::Shutdown();
    return 0;
}
