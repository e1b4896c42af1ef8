/*
 * Exercises os::NamedMutex between handles, between threads and between processes, the last
 * through a helper program run by ChildProcess. The helper prints a line when it reaches a state,
 * and reading that line keeps the two processes in step. Several tests use the same mutex name, so
 * each has to end with the lock free for the next.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "childprocess.h"
#include "os/namedmutex.h"
#include "os/runtimedir.h"

using namespace std::chrono_literals;

TEST(NamedMutex, IsRecursiveInItsThreadAndExcludesTheProcesssOtherThreads) {
    os::NamedMutex a("ZYNSingletonMutex");
    os::NamedMutex b("ZYNSingletonMutex");  // a second handle shares the same lock
    ASSERT_TRUE(a.isOpen());
    ASSERT_EQ(a.lock(), os::WaitResult::Signalled);
    ASSERT_EQ(b.lock(0ms), os::WaitResult::Signalled);  // recursion, as the singletons nest it

    std::atomic<int> other{-1};
    // Ownership belongs to the thread, so the attempt needs a new one; here it would simply
    // recurse. join() makes the result safe to read.
    std::thread([&] { other = static_cast<int>(b.lock(30ms)); }).join();
    EXPECT_EQ(other, static_cast<int>(os::WaitResult::TimedOut));

    // Both handles feed one count: b's unlock takes it from 2 to 1, a's from 1 to 0, and a third
    // has nothing to release.
    EXPECT_TRUE(b.unlock());
    std::thread([&] { other = static_cast<int>(a.lock(30ms)); }).join();
    EXPECT_EQ(other, static_cast<int>(os::WaitResult::TimedOut));  // still held once
    EXPECT_TRUE(a.unlock());
    EXPECT_FALSE(a.unlock());

    std::thread([&] {
        os::NamedMutexLock lock(b, 1000ms);
        other = lock.owns();
    }).join();
    EXPECT_EQ(other, 1);
}

TEST(NamedMutex, LockFileIsPrivateToTheUser) {
    os::NamedMutex m("Private Name\\with/odd:chars");
    ASSERT_TRUE(m.isOpen());
    std::string dir, file;
    ASSERT_EQ(os::RuntimeDirectory::path(dir), os::status::Success);
    ASSERT_EQ(os::RuntimeDirectory::objectPath("mutex", "Private Name\\with/odd:chars", file),
              os::status::Success);
    EXPECT_EQ(file.rfind(dir + "/", 0), 0u);
    EXPECT_EQ(file.find('/', dir.size() + 1), std::string::npos);  // one plain file in the directory
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(NamedMutex, AnotherProcessBlocksUntilTheHolderReleases) {
    os::NamedMutex m("ZYNSingletonMutex");
    ASSERT_EQ(m.lock(), os::WaitResult::Signalled);
    {
        ChildProcess waiter({helperPath(), "mutex-try", "ZYNSingletonMutex", "100"});
        EXPECT_EQ(waiter.readLine(), "timedout");
    }
    ChildProcess waiter({helperPath(), "mutex-try", "ZYNSingletonMutex", "10000"});
    // Gives the waiter time to block. If it starts late it finds the lock free and still prints
    // the same line.
    std::this_thread::sleep_for(50ms);
    m.unlock();
    EXPECT_EQ(waiter.readLine(), "signalled");

    ChildProcess holder({helperPath(), "mutex-hold", "ZYNSingletonMutex"});
    ASSERT_EQ(holder.readLine(), "locked");
    EXPECT_EQ(m.lock(50ms), os::WaitResult::TimedOut);
    // End of input is the holder's cue to release.
    holder.closeInput();
    EXPECT_EQ(holder.readLine(), "released");
    EXPECT_EQ(m.lock(5000ms), os::WaitResult::Signalled);
    m.unlock();
}

TEST(NamedMutex, AKilledHolderFreesItAndTheNextWaitSaysAbandoned) {
    ChildProcess holder({helperPath(), "mutex-hold", "ZYNSingletonMutex"});
    ASSERT_EQ(holder.readLine(), "locked");
    os::NamedMutex m("ZYNSingletonMutex");
    EXPECT_EQ(m.lock(50ms), os::WaitResult::TimedOut);
    holder.kill(SIGKILL);
    // The holder must be gone before the next lock; death by signal 9 is reported as 137.
    EXPECT_EQ(holder.wait(), 128 + SIGKILL);
    EXPECT_EQ(m.lock(5000ms), os::WaitResult::Abandoned);
    m.unlock();
    // Released cleanly this time, so the next owner is told nothing unusual.
    EXPECT_EQ(m.lock(5000ms), os::WaitResult::Signalled);
    m.unlock();
}
