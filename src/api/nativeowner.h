// A host's native top-level window as the owner of the library's windows. The library's windows are
// made over a stand-in widget that is never shown; each top-level window made over it is marked
// transient for the host's window as it is shown, so the window manager keeps it above that window.
// With no native window (ZYN_GUI_NO_OWNER) the stand-in owns nothing and the windows stand alone.
#pragma once

#include <cstdint>
#include <memory>

#include <zyn/zynvistrelgui.h>

class QObject;
class QWidget;
class QWindow;

namespace api {

class NativeOwner {
  public:
    // The owner for a native window id. GuiInvalidWindow when the id names no window of the display
    // the library is on (every id but ZYN_GUI_NO_OWNER where the platform has no window ids).
    static GuiResult make(GuiNativeWindow native, std::unique_ptr<NativeOwner>& out);
    ~NativeOwner();
    NativeOwner(const NativeOwner&) = delete;
    NativeOwner& operator=(const NativeOwner&) = delete;

    GuiNativeWindow native() const { return native_; }
    // What the exports take as the parent window.
    GuiWindowHandle handle() const;

  private:
    explicit NativeOwner(GuiNativeWindow native);

    GuiNativeWindow native_;
    std::unique_ptr<QWindow> foreign_;  // the host's window as Qt sees it; null for no owner
    std::unique_ptr<QWidget> standIn_;
    std::unique_ptr<QObject> watcher_;
};

}  // namespace api
