// Bus changes reported by a driver through the system's device-change notifications reach the
// message queue's subscribers as codes 2, 3 and 4, and a feed that is gone posts nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <thread>
#include <vector>

#include "core/events/zynbuschangefeed.h"
#include "os/devicechange.h"

using namespace std::chrono_literals;

namespace {

// Collects messages on the delivery thread for the test thread to read, with the mutex guarding
// the vector. The wait checks the size under the lock, so messages that came before the call count
// too, and it gives up with false after five seconds.
struct Heard {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int32_t, uint32_t>> messages;
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return messages.size() >= n; });
    }
};

void hear(void* user, int32_t code, uint32_t parameter) {
    auto* h = static_cast<Heard*>(user);
    std::lock_guard lock(h->mutex);
    h->messages.emplace_back(code, parameter);
    h->cv.notify_all();
}

TEST(BusChangeFeed, DriverNotificationsArriveAsBusMessagesInOrder) {
    Heard heard;  // outlives the queue, whose delivery thread calls into it
    ZYNMessageQueue queue;
    ASSERT_EQ(queue.registerCallback(hear, &heard), 0u);
    ASSERT_EQ(queue.startThread(), 0u);
    {
        ZYNBusChangeFeed feed(queue);
        auto& notifier = os::DeviceChangeNotifier::instance();
        // The kind selects the code, and the parameter comes from a different field by kind: a
        // removal gives 4 with 1234, a bus reset gives 2 with its second field 1, and an arrival
        // gives 3 with 77.
        notifier.notify({os::DeviceChangeKind::Removal, 0, 1234});
        notifier.notify({os::DeviceChangeKind::BusReset, 1, 1234});
        notifier.notify({os::DeviceChangeKind::Arrival, 0, 77});
        ASSERT_TRUE(heard.waitFor(3));
    }
    os::DeviceChangeNotifier::instance().notify({os::DeviceChangeKind::BusReset, 0, 0});
    // The absence of a message cannot be waited for, so a fixed pause gives a stray one time to
    // arrive before the exact comparison.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.messages, (std::vector<std::pair<int32_t, uint32_t>>{{4, 1234}, {2, 1}, {3, 77}}));
}

TEST(DeviceChangeNotifier, UnsubscribeWaitsForTheListenerRunningOnAnotherThread) {
    auto& notifier = os::DeviceChangeNotifier::instance();
    std::latch entered{1};
    std::atomic<bool> release{false}, finished{false};
    const auto id = notifier.subscribe([&](const os::DeviceChange&) {
        entered.count_down();
        while (!release) std::this_thread::sleep_for(1ms);
        finished = true;
    });
    std::thread reporter([&] { notifier.notify({}); });
    entered.wait();
    // The main thread is about to block in unsubscribe, so a third thread has to let the listener
    // go. An unsubscribe that returned early would find finished still false.
    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });
    notifier.unsubscribe(id);
    EXPECT_TRUE(finished);
    reporter.join();
    releaser.join();
}

TEST(DeviceChangeNotifier, ListenerMayUnsubscribeItself) {
    auto& notifier = os::DeviceChangeNotifier::instance();
    int calls = 0;
    os::DeviceChangeNotifier::Subscription id = 0;
    // The id is captured by reference because it is assigned after the lambda has been built; a
    // copy would hold 0 when the listener runs.
    id = notifier.subscribe([&](const os::DeviceChange&) {
        ++calls;
        notifier.unsubscribe(id);
    });
    notifier.notify({});
    // The second notification shows that the removal made from inside the first call took effect.
    notifier.notify({});
    EXPECT_EQ(calls, 1);
}

}  // namespace
