// The GUI library as a host without Qt uses it: the test makes no QApplication, so the library runs
// its windows on a thread of its own, and every call comes from the test's threads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "hostprocess.h"

namespace {

// Runs code on the library's thread, as a host callback from inside a window would. The code is
// handed over under a lock of this test's own, so the thread sanitizer sees the hand-over that Qt's
// uninstrumented event queue makes.
class OnLibraryThread : public QObject {
  public:
    static void run(std::function<void()> code) {
        static auto* runner = [] {
            auto* r = new OnLibraryThread;
            r->moveToThread(QCoreApplication::instance()->thread());
            return r;
        }();
        std::unique_lock hold(runner->lock_);
        runner->code_ = std::move(code);
        runner->done_ = false;
        QCoreApplication::postEvent(runner, new QEvent(QEvent::User));
        runner->changed_.wait(hold, [] { return runner->done_; });
    }

  protected:
    void customEvent(QEvent*) override {
        std::lock_guard hold(lock_);
        code_();
        done_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> code_;
    bool done_ = false;
};

struct HostWithoutQt : ::testing::Test {
    ZYNCameraContext* camera = nullptr;
    std::size_t threadsBefore = 0;

    void SetUp() override {
        hosttest::privateBus();
        ASSERT_EQ(QCoreApplication::instance(), nullptr);
        ASSERT_EQ(vistrelCreateContext(&camera), 0u);
        ASSERT_EQ(vistrelInitialize(camera, 0), 0u);
        threadsBefore = hosttest::threadCount();
    }
    void TearDown() override { EXPECT_EQ(vistrelDestroyContext(camera), 0u); }

    GuiContext openContext() {
        GuiContext gui = nullptr;
        EXPECT_EQ(zyncamguiCreateContext(&gui), 0u);
        return gui;
    }
    GuiWindowHandle noOwner(GuiContext gui) {
        GuiWindowHandle parent = nullptr;
        EXPECT_EQ(zyncamguiAttachNativeWindow(gui, ZYN_GUI_NO_OWNER, &parent), 0u);
        EXPECT_NE(parent, nullptr);
        return parent;
    }
    void openBoth(GuiContext gui, GuiWindowHandle parent) {
        ASSERT_EQ(zyncamguiCreateSettingsDialog(gui, 0, camera), 0u);
        ASSERT_EQ(zyncamguiToggleSettingsWindowState(gui, parent), 0u);
        ASSERT_EQ(zyncamguiCreateGraphWindow(gui), 0u);
        ASSERT_EQ(zyncamguiToggleGraphWindowState(gui, parent), 0u);
    }
    static std::uint32_t settingsShown(GuiContext gui) {
        std::uint32_t shown = 7;
        EXPECT_EQ(zyncamguiGetSettingsWindowState(gui, &shown), 0u);
        return shown;
    }
    static std::uint32_t graphShown(GuiContext gui) {
        std::uint32_t shown = 7;
        EXPECT_EQ(zyncamguiGetGraphWindowState(gui, &shown), 0u);
        return shown;
    }
};

TEST_F(HostWithoutQt, ModelessWindowsOpenAndTheThreadEndsWithTheLastContext) {
    GuiContext gui = openContext();
    EXPECT_NE(QCoreApplication::instance(), nullptr);  // the library's, on its own thread
    EXPECT_NE(QCoreApplication::instance()->thread(), QThread::currentThread());
    const GuiWindowHandle parent = noOwner(gui);
    GuiWindowHandle again = nullptr;
    EXPECT_EQ(zyncamguiAttachNativeWindow(gui, ZYN_GUI_NO_OWNER, &again), 0u);
    EXPECT_EQ(again, parent);
    openBoth(gui, parent);
    EXPECT_EQ(settingsShown(gui), 1u);
    EXPECT_EQ(graphShown(gui), 1u);
    // Destroyed with both windows open: the windows, the application and the thread go.
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(hosttest::threadCountSettlingAt(threadsBefore), threadsBefore);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 4u);  // no longer a context

