/*
 * Builds a Qt widget and its controls from a dialog template and keeps this object in step with
 * that widget until either goes. create() and createOver() end in build(), which makes the widget,
 * the message target, the controls and the event bridge, then runs onInitDialog. destroy(),
 * widgetLost() and the destructor end in teardown(), which undoes that. The widget pointer in
 * widget_ decides whether the window exists, and calls that need the widget test it first. Hooks
 * started from here run inside a DispatchScope, which teardown() consults to delete the widget now
 * or later.
 */
#include "ui/toolkit/window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>

#include "ui/toolkit/application.h"
#include "ui/toolkit/clock.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/dispatchscope.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/messagetarget.h"
#include "ui/toolkit/progressbar.h"
#include "ui/toolkit/qtchild.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/treeview.h"
#include "ui/toolkit/windowbridge.h"

namespace toolkit {

// The QPointer turns null by itself when Qt deletes the widget, so exists() is right even after a
// deletion from outside.
struct Window::WidgetRef {
    QPointer<QWidget> widget;
    // The link from the widget's destroyed signal to widgetLost(); teardown() cuts it before
    // deleting the widget itself.
    QMetaObject::Connection lost;
};

namespace {
std::vector<Window*>& live() {
    static std::vector<Window*> windows;
    return windows;
}

QRect toQRect(const Rect& r) {
    return QRect(r.left, r.top, r.width(), r.height());
}
// Adds the width to the left edge because QRect::right() is one pixel short of it: left 10 and
// width 5 give right 15 here, where QRect::right() says 14.
Rect fromQRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
}  // namespace

// widget_ is allocated here with a null widget inside, so exists() can be asked before the first
// create().
Window::Window(DialogTemplate dialogTemplate)
    : template_(std::move(dialogTemplate)), widget_(std::make_unique<WidgetRef>()) {}

Window::~Window() {
    // Hooks of a derived class are gone by now; only the widgets and timers are taken down.
    teardown();
    // Parent and children do not own each other, so both directions of the link are cut; the
    // children live on without a parent.
    if (parent_) std::erase(parent_->children_, this);
    for (Window* child : children_) child->parent_ = nullptr;
}

bool Window::create(Window* parent, bool childOfParent) {
    if (exists() || !Application::ensure()) return false;
    if (parent && !parent->exists()) return false;
    parent_ = parent;
    // destroy() leaves the entry in the parent's list, so a second create() under the same parent
    // must not add it twice.
    if (parent_ &&
        std::find(parent_->children_.begin(), parent_->children_.end(), this) == parent_->children_.end()) {
        parent_->children_.push_back(this);
    }
    return build(parent ? parent->widget() : nullptr, childOfParent && parent);
}

// A handle of 0 means no host, but a nonzero handle without a live widget fails, so the window
// does not open without the owner it was asked for.
bool Window::createOver(WindowHandle::Value hostParent) {
    if (exists() || !Application::ensure()) return false;
    QWidget* host = hostParent ? WindowHandle::resolve(hostParent) : nullptr;
    if (hostParent && !host) return false;
    return build(host, false);
}

// Qt::Window keeps a widget with a parent a top-level window over it; Qt::Widget places it inside
// the parent's client area.
QWidget* Window::makeWidget(QWidget* parent, bool child) {
    auto* w = qtChild<QWidget>(parent, child ? Qt::Widget : Qt::Window);
    return w;
}

bool Window::build(QWidget* parentWidget, bool child) {
    // Comes first, as the window size and each control rectangle below are converted from dialog
    // units with it.
    units_ = DialogUnits::forFont(template_.font);
    QWidget* w = makeWidget(parentWidget, child);
    widget_->widget = w;
    widget_->lost = QObject::connect(w, &QObject::destroyed, [this] { widgetLost(); });
    w->setFont(DialogUnits::qfont(template_.font));
    w->setWindowTitle(QString::fromStdString(template_.caption));
    // Without tracking, Qt reports mouse moves only while a button is held, and onMouse would miss
    // the rest.
    w->setMouseTracking(true);
    const Size size = units_.toPixels(template_.size);
    w->resize(size.width, size.height);
    if (!child) {
        if (!resizable_) w->setFixedSize(size.width, size.height);
        if (minimum_) w->setMinimumSize(minimum_->width, minimum_->height);
        if (maximum_) {
            // A 0 is replaced by Qt's largest size, as it would otherwise squeeze the window to
            // nothing: a maximum of {800, 0} limits the width to 800 and leaves the height free.
            w->setMaximumSize(maximum_->width > 0 ? maximum_->width : QWIDGETSIZE_MAX,
                              maximum_->height > 0 ? maximum_->height : QWIDGETSIZE_MAX);
        }
        if (!icon_.empty()) w->setWindowIcon(QIcon(QString::fromStdString(icon_)));
    }
    // Each life of the window gets its own target, so a timer or close callback left from an
    // earlier life finds its target closed or gone and does not act on the new widget.
    target_ = std::make_shared<MessageTarget>(this);

    for (const ControlTemplate& t : template_.controls) {
        auto control = Control::create(*this, t, w, units_.toPixels(t.rect));
        // The first control with a positive id gets the number. Later ones with the same id, and
        // those with id 0 or below, are kept alive in unnumbered_, where item() does not find
        // them.
        if (t.id > 0 && !controls_.count(t.id))
            controls_[t.id] = std::move(control);
        else
            unnumbered_.push_back(std::move(control));
    }
    // Group boxes are frames behind the controls they surround, whatever their place in the template.
    for (auto* list : {&unnumbered_}) {
        for (auto& c : *list)
            if (c->kind() == ControlKind::GroupBox) c->widget()->lower();
    }
    for (auto& [id, c] : controls_)
        if (c->kind() == ControlKind::GroupBox) c->widget()->lower();

    bridge_ = std::make_unique<WindowBridge>(*this);
    // Installed after the controls are made, so the hooks that Qt events trigger find the full
    // set.
    w->installEventFilter(bridge_.get());
    live().push_back(this);
    {
        DispatchScope scope;
        onInitDialog();
    }
    // False when onInitDialog destroyed the window.
    return exists();
}

void Window::destroy() {
    if (!exists()) return;
    // Children first, as their windows go with this one's; each sees its controls in onDestroy.
    std::vector<Window*> children = children_;
    // Walks a copy, since onDestroy hooks may create windows and so change children_. A child that
    // does not exist returns at once.
    for (Window* child : children) child->destroy();
    {
        DispatchScope scope;
        onDestroy();
    }
    teardown();
}

// Runs again harmlessly when nothing is left, as in the destructor after destroy(). The order
// matters: callbacks are silenced first, then the toolkit objects go, then the widget.
void Window::teardown() {
    for (auto& [id, timer] : timers_) timer.clock->stop(timer.token);
    timers_.clear();
    // Closed as well as released, because another thread may still hold the pointer; a callback
    // that manages to lock it must then see open() false.
    if (target_) target_->close();
    target_.reset();
    std::erase(live(), this);
    QWidget* w = widget_->widget.data();
    if (w) {
        // Otherwise deleting the widget below would call widgetLost() and enter teardown() again.
        QObject::disconnect(widget_->lost);
        if (hasCapture_) w->releaseMouse();
    }
    hasCapture_ = false;
    // Qt drops a deleted event filter, so the hide() below no longer reaches onShow.
    bridge_.reset();
    controls_.clear();
    unnumbered_.clear();
    radioGroups_.clear();
    widget_->widget = nullptr;
    if (w) {
        w->hide();
        // With a scope active, a hook or event handler may still be running on this widget, so
        // deletion waits for the event loop. Detaching it first keeps a parent deleted meanwhile
        // from taking it along.
        if (DispatchScope::active()) {
            w->setParent(nullptr);
            w->deleteLater();
        } else {
            std::unique_ptr<QWidget> owned(w);  // the window owns its widget; a child's parent lets go of it
        }
    }
}

void Window::widgetLost() {
    // The widget went with a parent the toolkit does not manage (a host window closed): no hooks run.
    widget_->widget = nullptr;
    // With the pointer null, teardown() skips its widget steps and clears only the toolkit's side.
    teardown();
}

bool Window::exists() const {
    return widget_->widget != nullptr;
}
QWidget* Window::widget() const {
    return widget_->widget.data();
}
WindowHandle::Value Window::handle() const {
    // The handle belongs to the widget, so the window has a new one after each create().
    return exists() ? WindowHandle::of(widget()) : 0;
}

std::vector<Window*> Window::liveWindows() {
    return live();
}

void Window::show(bool visible) {
    if (QWidget* w = widget()) w->setVisible(visible);
}

bool Window::isVisible() const {
    return exists() && widget()->isVisible();
}

// The template keeps the title, so it can be set before create() and survives destroy(); title()
// reads it from there.
void Window::setTitle(const std::string& title) {
    template_.caption = title;
    if (QWidget* w = widget()) w->setWindowTitle(QString::fromStdString(title));
}

std::string Window::title() const {
    return template_.caption;
}

Rect Window::windowRect() const {
    QWidget* w = widget();
    if (!w) return {};
    if (w->isWindow()) return fromQRect(w->frameGeometry());
    // A child has no frame, so its rectangle is its client area moved to screen pixels.
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    return fromQRect(QRect(origin, w->size()));
}

Rect Window::clientRect() const {
    QWidget* w = widget();
    return w ? Rect{0, 0, w->width(), w->height()} : Rect{};
}

void Window::setClientRect(const Rect& r) {
    QWidget* w = widget();
    if (!w) return;
    // A fixed size would make Qt clamp the new geometry to the old size, so the fixed size is
    // moved first.
    if (w->isWindow() && !resizable_) w->setFixedSize(r.width(), r.height());
    w->setGeometry(toQRect(r));
}

void Window::moveTo(int x, int y) {
    if (QWidget* w = widget()) w->move(x, y);
}

void Window::setClientSize(int width, int height) {
    QWidget* w = widget();
    if (!w) return;
    if (w->isWindow() && !resizable_)
        w->setFixedSize(width, height);
    else
        w->resize(width, height);
}

void Window::invalidate() {
    if (QWidget* w = widget()) w->update();
}

void Window::invalidate(const Rect& r) {
    if (QWidget* w = widget()) w->update(toQRect(r));
}

void Window::updateNow() {
    if (QWidget* w = widget()) w->repaint();
}

void Window::setCapture() {
    if (QWidget* w = widget()) {
        w->grabMouse();
        hasCapture_ = true;
    }
}

void Window::releaseCapture() {
    if (QWidget* w = widget(); w && hasCapture_) w->releaseMouse();
    hasCapture_ = false;
}

void Window::setResizable(bool resizable) {
    resizable_ = resizable;
    QWidget* w = widget();
    if (!w || !w->isWindow()) return;
    if (resizable) {
        // A fixed size in Qt is a minimum equal to the maximum, so both have to be set anew before
        // the user can resize the window.
        w->setMinimumSize(minimum_ ? QSize(minimum_->width, minimum_->height) : QSize(0, 0));
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        w->setFixedSize(w->size());
    }
}

void Window::setClientSizeLimits(Size minimum, Size maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    QWidget* w = widget();
    if (!w) return;
    w->setMinimumSize(minimum.width, minimum.height);
    w->setMaximumSize(maximum.width > 0 ? maximum.width : QWIDGETSIZE_MAX,
                      maximum.height > 0 ? maximum.height : QWIDGETSIZE_MAX);
}

void Window::setIcon(const std::string& resourcePath) {
    icon_ = resourcePath;
    if (QWidget* w = widget()) w->setWindowIcon(QIcon(QString::fromStdString(resourcePath)));
}

Control* Window::item(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.get();
}

// Null when the id is unknown and also when the control is of another kind; the lookups below work
// the same way.
Slider* Window::slider(int id) const {
    return dynamic_cast<Slider*>(item(id));
}
ComboBox* Window::combo(int id) const {
    return dynamic_cast<ComboBox*>(item(id));
}
ListView* Window::listView(int id) const {
    return dynamic_cast<ListView*>(item(id));
}
TreeView* Window::tree(int id) const {
    return dynamic_cast<TreeView*>(item(id));
}
ProgressBar* Window::progress(int id) const {
    return dynamic_cast<ProgressBar*>(item(id));
}
TabControl* Window::tabs(int id) const {
    return dynamic_cast<TabControl*>(item(id));
}

Control* Window::addControl(const ControlTemplate& t, const Rect& pixels) {
    QWidget* w = widget();
    if (!w) return nullptr;
    auto control = Control::create(*this, t, w, pixels);
    Control* result = control.get();
    // Qt leaves a child hidden when it is added to a parent already on screen, so it is shown
    // explicitly.
    control->widget()->show();
    if (t.styles & style::Hidden) control->widget()->hide();
    if (t.id > 0)
        controls_[t.id] = std::move(control);
    else
        unnumbered_.push_back(std::move(control));
    return result;
}

// Made at the first request for a number and shared afterwards. The window must exist, as its
// widget owns the group.
QButtonGroup* Window::radioGroup(int group) {
    auto it = radioGroups_.find(group);
    if (it != radioGroups_.end()) return it->second;
    auto* g = qtChild<QButtonGroup>(widget());  // owned by the window widget
    g->setExclusive(true);
    radioGroups_[group] = g;
    return g;
}

void Window::setTimer(int id, int ms) {
    if (!exists()) return;
    killTimer(id);
    Clock& clock = Services::clock();
    std::weak_ptr<MessageTarget> alive = target_;
    const int token = clock.start(ms, [this, id, alive] {
        auto target = alive.lock();
        // The target is tested before timers_, because this may already be deleted when the clock
        // calls.
        if (!target || !target->open() || !timers_.count(id)) return;
        DispatchScope scope;
        onTimer(id);
    });
    // The clock is stored with the token, so the timer is stopped on the clock that started it.
    timers_[id] = Timer{&clock, token};
}

void Window::killTimer(int id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    const Timer timer = it->second;
    timers_.erase(it);
    timer.clock->stop(timer.token);
}

bool Window::hasTimer(int id) const {
    return timers_.count(id) != 0;
}

bool Window::postMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    // The local copy keeps the target alive through the post.
    auto target = target_;
    return target && target->post(message, wParam, lParam);
}

