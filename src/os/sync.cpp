// Timed mutex and events. An event keeps a list of the waiters parked on it so that waitForAny can
// sleep on one condition variable for several events.
#include "os/sync.h"

#include <atomic>
#include <cstdint>

#include <algorithm>
#include <vector>

#include "os/status.h"

namespace os {

namespace {
thread_local Status tlsLastError = status::Success;
}

Status lastError() {
    return tlsLastError;
}
void setLastError(Status s) {
    tlsLastError = s;
}

bool TimedMutex::tryLockFor(Milliseconds timeout) {
    const auto me = std::this_thread::get_id();
    std::unique_lock lock(mutex_);
    if (owner_ == me) {
        ++count_;
        return true;
    }
    auto free = [&] { return count_ == 0; };
    if (timeout == kInfinite) {
        released_.wait(lock, free);
    } else if (!released_.wait_for(lock, timeout, free)) {
        return false;
    }
    owner_ = me;
    count_ = 1;
    return true;
}

WaitResult TimedMutex::lock(Milliseconds timeout) {
    return tryLockFor(timeout) ? WaitResult::Signalled : WaitResult::TimedOut;
}

void TimedMutex::unlock() {
    std::lock_guard lock(mutex_);
    if (owner_ != std::this_thread::get_id() || count_ == 0) return;
    if (--count_ == 0) {
        owner_ = std::thread::id();
        released_.notify_one();
    }
}

namespace {
// How long a wait watches for its event before it sleeps, and how many of its first looks only pause.
constexpr auto kWatch = std::chrono::microseconds(30);
constexpr int kBusyLooks = 64;
// An event the last waits on had to sleep for anyway (a frame milliseconds away) is not watched for:
// after this many such waits in a row the watch is skipped, and every kProbeEvery-th wait looks again.
constexpr std::uint32_t kMissesBeforeSkipping = 2, kProbeEvery = 16;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
};
}  // namespace

struct Event::State {
    std::mutex mutex;
    std::atomic<bool> signalled{false};  // written under the mutex; read without it while watching
    std::atomic<std::uint32_t> missed{0};  // waits in a row whose watch did not see the event set
    bool manual = false;
    std::vector<Waiter*> waiters;
};

Event::Event(EventReset reset, bool initiallySet) : state_(std::make_shared<State>()) {
    state_->manual = reset == EventReset::Manual;
    state_->signalled = initiallySet;
}

Event::~Event() = default;

void Event::set() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = true;
    for (Waiter* w : state_->waiters) {
        std::lock_guard wl(w->mutex);
        w->woken = true;
        w->cv.notify_one();
    }
}

void Event::reset() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = false;
}

bool Event::isSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->signalled;
}

WaitResult Event::wait(Milliseconds timeout) {
    Event* self = this;
    return waitForAny(std::span<Event* const>(&self, 1), timeout) == 0 ? WaitResult::Signalled
                                                                       : WaitResult::TimedOut;
}

int Event::waitForAny(std::span<Event* const> events, Milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout == kInfinite;
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
    // A set() that follows within microseconds (a transfer completing, a frame arriving) is caught by
    // watching for it, so neither this thread sleeps nor the setting one has a sleeper to wake.
    bool watch = timeout.count() > 0 && !events.empty();
    if (watch && std::all_of(events.begin(), events.end(), [](Event* e) {
            return e->state_->missed.load(std::memory_order_relaxed) >= kMissesBeforeSkipping;
        }))
        watch = events[0]->state_->missed.fetch_add(1, std::memory_order_relaxed) % kProbeEvery == 0;
    if (watch) {
        const auto until = Clock::now() + kWatch;
        auto anySet = [&] {
            return std::any_of(events.begin(), events.end(),
                               [](Event* e) { return e->state_->signalled.load(std::memory_order_acquire); });
        };
        bool seen = true;
        for (int i = 0; !anySet(); ++i) {
            if (i < kBusyLooks)
                pause();
            else
                std::this_thread::yield();
            if ((i & 15) == 15 && Clock::now() > until) {
                seen = anySet();
                break;
            }
        }
        for (Event* e : events) {
            if (seen)
                e->state_->missed.store(0, std::memory_order_relaxed);
            else
                e->state_->missed.fetch_add(1, std::memory_order_relaxed);
        }
    }
    Waiter waiter;

    // Parked before the first check, so a set() between check and sleep still wakes us.
    for (Event* e : events) {
        std::lock_guard lock(e->state_->mutex);
        e->state_->waiters.push_back(&waiter);
    }
    auto unpark = [&] {
        for (Event* e : events) {
            std::lock_guard lock(e->state_->mutex);
            auto& ws = e->state_->waiters;
            ws.erase(std::find(ws.begin(), ws.end(), &waiter));
        }
    };

    auto takeSignalled = [&]() -> int {
        for (std::size_t i = 0; i < events.size(); ++i) {
            State& s = *events[i]->state_;
            std::lock_guard lock(s.mutex);
            if (s.signalled) {
                if (!s.manual) s.signalled = false;
                return static_cast<int>(i);
            }
        }
        return -1;
    };

    for (;;) {
        if (int index = takeSignalled(); index >= 0) {
            unpark();
            return index;
        }
        std::unique_lock wl(waiter.mutex);
        if (!waiter.woken) {
            if (forever) {
                waiter.cv.wait(wl, [&] { return waiter.woken; });
            } else if (!waiter.cv.wait_until(wl, deadline, [&] { return waiter.woken; })) {
                wl.unlock();
                // A set() racing with the time-out still counts.
                int index = takeSignalled();
                unpark();
                return index;
            }
        }
        waiter.woken = false;
    }
}

}  // namespace os
