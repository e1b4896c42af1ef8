// A host without Qt and without a display: the toolkit must make its own application on the offscreen
// platform (Qt would abort otherwise), show a window, run a timer through processEvents, and go away.
#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "testdialogs.h"
#include "ui/toolkit/application.h"
#include "ui/toolkit/window.h"

namespace {
class Ticking : public toolkit::Window {
  public:
    using Window::Window;
    int ticks = 0;

  protected:
    void onTimer(int) override { ++ticks; }
};

int fail(const char* what) {
    std::fprintf(stderr, "headless host: %s\n", what);
    return 1;
}
}  // namespace

int main() {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    if (toolkit::Application::ownsInstance()) return fail("an application before ensure");
    if (!toolkit::Application::ensure()) return fail("no application");
    if (!toolkit::Application::ownsInstance()) return fail("the application is not the toolkit's");
    if (QGuiApplication::platformName() != QStringLiteral("offscreen"))
        return fail("not on the offscreen platform");
    int ticks = 0;
    {
        Ticking window{testdialogs::kSmallPage};
        if (!window.create()) return fail("window not made");
        window.show();
        window.setTimer(1, 1);
        // Nothing runs unless the host processes events: the standard clock's timers need the loop.
        for (int i = 0; i < 2000 && window.ticks < 3; ++i) {
            toolkit::Application::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ticks = window.ticks;
        window.destroy();
    }
    toolkit::Application::shutdown();
    if (toolkit::Application::ownsInstance()) return fail("application kept after shutdown");
    return ticks >= 3 ? 0 : fail("timer never fired");
}
