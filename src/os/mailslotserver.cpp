// Exclusivity is an open-file-description lock (fcntl F_OFD_SETLK) on "<base>.lock": like flock it
// is per open file and dies with its process, and senders can ask whether it is held (F_OFD_GETLK)
// without ever taking it, so a sender's look never makes a listener's create fail.
#include "os/mailslotserver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "os/runtimedir.h"

namespace os {

namespace {
// Written in lower case because slotBase compares it with a lowered copy of the name.
constexpr std::string_view kPrefix = "\\\\.\\mailslot\\";

// An infinite time-out becomes the clock's largest time point, so the later `now() >= deadline`
// tests do not come true for it and no sum with kInfinite is formed.
MailslotRing::Clock::time_point deadlineAfter(Milliseconds timeout) {
    return timeout == kInfinite ? MailslotRing::Clock::time_point::max()
                                : MailslotRing::Clock::now() + timeout;
}
}  // namespace

// A name equal to the prefix is refused too, since nothing would be left to name the slot. The
// whole name is lowered before the comparison, so `\\.\MAILSLOT\Foo` and `\\.\mailslot\foo` both
// pass "foo" to objectPath and share one lock and one ring.
Status MailslotServer::slotBase(std::string_view name, std::string& out) {
    if (name.size() <= kPrefix.size()) return status::InvalidParameter;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (std::string_view(lower).substr(0, kPrefix.size()) != kPrefix) return status::InvalidParameter;
    return RuntimeDirectory::objectPath("mailslot", std::string_view(lower).substr(kPrefix.size()), out);
}

MailslotServer::~MailslotServer() {
    close();
}

Status MailslotServer::create(std::string_view name, Milliseconds readTimeout) {
    close();
    std::string base;
    Status s = slotBase(name, base);
    if (s == status::Success) {
        int fd = RuntimeDirectory::create(base + ".lock", O_RDWR | O_CREAT, 0600);
        if (fd < 0) {
            s = errno == EACCES ? status::AccessDenied : status::GenFailure;
        } else {
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            fl.l_len = 1;
            if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
                s = errno == EAGAIN || errno == EACCES ? status::AlreadyExists : status::GenFailure;
            } else {
                s = MailslotRing::create(base + ".ring", ring_);
            }
            if (s == status::Success) {
                lockFd_ = fd;
                ringPath_ = base + ".ring";
                readTimeout_ = readTimeout;
            } else {
                ::close(fd);
            }
        }
    }
    setLastError(s);
    return s;
}

void MailslotServer::close() {
    // Makes a second close, or one on a slot that was never opened, do nothing.
    if (!ring_) return;
    // The queue is emptied before the stop request, so the callers' pending reads end as aborted.
    cancelIo();
    completerThread_.requestStop();
    {
        // Notifying under mutex_ keeps the completer from missing the stop between testing its
        // condition and going to sleep.
        std::lock_guard lock(mutex_);
        requestsChanged_.notify_all();
    }
    // The completer may be asleep on the ring instead of the condition variable, so both are woken
    // before the join. The ring must outlive that thread, which is why it is reset last.
    ring_->wakeReaders();
    completerThread_.join();
    ring_->markClosed();
    // Removed while the lock is still ours, so no new listener's ring is ever unlinked.
    ::unlink(ringPath_.c_str());
    ::close(lockFd_);
    lockFd_ = -1;
    std::lock_guard lock(mutex_);
    ring_.reset();
}

// The size is checked before anything is popped, so a record too large for the buffer stays at the
// head. The caller's hold on mutex_ makes nextSize and pop speak of the same record. A size of 0
// counts as a record; only a negative one means none.
Status MailslotServer::takeLocked(void* buffer, std::uint32_t size, std::uint32_t* bytesRead) {
    std::int64_t next = ring_->nextSize();
    if (next < 0) return status::IoPending;
    if (static_cast<std::uint64_t>(next) > size) return status::InsufficientBuffer;
    ring_->pop(buffer, bytesRead);
    return status::Success;
}

Status MailslotServer::read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead, Overlapped* ov) {
    std::uint32_t ignored = 0;
    if (!bytesRead) bytesRead = &ignored;
    *bytesRead = 0;
    if (!ov) return read(buffer, size, bytesRead, readTimeout_);
    ov->begin();
    Status s = status::InvalidHandle;
    if (ring_) {
        std::lock_guard lock(mutex_);
        // With reads already queued, a new one goes behind them even if a record is ready, so it
        // cannot overtake them.
        s = requests_.empty() ? takeLocked(buffer, size, bytesRead) : status::IoPending;
        if (s == status::IoPending) {
            requests_.push_back({buffer, size, ov, deadlineAfter(readTimeout_)});
            // The thread is started by the first read that has to wait. It begins by locking
            // mutex_, so it cannot look at the queue until this block ends.
            if (!completerThread_.joinable()) {
                completerThread_.start([this](std::stop_token stop) { completer(std::move(stop)); });
            }
            requestsChanged_.notify_all();
        }
    }
    // A queued read is completed later by the completer or a cancel, and its byte count then
    // arrives through ov, not bytesRead.
    if (s != status::IoPending) ov->complete(s, *bytesRead);
    setLastError(s);
    return s;
}

