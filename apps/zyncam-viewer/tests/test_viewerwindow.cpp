// The main window over a real camera of the simulated bus: frames reach the live view from the
// capture thread, and every way of closing the window stops grabbing, stops the camera and closes
// the library's windows before the contexts go.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenuBar>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "viewerwindow.h"

namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "test_viewerwindow";
    static char* argv[] = {name, nullptr};
    // No display in the test run: the offscreen platform, as the viewer itself picks.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window remembers its settings: into a folder of this test process, not the user's.
    static const bool configured = [] {
        const QString base = qEnvironmentVariableIsEmpty("ZYN_TEST_TMP") ? QDir::tempPath() : qEnvironmentVariable("ZYN_TEST_TMP");
        const QString dir = QString("%1/viewerwindow-config/%2").arg(base).arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        qputenv("XDG_CONFIG_HOME", dir.toLocal8Bit());
        return true;
    }();
    (void)configured;
    // Never destroyed: the libraries' own statics may outlive any order we could give it at exit.
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

QAction* menuAction(QMainWindow& window, const QString& text) {
    for (QAction* a : window.menuBar()->findChildren<QAction*>()) {
        if (a->text().remove('&') == text) return a;
    }
    return nullptr;
}

struct Closing {
    const char* name;
    std::function<void(ViewerWindow&)> close;
};

void PrintTo(const Closing& closing, std::ostream* out) {
    *out << closing.name;
}

class ViewerWindowTest : public ::testing::TestWithParam<Closing> {
  protected:
    void SetUp() override {
        app();
        ASSERT_EQ(vistrelCreateContext(&camera_), VistrelOk);
        ASSERT_EQ(vistrelInitialize(camera_, 0), VistrelOk);
        ASSERT_EQ(vistrelGetCameraInfo(camera_, &info_), VistrelOk);
        ASSERT_EQ(zyncamguiCreateContext(&gui_), GuiOk);
        ASSERT_EQ(zyncamguiInitializeSettingsDialog(gui_, camera_), GuiOk);
    }
    void TearDown() override {
        if (gui_) zyncamguiDestroyContext(gui_);
        if (camera_) vistrelDestroyContext(camera_);
    }

    static std::uint32_t state(GuiResult (*get)(GuiContext, std::uint32_t*), GuiContext gui) {
        std::uint32_t shown = 99;
        EXPECT_EQ(get(gui, &shown), GuiOk);
        return shown;
    }

    ZYNCameraContext* camera_ = nullptr;
    GuiContext gui_ = nullptr;
    CameraInfo info_{};
};

TEST_P(ViewerWindowTest, ClosingStopsGrabbingTheCameraAndTheLibraryWindows) {
    ViewerWindow window(camera_, gui_, info_);
    window.show();
    ASSERT_TRUE(window.startCamera());
    ASSERT_TRUE(waitFor([&] { return window.framesShown() >= 2; })) << "no frame reached the live view";
    ASSERT_EQ(window.toggleSettings(), GuiOk);
    ASSERT_EQ(window.toggleGraphs(), GuiOk);
    EXPECT_EQ(state(zyncamguiGetSettingsWindowState, gui_), 1u);
    EXPECT_EQ(state(zyncamguiGetGraphWindowState, gui_), 1u);
    // The graph window is fed on the capture thread while both windows are up.
    const std::uint64_t before = window.frames();
    ASSERT_TRUE(waitFor([&] { return window.frames() >= before + 2; }));

    GetParam().close(window);
    QApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(state(zyncamguiGetSettingsWindowState, gui_), 0u);
    EXPECT_EQ(state(zyncamguiGetGraphWindowState, gui_), 0u);
    const std::uint64_t stopped = window.frames();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(window.frames(), stopped) << "frames were grabbed after the window closed";
    EXPECT_EQ(vistrelStop(camera_), static_cast<VistrelResult>(VistrelNotStarted)) << "the camera still runs";
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, ViewerWindowTest,
                         ::testing::Values(Closing{"CloseButton", [](ViewerWindow& w) { w.close(); }},
                                           Closing{"QuitMenu",
                                                   [](ViewerWindow& w) {
                                                       QAction* quit = menuAction(w, "Quit");
                                                       ASSERT_NE(quit, nullptr);
                                                       quit->trigger();
                                                   }}),
                         [](const ::testing::TestParamInfo<Closing>& info) {
                             return std::string(info.param.name);
                         });

TEST(ViewerWindowMenu, OffersTheSettingsGraphAndVersionWindows) {
    app();
    ZYNCameraContext* camera = nullptr;
    GuiContext gui = nullptr;
    ASSERT_EQ(vistrelCreateContext(&camera), VistrelOk);
    ASSERT_EQ(zyncamguiCreateContext(&gui), GuiOk);
    CameraInfo info{};
    {
        ViewerWindow window(camera, gui, info);
        for (const char* text : {"Settings...", "Graphs...", "Version Information...", "Quit"})
            EXPECT_NE(menuAction(window, text), nullptr) << text;
    }
    zyncamguiDestroyContext(gui);
    vistrelDestroyContext(camera);
}

}  // namespace
