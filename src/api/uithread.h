// Where the exports run. A host that is a Qt Widgets program keeps its windows on its own thread and
// loop: calls run in place, as before. A host without a QApplication gets the library's own
// user-interface thread, started by the first call that needs it: it makes the QApplication, runs its
// event loop, and carries out every call posted to it while the calling host thread waits for the
// result. Calls made on that thread itself (from inside a window or a modal loop) run in place.
//
// The thread ends when stop() is called: when the last GUI context is gone, and when the library
// unloads or the process exits, with the contexts still alive destroyed on it first so that no window
// outlives its loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <zyn/zynvistrelgui.h>

namespace api {

class UiThread {
  public:
    using Job = std::function<GuiResult()>;

    // Runs job where the windows live and returns its result. GuiFailed when there is no place for
    // them: the process has a Qt application without widgets, or one owned by another thread.
    // With mayStart false a host without Qt whose thread is not running gets ifIdle instead: only
    // calls that make something start it.
    GuiResult run(const Job& job, bool mayStart = true, GuiResult ifIdle = GuiFailed);
    // True while the library's own thread serves the calls (false for a Qt host and when stopped).
    bool running() const;
    // Ends the thread after the calls already posted; `last` runs on it first and may keep it going by
    // returning anything but GuiOk (a context was made meanwhile). Called from the thread itself it
    // only asks its loop to end; the next call or stop from another thread joins it.
    void stop(const Job& last = nullptr);

    UiThread() = default;
    ~UiThread();  // stops the thread
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

  private:
    struct Call;
    class Pump;

    bool start(std::unique_lock<std::mutex>& held);
    // Joins a thread whose loop has ended (it asked itself to stop, or never came up).
    void reapEnded(std::unique_lock<std::mutex>& held);
    void serve();  // the thread's body
    void drain();  // runs the posted calls; on the thread
    void post(Call& call);

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Call*> calls_;
    std::thread thread_;
    std::thread::id threadId_;
    Pump* pump_ = nullptr;  // on the thread: posted calls wake it; null while not serving
    bool serving_ = false;
    bool stopping_ = false;
    bool loopEnded_ = false;
};

}  // namespace api
