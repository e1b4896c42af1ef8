/*
 * Filters the events of a window's widget and turns them into calls of the Window's hooks. Each
 * hook runs inside a DispatchScope, so a handler may destroy the window and the widget still
 * outlives the event. Mouse, show, hide, size and activation events go on to Qt afterwards, while
 * paint and close stop here. A close is only passed on as a request, which the window answers
 * later from the event loop.
 */
#include "ui/toolkit/windowbridge.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWidget>

#include "ui/toolkit/dispatchscope.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/window.h"

namespace toolkit {

namespace {
MouseEvent toMouse(const QMouseEvent& e, MouseEvent::Kind kind) {
    MouseEvent m;
    m.kind = kind;
    // button() is the button that caused the event, so a plain move gives None; the held flags
    // below come from buttons(), the state during the event.
    switch (e.button()) {
        case Qt::LeftButton:
            m.button = MouseEvent::Button::Left;
            break;
        case Qt::RightButton:
            m.button = MouseEvent::Button::Right;
            break;
        case Qt::MiddleButton:
            m.button = MouseEvent::Button::Middle;
            break;
        default:
            m.button = MouseEvent::Button::None;
            break;
    }
    const QPoint p = e.position().toPoint();
    m.x = p.x();
    m.y = p.y();
    m.leftHeld = e.buttons() & Qt::LeftButton;
    m.rightHeld = e.buttons() & Qt::RightButton;
    m.shift = e.modifiers() & Qt::ShiftModifier;
    m.control = e.modifiers() & Qt::ControlModifier;
    return m;
}
}  // namespace

bool WindowBridge::eventFilter(QObject* watched, QEvent* event) {
    // Also false once the window has let go of its widget.
    if (watched != window_.widget()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
        case QEvent::Paint: {
            // Qt lets a filter paint the widget while its paint event is being delivered.
            DispatchScope scope;
            Painter painter(widget);
            window_.onPaint(painter);
            // Keeps the widget's own paintEvent from running; child controls get paint events of
            // their own.
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            // Qt sends press, release, double click, release, so a handler sees Down, Up,
            // DoubleClick, Up.
            const auto kind = event->type() == QEvent::MouseButtonPress      ? MouseEvent::Kind::Down
                              : event->type() == QEvent::MouseButtonRelease  ? MouseEvent::Kind::Up
                              : event->type() == QEvent::MouseButtonDblClick ? MouseEvent::Kind::DoubleClick
                                                                             : MouseEvent::Kind::Move;
            DispatchScope scope;
            window_.onMouse(toMouse(*static_cast<QMouseEvent*>(event), kind));
            return false;
        }
        case QEvent::Show: {
            DispatchScope scope;
            window_.onShow(true);
            return false;
        }
        case QEvent::Hide: {
            DispatchScope scope;
            window_.onShow(false);
            return false;
        }
        case QEvent::Resize: {
            DispatchScope scope;
            const QSize s = static_cast<QResizeEvent*>(event)->size();
            window_.onSize(s.width(), s.height());
            return false;
        }
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate: {
            DispatchScope scope;
            window_.onActivate(event->type() == QEvent::WindowActivate);
            return false;
        }
        case QEvent::Close:
            // The window decides (onClose); Qt must not hide or delete it behind the toolkit's back.
            event->ignore();
            window_.requestClose();
            // Stops the widget's closeEvent, which would accept the event again and let Qt hide
            // the window.
            return true;
        default:
            return false;
    }
}

}  // namespace toolkit
