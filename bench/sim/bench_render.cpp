// Render time of the simulated sensor's frames, per frame, at 640 x 480 (the colour camera's power-up
// mode) and 2448 x 2048 (the 5-megapixel camera's full sensor): a frame of unchanged settings (a copy
// of a kept frame and the turning bar), and a frame after a change of settings (new value tables and
// the whole picture shaded again, as while auto exposure converges). The counter fastest_frame_ms is
// the camera's shortest frame period in that mode, which a changed frame must render within.
#include <benchmark/benchmark.h>

#include <memory>

#include "sim/driver/framepattern.h"
#include "sim/driver/testbus.h"

namespace {

struct Camera {
    std::unique_ptr<sim::TestBus> bus;
    sim::StreamState state;
    sim::FrameGeometry geometry;
    sim::SensorSettings settings;
    double fastestFrameMs = 0;
};

Camera camera(const char* profile) {
    Camera c;
    c.bus = std::make_unique<sim::TestBus>(std::initializer_list<sim::CameraChoice>{{profile, 1234}});
    sim::SimCamera& cam = c.bus->camera(0);
    c.state = cam.streamState();
    c.geometry = sim::FrameGeometry::of(c.state);
    c.settings = sim::SensorSettings::read(cam, c.state, c.geometry);
    c.fastestFrameMs = static_cast<double>(c.geometry.intervalUs) / 1000.0;
    if (c.state.format == 7) {
        // Format 7: the largest packet the mode allows (PACKET_PARA_INQ, low half) sets the fastest rate.
        const std::uint32_t csr = cam.registerValue(0x2E0 + 4 * c.state.format7.mode) * 4 - cam.identity().commandBase;
        const std::uint32_t largest = cam.registerValue(csr + 0x040) & 0xFFFF;
        if (largest) {
            const std::uint64_t packets = (c.geometry.frameBytes + largest - 1) / largest;
            c.fastestFrameMs = static_cast<double>(packets) * 0.125;
        }
    }
    return c;
}

const char* profileOf(const benchmark::State& state) { return state.range(0) == 0 ? "colour-f7" : "mono-5mp"; }

// Frame after frame of one stream; with `changing`, the gain differs from each frame to the next.
void renderFrames(benchmark::State& state, bool changing) {
    Camera c = camera(profileOf(state));
    sim::FramePattern pattern;
    std::vector<std::uint8_t> out(c.geometry.frameBytes);
    std::uint64_t sequence = 0, time = 0;
    pattern.prepare(c.geometry, c.settings, time, sequence);
    for (auto _ : state) {
        ++sequence;
        time += c.geometry.intervalUs;
        if (changing) c.settings.gainDb = (sequence & 1) ? 1.0 : 2.0;
        pattern.prepare(c.geometry, c.settings, time, sequence);
        pattern.copy(out.data(), 0, c.geometry.frameBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["fastest_frame_ms"] = c.fastestFrameMs;
    state.SetLabel(std::to_string(c.geometry.width) + "x" + std::to_string(c.geometry.height));
}

void BM_RenderUnchangedFrame(benchmark::State& state) { renderFrames(state, false); }
BENCHMARK(BM_RenderUnchangedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RenderAfterASettingChanged(benchmark::State& state) { renderFrames(state, true); }
BENCHMARK(BM_RenderAfterASettingChanged)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first frame of a mode: the still scene sampled at its pixels as well.
void BM_RenderFirstFrameOfAMode(benchmark::State& state) {
    Camera c = camera(profileOf(state));
    std::vector<std::uint8_t> out(c.geometry.frameBytes);
    for (auto _ : state) {
        sim::FramePattern pattern;
        pattern.prepare(c.geometry, c.settings, 0, 0);
        pattern.copy(out.data(), 0, c.geometry.frameBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(c.geometry.width) + "x" + std::to_string(c.geometry.height));
}
BENCHMARK(BM_RenderFirstFrameOfAMode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
