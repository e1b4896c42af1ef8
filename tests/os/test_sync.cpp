/*
 * Checks events and a recursive timed mutex through timed waits, using 0ms as a poll of the
 * current state and joining each helper thread before reading what it left behind.
 */
#include <gtest/gtest.h>

#include <thread>

#include "os/sync.h"

using namespace std::chrono_literals;

TEST(Event, AutoResetIsConsumedByOneWaitManualStaysSet) {
    os::Event autoEvent(os::EventReset::Auto, true);
    EXPECT_EQ(autoEvent.wait(0ms), os::WaitResult::Signalled);
    EXPECT_EQ(autoEvent.wait(0ms), os::WaitResult::TimedOut);

    os::Event manual(os::EventReset::Manual, true);
    EXPECT_EQ(manual.wait(0ms), os::WaitResult::Signalled);
    EXPECT_EQ(manual.wait(0ms), os::WaitResult::Signalled);
    manual.reset();
    EXPECT_EQ(manual.wait(10ms), os::WaitResult::TimedOut);
}

TEST(Event, WaitForAnyWakesOnTheEventSetFromAnotherThread) {
    os::Event a, b, c;
    os::Event* all[] = {&a, &b, &c};
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        c.set();
    });
    // The result is an index into the array, so c, the third entry, gives 2; -1 means that the
    // time ran out.
    EXPECT_EQ(os::Event::waitForAny(all, 5000ms), 2);
    setter.join();
    EXPECT_FALSE(c.isSet());  // auto-reset consumed by the wait
    EXPECT_EQ(os::Event::waitForAny(all, 10ms), -1);
}

TEST(TimedMutex, IsRecursiveForItsOwnerAndTimesOutForOthers) {
    os::TimedMutex m;
    ASSERT_TRUE(m.tryLockFor(0ms));
    ASSERT_TRUE(m.tryLockFor(0ms));
    bool other = true;
    std::thread([&] { other = m.tryLockFor(20ms); }).join();
    EXPECT_FALSE(other);
    // The owner locked twice, so it takes both unlocks before another thread can own the mutex.
    m.unlock();
    m.unlock();
    std::thread([&] {
        os::TimedLock lock(m, 1000ms);
        other = lock.owns();
    }).join();
    EXPECT_TRUE(other);
}
