// ZYNSingleton: one instance per type while it has users, created by the first and destroyed by the
// last, also when users come and go on many threads and when a constructor acquires another
// singleton under the same (recursive) named mutex.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/zynsingleton.h"
#include "support/peerprocess.h"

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

TEST(Singleton, AnotherProcessThatKeepsTheMutexIsNamedWhileWeWait) {
    coretest::PeerProcess stuck({ZYN_SLOTPEER, "stuck", "0"});
    ASSERT_EQ(stuck.line(), "LOCKED");
    gZYNSingletonPatienceMs = 50;
    // Standard error into a file for the wait.
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    std::string name = std::string(tmp ? tmp : "/tmp") + "/singleton-stderr-XXXXXX";
    const int file = mkstemp(name.data());
    ASSERT_GE(file, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        ZYNSingletonRef<Inner> ref;
        got = true;
    });
    auto said = [&] {
        std::ifstream in(name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (int i = 0; i < 500 && said().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(got);
    stuck.closeInput();
    waiter.join();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    const std::string text = said();
    unlink(name.c_str());
    gZYNSingletonPatienceMs = 2000;
    EXPECT_TRUE(got);
    EXPECT_NE(text.find("process " + std::to_string(stuck.pid()) + " has held \"ZYNSingletonMutex\""),
              std::string::npos)
        << text;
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