    // The next context starts the thread again.
    gui = openContext();
    openBoth(gui, noOwner(gui));
    EXPECT_EQ(settingsShown(gui), 1u);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
    EXPECT_EQ(hosttest::threadCountSettlingAt(threadsBefore), threadsBefore);
}

// A host's capture thread goes on handing images to the graph window while another thread destroys
// the context: every image is taken (0) until the destroy, refused (4) after it, and none reaches a
// context that is gone. (The graph pages' thread pool, started by the first image, stays.)
TEST_F(HostWithoutQt, ImagesFedWhileTheContextIsDestroyedAreRefusedAfterIt) {
    std::vector<std::uint8_t> pixels(64 * 48, 0x80);
    ImageRecord image{};
    image.rows = 48;
    image.columns = 64;
    image.rowIncrement = 64;
    image.pixelFormat = PixelFormatMono8;
    image.data = pixels.data();
    for (int round = 0; round < 3; ++round) {
        GuiContext gui = openContext();
        openBoth(gui, noOwner(gui));
        ASSERT_EQ(zyncamguiUpdateGraphWindowImage(gui, camera, &image), 0u);
        std::atomic<bool> destroyed{false};
        std::atomic<int> taken{0}, refused{0}, wrong{0};
        std::thread feeder([&] {
            while (refused < 20 && wrong < 20) {
                const bool before = !destroyed;
                const GuiResult r = zyncamguiUpdateGraphWindowImage(gui, camera, &image);
                if (r == 0 && before) ++taken;
                else if (r == 4) ++refused;
                else ++wrong;
            }
        });
        while (taken < 20 && wrong == 0) std::this_thread::yield();
        EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
        destroyed = true;
        feeder.join();
        EXPECT_EQ(wrong.load(), 0);
    }
}

TEST_F(HostWithoutQt, CallsFromASecondHostThreadAndFromTheLibraryThreadItself) {
    GuiContext gui = openContext();
    const GuiWindowHandle parent = noOwner(gui);
    std::thread second([&] { openBoth(gui, parent); });
    second.join();
    EXPECT_EQ(settingsShown(gui), 1u);
    // A call made on the library's thread (a host callback from inside a window) runs in place.
    std::uint32_t shownThere = 7;
    GuiResult there = 99;
    OnLibraryThread::run([&] { there = zyncamguiGetGraphWindowState(gui, &shownThere); });
    EXPECT_EQ(there, 0u);
    EXPECT_EQ(shownThere, 1u);
    std::thread closing([&] { EXPECT_EQ(zyncamguiToggleSettingsWindowState(gui, nullptr), 0u); });
    closing.join();
    EXPECT_EQ(settingsShown(gui), 0u);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
}

TEST_F(HostWithoutQt, WindowsClosedByTheUserAreClosedForTheHost) {
    GuiContext gui = openContext();
    openBoth(gui, noOwner(gui));
    int closed = 0;
    OnLibraryThread::run([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            w->close();  // the close box: the window takes itself down
            ++closed;
        }
    });
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(settingsShown(gui), 0u);
    EXPECT_EQ(graphShown(gui), 0u);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
    EXPECT_EQ(hosttest::threadCountSettlingAt(threadsBefore), threadsBefore);
}

TEST_F(HostWithoutQt, TwoContextsAtOnceKeepTheirOwnWindows) {
    GuiContext first = openContext();
    GuiContext second = openContext();
    ASSERT_NE(first, second);
    openBoth(first, noOwner(first));
    openBoth(second, noOwner(second));
    EXPECT_EQ(zyncamguiToggleGraphWindowState(first, noOwner(first)), 0u);  // closes the first's only
    EXPECT_EQ(graphShown(first), 0u);
    EXPECT_EQ(graphShown(second), 1u);
    EXPECT_EQ(zyncamguiDestroyContext(first), 0u);
    EXPECT_EQ(settingsShown(second), 1u);  // the thread serves the one left
    EXPECT_EQ(zyncamguiDestroyContext(second), 0u);
    EXPECT_EQ(hosttest::threadCountSettlingAt(threadsBefore), threadsBefore);
}

TEST_F(HostWithoutQt, WindowsThatDoNotExistGiveAnErrorCode) {
    GuiContext gui = openContext();
    ASSERT_EQ(zyncamguiCreateSettingsDialog(gui, 0, camera), 0u);
    GuiWindowHandle parent = nullptr;
    // Offscreen there are no native windows at all; under X a free id names none either.
    EXPECT_EQ(zyncamguiAttachNativeWindow(gui, 0x7fffff01u, &parent), 7u);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(zyncamguiAttachNativeWindow(gui, ZYN_GUI_NO_OWNER, nullptr), 3u);
    EXPECT_EQ(zyncamguiAttachNativeWindow(nullptr, ZYN_GUI_NO_OWNER, &parent), 4u);
    int notAWindow = 0;
    EXPECT_EQ(zyncamguiToggleSettingsWindowState(gui, &notAWindow), 7u);
    EXPECT_EQ(zyncamguiToggleGraphWindowState(gui, &notAWindow), 7u);
    EXPECT_EQ(zyncamguiShowInfoDlg(gui, camera, &notAWindow, nullptr), 7u);
    EXPECT_EQ(settingsShown(gui), 0u);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
}

TEST_F(HostWithoutQt, ModalDialogBlocksTheCallerUntilEndedFromAnotherThread) {
    GuiContext gui = openContext();
    EXPECT_EQ(zyncamguiEndModal(gui, 2), 1u);  // none runs
    std::uint32_t serial = 9;
    std::intptr_t result = 9;
    std::thread ender([&] {
        while (zyncamguiEndModal(gui, 2) != 0u) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, camera, &serial, &result), 0u);
    ender.join();
    EXPECT_EQ(result, 2);
    EXPECT_EQ(serial, 0u);
    EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
}

TEST_F(HostWithoutQt, DestroyingTheContextDuringItsModalDialogEndsTheDialogFirst) {
    GuiContext gui = openContext();
    openBoth(gui, noOwner(gui));
    std::uint32_t serial = 9;
    std::intptr_t result = 9;
    std::thread destroyer([&] {
        bool running = false;
        while (!running) {
            OnLibraryThread::run([&] { running = QApplication::activeModalWidget() != nullptr; });
        }
        EXPECT_EQ(zyncamguiDestroyContext(gui), 0u);
    });
    EXPECT_EQ(zyncamguiShowCameraSelectionModal(gui, camera, &serial, &result), 0u);
    destroyer.join();
    EXPECT_EQ(result, 2);  // cancelled by the destruction
    std::uint32_t shown = 7;
    EXPECT_EQ(zyncamguiGetSettingsWindowState(gui, &shown), 4u);  // gone once the dialog returned
    EXPECT_EQ(hosttest::threadCountSettlingAt(threadsBefore), threadsBefore);
}

}  // namespace
