// ZYNSingleton<T>: one process-wide instance of T and its user count, created by the first user and
// destroyed by the last. Creation, counting and deletion happen under the system-wide named mutex
// "ZYNSingletonMutex", which is recursive within a thread, so T's constructor may acquire other
// singletons. The process-wide objects derive from it; ZYNSingletonRef is the counted reference
// their users hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "os/namedmutex.h"

inline constexpr const char* kZYNSingletonMutexName = "ZYNSingletonMutex";

// How long a wait for the singleton mutex goes without a word. The wait itself has no end (the
// instances must never be made twice), but while another process keeps the mutex, standard error
// says which one, once after this time and again every ten times it.
inline std::atomic<std::int64_t> gZYNSingletonPatienceMs{2000};

// Holds "ZYNSingletonMutex" from construction to destruction.
class ZYNSingletonLock {
  public:
    ZYNSingletonLock() : mutex_(kZYNSingletonMutexName) {
        const os::Milliseconds patience{gZYNSingletonPatienceMs.load()};
        os::WaitResult r = mutex_.lock(patience);
        for (std::int64_t waited = patience.count(); r == os::WaitResult::TimedOut;
             waited += 10 * patience.count()) {
            std::fprintf(stderr,
                         "zynvistrel: process %ld has held \"%s\" for over %lld ms; waiting for it to let go "
                         "(a stuck program that uses the cameras?)\n",
                         mutex_.lastHolder(), kZYNSingletonMutexName, static_cast<long long>(waited));
            r = mutex_.lock(10 * patience);
        }
        // A mutex that cannot be had at all (no runtime directory) leaves the process on its own,
        // as it always did.
        owns_ = r == os::WaitResult::Signalled || r == os::WaitResult::Abandoned;
    }
    ~ZYNSingletonLock() {
        if (owns_) mutex_.unlock();
    }
    ZYNSingletonLock(const ZYNSingletonLock&) = delete;
    ZYNSingletonLock& operator=(const ZYNSingletonLock&) = delete;

  private:
    os::NamedMutex mutex_;
    bool owns_ = false;
};

template <class T>
class ZYNSingleton {
  public:
    virtual ~ZYNSingleton() = default;

    // The instance, created when there is none, with one user more.
    static T* acquire() {
        ZYNSingletonLock lock;
        // Owned through the user count, not a smart pointer: an instance whose users never released it
        // is left to the process's end rather than destroyed during static teardown.
        if (instance_ == nullptr) instance_ = new T();  // NOLINT(cppcoreguidelines-owning-memory)
        ++users_;
        return instance_;
    }

    // One user less; the last one destroys the instance.
    static void release() {
        ZYNSingletonLock lock;
        if (users_ <= 0) return;
        if (--users_ == 0) {
            delete instance_;  // NOLINT(cppcoreguidelines-owning-memory)
            instance_ = nullptr;
        }
    }

    // For checks only: the values may change as soon as they are read.
    static T* current() {
        ZYNSingletonLock lock;
        return instance_;
    }
    static std::int32_t users() {
        ZYNSingletonLock lock;
        return users_;
    }

  private:
    inline static T* instance_ = nullptr;
    inline static std::int32_t users_ = 0;
};

// A counted reference to T's process-wide instance, held from construction to destruction.
template <class T>
class ZYNSingletonRef {
  public:
    ZYNSingletonRef() : instance_(ZYNSingleton<T>::acquire()) {}
    ~ZYNSingletonRef() { ZYNSingleton<T>::release(); }
    ZYNSingletonRef(const ZYNSingletonRef&) = delete;
    ZYNSingletonRef& operator=(const ZYNSingletonRef&) = delete;

    T* get() const { return instance_; }
    T* operator->() const { return instance_; }
    T& operator*() const { return *instance_; }

  private:
    T* instance_;
};
