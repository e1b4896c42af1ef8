// ZYNSingleton<T>: one process-wide instance of T and its user count, created by the first user and
// destroyed by the last. Creation, counting and deletion happen under the system-wide named mutex
// "ZYNSingletonMutex", which is recursive within a thread, so T's constructor may acquire other
// singletons. The process-wide objects derive from it; ZYNSingletonRef is the counted reference
// their users hold.
#pragma once

#include <cstdint>

#include "os/namedmutex.h"

inline constexpr const char* kZYNSingletonMutexName = "ZYNSingletonMutex";

template <class T>
class ZYNSingleton {
  public:
    virtual ~ZYNSingleton() = default;

    // The instance, created when there is none, with one user more.
    static T* acquire() {
        os::NamedMutex mutex(kZYNSingletonMutexName);
        os::NamedMutexLock lock(mutex);
        // Owned through the user count, not a smart pointer: an instance whose users never released it
        // is left to the process's end rather than destroyed during static teardown.
        if (instance_ == nullptr) instance_ = new T();  // NOLINT(cppcoreguidelines-owning-memory)
        ++users_;
        return instance_;
    }

    // One user less; the last one destroys the instance.
    static void release() {
        os::NamedMutex mutex(kZYNSingletonMutexName);
        os::NamedMutexLock lock(mutex);
        if (users_ <= 0) return;
        if (--users_ == 0) {
            delete instance_;  // NOLINT(cppcoreguidelines-owning-memory)
            instance_ = nullptr;
        }
    }

    // For checks only: the values may change as soon as they are read.
    static T* current() {
        os::NamedMutex mutex(kZYNSingletonMutexName);
        os::NamedMutexLock lock(mutex);
        return instance_;
    }
    static std::int32_t users() {
        os::NamedMutex mutex(kZYNSingletonMutexName);
        os::NamedMutexLock lock(mutex);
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
