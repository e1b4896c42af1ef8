// A clock that only moves when told: advance(ms) fires every timer that falls due, in time order,
// each as often as its period fits. Installed by the test driver so timer behaviour is exact.
#pragma once

#include <map>

#include "ui/toolkit/clock.h"

namespace toolkit {

class ManualClock final : public Clock {
  public:
    int start(int periodMs, Callback callback) override;
    void stop(int token) override;

    void advance(int ms);
    long long now() const { return now_; }
    int running() const { return static_cast<int>(timers_.size()); }

  private:
    struct Timer {
        int period;
        long long due;
        Callback callback;
    };
    long long now_ = 0;
    int last_ = 0;
    std::map<int, Timer> timers_;
};

}  // namespace toolkit
