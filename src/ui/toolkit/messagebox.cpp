/*
 * Answers a Question by building a QMessageBox, running it modally and translating its result. The
 * icon and the button set are mapped on the way in and the clicked button on the way out, so
 * callers get an Answer rather than a Qt value. ask() blocks until the box closes. The class is
 * private to this source and is reached through MessageBoxService::standard().
 */
#include "ui/toolkit/messagebox.h"

#include <QMessageBox>
#include <QString>

namespace toolkit {

namespace {
class QtMessageBox final : public MessageBoxService {
  public:
    Answer ask(QWidget* owner, const Question& q) override {
        QMessageBox box(owner);
        box.setText(QString::fromStdString(q.text));
        box.setWindowTitle(QString::fromStdString(q.title));
        switch (q.icon) {
            case Icon::None:
                break;
            case Icon::Information:
                box.setIcon(QMessageBox::Information);
                break;
            case Icon::Warning:
                box.setIcon(QMessageBox::Warning);
                break;
            case Icon::Error:
                box.setIcon(QMessageBox::Critical);
                break;
            case Icon::Question:
                box.setIcon(QMessageBox::Question);
                break;
        }
        using B = QMessageBox::StandardButton;
        QMessageBox::StandardButtons buttons;
        switch (q.buttons) {
            case Buttons::Ok:
                buttons = B::Ok;
                break;
            case Buttons::OkCancel:
                buttons = B::Ok | B::Cancel;
                break;
            case Buttons::YesNo:
                buttons = B::Yes | B::No;
                break;
            case Buttons::YesNoCancel:
                buttons = B::Yes | B::No | B::Cancel;
                break;
            case Buttons::RetryCancel:
                buttons = B::Retry | B::Cancel;
                break;
            case Buttons::AbortRetryIgnore:
                buttons = B::Abort | B::Retry | B::Ignore;
                break;
        }
        box.setStandardButtons(buttons);
        // exec() runs a nested event loop, so timers and posted messages are still handled while
        // the box is open and may change state the caller relies on.
        switch (box.exec()) {
            case B::Ok:
                return Answer::Ok;
            case B::Cancel:
                return Answer::Cancel;
            case B::Abort:
                return Answer::Abort;
            case B::Retry:
                return Answer::Retry;
            case B::Ignore:
                return Answer::Ignore;
            case B::Yes:
                return Answer::Yes;
            case B::No:
                return Answer::No;
            // Any other result still needs an answer: No for a Yes/No box, which has no Cancel,
            // and Cancel for the rest.
            default:
                return q.buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
        }
    }
};
}  // namespace

MessageBoxService& MessageBoxService::standard() {
    // Made on the first call and shared by later callers; it keeps no state between boxes.
    static QtMessageBox service;
    return service;
}

}  // namespace toolkit
