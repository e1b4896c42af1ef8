// The process's Qt application, as the toolkit needs it.
//
// A host that is itself a Qt Widgets program already has a QApplication: the toolkit adopts it. A host
// without Qt gets one made on the thread that first calls ensure(); that thread becomes the window
// thread. Such a host must then either run Qt's event loop or call processEvents() often (from its own
// loop), since timers, posted messages and repaints of modeless windows only happen there. Modal runs
// (Dialog::runModal, message boxes) run the loop themselves.
#pragma once

namespace toolkit {

class Application {
  public:
    // True when a QApplication exists afterwards. False when the process has only a QCoreApplication or
    // QGuiApplication, which cannot show widgets, or when called on another thread than the one that owns
    // the existing application.
    static bool ensure();
    static bool ownsInstance();  // the toolkit created the application
    static bool onWindowThread();
    static void processEvents();  // one pass over pending events, timers and posted messages
    // Destroys an application the toolkit made (no-op for an adopted one); every window must be gone.
    static void shutdown();
};

}  // namespace toolkit
