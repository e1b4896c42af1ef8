// A system-wide named mutex: recursive within the owning thread, exclusive across the user's
// processes, and freed by the kernel when its holder dies (a flock on a lock file in the runtime
// directory). A wait that takes a mutex whose holder died without unlocking reports Abandoned; the
// mutex is then owned, as with Signalled.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "os/status.h"
#include "os/sync.h"

namespace os {

class NamedMutex {
  public:
    NamedMutex() = default;
    explicit NamedMutex(std::string_view name) { open(name); }
    // Releases what this handle still holds.
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates or opens the mutex; every handle of one name in a process shares one lock.
    Status open(std::string_view name);
    bool isOpen() const { return shared_ != nullptr; }
    void close();

    WaitResult lock(Milliseconds timeout = kInfinite);
    bool tryLockFor(Milliseconds timeout);
    // False when the calling thread does not own the mutex.
    bool unlock();
    // The process that took the mutex last (0 when unknown): while another process holds it, that one.
    long lastHolder() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    int held_ = 0;  // recursion taken through this handle, returned on close
};

// RAII owner of a NamedMutex; check owns() before touching what it guards.
class NamedMutexLock {
  public:
    NamedMutexLock(NamedMutex& mutex, Milliseconds timeout = kInfinite) : mutex_(mutex) {
        WaitResult r = mutex.lock(timeout);
        owns_ = r == WaitResult::Signalled || r == WaitResult::Abandoned;
    }
    ~NamedMutexLock() {
        if (owns_) mutex_.unlock();
    }
    NamedMutexLock(const NamedMutexLock&) = delete;
    NamedMutexLock& operator=(const NamedMutexLock&) = delete;
    bool owns() const { return owns_; }
    explicit operator bool() const { return owns_; }

  private:
    NamedMutex& mutex_;
    bool owns_ = false;
};

// Opens the process's state of a named mutex (the lock file's descriptor, its in-process owner and
// count); null, with the status set, when the lock file cannot be had.
using NamedMutexStateOpener = std::shared_ptr<NamedMutex::Shared> (*)(std::string_view name, Status& status);

// flock locks on two descriptors of one file exclude each other even within a process, so a shared
// library that carries its own copy of this layer would hold a second lock and owner per name: a
// thread holding a name through one copy and taking it through the other would wait on itself. Such
// a library hands its copy the states of the copy that the process's other libraries use, so every
// handle of a name in the process shares one lock.
NamedMutexStateOpener namedMutexStates();                  // this copy's own
void shareNamedMutexStates(NamedMutexStateOpener opener);  // null: this copy's own again

}  // namespace os
