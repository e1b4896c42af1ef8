// The C exports: each checks the GUI context handle (4 when null, or when it names no live context)
// and forwards to one operation of the context, returning its result unchanged. The operations run
// where the windows live (see uithread.h): in place for a Qt host, on the library's own
// user-interface thread for any other host.
#include <QApplication>
#include <QWidget>
#include <condition_variable>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <zyn/zynvistrelgui.h>

#include "api/uithread.h"
#include "api/vistrelgui.h"
#include "ui/graph/slicepool.h"
#include "ui/settings/settingsresources.h"
#include "ui/toolkit/application.h"
#include "ui/toolkit/dialog.h"

extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* library);
extern "C" void* __dso_handle;

namespace {

// A live context: how many modal runs of it are under way, whether the host has destroyed it
// meanwhile (it goes when the outermost run returns), and how many images host threads are handing
// it right now (it goes only after they are in).
struct Entry {
    std::unique_ptr<ZYNCameraGUI> gui;
    int modalDepth = 0;
    int feeding = 0;
    bool destroyed = false;
};

class Library {
  public:
    // Unload: contexts the host left behind go on the thread of their windows.
    ~Library() { shutdown(); }
    void shutdown() {
        ui_.stop([this] {
            destroyAll();
            return GuiResult{GuiOk};
        });
    }

    // Runs op on the windows' thread with the live context behind gui. Contexts live on a running
    // thread, so a handle that finds none names no context.
    template <typename Op>
    GuiResult with(GuiContext gui, Op op) {
        if (!gui) return GuiInvalidContext;
        return ui_.run(
            [&]() -> GuiResult {
                Entry* entry = find(gui);
                return entry ? GuiResult{op(*entry->gui)} : GuiResult{GuiInvalidContext};
            },
            false, GuiInvalidContext);
    }

    GuiResult create(GuiContext* out) {
        if (!out) return GuiInvalidArgument;
        const GuiResult result = ui_.run([&]() -> GuiResult {
            std::unique_ptr<ZYNCameraGUI> gui(new (std::nothrow) VistrelGUI);
            if (!gui) return GuiOutOfMemory;
            std::lock_guard hold(lock_);
            *out = gui.get();  // the host's until zyncamguiDestroyContext
            live_[gui.get()].gui = std::move(gui);
            return GuiOk;
        });
        stopWhenIdle();
        return result;
    }

    GuiResult destroy(GuiContext gui) {
        if (!gui) return GuiInvalidContext;
        const GuiResult result = ui_.run(
            [&]() -> GuiResult {
                std::unique_ptr<ZYNCameraGUI> gone;
                {
                    std::unique_lock hold(lock_);
                    auto it = live_.find(gui);
                    if (it == live_.end() || it->second.destroyed) return GuiInvalidContext;
                    it->second.destroyed = true;
                    // Its modal dialog is on the stack below: end it; the context goes when it returns.
                    if (it->second.modalDepth == 0) gone = take(it, hold);
                }
                if (!gone) gui->EndModal(toolkit::Dialog::kCancel);
                return GuiOk;  // gone takes the windows, pages and dialogs along
            },
            false, GuiInvalidContext);
        stopWhenIdle();
        return result;
    }

    // A modal run: the context stays alive under it even if the host destroys it from inside.
    template <typename Op>
    GuiResult modal(GuiContext gui, Op op) {
        if (!gui) return GuiInvalidContext;
        const GuiResult result = ui_.run(
            [&]() -> GuiResult {
                Entry* entry = find(gui);
                if (!entry) return GuiInvalidContext;
                ++entry->modalDepth;
                const GuiResult r = op(*entry->gui);
                std::unique_ptr<ZYNCameraGUI> gone;
                {
                    std::unique_lock hold(lock_);
                    auto it = live_.find(gui);
                    if (it != live_.end() && --it->second.modalDepth == 0 && it->second.destroyed)
                        gone = take(it, hold);
                }
                return r;
            },
            false, GuiInvalidContext);
        stopWhenIdle();
        return result;
    }

    // Ends a modal run from any thread; the call waits for a loop that is busy in that very run.
    GuiResult endModal(GuiContext gui, int code) {
        // A Qt host's windows are its own thread's business.
        if (!ui_.running() && QCoreApplication::instance() && !toolkit::Application::onWindowThread())
            return GuiFailed;
        return with(gui, [code](ZYNCameraGUI& g) { return g.EndModal(code) ? GuiOk : GuiFailed; });
    }

