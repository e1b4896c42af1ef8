/*
 * Runs dialogs modally and funnels OK, Cancel and closing into one ending step. Both modal entry
 * points reset the state, create the window and hand over to runBuilt, which blocks in exec and
 * then destroys the window. Ending records the code and a flag first, so a dialog ended during
 * creation never enters the loop.
 */
#include "ui/toolkit/dialog.h"

#include <QDialog>
#include <QTimer>

#include "ui/toolkit/control.h"
#include "ui/toolkit/qtchild.h"

namespace toolkit {

namespace {
std::function<void(Dialog&)>& observer() {
    static std::function<void(Dialog&)> f;
    return f;
}
}  // namespace

void Dialog::setModalObserver(std::function<void(Dialog&)> f) {
    observer() = std::move(f);
}

QWidget* Dialog::makeWidget(QWidget* parent, bool child) {
    auto* d = qtChild<QDialog>(parent, child ? Qt::Widget : Qt::Dialog);
    // The toolkit ends dialogs itself; Escape and the close box come as onCancel.
    QObject::connect(d, &QDialog::rejected, d, [this] {
        // Since end sets ended_ before calling done, a rejection raised by done(0) does not cancel
        // again.
        if (modal_ && exists() && !ended_) onCancel();
    });
    return d;
}

int Dialog::runModal(Window* parent) {
    modal_ = true;
    ended_ = false;
    code_ = kCancel;
    if (!create(parent)) {
        modal_ = false;
        return -1;
    }
    return runBuilt();
}

int Dialog::runModalOver(WindowHandle::Value hostParent) {
    modal_ = true;
    ended_ = false;
    code_ = kCancel;
    if (!createOver(hostParent)) {
        modal_ = false;
        return -1;
    }
    return runBuilt();
}

int Dialog::runBuilt() {
    auto* d = qobject_cast<QDialog*>(widget());
    if (!d) {
        modal_ = false;
        return -1;
    }
    if (!ended_) {
        if (observer()) {
            // The zero timer fires once exec processes events; d as context drops it if the widget
            // dies first.
            QTimer::singleShot(0, d, [this] {
                if (exists() && !ended_ && observer()) observer()(*this);
            });
        }
        d->exec();
    }
    const int code = code_;
    destroy();
    modal_ = false;
    return code;
}

void Dialog::end(int code) {
    code_ = code;
    ended_ = true;
    if (!modal_) {
        destroy();
        return;
    }
    // Before the dialog is visible the flag alone suffices, as runBuilt checks it.
    if (auto* d = qobject_cast<QDialog*>(widget()); d && d->isVisible()) d->done(code);
}

void Dialog::onOk() {
    // Controls must be read first: ending a modeless dialog destroys it.
    updateData(true);
    end(kOk);
}

void Dialog::onCancel() {
    end(kCancel);
}

void Dialog::onCommand(const Command& command) {
    Window::onCommand(command);
    if (command.code != Notify::Clicked) return;
    if (command.id == kOk)
        onOk();
    else if (command.id == kCancel)
        onCancel();
}

bool Dialog::onClose() {
    onCancel();
    return true;
}

}  // namespace toolkit
