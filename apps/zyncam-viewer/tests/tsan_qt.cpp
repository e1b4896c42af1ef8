// Thread sanitizer builds: Qt is not instrumented, so the hand-overs it makes through its own locks
// (its event queue, the raster painter's worker pool) look like races. Only those are named here;
// every race in code of this project is still reported.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           // A posted functor is made on the posting thread and run on the window thread after Qt's
           // queue passed it on.
           "race:toolkit::MessageTarget::post\n"
           "race:ViewerWindow::frameArrived\n"
           // ... and run, then freed, by Qt's own functor wrapper on the window thread.
           "race:QtPrivate::QCallableObject\n"
           "race:qobjectdefs_impl.h\n";
}
