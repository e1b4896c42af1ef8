// A thread that stops cooperatively: a stop request (seen through the stop token or the stop
// event, which a body can wait on beside its own events) and a join, optionally bounded. There is
// no forced termination: a body that ignores the request keeps its thread, and the owner decides.
#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "os/sync.h"

namespace os {

class Thread {
  public:
    using Body = std::function<void(std::stop_token)>;

    Thread() = default;
    // Requests a stop and joins: a thread never outlives its owner.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when a thread is already running under this object.
    bool start(Body body);
    bool joinable() const { return thread_.joinable(); }
    bool running() const;

    void requestStop();
    bool stopRequested() const;
    // Set (manual reset) by requestStop; valid for the object's lifetime.
    Event& stopEvent() { return *stopEvent_; }

    void join();
    // Waits at most timeout for the body to return; true (and joined) when it did.
    bool joinFor(Milliseconds timeout);
    bool stopAndJoin(Milliseconds timeout) {
        requestStop();
        return joinFor(timeout);
    }

  private:
    std::jthread thread_;
    std::unique_ptr<Event> stopEvent_ = std::make_unique<Event>(EventReset::Manual);
    std::shared_ptr<Event> finished_;  // shared with the body so it outlives a late return
};

}  // namespace os