Status MailslotServer::read(void* buffer, std::uint32_t size, std::uint32_t* bytesRead,
                            Milliseconds timeout) {
    std::uint32_t ignored = 0;
    if (!bytesRead) bytesRead = &ignored;
    *bytesRead = 0;
    Status s = status::InvalidHandle;
    if (ring_) {
        auto deadline = deadlineAfter(timeout);
        // The take comes before the deadline test, so a time-out of 0 still returns a ready record
        // and otherwise gives SemTimeout without sleeping. mutex_ is free during the sleep, and
        // the loop tries again after each wake because another reader may have taken the record.
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                s = takeLocked(buffer, size, bytesRead);
            }
            if (s != status::IoPending) break;
            if (MailslotRing::Clock::now() >= deadline) {
                s = status::SemTimeout;
                break;
            }
            ring_->waitForData(deadline);
        }
    }
    setLastError(s);
    return s;
}

// Serves the queue from the front with mutex_ held, except while asleep. It waits on the condition
// variable when there are no requests and on the ring when there is a request but no record.
void MailslotServer::completer(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (requests_.empty()) {
            requestsChanged_.wait(lock, [&] { return stop.stop_requested() || !requests_.empty(); });
            continue;
        }
        Request& r = requests_.front();
        std::uint32_t bytes = 0;
        Status s = takeLocked(r.buffer, r.size, &bytes);
        // Tested after the take, so a record that is ready when the deadline passes is still
        // delivered.
        if (s == status::IoPending && MailslotRing::Clock::now() >= r.deadline) s = status::SemTimeout;
        if (s != status::IoPending) {
            // Copied out because pop_front destroys the request that r refers to.
            Overlapped* ov = r.ov;
            requests_.pop_front();
            ov->complete(s, bytes);
            continue;
        }
        // Copied before unlocking: a cancel may erase the request during the sleep and leave r
        // dangling.
        auto deadline = r.deadline;
        lock.unlock();
        ring_->waitForData(deadline);
        lock.lock();
    }
}

// When it returns IoIncomplete, *bytes is left untouched.
Status MailslotServer::overlappedResult(Overlapped& ov, std::uint32_t* bytes, bool wait) {
    Status s;
    if (!ov.completed() && !wait) {
        s = status::IoIncomplete;
    } else {
        if (!ov.completed()) ov.wait(kInfinite);
        if (bytes) *bytes = ov.bytes();
        s = ov.status();
    }
    setLastError(s);
    return s;
}

Status MailslotServer::cancelIo() {
    if (!ring_) return status::InvalidHandle;
    std::lock_guard lock(mutex_);
    while (!requests_.empty()) {
        // Each request leaves the queue before its completion is signalled, so the queue no longer
        // points at an ov whose owner has been woken.
        Overlapped* ov = requests_.front().ov;
        requests_.pop_front();
        ov->complete(status::OperationAborted, 0);
    }
    return status::Success;
}

Status MailslotServer::cancelIo(Overlapped& ov) {
    if (!ring_) return status::InvalidHandle;
    // The completer copies records only under mutex_, so holding it here means no copy into this
    // buffer is under way.
    std::lock_guard lock(mutex_);
    for (auto it = requests_.begin(); it != requests_.end(); ++it) {
        if (it->ov == &ov) {
            requests_.erase(it);
            ov.complete(status::OperationAborted, 0);
            return status::Success;
        }
    }
    return status::NotFound;
}

Status MailslotServer::info(std::uint32_t* nextSize, std::uint32_t* messageCount) {
    if (!ring_) return status::InvalidHandle;
    std::lock_guard lock(mutex_);
    std::int64_t next = ring_->nextSize();
    // Record sizes stop at kMaxMessageSize, so none can be mistaken for kNoMessage.
    if (nextSize) *nextSize = next < 0 ? kNoMessage : static_cast<std::uint32_t>(next);
    if (messageCount) *messageCount = ring_->count();
    return status::Success;
}

Status MailslotServer::setReadTimeout(Milliseconds timeout) {
    if (!ring_) return status::InvalidHandle;
    std::lock_guard lock(mutex_);
    // Overlapped reads already queued keep the deadline worked out when they were queued.
    readTimeout_ = timeout;
    return status::Success;
}

}  // namespace os
