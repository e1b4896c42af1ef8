// Render time of the simulated sensor's frames, per frame, at 640 x 480 (the colour camera's power-up
// mode), 2448 x 2048 (the 5-megapixel camera's full sensor), the spherical camera's six stacked images
// of 1024 x 768 and the stereo camera's two 640 x 480 views woven into 16-bit pixels: a frame of unchanged settings (a copy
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

// A camera of the bus that `profile` makes, in its power-up mode or in fixed mode format/mode.
struct Choice {
    const char* profile;
    std::uint32_t index = 0, format = 0, mode = 0, rate = 0;  // rate: the mode's fastest
    bool fixed = false;
};

Camera camera(const Choice& choice) {
    Camera c;
    c.bus = std::make_unique<sim::TestBus>(std::initializer_list<sim::CameraChoice>{{choice.profile, 1234}});
    sim::SimCamera& cam = c.bus->camera(choice.index);
    c.state = cam.streamState();
    if (choice.fixed) {
        c.state.format = choice.format;
        c.state.mode = choice.mode;
        c.state.rate = choice.rate;
    }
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

Choice choiceOf(const benchmark::State& state) {
    switch (state.range(0)) {
        case 0: return {"colour-f7"};
        case 1: return {"mono-5mp"};
        case 2: return {"adapter", 1, 5, 0, 2, true};
        default: return {"stereo2", 0, 5, 1, 4, true};
    }
}

// Frame after frame of one stream; with `changing`, the gain differs from each frame to the next.
void renderFrames(benchmark::State& state, bool changing) {
    Camera c = camera(choiceOf(state));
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
BENCHMARK(BM_RenderUnchangedFrame)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_RenderAfterASettingChanged(benchmark::State& state) { renderFrames(state, true); }
BENCHMARK(BM_RenderAfterASettingChanged)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The first frame of a mode: the still scene sampled at its pixels as well.
void BM_RenderFirstFrameOfAMode(benchmark::State& state) {
    Camera c = camera(choiceOf(state));
    std::vector<std::uint8_t> out(c.geometry.frameBytes);
    for (auto _ : state) {
        sim::FramePattern pattern;
        pattern.prepare(c.geometry, c.settings, 0, 0);
        pattern.copy(out.data(), 0, c.geometry.frameBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(c.geometry.width) + "x" + std::to_string(c.geometry.height));
}
BENCHMARK(BM_RenderFirstFrameOfAMode)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
