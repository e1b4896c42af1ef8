/*
 * Checks the signalling and ownership rules of os::Event and os::TimedMutex with real threads.
 * Waits that are expected to time out last 20 ms at most, while those that depend on another
 * thread get one to five seconds, so a slow machine does not fail them. Results written by a
 * helper thread are read only after it is joined.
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
    // Events made without arguments start unset and reset themselves, as the last two checks show.
    os::Event a, b, c;
    os::Event* all[] = {&a, &b, &c};
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        c.set();
    });
    // The result is the index in the array, so c gives 2. Index 0 is a valid answer, which is why
    // a timeout is -1.
    EXPECT_EQ(os::Event::waitForAny(all, 5000ms), 2);
    setter.join();
    EXPECT_FALSE(c.isSet());  // auto-reset consumed by the wait
    EXPECT_EQ(os::Event::waitForAny(all, 10ms), -1);
}

// Waits that had to sleep stop watching for the event; a set must still wake them, whether it comes
// milliseconds later, at once, or before the wait.
TEST(Event, WaitsThatStoppedWatchingStillWakeOnEverySet) {
    os::Event ready, done;
    // These waits run out and so bring the event into the state described above before the rounds
    // begin.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ready.wait(2ms), os::WaitResult::TimedOut);
    // The delays repeat every 3 and every 5 rounds, so 60 rounds go through each pairing of them
    // four times.
    constexpr int kRounds = 60;
    std::thread setter([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (i % 3 == 0) std::this_thread::sleep_for(2ms);
            ready.set();
            ASSERT_EQ(done.wait(5000ms), os::WaitResult::Signalled) << i;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        if (i % 5 == 4) std::this_thread::sleep_for(1ms);  // sometimes set before the wait
        ASSERT_EQ(ready.wait(5000ms), os::WaitResult::Signalled) << i;
        // The setter waits for this before it sets ready again; two sets without a wait between
        // them would merge into one.
        done.set();
    }
    setter.join();
    // Sixty sets met sixty waits, so no signal may be left over.
    EXPECT_EQ(ready.wait(0ms), os::WaitResult::TimedOut);
}

TEST(TimedMutex, IsRecursiveForItsOwnerAndTimesOutForOthers) {
    os::TimedMutex m;
    ASSERT_TRUE(m.tryLockFor(0ms));
    ASSERT_TRUE(m.tryLockFor(0ms));
    // Starts as true so that the false below must come from the other thread's failed attempt.
    bool other = true;
    std::thread([&] { other = m.tryLockFor(20ms); }).join();
    EXPECT_FALSE(other);
    // Locked twice, so it takes two unlocks before another thread can have it.
    m.unlock();
    m.unlock();
    std::thread([&] {
        os::TimedLock lock(m, 1000ms);
        other = lock.owns();
    }).join();
    EXPECT_TRUE(other);
}
