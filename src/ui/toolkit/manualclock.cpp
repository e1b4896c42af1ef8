#include "ui/toolkit/manualclock.h"

namespace toolkit {

int ManualClock::start(int periodMs, Callback callback) {
    const int token = ++last_;
    // A zero period would fire without end inside one advance; the shortest step is 1 ms.
    const int period = periodMs > 0 ? periodMs : 1;
    timers_[token] = Timer{period, now_ + period, std::move(callback)};
    return token;
}

void ManualClock::stop(int token) {
    timers_.erase(token);
}

void ManualClock::advance(int ms) {
    const long long end = now_ + (ms > 0 ? ms : 0);
    for (;;) {
        // The earliest due timer; ties go to the one started first.
        int next = 0;
        long long due = end + 1;
        for (const auto& [token, timer] : timers_) {
            if (timer.due < due) {
                due = timer.due;
                next = token;
            }
        }
        if (next == 0) break;
        now_ = due;
        Timer& timer = timers_.at(next);
        timer.due += timer.period;
        Callback callback = timer.callback;  // the callback may stop or restart its own timer
        callback();
    }
    now_ = end;
}

}  // namespace toolkit
