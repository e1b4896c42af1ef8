// The clock that drives window timers. The standard clock runs on Qt timers of the calling (window)
// thread; tests install a clock they advance by hand, so timer-driven behaviour is exact and fast.
#pragma once

#include <functional>

namespace toolkit {

class Clock {
  public:
    using Callback = std::function<void()>;

    virtual ~Clock() = default;
    // Calls callback every periodMs on the window thread until stopped; returns a token, never 0.
    virtual int start(int periodMs, Callback callback) = 0;
    virtual void stop(int token) = 0;

    static Clock& standard();
};

}  // namespace toolkit
