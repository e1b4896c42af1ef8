#include "os/slicepool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace os {

namespace {
// After a run, threads watch for the next one this long before they sleep: waking a sleeping thread
// costs tens of microseconds, a good part of a slice.
constexpr auto kSpin = std::chrono::microseconds(200);
constexpr int kBusyLooks = 1024;

int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() holds or the spin time is up; true when it holds.
template <typename Done>
bool spinFor(Done done) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 0;; ++i) {
        if (done()) return true;
        // A short burst of pauses catches a run that follows at once; after that the processor is
        // yielded between looks, so that a watching thread never keeps a busy one off its processor.
        if (i < kBusyLooks)
            relax();
        else
            std::this_thread::yield();
        if ((i & 63) == 63 && std::chrono::steady_clock::now() > until) return done();
    }
}

std::uint32_t generationOf(std::uint64_t state) {
    return static_cast<std::uint32_t>(state >> 32);
}
}  // namespace

SlicePool& SlicePool::shared() {
    // Sixteen threads are enough to reach memory speed; more only add wake-up cost.
    static SlicePool pool(std::min(processorsAvailable(), 16) - 1);
    return pool;
}

SlicePool::SlicePool(int threads) {
    threads_.reserve(static_cast<std::size_t>(std::max(0, threads)));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { serve(); });
}

SlicePool::~SlicePool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

int SlicePool::slicesFor(std::size_t bytes, std::size_t minimum) const {
    if (minimum == 0) minimum = 1;
    const std::size_t most = std::min<std::size_t>(kMaxSlices, static_cast<std::size_t>(kSlicesPerThread * width()));
    return static_cast<int>(std::clamp<std::size_t>(bytes / minimum, 1, most));
}

void SlicePool::run(int slices, const std::function<void(int)>& work) {
    if (slices <= 0) return;
    std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
    if (slices == 1 || threads_.empty() || !running || slices > kMaxSlices) {
        for (int s = 0; s < slices; ++s) work(s);
        return;
    }
    const std::uint32_t generation = generationOf(state_.load()) + 1;
    work_.store(&work);
    pending_.store(slices);
    // Published last: a slice claimed from this word sees the work and the count above.
    state_.store(std::uint64_t{generation} << 32 | static_cast<std::uint64_t>(slices) << 16);
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    wake_.notify_all();
    takeSlices(generation);
    // The caller's own slices are done; what is left runs on threads that are already at it.
    if (!spinFor([this] { return pending_.load() == 0; })) {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return pending_.load() == 0; });
    }
    work_.store(nullptr);
}

void SlicePool::takeSlices(std::uint32_t generation) {
    std::uint64_t state = state_.load();
    for (;;) {
        const auto count = static_cast<std::uint32_t>(state >> 16 & 0xFFFF);
        const auto next = static_cast<std::uint32_t>(state & 0xFFFF);
        if (generationOf(state) != generation || next >= count) return;
        if (!state_.compare_exchange_weak(state, state + 1)) continue;
        // The run cannot end, nor its work change, before this slice is counted done.
        (*work_.load())(static_cast<int>(next));
        sliceDone();
        state = state_.load();
    }
}

void SlicePool::sliceDone() {
    if (pending_.fetch_sub(1) != 1) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    finished_.notify_one();
}

void SlicePool::serve() {
    std::uint32_t seen = 0;
    for (;;) {
        auto fresh = [&] { return generationOf(state_.load()) != seen; };
        if (!spinFor(fresh)) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || fresh(); });
            if (stopping_) return;
        }
        seen = generationOf(state_.load());
        takeSlices(seen);
    }
}

}  // namespace os
