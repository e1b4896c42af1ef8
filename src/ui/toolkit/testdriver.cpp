/*
 * Stands in for the toolkit's services and feeds user input to live windows. A test first queues
 * its scripts and answers, then calls an action; handlers running during that action take answers
 * from the front of the queues, and the questions, requests, addresses and help paths they produce
 * are recorded for the test to check. Actions on a control find it through usable(), then call the
 * Qt widget directly or click at a computed point. Time passes only through advance(), which
 * finishes with drain(). The destructor reports whatever was queued but not used.
 */
#include "ui/toolkit/testdriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "ui/toolkit/application.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dialog.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/tabcontrol.h"
#include "ui/toolkit/window.h"

namespace toolkit {

namespace {
// Works on the half-open Rect: left 10 and right 30 give x = 20.
QPoint centre(const Rect& r) {
    return QPoint(r.left + r.width() / 2, r.top + r.height() / 2);
}

// Picks the answer that declines, so an unscripted question does not set off the action it asks
// about. A box with only an OK button has no such choice and gets Ok.
Answer refusal(Buttons buttons) {
    return buttons == Buttons::YesNo ? Answer::No : buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}
}  // namespace

// The application is ensured before anything else is set up. The services and the observer keep
// pointers to this object, so it must stay at one address until the destructor has taken them
// back.
TestDriver::TestDriver() {
    Application::ensure();
    Services::setMessageBox(this);
    Services::setFileDialog(this);
    Services::setShell(this);
    Services::setClock(&clock_);
    Dialog::setModalObserver([this](Dialog& dialog) {
        if (modalScripts_.empty()) {
            ADD_FAILURE() << "a modal dialog \"" << dialog.title() << "\" came up without a script";
            dialog.end(Dialog::kCancel);
            return;
        }
        // The script leaves the queue before it runs. If it opens a second modal dialog, that one
        // takes the next script instead of running this one again.
        auto script = std::move(modalScripts_.front());
        modalScripts_.pop_front();
        script(dialog);
        // A script may destroy the dialog as well as end it, so existence is tested before
        // visibility. A dialog still showing here would keep its modal loop running and hang the
        // test.
        if (dialog.exists() && dialog.isVisible()) {
            ADD_FAILURE() << "the script of modal dialog \"" << dialog.title() << "\" did not end it";
            dialog.end(Dialog::kCancel);
        }
    });
}

// The order matters: the observer goes first because it captures this object, then the windows go
// while the services and clock are still installed, and only then are the standard services put
// back.
TestDriver::~TestDriver() {
    Dialog::setModalObserver(nullptr);
    // Windows still open keep timers on this clock: stop them before the clock goes.
    for (Window* w : Window::liveWindows()) w->destroy();
    // Runs the deletions and messages that destroying the windows left behind, while handlers can
    // still reach this driver's services.
    drain();
    Services::setMessageBox(nullptr);
    Services::setFileDialog(nullptr);
    Services::setShell(nullptr);
    Services::setClock(nullptr);
    // A leftover answer means that an expected prompt never came up, which is a test failure too.
    EXPECT_TRUE(replies_.empty()) << replies_.size() << " scripted message box answer(s) never used";
    EXPECT_TRUE(files_.empty()) << files_.size() << " scripted file dialog answer(s) never used";
    EXPECT_TRUE(modalScripts_.empty()) << modalScripts_.size() << " modal script(s) never used";
}

// With several windows of the same title, the first in liveWindows() order is returned.
Window* TestDriver::findWindow(const std::string& title) {
    for (Window* w : Window::liveWindows()) {
        if (w->title() == title) return w;
    }
    return nullptr;
}

Window* TestDriver::findWindow(int templateId) {
    for (Window* w : Window::liveWindows()) {
        if (w->dialogTemplate().id == templateId) return w;
    }
    return nullptr;
}

Control* TestDriver::control(Window& window, int id) {
    Control* c = window.item(id);
    if (!c) ADD_FAILURE() << "window \"" << window.title() << "\" has no control " << id;
    return c;
}

// The gate for the control actions: a missing control also fails the test through control(), while
// a disabled or hidden one only gives null, so a test can assert that an action is refused.
Control* TestDriver::usable(Window& window, int id) {
    Control* c = control(window, id);
    if (!c || !c->widget() || !c->isEnabled() || !c->isVisible()) return nullptr;
    return c;
}

bool TestDriver::click(Window& window, int id) {
    Control* c = usable(window, id);
    auto* button = c ? qobject_cast<QAbstractButton*>(c->widget()) : nullptr;
    if (!button) return false;
    // click() emits its signals before it returns, so a handler that opens a modal dialog or
    // message box needs its script queued before this call.
    button->click();
    return true;
}

bool TestDriver::type(Window& window, int id, const std::string& text) {
    Control* c = usable(window, id);
    if (!c) return false;
    QWidget* w = c->widget();
    // An editable combo box takes its keys in the inner line edit. One without a line edit stays a
    // combo box here and ends in the refusal below.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit()) w = combo->lineEdit();
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly()) return false;
        // With everything selected, the first key replaces the old text: typing "12" over "345"
        // passes through "1" to "12".
        e->selectAll();
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        if (m->isReadOnly()) return false;
        m->selectAll();
    } else {
        return false;
    }
    // An empty string would send no key at all and leave the old text in place; Delete removes the
    // selection.
    if (text.empty())
        QTest::keyClick(w, Qt::Key_Delete);
    else
        QTest::keyClicks(w, QString::fromStdString(text));
    return true;
}

