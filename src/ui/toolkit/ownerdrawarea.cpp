/*
 * Paints the frame, then has the owner window draw the inside under the control's id.
 */
#include "ui/toolkit/ownerdrawarea.h"

#include "ui/toolkit/painter.h"
#include "ui/toolkit/window.h"

namespace toolkit {

OwnerDrawArea::OwnerDrawArea(Window& owner, int id, QWidget* parent)
    : QFrame(parent), owner_(owner), id_(id) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OwnerDrawArea::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    Painter painter(this);
    // Inside the frame. QRect::right() is left + width - 1, so the exclusive edges are computed.
    const QRect r = contentsRect();
    owner_.dispatchDrawItem(id_, painter,
                            Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
}

}  // namespace toolkit
