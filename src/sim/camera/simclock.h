// The simulated camera's clock and its queue of delayed effects. By default it follows the steady
// clock; in manual mode it stands still until advanced. Effects run lazily, when the camera is next
// touched, which is indistinguishable from running on time for anyone who reads the registers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sim {

class SimClock {
public:
    using Duration = std::chrono::microseconds;

    SimClock();

    Duration now() const;
    void setManual(bool manual);
    bool manual() const { return manual_; }
    void advance(Duration by);
    // Counts real time from `origin` instead of from construction, so that clocks of one bus in
    // several processes agree.
    void setOrigin(std::chrono::steady_clock::time_point origin);
    // While held, now() stands at `at` (an access happening at a known bus time); nullopt lets go.
    void hold(std::optional<Duration> at) { held_ = at; }
    bool idle() const { return pending_.empty(); }
    // Drops every pending effect (the state they would change has been replaced).
    void clearPending() { pending_.clear(); }

    // Runs `effect` once the clock reaches now() + delay. Not thread-safe: the owner's lock guards it.
    void schedule(Duration delay, std::function<void()> effect);
    // Runs every effect that is due, oldest first (effects may schedule further effects).
    void runDue();
    // Runs every pending effect now, due or not, in the order they fall due, the clock held at each
    // one's due time while it runs; effects that keep scheduling more are cut off after a while.
    void runAll();

private:
    struct Pending {
        Duration due;
        std::uint64_t order;
        std::function<void()> effect;
    };
    Duration realNow() const;

    std::chrono::steady_clock::time_point start_;
    bool manual_ = false;
    std::optional<Duration> held_;
    Duration frozen_{0};  // the time while manual
    Duration offset_{0};  // added to real time (advances made while running in real time)
    std::uint64_t nextOrder_ = 0;
    std::vector<Pending> pending_;
};

}  // namespace sim
