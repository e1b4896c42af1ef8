// Waitable objects with bounded waits: a timed (recursive) mutex and auto- or manual-reset events
// with wait-for-any. Every wait tells signalled, time-out, abandoned and failed apart.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace os {

using Milliseconds = std::chrono::milliseconds;
constexpr Milliseconds kInfinite = Milliseconds::max();

enum class WaitResult { Signalled, TimedOut, Abandoned, Failed };

// An unnamed mutex, recursive within its owning thread like the kernel's, waited for with a bound.
class TimedMutex {
  public:
    bool tryLockFor(Milliseconds timeout);
    WaitResult lock(Milliseconds timeout);
    void unlock();

  private:
    // Built on a condition variable rather than std::recursive_timed_mutex, whose timed lock the
    // thread sanitizer cannot follow (it reports every later unlock as a fault).
    std::mutex mutex_;
    std::condition_variable released_;
    std::thread::id owner_;
    unsigned count_ = 0;
};

// RAII owner of a TimedMutex taken with a bound; check owns() before touching what it guards.
class TimedLock {
  public:
    TimedLock(TimedMutex& mutex, Milliseconds timeout) : mutex_(mutex), owns_(mutex.tryLockFor(timeout)) {}
    ~TimedLock() {
        if (owns_) mutex_.unlock();
    }
    TimedLock(const TimedLock&) = delete;
    TimedLock& operator=(const TimedLock&) = delete;
    bool owns() const { return owns_; }
    explicit operator bool() const { return owns_; }

  private:
    TimedMutex& mutex_;
    bool owns_;
};

enum class EventReset { Auto, Manual };

class Event {
  public:
    explicit Event(EventReset reset = EventReset::Auto, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    bool isSet() const;
    WaitResult wait(Milliseconds timeout = kInfinite);

    // Index of the first signalled event (an auto-reset one is consumed), or -1 on time-out.
    static int waitForAny(std::span<Event* const> events, Milliseconds timeout);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace os
