/*
 * Works out the camera's time from three sources, in this order: a held time, the frozen time of
 * manual mode, or real time since the origin plus an offset. Effects wait in an unsorted vector
 * with an absolute due time. No thread or timer fires them; they run inside runDue() and runAll(),
 * on the caller's thread.
 */
#include "sim/camera/simclock.h"

#include <algorithm>

namespace sim {

SimClock::SimClock() : start_(std::chrono::steady_clock::now()) {}

SimClock::Duration SimClock::realNow() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start_) + offset_;
}

SimClock::Duration SimClock::now() const {
    if (held_) return *held_;
    return manual_ ? frozen_ : realNow();
}

void SimClock::setOrigin(std::chrono::steady_clock::time_point origin) {
    start_ = origin;
    offset_ = Duration{0};
}

void SimClock::setManual(bool manual) {
    if (manual == manual_) return;
    if (manual) {
        frozen_ = realNow();
    } else {
        // Continue from the frozen time so the clock never runs backwards.
        offset_ += frozen_ - realNow();
    }
    manual_ = manual;
}

void SimClock::advance(Duration by) {
    if (by.count() <= 0) return;
    if (manual_) {
        frozen_ += by;
    } else {
        offset_ += by;
    }
    runDue();
}

void SimClock::schedule(Duration delay, std::function<void()> effect) {
    pending_.push_back({now() + delay, nextOrder_++, std::move(effect)});
}

void SimClock::runDue() {
    for (;;) {
        const Duration t = now();
        auto due = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->due <= t && (due == pending_.end() || it->due < due->due ||
                                 (it->due == due->due && it->order < due->order))) {
                due = it;
            }
        }
        if (due == pending_.end()) return;
        // The effect is moved out and its entry erased before the call, since an effect may
        // schedule another and so reallocate pending_.
        auto effect = std::move(due->effect);
        pending_.erase(due);
        effect();
    }
}

void SimClock::runAll() {
    const std::optional<Duration> held = held_;
    for (int left = 1024; left > 0 && !pending_.empty(); --left) {
        auto next = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        // An overdue effect runs at the present, not in the past: at time 7, effects due at 5 and
        // 9 run at 7 and 9.
        const Duration due = std::max(next->due, now());
        auto effect = std::move(next->effect);
        pending_.erase(next);
        held_ = due;
        effect();
    }
    held_ = held;
}

}  // namespace sim
