// A window built from a dialog template: numbered controls, handler hooks, timers, private messages and
// painting, the shape the pages are written in.
//
// Life: the object exists first; create() makes the widgets and calls onInitDialog; destroy() calls
// onDestroy on child windows first, then on this one, and removes the widgets. A window object may be
// created and destroyed many times. Everything here runs on the window thread, except posting through
// messageTarget(), which any thread may do.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/command.h"
#include "ui/toolkit/dialogtemplate.h"
#include "ui/toolkit/dialogunits.h"
#include "ui/toolkit/geometry.h"
#include "ui/toolkit/windowhandle.h"

class QWidget;
class QButtonGroup;

namespace toolkit {

class Control;
class Slider;
class ComboBox;
class ListView;
class TreeView;
class ProgressBar;
class TabControl;
class Painter;
class Clock;
class DataExchange;
class MessageTarget;
class WindowBridge;

class Window {
  public:
    explicit Window(DialogTemplate dialogTemplate);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Makes the window: a child of parent's client area when childOfParent, else a top-level window
    // over parent (or over nothing). False when it exists already or there is no QApplication.
    bool create(Window* parent = nullptr, bool childOfParent = false);
    // A top-level window over a host's window given by its handle (0: none).
    bool createOver(WindowHandle::Value hostParent);
    void destroy();
    bool exists() const;
    WindowHandle::Value handle() const;  // 0 while the window does not exist

    void show(bool visible = true);
    bool isVisible() const;
    void setTitle(const std::string& title);
    std::string title() const;
    Rect windowRect() const;  // frame, screen pixels
    Rect clientRect() const;  // (0, 0, width, height)
    // Client area position (in the parent's client pixels for a child, on screen for a top level) and size.
    void setClientRect(const Rect& r);
    void moveTo(int x, int y);
    void setClientSize(int width, int height);
    void invalidate();
    void invalidate(const Rect& r);
    void updateNow();  // paint pending invalid parts at once
    void setCapture();
    void releaseCapture();
    bool hasCapture() const { return hasCapture_; }
    void setResizable(bool resizable);
    void setClientSizeLimits(Size minimum, Size maximum);  // 0 in a field: no limit there
    void setIcon(const std::string& resourcePath);

    const DialogTemplate& dialogTemplate() const { return template_; }
    const DialogUnits& dialogUnits() const { return units_; }
    Rect mapDialogRect(const Rect& dialogUnits) const { return units_.toPixels(dialogUnits); }

    // The control with that id, or null when the window has none (or does not exist).
    Control* item(int id) const;
    Slider* slider(int id) const;
    ComboBox* combo(int id) const;
    ListView* listView(int id) const;
    TreeView* tree(int id) const;
    ProgressBar* progress(int id) const;
    TabControl* tabs(int id) const;
    // A control made at run time, at pixels in the client area (the window must exist).
    Control* addControl(const ControlTemplate& t, const Rect& pixels);

    // Window timers: onTimer(id) every ms on the services' clock; setting an id again restarts it.
    void setTimer(int id, int ms);
    void killTimer(int id);
    bool hasTimer(int id) const;

    // Private messages. postMessage queues onMessage on the window thread; sendMessage calls it now.
    bool postMessage(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    std::intptr_t sendMessage(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    // The posting target for other threads; keep the pointer, not the window.
    std::shared_ptr<MessageTarget> messageTarget() const { return target_; }

    // Data exchange between controls and members (doDataExchange). Lenient: unreadable numbers are 0,
    // nothing is ever shown to the user. Returns false when the window does not exist.
    bool updateData(bool saveAndValidate = true);

    // The handler table: code run for (control id, notification), consulted by the default onCommand.
    void route(int id, Notify code, std::function<void(const Command&)> handler);

    QWidget* widget() const;
    Window* parentWindow() const { return parent_; }

    // All windows that exist, in creation order (for test drivers and handle look-ups).
    static std::vector<Window*> liveWindows();

  protected:
    // Handler hooks, the window's messages. Defaults do nothing, except onCommand (the handler table).
    virtual bool onInitDialog() { return true; }
    virtual void onActivate(bool /*active*/) {}
    virtual void onShow(bool /*shown*/) {}
    virtual void onDestroy() {}
    virtual bool onClose();  // the user closed the window; default destroy()
    virtual void onCommand(const Command& command);
    virtual void onScroll(int /*controlId*/, int /*position*/) {}
    virtual void onTimer(int /*timerId*/) {}
    virtual void onPaint(Painter& /*painter*/) {}
    virtual void onDrawItem(int /*controlId*/, Painter& /*painter*/, const Rect& /*area*/) {}
    virtual void onMouse(const MouseEvent& /*event*/) {}
    virtual std::intptr_t onMessage(unsigned /*message*/, std::intptr_t /*wParam*/,
                                    std::intptr_t /*lParam*/) {
        return 0;
    }
    virtual void onSize(int /*width*/, int /*height*/) {}
    virtual void doDataExchange(DataExchange& /*exchange*/) {}

    // The widget class of this window; Dialog makes a QDialog.
    virtual QWidget* makeWidget(QWidget* parent, bool child);

  private:
    friend class Control;
    friend class MessageTarget;
    friend class WindowBridge;
    friend class OwnerDrawArea;

    bool build(QWidget* parentWidget, bool child);
    void dispatchCommand(const Command& command);
    void dispatchScroll(int controlId, int position);
    void dispatchDrawItem(int controlId, Painter& painter, const Rect& area);
    void deliverMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam);
    void requestClose();
    void widgetLost();
    void teardown();
    QButtonGroup* radioGroup(int group);

    struct Timer {
        Clock* clock;
        int token;
    };
    struct Route {
        int id;
        Notify code;
        std::function<void(const Command&)> handler;
    };

    DialogTemplate template_;
    DialogUnits units_;
    Window* parent_ = nullptr;
    std::vector<Window*> children_;
    struct WidgetRef;
    std::unique_ptr<WidgetRef> widget_;
    std::unique_ptr<WindowBridge> bridge_;
    std::map<int, std::unique_ptr<Control>> controls_;
    std::vector<std::unique_ptr<Control>> unnumbered_;
    std::map<int, QButtonGroup*> radioGroups_;
    std::map<int, Timer> timers_;
    std::vector<Route> routes_;
    std::shared_ptr<MessageTarget> target_;
    std::optional<Size> minimum_;
    std::optional<Size> maximum_;
    bool resizable_ = false;
    std::string icon_;
    bool hasCapture_ = false;
};

}  // namespace toolkit
