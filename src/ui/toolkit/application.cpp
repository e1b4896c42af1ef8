#include "ui/toolkit/application.h"

#include "ui/toolkit/resources.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>

namespace toolkit {

namespace {
// QApplication keeps references to argc and argv for its whole life.
int gArgc = 1;
char gArg0[] = "zyntoolkit";
char* gArgv[] = {gArg0, nullptr};
// Deliberately not a static owner: a QApplication destroyed among the exit handlers runs after Qt's own
// statics are gone and crashes. shutdown() deletes it; a host that never calls shutdown leaves it to exit.
QApplication* gOwned = nullptr;

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}
}  // namespace

bool Application::ensure() {
    Resources::init();
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        return qobject_cast<QApplication*>(existing) != nullptr &&
               existing->thread() == QThread::currentThread();
    }
    // Without a display Qt aborts instead of falling back; offscreen keeps a headless host alive.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    gOwned = new QApplication(gArgc, gArgv);  // NOLINT(cppcoreguidelines-owning-memory): see gOwned
    return true;
}

bool Application::ownsInstance() {
    return gOwned != nullptr;
}

bool Application::onWindowThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

void Application::processEvents() {
    if (!onWindowThread()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Application::shutdown() {
    if (gOwned && onWindowThread()) {
        delete gOwned;  // NOLINT(cppcoreguidelines-owning-memory): see gOwned
        gOwned = nullptr;
    }
}

}  // namespace toolkit
