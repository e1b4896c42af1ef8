#include "api/nativeowner.h"

#include <QChildEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>
#include <QWindow>

#if __has_include(<xcb/xcb.h>)
#include <xcb/xcb.h>
#define ZYN_HAVE_XCB 1
#endif

namespace api {

namespace {

// True when the id names a window on the display the application is connected to.
bool windowExists(GuiNativeWindow native) {
#if defined(ZYN_HAVE_XCB)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || native > UINT32_MAX) return false;
    xcb_connection_t* connection = x11->connection();
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(native)), &error);
    const bool exists = reply != nullptr;
    std::free(reply);
    std::free(error);
    return exists;
#else
    (void)native;
    return false;
#endif
}

// Marks every top-level window made over the stand-in transient for the host's window before it is
// first mapped, and again whenever Qt rebuilds its native window.
class TransientWatcher : public QObject {
  public:
    TransientWatcher(QWidget* standIn, QWindow* foreign) : standIn_(standIn), foreign_(foreign) {
        standIn_->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == standIn_ && event->type() == QEvent::ChildAdded) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) child->installEventFilter(this);
        } else if (watched != standIn_ &&
                   (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->windowHandle()) {
                widget->windowHandle()->setTransientParent(foreign_);
                // Qt clears the property as it maps a window it does not count as transient, so it is
                // set once the window is up (window managers follow the change).
                QMetaObject::invokeMethod(
                    widget, [this, widget] { markTransient(widget->winId()); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

  private:
    // Qt names a transient parent to the X server only for dialogs and tool windows; the property is
    // set here for every kind of window.
    void markTransient(WId window) const {
#if defined(ZYN_HAVE_XCB)
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (!x11 || !x11->connection()) return;
        const auto owner = static_cast<xcb_window_t>(foreign_->winId());
        xcb_change_property(x11->connection(), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window),
                            XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
        xcb_flush(x11->connection());
#else
        (void)window;
#endif
    }

    QWidget* standIn_;
    QWindow* foreign_;
};

}  // namespace

NativeOwner::NativeOwner(GuiNativeWindow native) : native_(native) {}

NativeOwner::~NativeOwner() {
    watcher_.reset();
    standIn_.reset();  // takes any window still made over it along
    foreign_.reset();
}

GuiResult NativeOwner::make(GuiNativeWindow native, std::unique_ptr<NativeOwner>& out) {
    if (native != ZYN_GUI_NO_OWNER && !windowExists(native)) return GuiInvalidWindow;
    std::unique_ptr<NativeOwner> owner(new NativeOwner(native));
    owner->standIn_ = std::make_unique<QWidget>();
    owner->standIn_->setAttribute(Qt::WA_DontShowOnScreen);
    if (native != ZYN_GUI_NO_OWNER) {
        owner->foreign_.reset(QWindow::fromWinId(static_cast<WId>(native)));
        if (!owner->foreign_) return GuiInvalidWindow;
        owner->watcher_ = std::make_unique<TransientWatcher>(owner->standIn_.get(), owner->foreign_.get());
    }
    out = std::move(owner);
    return GuiOk;
}

GuiWindowHandle NativeOwner::handle() const {
    return standIn_.get();
}

}  // namespace api
