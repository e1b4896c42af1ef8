#include <gtest/gtest.h>

#include <atomic>

#include "os/thread.h"

using namespace std::chrono_literals;

TEST(Thread, StopRequestReachesTheBodyThroughTokenAndEvent) {
    os::Thread t;
    std::atomic<bool> sawToken{false};
    ASSERT_TRUE(t.start([&](const std::stop_token& stop) {
        // Parked on the stop event as a reader parks on its events.
        os::Event* events[] = {&t.stopEvent()};
        EXPECT_EQ(os::Event::waitForAny(events, 10000ms), 0);
        sawToken = stop.stop_requested();
    }));
    EXPECT_FALSE(t.start([](const std::stop_token&) {}));  // one body per object at a time
    EXPECT_TRUE(t.running());
    EXPECT_TRUE(t.stopAndJoin(5000ms));
    EXPECT_TRUE(sawToken);
    EXPECT_FALSE(t.joinable());
}

TEST(Thread, BoundedJoinReturnsWithoutTheThreadWhenItDoesNotStop) {
    os::Thread t;
    os::Event release;
    t.start([&](const std::stop_token&) { release.wait(10000ms); });  // ignores the stop request
    auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(t.stopAndJoin(50ms));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2000ms);
    EXPECT_TRUE(t.running());
    release.set();
    EXPECT_TRUE(t.joinFor(5000ms));
    // Restartable once joined.
    std::atomic<int> runs{0};
    ASSERT_TRUE(t.start([&](const std::stop_token&) { ++runs; }));
    t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(t.stopRequested());
}
