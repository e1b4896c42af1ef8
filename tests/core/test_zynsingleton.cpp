// ZYNSingleton: one instance per type while it has users, created by the first and destroyed by the
// last, also when users come and go on many threads and when a constructor acquires another
// singleton under the same (recursive) named mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/zynsingleton.h"

namespace {

std::atomic<int> alive{0}, built{0};

struct Inner : ZYNSingleton<Inner> {
    Inner() { ++built; }
};

// Its constructor takes a user of Inner, as the bus master takes the message queue.
struct Outer : ZYNSingleton<Outer> {
    Outer() {
        ++alive;
        ++built;
    }
    ~Outer() override { --alive; }
    ZYNSingletonRef<Inner> inner;
};

TEST(Singleton, FirstUserCreatesLastUserDestroys) {
    built = 0;
    {
        ZYNSingletonRef<Outer> a;
        ZYNSingletonRef<Outer> b;
        EXPECT_EQ(a.get(), b.get());
        EXPECT_EQ(ZYNSingleton<Outer>::users(), 2);
        EXPECT_EQ(ZYNSingleton<Inner>::users(), 1);  // the constructor's, taken under the held mutex
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(ZYNSingleton<Outer>::current(), nullptr);
    EXPECT_EQ(ZYNSingleton<Inner>::current(), nullptr);
    EXPECT_EQ(alive, 0);
    {
        ZYNSingletonRef<Outer> again;
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(built, 4);  // two of each
}

TEST(Singleton, UsersOnManyThreadsNeverSeeTwoInstances) {
    std::atomic<int> most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                ZYNSingletonRef<Outer> ref;
                int now = alive.load();
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(most, 1);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(ZYNSingleton<Outer>::users(), 0);
}

}  // namespace
