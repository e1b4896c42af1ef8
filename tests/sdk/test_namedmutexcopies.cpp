// One process, two copies of the OS layer (the SDK library's and one in a library built like the
// GUI library): "ZYNSingletonMutex" is one lock, recursive for its holder and exclusive for others,
// whichever copy takes it.
#include <gtest/gtest.h>

#include <zyn/vistrel.h>

#include <chrono>
#include <cstdlib>
#include <future>

extern "C" int secondCopyLock(const char* name, int timeoutMs);
extern "C" int secondCopyUnlock();

namespace {

using namespace std::chrono_literals;

constexpr int kSignalled = 0;

// A context made and destroyed: the SDK takes the singleton mutex on both.
VistrelResult createAndDestroyContext() {
    ZYNCameraContext* ctx = nullptr;
    VistrelResult r = vistrelCreateContext(&ctx);
    if (r == 0) r = vistrelDestroyContext(ctx);
    return r;
}

// A wait on oneself never ends: the test cannot go on and leaves at once.
void waitOrLeave(std::future<VistrelResult>& done, std::chrono::seconds bound, const char* what) {
    if (done.wait_for(bound) == std::future_status::ready) return;
    ADD_FAILURE() << what;
    std::_Exit(1);
}

TEST(NamedMutexCopies, HolderThroughOneCopyTakesItThroughTheOther) {
    auto done = std::async(std::launch::async, [] {
        if (secondCopyLock("ZYNSingletonMutex", 5000) != kSignalled) return VistrelResult{~0u};
        const VistrelResult r = createAndDestroyContext();
        secondCopyUnlock();
        return r;
    });
    waitOrLeave(done, 30s, "the SDK waits on the mutex its own thread holds through the other copy");
    EXPECT_EQ(done.get(), 0u);
}

TEST(NamedMutexCopies, HolderThroughOneCopyKeepsOtherThreadsOfTheOtherOut) {
    ASSERT_EQ(secondCopyLock("ZYNSingletonMutex", 5000), kSignalled);
    auto done = std::async(std::launch::async, createAndDestroyContext);
    EXPECT_EQ(done.wait_for(300ms), std::future_status::timeout) << "the SDK took a mutex another thread holds";
    EXPECT_EQ(secondCopyUnlock(), 1);
    waitOrLeave(done, 30s, "the SDK still waits after the other copy let go");
    EXPECT_EQ(done.get(), 0u);
}

}  // namespace