    // Runs op on the calling thread with the live context behind gui, which stays alive until op
    // returns: a destroy meanwhile waits for it. For calls that never wait on the windows' thread.
    template <typename Op>
    GuiResult feed(GuiContext gui, Op op) {
        if (!gui) return GuiInvalidContext;
        ZYNCameraGUI* target = nullptr;
        {
            std::lock_guard hold(lock_);
            auto it = live_.find(gui);
            if (it == live_.end() || it->second.destroyed) return GuiInvalidContext;
            ++it->second.feeding;
            target = it->second.gui.get();
        }
        const GuiResult r = op(*target);
        {
            std::lock_guard hold(lock_);
            --live_.at(gui).feeding;  // still there: taking it waits for this
        }
        fed_.notify_all();
        return r;
    }

    bool ownThread() const { return ui_.running(); }
    // Whether gui names a live context now (any thread).
    bool live(GuiContext gui) { return gui && find(gui) != nullptr; }

  private:
    // Removes a destroyed context from the table once no host thread feeds it any more.
    std::unique_ptr<ZYNCameraGUI> take(std::map<ZYNCameraGUI*, Entry>::iterator it, std::unique_lock<std::mutex>& hold) {
        fed_.wait(hold, [&] { return it->second.feeding == 0; });
        std::unique_ptr<ZYNCameraGUI> gone = std::move(it->second.gui);
        live_.erase(it);
        return gone;
    }

    Entry* find(GuiContext gui) {
        std::lock_guard hold(lock_);
        auto it = live_.find(gui);
        return it == live_.end() || it->second.destroyed ? nullptr : &it->second;
    }

    // The library's thread ends with the last context; the next context starts another.
    void stopWhenIdle() {
        if (!ui_.running()) return;
        {
            std::lock_guard hold(lock_);
            if (!live_.empty()) return;
        }
        ui_.stop([this] {
            std::lock_guard hold(lock_);
            return live_.empty() ? GuiResult{GuiOk} : GuiResult{GuiFailed};
        });
    }

    void destroyAll() {
        std::vector<std::unique_ptr<ZYNCameraGUI>> gone;
        std::vector<ZYNCameraGUI*> inModal;
        {
            std::unique_lock hold(lock_);
            for (auto it = live_.begin(); it != live_.end();) {
                const auto next = std::next(it);
                it->second.destroyed = true;
                if (it->second.modalDepth > 0)  // freed by its run as that returns
                    inModal.push_back(it->second.gui.get());
                else
                    gone.push_back(take(it, hold));
                it = next;
            }
        }
        for (ZYNCameraGUI* gui : inModal) gui->EndModal(toolkit::Dialog::kCancel);
    }

    std::mutex lock_;
    std::condition_variable fed_;
    std::map<ZYNCameraGUI*, Entry> live_;
    api::UiThread ui_;  // last member: it stops first, while the contexts' table is still there
};

Library gLibrary;

// Exit: the handlers run in the reverse order of their registration, so the library's windows must
// go before the Qt statics that making them registered. The handler is registered again after the
// first window of each kind has been made on the library's thread, so it runs ahead of all of them;
// a second run (and the one at unload) finds nothing left to do.
// Registered with this library's own handle, so that unloading it runs the handler too.
void exitHandler(void*) {
    gLibrary.shutdown();
}
GuiResult shutDownAtExit(std::once_flag& kind, GuiResult result) {
    if (!gLibrary.ownThread()) return result;
    std::call_once(kind, [] { __cxa_atexit(exitHandler, nullptr, &__dso_handle); });
    return result;
}
std::once_flag gModalMade, gSettingsMade, gGraphMade, gInfoMade, gImageFed;

bool prepareWindows() {
    settings::initResources();
    return toolkit::Application::ensure();
}

// A parent handle is the host's QWidget* or a stand-in from zyncamguiAttachNativeWindow: anything
// else names no window. Only compared, never followed.
bool knownWindow(GuiWindowHandle parent) {
    if (!parent) return true;
    const QWidgetList widgets = QApplication::allWidgets();
    return widgets.contains(static_cast<QWidget*>(parent));
}

}  // namespace

