// Window timers on the test clock; private messages posted from any thread, dropped once the window is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "recorder.h"
#include "testdialogs.h"
#include "ui/toolkit/messagetarget.h"
#include "ui/toolkit/testdriver.h"

using namespace toolkit;
namespace td = testdialogs;
using Log = std::vector<std::string>;

// Each test starts with a created window, because setTimer on a window that does not exist starts
// nothing. The driver is declared ahead of the window, so it is constructed first and outlives it.
class Timers : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(window.create()); }
    TestDriver driver;
    Recorder window{td::kSmallPage};
};

TEST_F(Timers, FireWhenTheClockPassesTheirPeriod) {
    window.setTimer(1, 500);
    driver.advance(499);
    EXPECT_TRUE(window.take().empty());
    driver.advance(1);
    EXPECT_EQ(window.take(), Log{"Timer 1"});
    driver.advance(1000);
    // take() also empties the log, so this sees just the two ticks at 1000 and 1500 ms; the first
    // one, at 500 ms, has already been taken.
    EXPECT_EQ(window.take(), (Log{"Timer 1", "Timer 1"}));
}

TEST_F(Timers, SeveralTimersFireInTimeOrder) {
    window.setTimer(5, 5000);
    window.setTimer(1, 2000);
    window.setTimer(2, 3000);
    driver.advance(6000);
    // Ticks fall at 2000 (1), 3000 (2), 4000 (1), 5000 (5) and 6000 ms. At 6000 ms timers 1 and 2
    // are both due, and 1 is logged first.
    EXPECT_EQ(window.take(), (Log{"Timer 1", "Timer 2", "Timer 1", "Timer 5", "Timer 1", "Timer 2"}));
}

TEST_F(Timers, KillingOrResettingStopsOrRestartsTheCount) {
    window.setTimer(1, 500);
    driver.advance(400);
    window.setTimer(1, 500);  // restarts
    // Setting the timer again at 400 ms moved its tick from 500 to 900 ms, so the clock passes 500
    // and stops at 800 with nothing logged.
    driver.advance(400);
    EXPECT_TRUE(window.take().empty());
    driver.advance(100);
    EXPECT_EQ(window.take(), Log{"Timer 1"});
    window.killTimer(1);
    EXPECT_FALSE(window.hasTimer(1));
    driver.advance(5000);
    EXPECT_TRUE(window.take().empty());
}

TEST_F(Timers, DestroyingTheWindowStopsItsTimers) {
    window.setTimer(1, 500);
    window.setTimer(2, 100);
    EXPECT_EQ(driver.clock().running(), 2);
    window.destroy();
    EXPECT_EQ(driver.clock().running(), 0);
    driver.advance(1000);
    EXPECT_TRUE(window.take().empty());
    window.setTimer(3, 10);  // no window: no timer
    EXPECT_EQ(driver.clock().running(), 0);
}

// A handler that kills its own timer and starts another from inside the tick.
class SelfStopping : public Recorder {
  public:
    using Recorder::Recorder;

  protected:
    // Logs the tick before killing the timer, so each timer is recorded once. Only id 1 starts a
    // successor; if id 2 did so as well, it would keep setting itself again.
    void onTimer(int id) override {
        Recorder::onTimer(id);
        killTimer(id);
        if (id == 1) setTimer(2, 50);
    }
};

TEST(TimerHandlers, MayKillAndStartTimersInsideATick) {
    TestDriver driver;
    SelfStopping w{td::kSmallPage};
    ASSERT_TRUE(w.create());
    w.setTimer(1, 100);
    // Timer 2 is started by the tick at 100 ms and falls due at 150 ms, within the same advance,
    // so the clock must pick up timers added while it is moving.
    driver.advance(1000);
    EXPECT_EQ(w.take(), (Log{"Timer 1", "Timer 2"}));
}

TEST(PostedMessages, ArriveOnTheWindowThreadInOrderFromAnotherThread) {
    TestDriver driver;
    Recorder w{td::kSmallPage};
    ASSERT_TRUE(w.create());
    std::shared_ptr<MessageTarget> target = w.messageTarget();
    // The thread captures the shared target by value and so holds its own reference; it never
    // touches the Recorder itself.
    std::thread poster([target] {
        for (int i = 0; i < 200; ++i) target->post(0x41F, i, -i);
    });
    poster.join();
    EXPECT_TRUE(w.take().empty());  // nothing runs before the window thread processes its queue
    driver.drain();
    const Log log = w.take();
    ASSERT_EQ(log.size(), 200u);
    // The log prints ids in decimal: 0x41F is 1055. The counter travels in both arguments, so the
    // first and last entries show that sign and order survive.
    EXPECT_EQ(log.front(), "Message 1055 0 0");
    EXPECT_EQ(log.back(), "Message 1055 199 -199");
}

TEST(PostedMessages, AreDroppedWhenTheWindowIsGoneOrMadeAgain) {
    TestDriver driver;
    Recorder w{td::kSmallPage};
    ASSERT_TRUE(w.create());
    std::shared_ptr<MessageTarget> old = w.messageTarget();
    // Still queued when destroy() runs, so the drain that follows has to discard it.
    w.postMessage(0x42A);
    w.destroy();
    driver.drain();
    EXPECT_TRUE(w.take().empty());
    EXPECT_FALSE(w.postMessage(0x42A));

    ASSERT_TRUE(w.create());
    // The old target belongs to the first window. Its message must not reach the second, so only
    // the one carrying 2 is logged.
    old->post(0x42A, 1);
    w.postMessage(0x42A, 2);
    driver.drain();
    EXPECT_EQ(w.take(), Log{"Message 1066 2 0"});
}

TEST(PostedMessages, PostingWhileTheWindowIsDestroyedIsSafe) {
    TestDriver driver;
    auto w = std::make_unique<Recorder>(td::kSmallPage);
    ASSERT_TRUE(w->create());
    std::shared_ptr<MessageTarget> target = w->messageTarget();
    std::atomic<bool> stop{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!stop) {
            target->post(0x8011);
            ++posted;
        }
    });
    while (posted < 1000) std::this_thread::yield();
    driver.drain();
    w.reset();  // the window object itself goes while the thread keeps posting
    driver.drain();
    // The thread uses stop and posted by reference, so it has to be joined before they go out of
    // scope.
    stop = true;
    poster.join();
    driver.drain();
    SUCCEED();
}

TEST(PostedMessages, SendMessageRunsTheHandlerAtOnce) {
    TestDriver driver;
    Recorder w{td::kSmallPage};
    EXPECT_EQ(w.sendMessage(0x400), 0);  // no window
    ASSERT_TRUE(w.create());
    // The handler has run by the time the call returns: its result is 1 and the entry is logged
    // without a drain.
    EXPECT_EQ(w.sendMessage(0x400, 3, 4), 1);
    EXPECT_EQ(w.take(), Log{"Message 1024 3 4"});
}
