// Delivery works on a copy of the list taken with each message, so callbacks run without the list
// mutex and may register or unregister. Each copied pair is checked again just before its call, and
// the call in progress is published, so an unregistered pair is never called afterwards and
// unregistering can wait for a call that is under way.
#include "core/events/zynmessagequeue.h"

#include <algorithm>
#include <system_error>

using namespace std::chrono_literals;

namespace {
constexpr os::Milliseconds kListWait = 1000ms;
constexpr os::Milliseconds kMessageWait = 5000ms;

// The queue whose delivery thread is the calling thread, if any.
thread_local const ZYNMessageQueue* tDeliveringFor = nullptr;
}  // namespace

ZYNMessageQueue::ZYNMessageQueue() = default;

ZYNMessageQueue::~ZYNMessageQueue() {
    {
        os::TimedLock lock(listMutex_, os::kInfinite);
        messages_.clear();
        subscribers_.clear();
    }
    stopThread();
}

uint32_t ZYNMessageQueue::registerCallback(VistrelBusCallback callback, void* user) {
    if (callback == nullptr) return VistrelInvalidArgument;
    os::TimedLock lock(listMutex_, kListWait);
    if (!lock) return VistrelFailed;
    subscribers_.push_back(Subscriber{callback, user, nextId_++});
    return VistrelOk;
}

uint32_t ZYNMessageQueue::unregisterCallback(VistrelBusCallback callback) {
    if (callback == nullptr) return VistrelInvalidArgument;
    uint64_t removed = 0;
    {
        os::TimedLock lock(listMutex_, kListWait);
        if (!lock) return VistrelFailed;
        auto it = std::find_if(subscribers_.begin(), subscribers_.end(),
                               [&](const Subscriber& s) { return s.callback == callback; });
        if (it == subscribers_.end()) return VistrelOk;
        removed = it->id;
        subscribers_.erase(it);
    }
    // On the delivery thread no other call can be under way; waiting would wait for ourselves.
    if (tDeliveringFor == this) return VistrelOk;
    // No bound: returning while the call runs would let the subscriber free what the call still uses.
    std::unique_lock call(callMutex_);
    callDone_.wait(call, [&] { return callingId_ != removed; });
    return VistrelOk;
}

uint32_t ZYNMessageQueue::postMessage(uint32_t code, uint32_t parameter) {
    {
        os::TimedLock lock(listMutex_, kListWait);
        if (!lock) return VistrelFailed;
        messages_.push_back(uint64_t(code) | uint64_t(parameter) << 32);
    }
    messageEvent_.set();
    return VistrelOk;
}

uint32_t ZYNMessageQueue::startThread() {
    std::lock_guard control(threadControl_);
    if (threadStarted_) return VistrelOk;
    if (thread_.joinable()) thread_.join();  // a thread that ended on a failed wait
    stop_ = false;
    try {
        thread_ = std::thread([this] { threadCallbacks(); });
    } catch (const std::system_error&) {
        return VistrelFailed;
    }
    threadStarted_ = true;
    return VistrelOk;
}

uint32_t ZYNMessageQueue::stopThread() {
    if (tDeliveringFor == this) return VistrelFailed;
    std::lock_guard control(threadControl_);
    if (thread_.joinable()) {
        stop_ = true;
        messageEvent_.set();
        thread_.join();
    }
    threadStarted_ = false;
    stop_ = false;
    return VistrelOk;
}

bool ZYNMessageQueue::threadStarted() const {
    std::lock_guard control(threadControl_);
    return threadStarted_;
}

size_t ZYNMessageQueue::subscriberCount() {
    os::TimedLock lock(listMutex_, os::kInfinite);
    return subscribers_.size();
}

bool ZYNMessageQueue::lockListUntilHad() {
    while (!listMutex_.tryLockFor(kListWait)) {
        if (stop_) return false;
    }
    return true;
}

void ZYNMessageQueue::threadCallbacks() {
    tDeliveringFor = this;
    for (;;) {
        os::WaitResult wait = messageEvent_.wait(kMessageWait);
        if (stop_) return;
        if (wait == os::WaitResult::TimedOut) continue;
        if (wait != os::WaitResult::Signalled) return;  // abandoned or failed: delivery ends here

        for (;;) {
            if (!lockListUntilHad()) return;
            if (messages_.empty()) {
                listMutex_.unlock();
                break;
            }
            uint64_t message = messages_.front();
            messages_.pop_front();
            std::vector<Subscriber> copy = subscribers_;
            listMutex_.unlock();
            if (!deliver(message, copy)) return;
        }
    }
}

bool ZYNMessageQueue::deliver(uint64_t message, const std::vector<Subscriber>& subscribers) {
    const auto code = static_cast<int32_t>(uint32_t(message));
    const auto parameter = uint32_t(message >> 32);
    for (const Subscriber& s : subscribers) {
        if (stop_) return false;
        if (!lockListUntilHad()) return false;
        bool registered = std::any_of(subscribers_.begin(), subscribers_.end(),
                                      [&](const Subscriber& r) { return r.id == s.id; });
        if (registered) {
            // Published while the list mutex is held, so an unregister that removes this pair
            // afterwards is sure to see it.
            std::lock_guard call(callMutex_);
            callingId_ = s.id;
        }
        listMutex_.unlock();
        if (!registered) continue;

        s.callback(s.user, code, parameter);

        {
            std::lock_guard call(callMutex_);
            callingId_ = 0;
        }
        callDone_.notify_all();
    }
    return true;
}
