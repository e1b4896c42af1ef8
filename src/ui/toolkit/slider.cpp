/*
 * Wraps the QSlider that the base Control holds, casting the widget anew in each method, so with
 * no slider behind it setters do nothing and getters give 0. Range and position are set with
 * signals blocked, which leaves valueChanged, and so notifyScroll, to the user's moves.
 */
#include "ui/toolkit/slider.h"

#include <QSignalBlocker>
#include <QSlider>

#include "ui/toolkit/window.h"

namespace toolkit {

namespace {
QSlider* q(QWidget* w) {
    return qobject_cast<QSlider*>(w);
}
}  // namespace

Slider::Slider(Window& owner, const ControlTemplate& t, QWidget* widget) : Control(owner, t, widget) {}

void Slider::connectSignals() {
    Control::connectSignals();
    if (QSlider* s = q(widget())) {
        // Code blocks the slider's signals while it sets it, so this fires for the user only.
        QObject::connect(s, &QSlider::valueChanged, receiver(), [this](int value) { notifyScroll(value); });
    }
}

void Slider::setRange(int minimum, int maximum) {
    if (QSlider* s = q(widget())) {
        // A new range can move the value as well: position 80 under a range of 0 to 50 becomes 50,
        // and that change must stay silent too.
        const QSignalBlocker block(s);
        s->setRange(minimum, maximum);
    }
}

int Slider::minimum() const {
    return q(widget()) ? q(widget())->minimum() : 0;
}
int Slider::maximum() const {
    return q(widget()) ? q(widget())->maximum() : 0;
}

void Slider::setPosition(int position) {
    if (QSlider* s = q(widget())) {
        const QSignalBlocker block(s);
        s->setValue(position);
    }
}

int Slider::position() const {
    return q(widget()) ? q(widget())->value() : 0;
}

void Slider::setPageStep(int step) {
    if (QSlider* s = q(widget())) s->setPageStep(step);
}

}  // namespace toolkit