// Sends the event straight to the widget without moving the real focus, so it works even if the
// field never had it. The Tab reason counts as truly leaving; for a popup or a window switch,
// QLineEdit holds back editingFinished.
bool TestDriver::leave(Window& window, int id) {
    Control* c = usable(window, id);
    if (!c) return false;
    QFocusEvent event(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(c->widget(), &event);
    return true;
}

bool TestDriver::chooseComboItem(Window& window, int id, int index) {
    Control* c = usable(window, id);
    auto* combo = c ? qobject_cast<QComboBox*>(c->widget()) : nullptr;
    if (!combo || index < 0 || index >= combo->count()) return false;
    // What the popup does when the user picks an item.
    combo->setCurrentIndex(index);
    // Setting the index from code does not emit the activated signals, so they are sent by hand.
    // They go out even when the item was already current, as with a real pick.
    emit combo->activated(index);
    emit combo->textActivated(combo->itemText(index));
    return true;
}

// Qt clamps the position to the slider's range: 150 on a range of 0 to 100 lands on 100 and still
// returns true. Moving to the value already held emits no valueChanged.
bool TestDriver::moveSlider(Window& window, int id, int position) {
    Control* c = usable(window, id);
    auto* slider = c ? qobject_cast<QSlider*>(c->widget()) : nullptr;
    if (!slider) return false;
    // The path of a dragged handle: a slider-move action, then the value.
    slider->setSliderPosition(position);
    return true;
}

bool TestDriver::clickListRow(Window& window, int id, int row, int column) {
    Control* c = usable(window, id);
    auto* list = c ? dynamic_cast<ListView*>(c) : nullptr;
    auto* view = c ? qobject_cast<QTreeWidget*>(c->widget()) : nullptr;
    if (!list || !view) return false;
    // Scrolls first, because the rectangle is read from the current scroll position and a row
    // outside the view could not be hit.
    list->ensureVisible(row);
    const Rect cell = list->cellRect(row, column);
    if (cell.width() <= 0) return false;
    const QPoint inList = centre(cell);
    // cellRect is in the control's pixels, but the viewport takes the clicks and starts inside the
    // frame and below the header. With the viewport at (1, 25), the point (51, 45) becomes (50,
    // 20).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFrom(view, inList));
    return true;
}

bool TestDriver::clickListHeader(Window& window, int id, int column) {
    Control* c = usable(window, id);
    auto* list = c ? dynamic_cast<ListView*>(c) : nullptr;
    auto* view = c ? qobject_cast<QTreeWidget*>(c->widget()) : nullptr;
    if (!list || !view) return false;
    const Rect r = list->headerRect(column);
    if (r.width() <= 0) return false;
    QHeaderView* header = view->header();
    // The header is a scroll area of its own, so the click must go to its viewport and not to the
    // list's.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->viewport()->mapFrom(view, centre(r)));
    return true;
}

bool TestDriver::selectTreeItem(Window& window, int id, TreeView::Item item) {
    Control* c = usable(window, id);
    auto* tree = c ? dynamic_cast<TreeView*>(c) : nullptr;
    auto* view = c ? qobject_cast<QTreeWidget*>(c->widget()) : nullptr;
    if (!tree || !view) return false;
    const Rect r = tree->itemRect(item);
    // An item under a collapsed parent has an empty rectangle, so it can't be clicked until the
    // parent is expanded.
    if (r.width() <= 0) return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->viewport()->mapFrom(view, centre(r)));
    return true;
}

bool TestDriver::clickTab(Window& window, int id, int index) {
    Control* c = usable(window, id);
    auto* tabs = c ? dynamic_cast<TabControl*>(c) : nullptr;
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    // The tab bar is the control's widget itself, with no viewport between, so tabRect needs no
    // mapping.
    QTest::mouseClick(c->widget(), Qt::LeftButton, {}, centre(tabs->tabRect(index)));
    return true;
}