std::intptr_t Window::sendMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (!exists()) return 0;
    DispatchScope scope;
    return onMessage(message, wParam, lParam);
}

void Window::deliverMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (!exists()) return;
    DispatchScope scope;
    onMessage(message, wParam, lParam);
}

bool Window::updateData(bool saveAndValidate) {
    if (!exists()) return false;
    DataExchange exchange(*this, saveAndValidate);
    doDataExchange(exchange);
    return true;
}

void Window::route(int id, Notify code, std::function<void(const Command&)> handler) {
    routes_.push_back(Route{id, code, std::move(handler)});
}

void Window::onCommand(const Command& command) {
    for (const Route& r : routes_) {
        // Each matching route runs, in the order added. A handler must not call route(), as
        // growing routes_ would move the entries being walked.
        if (r.id == command.id && r.code == command.code) r.handler(command);
    }
}

// An override keeps the window open by not calling destroy(); requestClose() does not look at the
// result.
bool Window::onClose() {
    destroy();
    return true;
}

void Window::requestClose() {
    // Deferred: the close event is still being delivered to the widget onClose may delete.
    std::weak_ptr<MessageTarget> alive = target_;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive] {
            auto target = alive.lock();
            // Covers a window destroyed, or destroyed and created again, between the close event
            // and this call.
            if (!target || !target->open()) return;
            DispatchScope scope;
            onClose();
        },
        Qt::QueuedConnection);
}

void Window::dispatchCommand(const Command& command) {
    if (!exists()) return;
    // Lets the handler destroy the window: the widget is then deleted later, not under the control
    // that is still reporting. The two functions below rely on the same.
    DispatchScope scope;
    onCommand(command);
}

void Window::dispatchScroll(int controlId, int position) {
    if (!exists()) return;
    DispatchScope scope;
    onScroll(controlId, position);
}

void Window::dispatchDrawItem(int controlId, Painter& painter, const Rect& area) {
    if (!exists()) return;
    DispatchScope scope;
    onDrawItem(controlId, painter, area);
}

}  // namespace toolkit
