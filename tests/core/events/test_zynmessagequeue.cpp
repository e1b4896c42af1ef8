/*
 * Checks how a message queue hands posted code and parameter pairs to registered callbacks on a
 * single delivery thread. Posting stores a message whether or not the thread runs; once started,
 * the thread takes messages in order and calls the subscribers in the order they registered. The
 * recorder logs calls under a lock and lets the test thread wait for a count, while the blocker
 * freezes the delivery thread inside a call so that unregistering and destruction can be tried at
 * a known moment. State used by a callback has to live until that callback can no longer run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/events/zynmessagequeue.h"

using namespace std::chrono_literals;

namespace {

// One logged call. Equality leaves out the thread id, so expected values can be written with an
// empty one and the thread is compared separately where it matters.
struct Delivery {
    int tag;
    int32_t code;
    uint32_t parameter;
    std::thread::id thread;
    bool operator==(const Delivery& o) const {
        return tag == o.tag && code == o.code && parameter == o.parameter;
    }
};

// Collects deliveries from the delivery thread; waits are bounded so a lost message fails the test.
class Recorder {
  public:
    void add(int tag, int32_t code, uint32_t parameter) {
        std::lock_guard lock(mutex_);
        log_.push_back({tag, code, parameter, std::this_thread::get_id()});
        cv_.notify_all();
    }
    // Returns true as soon as at least n calls are logged, including those logged before the wait
    // began. A short bound turns it into a check that nothing arrives: the caller then expects
    // false.
    bool waitForCount(size_t n, std::chrono::milliseconds bound = 5000ms) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, bound, [&] { return log_.size() >= n; });
    }
    // Returns a copy taken under the lock, so the caller can compare it while the delivery thread
    // goes on appending.
    std::vector<Delivery> log() {
        std::lock_guard lock(mutex_);
        return log_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Delivery> log_;
};

struct Subscriber {
    Recorder* recorder;
    int tag;
};

void recordA(void* user, int32_t code, uint32_t parameter) {
    auto* s = static_cast<Subscriber*>(user);
    s->recorder->add(s->tag, code, parameter);
}
// Does the same work as recordA but has its own address. Unregistering takes just the function, so
// telling two subscribers apart needs two functions.
void recordB(void* user, int32_t code, uint32_t parameter) {
    recordA(user, code, parameter);
}

// Holds the delivery thread inside its first call until released.
struct Blocker {
    std::latch entered{1};
    std::latch release{1};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
};
void blockingCallback(void* user, int32_t, uint32_t) {
    auto* b = static_cast<Blocker*>(user);
    // The first call alone signals and blocks. A second count_down on entered would take the latch
    // below zero, which is undefined, so later calls just raise the counter.
    if (b->calls.fetch_add(1) == 0) {
        b->entered.count_down();
        b->release.wait();
        b->finished = true;
    }
}

}  // namespace

TEST(ZYNMessageQueue, DeliversEveryMessageToEverySubscriberInOrderOnOneThread) {
    Recorder rec;
    Subscriber a{&rec, 1}, b{&rec, 2};
    ZYNMessageQueue queue;
    ASSERT_EQ(queue.registerCallback(recordA, &a), 0u);
    ASSERT_EQ(queue.registerCallback(recordB, &b), 0u);
    ASSERT_EQ(queue.startThread(), 0u);
    ASSERT_EQ(queue.startThread(), 0u);  // already running: no second thread
    EXPECT_TRUE(queue.threadStarted());

    constexpr uint32_t kCount = 200;
    // The codes run from 0xFFFFFF00 to 0xFFFFFFC7, which is -256 to -57 when signed, so a
    // conversion that lost the sign bit would show up.
    for (uint32_t i = 0; i < kCount; ++i) ASSERT_EQ(queue.postMessage(0xFFFFFF00u + i, i * 3), 0u);
    ASSERT_TRUE(rec.waitForCount(2 * kCount));

    auto log = rec.log();
    ASSERT_EQ(log.size(), 2 * kCount);
    for (uint32_t i = 0; i < kCount; ++i) {
        // The low half arrives as the signed code, the high half as the parameter.
        auto code = static_cast<int32_t>(0xFFFFFF00u + i);
        EXPECT_EQ(log[2 * i], (Delivery{1, code, i * 3, {}}));
        EXPECT_EQ(log[2 * i + 1], (Delivery{2, code, i * 3, {}}));
    }
    // Both subscribers are served by one thread, which is not the posting thread.
    for (const auto& d : log) {
        EXPECT_EQ(d.thread, log.front().thread);
        EXPECT_NE(d.thread, std::this_thread::get_id());
    }
}

TEST(ZYNMessageQueue, DuplicatesAreDeliveredTwiceAndOneUnregisterRemovesOnlyTheFirst) {
    Recorder rec;
    Subscriber first{&rec, 1}, second{&rec, 2};
    ZYNMessageQueue queue;
    queue.registerCallback(recordA, &first);
    queue.registerCallback(recordA, &second);
    queue.startThread();

    queue.postMessage(2, 0);
    ASSERT_TRUE(rec.waitForCount(2));
    // Two entries share this function and differ in their user pointer. The call removes the
    // earlier one, so message 3 reaches tag 2 alone and the log ends with three entries.
    EXPECT_EQ(queue.unregisterCallback(recordA), 0u);
    EXPECT_EQ(queue.subscriberCount(), 1u);
    queue.postMessage(3, 0);
    ASSERT_TRUE(rec.waitForCount(3));
    EXPECT_EQ(rec.log(), (std::vector<Delivery>{{1, 2, 0, {}}, {2, 2, 0, {}}, {2, 3, 0, {}}}));
}

TEST(ZYNMessageQueue, NullCallbacksAreRefusedAndUnknownOnesChangeNothing) {
    Recorder rec;
    Subscriber a{&rec, 1};
    ZYNMessageQueue queue;
    EXPECT_EQ(queue.registerCallback(nullptr, &a), 9u);
    EXPECT_EQ(queue.unregisterCallback(nullptr), 9u);
    queue.registerCallback(recordA, &a);
    // Removing a function that was not registered still answers 0, so the count is what shows that
    // nothing was removed.
    EXPECT_EQ(queue.unregisterCallback(recordB), 0u);
    EXPECT_EQ(queue.subscriberCount(), 1u);
}

TEST(ZYNMessageQueue, MessagesWaitWhileTheThreadIsStoppedAndFlowAfterARestart) {
    Recorder rec;
    Subscriber a{&rec, 1};
    ZYNMessageQueue queue;
    queue.registerCallback(recordA, &a);

    queue.postMessage(2, 10);  // before any start
    ASSERT_EQ(queue.startThread(), 0u);
    ASSERT_TRUE(rec.waitForCount(1));

    ASSERT_EQ(queue.stopThread(), 0u);
    EXPECT_FALSE(queue.threadStarted());
    queue.postMessage(3, 11);
    // The message posted after the stop must stay queued: the log remains at one entry here and
    // gains the second after the restart.
    EXPECT_FALSE(rec.waitForCount(2, 100ms));  // nobody delivers while stopped

    ASSERT_EQ(queue.startThread(), 0u);
    ASSERT_TRUE(rec.waitForCount(2));
    EXPECT_EQ(rec.log(), (std::vector<Delivery>{{1, 2, 10, {}}, {1, 3, 11, {}}}));
    EXPECT_EQ(queue.stopThread(), 0u);
    EXPECT_EQ(queue.stopThread(), 0u);  // stopping a stopped queue is harmless
}

// A subscriber may free itself once unregistering returns, so the return must wait for its call.
TEST(ZYNMessageQueue, UnregisterWaitsForTheCallThatIsRunning) {
    Blocker blocker;
    ZYNMessageQueue queue;
    queue.registerCallback(blockingCallback, &blocker);
    queue.startThread();
    queue.postMessage(2, 0);
    // Waiting until the callback has been entered makes sure the unregister call below meets a
    // running call and not a message still in the queue.
    blocker.entered.wait();

    std::atomic<bool> returned{false};
    bool finishedAtReturn = false;
    // Unregistering runs on its own thread because it blocks until the callback ends, and the test
    // thread is the one that has to release that callback.
    std::thread unregistering([&] {
        EXPECT_EQ(queue.unregisterCallback(blockingCallback), 0u);
        // Sampled right after the return, so it records whether the callback had finished by then
        // and not at some later time.
        finishedAtReturn = blocker.finished;
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned);
    blocker.release.count_down();
    unregistering.join();
    EXPECT_TRUE(finishedAtReturn);
    EXPECT_EQ(queue.subscriberCount(), 0u);
}

// The round in progress works on a copy of the list; a pair removed meanwhile must not be called.
TEST(ZYNMessageQueue, PairUnregisteredDuringARoundIsNotCalledInThatRound) {
    Blocker blocker;
    Recorder rec;
    Subscriber later{&rec, 2};
    ZYNMessageQueue queue;
    queue.registerCallback(blockingCallback, &blocker);
    queue.registerCallback(recordB, &later);
    queue.startThread();
    queue.postMessage(2, 0);
    blocker.entered.wait();

    // The delivery thread is held in the first subscriber, so this pair has been copied for the
    // round but not called yet.
    EXPECT_EQ(queue.unregisterCallback(recordB), 0u);  // not running: returns at once
    blocker.release.count_down();

    // This subscriber serves as a marker. Message 4 is delivered after the blocked round ends, so
    // once it is logged a wrong call with tag 2 would already stand before it in the log.
    Subscriber sync{&rec, 3};
    queue.registerCallback(recordA, &sync);
    queue.postMessage(4, 0);
    ASSERT_TRUE(rec.waitForCount(1));
    EXPECT_EQ(rec.log(), (std::vector<Delivery>{{3, 4, 0, {}}}));
}

namespace {
// User data for a callback that removes itself, with a pointer back to the queue and the results
// the test reads afterwards.
struct SelfRemover {
    ZYNMessageQueue* queue;
    std::atomic<int> calls{0};
    std::atomic<uint32_t> result{0xFFFFFFFFu};
    Recorder* recorder;
};
void removeSelf(void* user, int32_t code, uint32_t parameter) {
    auto* s = static_cast<SelfRemover*>(user);
    s->calls++;
    // Runs on the delivery thread, inside the very call that unregistering would otherwise wait
    // for. Waiting here would never end, so the queue has to recognise its own thread.
    s->result = s->queue->unregisterCallback(removeSelf);
    s->recorder->add(0, code, parameter);
}
}  // namespace

TEST(ZYNMessageQueue, CallbackUnregisteringItselfDoesNotDeadlock) {
    Recorder rec;
    ZYNMessageQueue queue;
    SelfRemover self{&queue, {}, {}, &rec};
    Subscriber after{&rec, 1};
    queue.registerCallback(removeSelf, &self);
    queue.registerCallback(recordA, &after);
    queue.startThread();
    queue.postMessage(2, 0);
    queue.postMessage(3, 0);
    ASSERT_TRUE(rec.waitForCount(3));  // self once, the other subscriber twice
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(self.result, 0u);
    EXPECT_EQ(rec.log(), (std::vector<Delivery>{{0, 2, 0, {}}, {1, 2, 0, {}}, {1, 3, 0, {}}}));
}

namespace {
struct Adder {
    ZYNMessageQueue* queue;
    Subscriber added;
    std::atomic<uint32_t> stopResult{0};
};
void addAnother(void* user, int32_t code, uint32_t parameter) {
    auto* a = static_cast<Adder*>(user);
    // Registers on code 2 alone; without the check, message 3 would add a second copy of the
    // subscriber.
    if (code == 2) a->queue->registerCallback(recordB, &a->added);
    a->stopResult = a->queue->stopThread();  // cannot join itself
    a->added.recorder->add(0, code, parameter);
}
}  // namespace

TEST(ZYNMessageQueue, CallbackMayRegisterAnotherWhichJoinsFromTheNextMessage) {
    Recorder rec;
    ZYNMessageQueue queue;
    Adder adder{&queue, {&rec, 5}, {}};
    queue.registerCallback(addAnother, &adder);
    queue.startThread();
    queue.postMessage(2, 0);
    queue.postMessage(3, 0);
    ASSERT_TRUE(rec.waitForCount(3));
    // The new subscriber misses message 2, whose round had begun before it registered, and is
    // called after the older one for message 3. The refused stop leaves the thread running, which
    // is why message 3 still arrives.
    EXPECT_EQ(rec.log(), (std::vector<Delivery>{{0, 2, 0, {}}, {0, 3, 0, {}}, {5, 3, 0, {}}}));
    EXPECT_EQ(adder.stopResult, 8u);
    EXPECT_TRUE(queue.threadStarted());
}

// Stopping is cooperative: the destructor lets the running call finish and joins the thread.
TEST(ZYNMessageQueue, DestructorWaitsForTheRunningCallAndJoins) {
    Blocker blocker;
    auto queue = std::make_unique<ZYNMessageQueue>();
    queue->registerCallback(blockingCallback, &blocker);
    queue->startThread();
    queue->postMessage(2, 0);
    queue->postMessage(3, 0);  // dropped with the queue
    blocker.entered.wait();

    std::atomic<bool> destroyed{false};
    bool finishedAtReturn = false;
    // Destroying the queue blocks while the callback is held, so it happens on a helper thread and
    // the test thread stays free to release the latch.
    std::thread destroyer([&] {
        queue.reset();
        finishedAtReturn = blocker.finished;
        destroyed = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(destroyed);
    blocker.release.count_down();
    destroyer.join();
    EXPECT_TRUE(finishedAtReturn);
    // One call means that message 3, still waiting when destruction began, was not delivered on
    // the way out.
    EXPECT_EQ(blocker.calls, 1);
}