void TestDriver::mouse(Window& window, MouseEvent::Kind kind, int x, int y, MouseEvent::Button button) {
    QWidget* top = window.widget();
    if (!top) {
        ADD_FAILURE() << "mouse event for a window that does not exist";
        return;
    }
    // Qt's own routing: the window holding the mouse capture, else the deepest child under the point
    // that takes mouse events.
    QWidget* target = QWidget::mouseGrabber();
    if (!target) target = top->childAt(x, y);
    if (!target) target = top;
    // Goes through global coordinates because the mouse grabber need not be a child of this
    // window. For a child at (90, 70), the window point (100, 80) becomes (10, 10).
    const QPoint local = target->mapFromGlobal(top->mapToGlobal(QPoint(x, y)));
    const Qt::MouseButton b = button == MouseEvent::Button::Left     ? Qt::LeftButton
                              : button == MouseEvent::Button::Right  ? Qt::RightButton
                              : button == MouseEvent::Button::Middle ? Qt::MiddleButton
                                                                     : Qt::NoButton;
    QEvent::Type type = QEvent::MouseMove;
    switch (kind) {
        case MouseEvent::Kind::Down:
            type = QEvent::MouseButtonPress;
            break;
        case MouseEvent::Kind::Up:
            type = QEvent::MouseButtonRelease;
            break;
        case MouseEvent::Kind::DoubleClick:
            type = QEvent::MouseButtonDblClick;
            break;
        case MouseEvent::Kind::Move:
            type = QEvent::MouseMove;
            break;
    }
    // Updated before the event is built, since Qt's button state includes the button on a press
    // and no longer has it on a release. The flag lasts between calls, so Down, Move, Up reads as
    // a drag; only the left button is tracked.
    if (kind == MouseEvent::Kind::Down && b == Qt::LeftButton) leftHeld_ = true;
    if (kind == MouseEvent::Kind::Up && b == Qt::LeftButton) leftHeld_ = false;
    const Qt::MouseButtons held = leftHeld_ ? Qt::LeftButton : Qt::NoButton;
    // A move reports no causing button, whatever was passed in; a held left button shows only in
    // the state argument.
    QMouseEvent event(type, QPointF(local), QPointF(target->mapToGlobal(local)),
                      kind == MouseEvent::Kind::Move ? Qt::NoButton : b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Each half looks up its target anew, so if the press makes a widget grab the mouse, the release
// goes to that widget.
void TestDriver::clickAt(Window& window, int x, int y) {
    mouse(window, MouseEvent::Kind::Down, x, y);
    mouse(window, MouseEvent::Kind::Up, x, y);
}

void TestDriver::advance(int ms) {
    // Timers fire in here; the drain afterwards delivers what their handlers posted.
    clock_.advance(ms);
    drain();
}

void TestDriver::drain() {
    // Deferred deletions are requested by type because a plain sendPostedEvents() can leave them
    // waiting for an outer event loop. Later rounds pick up what earlier ones caused, such as a
    // deleteLater() called from a posted event.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void TestDriver::scriptModal(std::function<void(Dialog&)> script) {
    modalScripts_.push_back(std::move(script));
}

void TestDriver::answer(Answer a, const std::string& expectedText) {
    replies_.push_back({a, expectedText});
}

void TestDriver::answerFile(std::optional<std::string> path) {
    files_.push_back(std::move(path));
}

Answer TestDriver::ask(QWidget*, const Question& question) {
    // Recorded before the queue is checked, so questions() also lists the unscripted ones.
    questions_.push_back(question);
    if (replies_.empty()) {
        ADD_FAILURE() << "unscripted message box \"" << question.title << "\": " << question.text;
        return refusal(question.buttons);
    }
    const Reply reply = replies_.front();
    replies_.pop_front();
    if (!reply.expectedText.empty()) {
        // A part of the text is enough: "Delete" matches "Delete this tool?". A mismatch fails the
        // test, but the scripted answer is still returned.
        EXPECT_NE(question.text.find(reply.expectedText), std::string::npos)
            << "message box text \"" << question.text << "\" lacks \"" << reply.expectedText << "\"";
    }
    return reply.answer;
}

// Open and save requests share one queue, so answers must be scripted in the order the dialogs
// appear, whichever kind they are.
std::optional<std::string> TestDriver::file(const FileRequest& request) {
    fileRequests_.push_back(request);
    if (files_.empty()) {
        ADD_FAILURE() << "unscripted file dialog \"" << request.title << "\"";
        return std::nullopt;
    }
    // The queued entry may itself be empty, which is a scripted cancel and no failure, unlike an
    // empty queue.
    auto path = files_.front();
    files_.pop_front();
    return path;
}

std::optional<std::string> TestDriver::openFile(QWidget*, const FileRequest& request) {
    return file(request);
}
std::optional<std::string> TestDriver::saveFile(QWidget*, const FileRequest& request) {
    return file(request);
}

// Only records the request and reports success; nothing is started on the desktop.
bool TestDriver::openUrl(const std::string& url) {
    urls_.push_back(url);
    return true;
}

bool TestDriver::openHelp(const std::string& path) {
    help_.push_back(path);
    return true;
}

bool TestDriver::openDeviceTool() {
    ++deviceTool_;
    return true;
}

Image TestDriver::render(Window& window) {
    QWidget* w = window.widget();
    if (!w) return Image();
    // grab() paints the widget into a pixmap of its own, so other windows covering it do not show.
    return Image(w->grab().toImage());
}

bool TestDriver::savePng(Window& window, const std::string& path) {
    return render(window).savePng(path);
}

}  // namespace toolkit
