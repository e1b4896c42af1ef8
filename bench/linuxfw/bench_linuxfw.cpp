// The Linux driver over the device emulator in this process: quadlet reads through /dev/fw*, and
// 2448 x 2048 Mono8 frames from the unpaced camera assembled into whole-frame buffers, beside memcpy
// of the same frames into the same number of buffers; the two measured by turns give the streaming
// path's goal ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fwemu/emulator.h"
#include "fwemu/isocontext.h"
#include "linuxfw/linuxdriver.h"
#include "linuxfwsupport.h"
#include "ratereporter.h"
#include "ratios.h"
#include "sim/driver/testbus.h"

namespace {

constexpr std::uint32_t kSerial = 5555;
// As many buffers as the core streams into (its context's ten), for the stream and for memcpy.
constexpr std::size_t kBuffers = 10;

struct Setup {
    sim::TestBus bus{{"mono-5mp", kSerial}};
    linuxfwtest::EmulatedKernel kernel;
    linuxfw::LinuxFwDriver driver{kernel};
    std::string path;
    std::uint16_t node = 0;
    Setup() {
        bus.driver().setRequestLogging(false);
        fwemu::resetForTests();
        driver.install(false);  // the emulator reads the registry the simulated bus filled
        for (const auto& c : driver.cameras()) path = c.path;
        DriverGetNodeId(path.c_str(), &node);
    }
};

double& pairedRatio() {
    static double ratio = 0;
    return ratio;
}

Setup& setup() {
    static auto* s = new Setup;
    return *s;
}

void LinuxQuadletRead(benchmark::State& state) {
    Setup& s = setup();
    std::uint32_t v = 0;
    for (auto _ : state) {
        if (DriverReadQuadlet(s.path.c_str(), s.node, 0xF0F00800, 0xFFFF, &v, false) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
    s.bus.camera(0).clearAccessLog();
}
BENCHMARK(LinuxQuadletRead);

// The camera's packets as it powered up (Format 7 mode 0 at full size), from its registers.
linuxfwtest::StreamShape cameraShape(Setup& s) {
    const std::uint32_t base = linuxfwtest::DriverStream::kBase;
    DriverWriteQuadlet(s.path.c_str(), s.node, base + 0x60C, 0xFFFF, 1u << 15 | 3u, false);
    DriverWriteQuadlet(s.path.c_str(), s.node, base + 0x614, 0xFFFF, 0x80000000u, false);
    const fwemu::StreamShape shape = fwemu::findStreamingCamera(0, 0);
    DriverWriteQuadlet(s.path.c_str(), s.node, base + 0x614, 0xFFFF, 0, false);
    return {shape.packetBytes, shape.frameBytes, 8};
}

void LinuxFrames2448x2048(benchmark::State& state) {
    Setup& s = setup();
    s.bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const linuxfwtest::StreamShape shape = cameraShape(s);
    if (shape.packet == 0) {
        state.SkipWithError("the camera does not stream");
        return;
    }
    linuxfwtest::DriverStream stream(s.path, s.node, shape, true, 0, kBuffers);
    if (stream.started != os::status::Success) {
        state.SkipWithError("the stream did not start");
        return;
    }
    // The first frame waits for the sensor picture, which is rendered once.
    if (stream.next(std::chrono::milliseconds(10000)).first != os::status::Success) {
        state.SkipWithError("no first frame");
        return;
    }
    const std::uint64_t brokenBefore = s.driver.brokenFrames(s.path);
    std::int64_t frames = 0;
    for (auto _ : state) {
        const auto r = stream.next();
        if (r.first != os::status::Success) {
            state.SkipWithError("no frame");
            break;
        }
        frames += r.second > 0;
    }
    state.SetItemsProcessed(frames);
    state.SetBytesProcessed(frames * std::int64_t{shape.frame});
    state.counters["broken frames"] = static_cast<double>(s.driver.brokenFrames(s.path) - brokenBefore);
}
BENCHMARK(LinuxFrames2448x2048)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

void MemcpyFrames2448x2048(benchmark::State& state) {
    constexpr std::size_t kFrame = 2448 * 2048;
    std::vector<std::uint8_t> source(kFrame, 0x5A);
    std::vector<std::vector<std::uint8_t>> ring(kBuffers, std::vector<std::uint8_t>(kFrame));
    std::size_t i = 0;
    for (auto _ : state) {
        std::memcpy(ring[i].data(), source.data(), kFrame);
        benchmark::ClobberMemory();
        i = (i + 1) % kBuffers;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * std::int64_t{kFrame});
}
BENCHMARK(MemcpyFrames2448x2048)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMillisecond);

// The goal ratio, from the stream and memcpy measured by turns: the memory's bandwidth on a shared
// machine drifts by half from one second to the next, so each stream window stands beside the mean of
// the memcpy windows on either side of it, and the median of those ratios is reported.
void LinuxFramesBesideMemcpy(benchmark::State& state) {
    Setup& s = setup();
    s.bus.driver().isochronous().setPacing(sim::IsochronousEngine::Pacing::Unpaced);
    const linuxfwtest::StreamShape shape = cameraShape(s);
    linuxfwtest::DriverStream stream(s.path, s.node, shape, true, 0, kBuffers);
    if (shape.packet == 0 || stream.started != os::status::Success ||
        stream.next(std::chrono::milliseconds(10000)).first != os::status::Success) {
        state.SkipWithError("the stream did not start");
        return;
    }
    std::vector<std::uint8_t> source(shape.frame, 0x5A);
    std::vector<std::vector<std::uint8_t>> ring(kBuffers, std::vector<std::uint8_t>(shape.frame));
    using Clock = std::chrono::steady_clock;
    const auto window = std::chrono::milliseconds(250);
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    auto copyRate = [&] {
        std::size_t n = 0;
        const auto from = Clock::now();
        while (Clock::now() - from < window) {
            std::memcpy(ring[n++ % kBuffers].data(), source.data(), shape.frame);
            benchmark::ClobberMemory();
        }
        return n * static_cast<double>(shape.frame) / seconds(Clock::now() - from);
    };
    auto streamRate = [&] {
        // The buffers that completed while memcpy ran go round once first, uncounted.
        for (std::size_t i = 0; i < 2 * kBuffers; ++i)
            if (stream.next().first != os::status::Success) return -1.0;
        std::size_t frames = 0;
        const auto from = Clock::now();
        while (Clock::now() - from < window) {
            const auto r = stream.next();
            if (r.first != os::status::Success) return -1.0;
            frames += r.second > 0;
        }
        return frames * static_cast<double>(shape.frame) / seconds(Clock::now() - from);
    };
    constexpr int kTurns = 7;
    std::vector<double> ratios;
    for (auto _ : state) {
        double before = copyRate();
        for (int i = 0; i < kTurns; ++i) {
            const double streamed = streamRate();
            if (streamed < 0) {
                state.SkipWithError("no frame");
                return;
            }
            const double after = copyRate();
            ratios.push_back(streamed / ((before + after) / 2));
            before = after;
        }
    }
    std::sort(ratios.begin(), ratios.end());
    pairedRatio() = ratios[ratios.size() / 2];
    state.counters["median ratio"] = pairedRatio();
    state.counters["lowest"] = ratios.front();
    state.counters["highest"] = ratios.back();
}
BENCHMARK(LinuxFramesBesideMemcpy)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchratio::RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (pairedRatio() > 0)
        benchratio::report("linux_stream_2448x2048_vs_memcpy",
                           "frames through /dev/fw* at 2448x2048 / memcpy:", pairedRatio(), 0.7,
                           benchratio::Goal::AtLeast);
    else
        benchratio::notRun("linux_stream_2448x2048_vs_memcpy", "the paired stream and memcpy benchmark did not run");
    benchmark::Shutdown();
    return 0;
}
