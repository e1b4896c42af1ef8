// The GUI library in a host without Qt: every export is carried out on the library's own thread while
// the caller waits. Measured: the round trip of a call that does almost nothing there, the same call
// from two host threads at once, and a GUI context's whole life (which starts and ends the thread).
// Run without a display; the library picks the offscreen platform.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <zyn/zynvistrelgui.h>

namespace {

GuiContext sharedContext() {
    static GuiContext gui = [] {
        GuiContext made = nullptr;
        zyncamguiCreateContext(&made);
        return made;
    }();
    return gui;
}

void BM_CallRoundTrip(benchmark::State& state) {
    GuiContext gui = sharedContext();
    std::uint32_t shown = 0;
    for (auto _ : state) {
        if (zyncamguiGetSettingsWindowState(gui, &shown) != GuiOk) state.SkipWithError("call failed");
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallRoundTrip);
BENCHMARK(BM_CallRoundTrip)->Threads(2)->UseRealTime();

void BM_ContextLifeWithThreadStartAndEnd(benchmark::State& state) {
    for (auto _ : state) {
        GuiContext gui = nullptr;
        if (zyncamguiCreateContext(&gui) != GuiOk || zyncamguiDestroyContext(gui) != GuiOk)
            state.SkipWithError("context failed");
    }
}
// Registered last: the shared context above must not keep the thread alive meanwhile.
void BM_ContextLifeAfterTheShared(benchmark::State& state) {
    zyncamguiDestroyContext(sharedContext());
    BM_ContextLifeWithThreadStartAndEnd(state);
}
BENCHMARK(BM_ContextLifeAfterTheShared)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
