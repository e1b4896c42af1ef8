// A small pool of threads that splits one computation into slices: the graph pages count and profile
// multi-megabyte images every frame and the SDK converts them, and one processor reads them far slower
// than memory delivers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace os {

class SlicePool {
  public:
    // The process's pool, started on first use with one thread per further processor it may run on.
    static SlicePool& shared();

    explicit SlicePool(int threads);
    ~SlicePool();
    SlicePool(const SlicePool&) = delete;
    SlicePool& operator=(const SlicePool&) = delete;

    // Threads that can take slices, the caller's own included.
    int width() const { return static_cast<int>(threads_.size()) + 1; }

    // Slices per thread: threads that wake late then find less left, and early ones take the rest.
    static constexpr int kSlicesPerThread = 4;
    static constexpr int kMaxSlices = 0xFFFF;

    // Calls work(slice) once for every slice in [0, slices), on the pool's threads and the caller's;
    // returns when all have finished. A run that finds another one in progress does its slices alone.
    void run(int slices, const std::function<void(int)>& work);

    // How many slices of at least minimum bytes a buffer of bytes is worth: 1 means do it in place.
    int slicesFor(std::size_t bytes, std::size_t minimum) const;

  private:
    void serve();
    // Runs slices of run generation while any is left; false once that run has none (or is over).
    void takeSlices(std::uint32_t generation);
    void sliceDone();

    std::mutex runMutex_;  // one run at a time

    // The run in progress, in one word so that a slice is claimed together with the run it belongs to:
    // generation (32 bits), slice count (16), next slice to hand out (16).
    std::atomic<std::uint64_t> state_{0};
    std::atomic<const std::function<void(int)>*> work_{nullptr};
    std::atomic<int> pending_{0};

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    bool stopping_ = false;

    std::vector<std::thread> threads_;
};

}  // namespace os
