/*
 * Runs one body at a time on a jthread. A stop goes out both through the token and through an
 * event, and a second event, set once the body returns, is what lets a join be bounded.
 */
#include "os/thread.h"

namespace os {

Thread::~Thread() {
    requestStop();
    join();
}

bool Thread::start(Body body) {
    if (thread_.joinable()) return false;
    // Clears the stop left by an earlier run, which a new body watching the event would take as
    // its own.
    stopEvent_->reset();
    finished_ = std::make_shared<Event>(EventReset::Manual);
    thread_ = std::jthread([body = std::move(body), done = finished_](std::stop_token token) {
        body(std::move(token));
        done->set();
    });
    return true;
}

bool Thread::running() const {
    return thread_.joinable() && finished_ && !finished_->isSet();
}

void Thread::requestStop() {
    if (thread_.joinable()) thread_.request_stop();
    stopEvent_->set();
}

bool Thread::stopRequested() const {
    return stopEvent_->isSet();
}

void Thread::join() {
    if (thread_.joinable()) thread_.join();
}

bool Thread::joinFor(Milliseconds timeout) {
    if (!thread_.joinable()) return true;
    if (finished_->wait(timeout) != WaitResult::Signalled) return false;
    thread_.join();
    return true;
}

}  // namespace os
