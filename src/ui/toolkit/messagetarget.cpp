#include "ui/toolkit/messagetarget.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "ui/toolkit/window.h"

namespace toolkit {

bool MessageTarget::post(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    // The application object lives as long as every window, so it is the receiver; never a widget.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    return QMetaObject::invokeMethod(
        app, [self = shared_from_this(), message, wParam, lParam] { self->deliver(message, wParam, lParam); },
        Qt::QueuedConnection);
}

void MessageTarget::deliver(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (window_) window_->deliverMessage(message, wParam, lParam);
}

}  // namespace toolkit