extern "C" {

GuiResult zyncamguiCreateContext(GuiContext* out) {
    return gLibrary.create(out);
}

GuiResult zyncamguiDestroyContext(GuiContext gui) {
    return gLibrary.destroy(gui);
}

GuiResult zyncamguiShowCameraSelectionModal(GuiContext gui, ZYNCameraContext* camera,
                                            uint32_t* selectedSerial, intptr_t* dialogResult) {
    return shutDownAtExit(gModalMade, gLibrary.modal(gui, [&](ZYNCameraGUI& g) {
        return g.ShowCameraSelectionModal(camera, selectedSerial, dialogResult);
    }));
}

GuiResult zyncamguiCreateSettingsDialog(GuiContext gui, intptr_t, ZYNCameraContext* camera) {
    return gLibrary.with(gui, [&](ZYNCameraGUI& g) { return g.CreateSettingsDialog(camera); });
}

GuiResult zyncamguiInitializeSettingsDialog(GuiContext gui, ZYNCameraContext* camera) {
    return gLibrary.with(gui, [&](ZYNCameraGUI& g) { return g.CreateSettingsDialog(camera); });
}

GuiResult zyncamguiToggleSettingsWindowState(GuiContext gui, GuiWindowHandle parent) {
    return shutDownAtExit(gSettingsMade, gLibrary.with(gui, [&](ZYNCameraGUI& g) -> GuiResult {
        if (!prepareWindows()) return GuiFailed;
        if (!knownWindow(parent)) return GuiInvalidWindow;
        return g.ToggleSettingsWindowState(parent);
    }));
}

GuiResult zyncamguiGetSettingsWindowState(GuiContext gui, uint32_t* shown) {
    return gLibrary.with(gui, [&](ZYNCameraGUI& g) { return g.GetSettingsWindowState(shown); });
}

GuiResult zyncamguiSetSettingsWindowHelpPrefix(GuiContext gui, const char* prefix) {
    return gLibrary.with(gui, [&](ZYNCameraGUI& g) { return g.SetSettingsWindowHelpPrefix(prefix); });
}

GuiResult zyncamguiShowInfoDlg(GuiContext gui, ZYNCameraContext* camera, GuiWindowHandle parent,
                               const char* extraText) {
    return shutDownAtExit(gInfoMade, gLibrary.modal(gui, [&](ZYNCameraGUI& g) -> GuiResult {
        if (!prepareWindows()) return GuiDialogFailed;
        if (!knownWindow(parent)) return GuiInvalidWindow;
        return g.ShowInfoDlg(camera, parent, extraText);
    }));
}

GuiResult zyncamguiCreateGraphWindow(GuiContext gui) {
    return gLibrary.with(gui, [](ZYNCameraGUI& g) { return g.CreateGraphWindow(); });
}

GuiResult zyncamguiToggleGraphWindowState(GuiContext gui, GuiWindowHandle parent) {
    return shutDownAtExit(gGraphMade, gLibrary.with(gui, [&](ZYNCameraGUI& g) -> GuiResult {
        if (!prepareWindows()) return GuiDialogFailed;
        if (!knownWindow(parent)) return GuiInvalidWindow;
        return g.ToggleGraphWindowState(parent);
    }));
}

// Any thread, straight to the graph sheet: the image is copied under the sheet's own lock.
GuiResult zyncamguiUpdateGraphWindowImage(GuiContext gui, ZYNCameraContext* camera,
                                          const ImageRecord* image) {
    // A destroyed context is refused before its memory is touched; a destroy that races with this call
    // is the host's fault, as the header says.
    if (!gLibrary.live(gui)) return GuiInvalidContext;
    if (gLibrary.ownThread()) {
        // The graph pages share a pool of threads, started by the first image they count. Started
        // here instead, before the image reaches them, it goes after the windows that use it.
        std::call_once(gImageFed, [] {
            graph::SlicePool::shared();
            __cxa_atexit(exitHandler, nullptr, &__dso_handle);
        });
    }
    return gLibrary.feed(gui, [&](ZYNCameraGUI& g) { return g.UpdateGraphWindowImage(camera, image); });
}

GuiResult zyncamguiGetGraphWindowState(GuiContext gui, uint32_t* shown) {
    return gLibrary.with(gui, [&](ZYNCameraGUI& g) { return g.GetGraphWindowState(shown); });
}

GuiResult zyncamguiAttachNativeWindow(GuiContext gui, GuiNativeWindow native, GuiWindowHandle* parent) {
    return gLibrary.with(gui, [&](ZYNCameraGUI& g) -> GuiResult {
        if (!prepareWindows()) return GuiFailed;
        return g.AttachNativeWindow(native, parent);
    });
}

GuiResult zyncamguiEndModal(GuiContext gui, intptr_t dialogResult) {
    return gLibrary.endModal(gui, static_cast<int>(dialogResult));
}

}  // extern "C"
