#include "api/uithread.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <csignal>
#include <cstring>
#include <vector>

#include <pthread.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "ui/settings/settingsresources.h"
#include "ui/toolkit/application.h"

namespace api {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(30);

// Qt says once that its application is not on the process's first thread; here that is the design.
QtMessageHandler gPreviousHandler = nullptr;
void quietAboutThread(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("WARNING: QApplication was not created")))
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Asynchronous signals go to the host's threads, which may wait for them or handle them; the
// faults raised by this thread's own code stay with it.
void leaveSignalsToTheHost() {
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&set, fault);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Qt keeps what it made on this thread beyond the thread's end: the plugins loaded here (the platform
// plugin, the image formats) are destroyed among the process's exit handlers, on whichever thread
// exits, and each lets go of this thread's data as it goes; the last one freed it while others still
// used it. One object of every such thread that is never destroyed keeps a hold on that data, so it
// outlives them all. The list is never destroyed either; it outlives an unload of this library too (Qt
// stays loaded), which is why the leak checker is told about it.
std::vector<QObject*>& threadDataKeepers() {
    static auto* keepers = [] {
        auto* list = new std::vector<QObject*>;  // NOLINT(cppcoreguidelines-owning-memory): never deleted
#if defined(__SANITIZE_ADDRESS__)
        __lsan_ignore_object(list);
#endif
        return list;
    }();
    return *keepers;
}
void keepThreadData() {
    threadDataKeepers().push_back(new QObject);  // NOLINT(cppcoreguidelines-owning-memory): never deleted
}

}  // namespace

// Wakes the thread for posted calls. The event carries nothing: the calls wait in the queue, under
// the queue's own lock.
class UiThread::Pump : public QObject {
  public:
    static constexpr QEvent::Type kDrain = static_cast<QEvent::Type>(QEvent::User + 0x5a1);
    explicit Pump(UiThread& owner) : owner_(owner) {}
    // Only the wake-up events come here (Qt hands every user event type to customEvent).
    void customEvent(QEvent*) override { owner_.drain(); }

  private:
    UiThread& owner_;
};

struct UiThread::Call {
    const Job* job = nullptr;
    GuiResult result = GuiFailed;
    bool done = false;
};

UiThread::~UiThread() {
    stop();
}

bool UiThread::running() const {
    std::lock_guard hold(lock_);
    return serving_;
}

GuiResult UiThread::run(const Job& job, bool mayStart, GuiResult ifIdle) {
    std::unique_lock hold(lock_);
    if (serving_ && std::this_thread::get_id() == threadId_) {
        hold.unlock();
        return job();
    }
    changed_.wait(hold, [this] { return !stopping_; });
    reapEnded(hold);
    if (!serving_) {
        // A host with its own Qt application keeps its windows on its own thread.
        if (QCoreApplication::instance()) {
            hold.unlock();
            return job();
        }
        if (!mayStart) return ifIdle;
        if (!start(hold)) return GuiFailed;
    }
    Call call;
    call.job = &job;
    post(call);
    changed_.wait(hold, [&call] { return call.done; });
    return call.result;
}

bool UiThread::start(std::unique_lock<std::mutex>& held) {
    thread_ = std::thread([this] { serve(); });
    changed_.wait_for(held, kStartLimit, [this] { return serving_ || loopEnded_; });
    if (serving_ && !loopEnded_) return true;
    // The loop never came up (or not in time): the thread ends on its own once it has tried.
    held.unlock();
    thread_.join();
    held.lock();
    serving_ = false;
    loopEnded_ = false;
    return false;
}

void UiThread::reapEnded(std::unique_lock<std::mutex>& held) {
    if (!loopEnded_) return;
    held.unlock();
    if (thread_.joinable()) thread_.join();
    held.lock();
    serving_ = false;
    loopEnded_ = false;
    threadId_ = {};
}

void UiThread::post(Call& call) {
    if (!pump_) {  // the loop has ended
        call.done = true;
        return;
    }
    calls_.push_back(&call);
    QCoreApplication::postEvent(pump_,
                                new QEvent(Pump::kDrain));  // NOLINT(cppcoreguidelines-owning-memory): Qt's
}

void UiThread::drain() {
    std::unique_lock hold(lock_);
    while (!calls_.empty()) {
        Call* call = calls_.front();
        calls_.pop_front();
        hold.unlock();
        const GuiResult result = (*call->job)();
        hold.lock();
        call->result = result;
        call->done = true;
        changed_.notify_all();
    }
}

void UiThread::serve() {
    leaveSignalsToTheHost();
    gPreviousHandler = qInstallMessageHandler(quietAboutThread);
    settings::initResources();
    const bool made = toolkit::Application::ensure();
    qInstallMessageHandler(gPreviousHandler);
    if (!made) {
        std::lock_guard hold(lock_);
        loopEnded_ = true;
        changed_.notify_all();
        return;
    }
    keepThreadData();
    // The host decides when the library is done, not the last window closed.
    QApplication::setQuitOnLastWindowClosed(false);
    {
        Pump pump(*this);
        {
            std::lock_guard hold(lock_);
            pump_ = &pump;
            threadId_ = std::this_thread::get_id();
            serving_ = true;
            changed_.notify_all();
        }
        QApplication::exec();
        std::lock_guard hold(lock_);
        pump_ = nullptr;
        loopEnded_ = true;
        // Calls that came too late for the loop are answered, never left waiting.
        for (Call* call : calls_) {
            call->result = GuiFailed;
            call->done = true;
        }
        calls_.clear();
        changed_.notify_all();
    }
    toolkit::Application::shutdown();
}

void UiThread::stop(const Job& last) {
    std::unique_lock hold(lock_);
    changed_.wait(hold, [this] { return !stopping_; });
    reapEnded(hold);
    if (!serving_) return;
    const Job ending = [&last] {
        if (last && last() != GuiOk) return GuiResult{GuiFailed};
        QCoreApplication::exit(0);
        return GuiResult{GuiOk};
    };
    if (std::this_thread::get_id() == threadId_) {
        hold.unlock();
        ending();  // the join waits for the next stop from another thread, or for unload
        return;
    }
    stopping_ = true;
    Call call;
    call.job = &ending;
    post(call);
    changed_.wait(hold, [&call] { return call.done; });
    if (call.result == GuiOk || !pump_) {
        loopEnded_ = true;  // it has, or is about to: the job asked it to
        reapEnded(hold);
    }
    stopping_ = false;
    changed_.notify_all();
}

}  // namespace api
