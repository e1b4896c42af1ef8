/*
 * Forwards to the QProgressBar behind the control. Set the range before the position, as Qt
 * ignores a value outside the current range.
 */
#include "ui/toolkit/progressbar.h"

#include <QProgressBar>

namespace toolkit {

namespace {
// Null when the widget is missing or of another type; setters then do nothing and getters return
// 0.
QProgressBar* q(QWidget* w) {
    return qobject_cast<QProgressBar*>(w);
}
}  // namespace

ProgressBar::ProgressBar(Window& owner, const ControlTemplate& t, QWidget* widget)
    : Control(owner, t, widget) {}

void ProgressBar::setRange(int minimum, int maximum) {
    if (QProgressBar* p = q(widget())) p->setRange(minimum, maximum);
}

void ProgressBar::setPosition(int position) {
    if (QProgressBar* p = q(widget())) p->setValue(position);
}

int ProgressBar::position() const {
    return q(widget()) ? q(widget())->value() : 0;
}
int ProgressBar::minimum() const {
    return q(widget()) ? q(widget())->minimum() : 0;
}
int ProgressBar::maximum() const {
    return q(widget()) ? q(widget())->maximum() : 0;
}

}  // namespace toolkit
