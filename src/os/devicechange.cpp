/*
 * Delivers device changes to subscribers on the reporting thread. notify walks a copy of the list,
 * so a listener subscribed meanwhile first hears the next change, and records each call in
 * running_ and tRunning. unsubscribe drops the entry, then waits for calls on other threads to
 * end.
 */
#include "os/devicechange.h"

#include <algorithm>
#include <thread>

namespace os {

namespace {
// The subscriptions whose listener the calling thread is running now (nested notifications allowed).
thread_local std::vector<DeviceChangeNotifier::Subscription> tRunning;
}  // namespace

DeviceChangeNotifier& DeviceChangeNotifier::instance() {
    static DeviceChangeNotifier notifier;
    return notifier;
}

DeviceChangeNotifier::Subscription DeviceChangeNotifier::subscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    const Subscription id = next_++;
    listeners_.push_back({id, std::make_shared<Listener>(std::move(listener))});
    return id;
}

void DeviceChangeNotifier::unsubscribe(Subscription id) {
    std::unique_lock lock(mutex_);
    std::erase_if(listeners_, [&](const Entry& e) { return e.id == id; });
    // A listener unsubscribing itself would wait for itself: only other threads' calls are awaited.
    const auto mine = std::count(tRunning.begin(), tRunning.end(), id);
    // If this thread and one other are inside the listener, running_ holds the id twice and mine
    // is 1, so the wait lasts until the other call ends.
    callEnded_.wait(lock, [&] { return std::count(running_.begin(), running_.end(), id) == mine; });
}

void DeviceChangeNotifier::notify(const DeviceChange& change) {
    std::vector<Entry> copy;
    {
        std::lock_guard lock(mutex_);
        copy = listeners_;
    }
    for (const Entry& e : copy) {
        {
            std::lock_guard lock(mutex_);
            // Check and running_ entry share one lock hold, so unsubscribe either prevents this
            // call or sees it and waits.
            const bool subscribed = std::any_of(listeners_.begin(), listeners_.end(),
                                                [&](const Entry& l) { return l.id == e.id; });
            if (!subscribed) continue;
            running_.push_back(e.id);
        }
        tRunning.push_back(e.id);
        (*e.listener)(change);
        tRunning.pop_back();
        {
            std::lock_guard lock(mutex_);
            running_.erase(std::find(running_.begin(), running_.end(), e.id));
        }
        callEnded_.notify_all();
    }
}

}  // namespace os
