// The bus message queue: subscribers (callback, user value), a FIFO of 64-bit messages (low half the
// code, high half the parameter) and one delivery thread that hands every message to every
// subscriber in registration order. The process's instance is had through ZYNSingleton.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynsingleton.h"
#include "os/sync.h"

class ZYNMessageQueue : public ZYNSingleton<ZYNMessageQueue> {
  public:
    ZYNMessageQueue();
    // Empties the queue and the list, then stops the delivery thread cooperatively and joins it: a
    // callback that is running finishes first. Must not run on the delivery thread.
    ~ZYNMessageQueue() override;
    ZYNMessageQueue(const ZYNMessageQueue&) = delete;
    ZYNMessageQueue& operator=(const ZYNMessageQueue&) = delete;

    // 9: null callback; 8: the list mutex was not had within 1000 ms; else appended (duplicates
    // allowed), 0.
    uint32_t registerCallback(VistrelBusCallback callback, void* user);
    // Removes the first pair with this callback (none: 0, nothing changes). On return that pair is
    // neither running nor going to be called, so its subscriber may free itself; called from a
    // callback on the delivery thread it returns at once. 9: null; 8: mutex not had in 1000 ms.
    uint32_t unregisterCallback(VistrelBusCallback callback);

    // Queues a message for delivery and wakes the delivery thread. 8: mutex not had in 1000 ms.
    uint32_t postMessage(uint32_t code, uint32_t parameter);

    // 0 at once when running; 8 when the thread cannot be created (a later call tries again).
    uint32_t startThread();
    // Ends the delivery thread after the callback in progress and joins it; queued messages stay for
    // the next start. 8 when called on the delivery thread itself (it cannot join itself).
    uint32_t stopThread();
    bool threadStarted() const;

    size_t subscriberCount();

  private:
    struct Subscriber {
        VistrelBusCallback callback;
        void* user;
        uint64_t id;  // tells duplicate pairs apart
    };

    void threadCallbacks();
    // Delivers one message to the subscribers copied with it. False when stopping.
    bool deliver(uint64_t message, const std::vector<Subscriber>& subscribers);
    bool lockListUntilHad();

    std::vector<Subscriber> subscribers_;
    std::deque<uint64_t> messages_;
    bool threadStarted_ = false;
    os::TimedMutex listMutex_;
    os::Event messageEvent_{os::EventReset::Auto, false};
    std::thread thread_;
    std::atomic<bool> stop_{false};

    uint64_t nextId_ = 1;
    // The subscriber being called on the delivery thread (0: none), so unregistering can wait for it.
    std::mutex callMutex_;
    std::condition_variable callDone_;
    uint64_t callingId_ = 0;

    // Serialises startThread, stopThread and the destructor over thread_.
    mutable std::mutex threadControl_;
};
