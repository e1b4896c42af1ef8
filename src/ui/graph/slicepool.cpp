/*
 * Shares one job, cut into numbered slices, between the calling thread and a set of waiting
 * workers. run publishes the job under mutex_, wakes the workers, takes slices itself through
 * takeSlices as they do, and returns when pending_ has reached 0, so the caller's work object
 * outlives its use. One job is shared out at a time; a second thread calling run meanwhile does
 * its slices alone.
 */
#include "ui/graph/slicepool.h"

#include <sched.h>

#include <algorithm>
#include <memory>

namespace graph {

namespace {
int processorsAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}
}  // namespace

// The caller of run works too, hence one thread fewer than processors: 8 processors make 7
// threads, and a single one makes none, which leaves the work to the caller.
SlicePool& SlicePool::shared() {
    // Sixteen slices are enough to reach memory speed; more threads only add wake-up cost.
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
    return static_cast<int>(std::clamp<std::size_t>(bytes / minimum, 1, static_cast<std::size_t>(kSlicesPerThread * width())));
}

void SlicePool::run(int slices, const std::function<void(int)>& work) {
    if (slices <= 0) return;
    std::unique_lock<std::mutex> running(runMutex_, std::try_to_lock);
    if (slices == 1 || threads_.empty() || !running) {
        for (int s = 0; s < slices; ++s) work(s);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        work_ = &work;
        slices_ = slices;
        next_ = 0;
        pending_ = slices;
        ++generation_;
    }
    wake_.notify_all();
    takeSlices();
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return pending_ == 0; });
    work_ = nullptr;
}

void SlicePool::takeSlices() {
    std::unique_lock<std::mutex> lock(mutex_);
    // A worker that wakes after the job is finished finds next_ equal to slices_ and leaves
    // without touching work_, which may be null by then.
    while (next_ < slices_) {
        const int slice = next_++;
        const std::function<void(int)>* work = work_;
        lock.unlock();
        (*work)(slice);
        lock.lock();
        if (--pending_ == 0) finished_.notify_one();
    }
}

void SlicePool::serve() {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The generation number tells a new job from one already served, even if the wake-up
            // came while this thread was still busy.
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
        }
        takeSlices();
    }
}

}  // namespace graph
