// The settings window's costs against a trivial Qt dialog opened in the same run: opening the window
// with the General page shown, and one refresh of all property rows (what the page's timer does every
// 500 ms). Each settings benchmark reports its time as a multiple of the trivial dialog's
// (x_trivial_dialog).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"
#include "ui/pages/generaldlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"

namespace {

using Clock = std::chrono::steady_clock;

// Opens a dialog with a label and a button, lets it paint, closes it.
void openTrivialDialog() {
    auto dialog = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(dialog.get());
    layout->addWidget(new QLabel("Camera settings", dialog.get()));
    layout->addWidget(new QPushButton("OK", dialog.get()));
    dialog->show();
    QApplication::processEvents();
    dialog->close();
}

double trivialDialogSeconds() {
    static const double seconds = [] {
        for (int i = 0; i < 20; ++i) openTrivialDialog();  // warm fonts and styles
        constexpr int kRuns = 200;
        const auto start = Clock::now();
        for (int i = 0; i < kRuns; ++i) openTrivialDialog();
        return std::chrono::duration<double>(Clock::now() - start).count() / kRuns;
    }();
    return seconds;
}

void TrivialQtDialog_Open(benchmark::State& state) {
    for (auto _ : state) openTrivialDialog();
    state.counters["x_trivial_dialog"] = 1.0;
}
BENCHMARK(TrivialQtDialog_Open)->Unit(benchmark::kMicrosecond);

// The General page in the settings sheet over a simulated colour camera.
struct Settings {
    sim::TestBus bus{{"colour-f7", 1234}};
    ZYNCameraContext ctx;
    PropertyManager manager;
    CGeneralDlgPage page;
    CGUIPropertySheet sheet;
    VistrelResult bound = VistrelFailed;
    Settings() {
        ctx.busMaster->Refresh();
        bound = vistrelInitializeFromSerialNumber(&ctx, 1234);
        manager.attachCamera(&ctx);
        page.bindCamera(&ctx, &manager, nullptr);
        sheet.setTitle("Brevanthium BRV-20S4C (1234)");
        sheet.addSettingsPage(&page);
    }
    bool open() {
        if (bound != VistrelOk || !sheet.create()) return false;
        sheet.show(true);
        QApplication::processEvents();
        return page.exists();
    }
};

void report(benchmark::State& state, double seconds) {
    state.counters["x_trivial_dialog"] =
        seconds / static_cast<double>(state.iterations()) / trivialDialogSeconds();
}

void SettingsWindow_OpenWithGeneralPage(benchmark::State& state) {
    Settings s;
    trivialDialogSeconds();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!s.open()) state.SkipWithError("the settings window did not open");
        s.sheet.destroy();
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds);
}
BENCHMARK(SettingsWindow_OpenWithGeneralPage)->Unit(benchmark::kMicrosecond);

void SettingsWindow_RefreshAllRows(benchmark::State& state) {
    Settings s;
    trivialDialogSeconds();
    if (!s.open()) state.SkipWithError("the settings window did not open");
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        s.manager.refreshAll(s.page);
        QApplication::processEvents();  // the repaint of what changed
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    report(state, seconds);
    // What one refresh costs the camera: register reads that reached it.
    s.bus.camera(0).clearAccessLog();
    s.manager.refreshAll(s.page);
    state.counters["camera_reads"] = static_cast<double>(s.bus.camera(0).accessLog().size());
    s.sheet.destroy();
}
BENCHMARK(SettingsWindow_RefreshAllRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
