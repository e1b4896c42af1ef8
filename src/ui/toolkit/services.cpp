/*
 * Holds one optional override per service: a getter returns the installed object if there is one
 * and the standard instance otherwise.
 */
#include "ui/toolkit/services.h"

namespace toolkit {

namespace {
MessageBoxService* gMessageBox = nullptr;
FileDialogService* gFileDialog = nullptr;
ShellService* gShell = nullptr;
Clock* gClock = nullptr;
}  // namespace

// The choice is made on each call, so a reference fetched before a setter runs still names the
// service that was in place then.
MessageBoxService& Services::messageBox() {
    return gMessageBox ? *gMessageBox : MessageBoxService::standard();
}
FileDialogService& Services::fileDialog() {
    return gFileDialog ? *gFileDialog : FileDialogService::standard();
}
ShellService& Services::shell() {
    return gShell ? *gShell : ShellService::standard();
}
Clock& Services::clock() {
    return gClock ? *gClock : Clock::standard();
}

void Services::setMessageBox(MessageBoxService* service) {
    gMessageBox = service;
}
void Services::setFileDialog(FileDialogService* service) {
    gFileDialog = service;
}
void Services::setShell(ShellService* service) {
    gShell = service;
}
void Services::setClock(Clock* clock) {
    gClock = clock;
}

}  // namespace toolkit
