/*
 * Sends records into a listener's shared ring. A slot is two files on a common base name: a lock
 * file, whose held lock shows that a listener exists, and the ring itself. Opening takes an
 * attached slot from a process-wide cache or attaches a new one, and writing pushes into its ring,
 * waiting a limited time when it is full. A slot found dead is dropped from the cache, so that a
 * later open attaches to whatever listener has replaced it.
 */
#include "os/mailslotclient.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "os/mailslotring.h"
#include "os/mailslotserver.h"

namespace os {

namespace {
using Clock = MailslotRing::Clock;
// How stale a sender's belief that the listener is alive may get; a listener that closes says so
// at once through the ring, this only bounds how long a crashed one goes unnoticed.
constexpr auto kLivenessCheck = std::chrono::milliseconds(5);

// Asks whether a write lock on the first byte could be placed, without placing it; the kernel sets
// l_type to F_UNLCK if it could. The query is made for the open file description, not the process,
// so a lock held by a listener in this same process is seen too.
bool lockHeld(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}
}  // namespace

struct MailslotClient::Slot {
    int lockFd = -1;
    pid_t pid = 0;
    std::unique_ptr<MailslotRing> ring;
    std::atomic<Clock::rep> lastCheck{0};
    ~Slot() {
        if (lockFd >= 0) ::close(lockFd);
    }

    // A close shows in the ring state at once; a crash shows only in the lock, which the kernel
    // drops with the process. The lock query is a system call, so a positive answer is reused for
    // kLivenessCheck: checked at 0 ms, a send at 3 ms trusts it and one at 6 ms asks again. A
    // negative answer is not stored.
    bool alive() {
        if (!ring->listening()) return false;
        auto now = Clock::now().time_since_epoch().count();
        if (now - lastCheck.load(std::memory_order_relaxed) < Clock::duration(kLivenessCheck).count())
            return true;
        if (!lockHeld(lockFd)) return false;
        lastCheck.store(now, std::memory_order_relaxed);
        return true;
    }
};

namespace {

Status attachSlot(const std::string& base, std::shared_ptr<MailslotClient::Slot>& out) {
    int fd = ::open((base + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return status::FileNotFound;
    auto slot = std::make_shared<MailslotClient::Slot>();
    slot->lockFd = fd;
    slot->pid = MailslotRing::processId();
    // From here on the early returns close fd through the Slot destructor.
    if (!lockHeld(fd)) return status::FileNotFound;
    if (Status s = MailslotRing::attach(base + ".ring", slot->ring); s != status::Success) return s;
    slot->lastCheck.store(Clock::now().time_since_epoch().count());
    out = std::move(slot);
    return status::Success;
}

// The process's open slots by the name they were opened with (a hit costs no name work).
// Bounded: a process talks to a handful of cameras.
std::mutex cacheMutex;
// std::less<> permits lookup by string_view without building a string.
std::map<std::string, std::shared_ptr<MailslotClient::Slot>, std::less<>>& cache() {
    static std::map<std::string, std::shared_ptr<MailslotClient::Slot>, std::less<>> map;
    return map;
}
constexpr std::size_t kCacheLimit = 64;

// A slot attached before a fork is not reused in the child, as its pid no longer matches.
// cacheMutex is released while attaching, so two threads may attach the same name at once; both
// slots work, and the later one stays in the cache.
Status cachedSlot(std::string_view name, bool fresh, std::shared_ptr<MailslotClient::Slot>& out) {
    {
        std::lock_guard lock(cacheMutex);
        auto& map = cache();
        auto it = map.find(name);
        if (it != map.end() && !fresh && it->second->pid == MailslotRing::processId()) {
            out = it->second;
            return status::Success;
        }
        if (it != map.end()) map.erase(it);
    }
    std::string base;
    if (Status s = MailslotServer::slotBase(name, base); s != status::Success) return s;
    Status s = attachSlot(base, out);
    if (s == status::Success) {
        std::lock_guard lock(cacheMutex);
        auto& map = cache();
        // Clearing drops only the cache's references; clients that are open keep their slots
        // through their own shared_ptr.
        if (map.size() >= kCacheLimit) map.clear();
        map.insert_or_assign(std::string(name), out);
    }
    return s;
}

void forget(const std::shared_ptr<MailslotClient::Slot>& slot) {
    std::lock_guard lock(cacheMutex);
    auto& map = cache();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Compared by identity, not name, so a newer slot that another thread cached under the
        // same name survives.
        if (it->second == slot) {
            map.erase(it);
            return;
        }
    }
}

Status writeTo(MailslotClient::Slot& slot, const void* data, std::uint32_t size) {
    MailslotRing& ring = *slot.ring;
    auto deadline = Clock::time_point::max();  // set at the first full ring: the clock costs
    for (;;) {
        // Checked on each round, so a listener that goes away during the wait ends it with
        // FileNotFound instead of a timeout.
        if (!slot.alive()) return status::FileNotFound;
        switch (ring.tryPush(data, size)) {
            case MailslotRing::Push::Ok:
                return status::Success;
            case MailslotRing::Push::Lost:
                ring.countDropped();
                return status::GenFailure;
            case MailslotRing::Push::Full:
                break;
        }
        // An earlier sender already waited in vain and nothing has been read since, so this record
        // is dropped without a wait of its own.
        if (ring.stalled()) {
            ring.countDropped();
            return status::SemTimeout;
        }
        auto now = Clock::now();
        if (deadline == Clock::time_point::max()) deadline = now + MailslotClient::kSpaceWait;
        if (now >= deadline) {
            ring.markStalled();
            ring.countDropped();
            return status::SemTimeout;
        }
        ring.waitForSpace(deadline);
    }
}

}  // namespace

MailslotClient::~MailslotClient() = default;
MailslotClient::MailslotClient(MailslotClient&&) noexcept = default;
MailslotClient& MailslotClient::operator=(MailslotClient&&) noexcept = default;

Status MailslotClient::open(std::string_view name) {
    slot_.reset();
    Status s = cachedSlot(name, false, slot_);
    // A cached slot may belong to a listener that has gone while a new one holds the name, hence
    // one second try with a fresh attach.
    if (s == status::Success && !slot_->alive()) {
        forget(slot_);
        slot_.reset();
        s = cachedSlot(name, true, slot_);
    }
    if (s != status::Success) slot_.reset();
    setLastError(s);
    return s;
}

void MailslotClient::close() {
    slot_.reset();
}

Status MailslotClient::write(const void* data, std::uint32_t size) {
    Status s = status::InvalidHandle;
    if (size > MailslotServer::kMaxMessageSize || (size > 0 && !data)) {
        s = status::InvalidParameter;
    } else if (slot_) {
        s = writeTo(*slot_, data, size);
        // slot_ itself stays set, so further writes fail the same way until open is called again.
        if (s == status::FileNotFound) forget(slot_);
    }
    setLastError(s);
    return s;
}

Status mailslotSend(std::string_view name, const void* data, std::uint32_t size) {
    // Checked before opening, so a bad record gives InvalidParameter even when nobody listens.
    if (size > MailslotServer::kMaxMessageSize || (size > 0 && !data)) {
        setLastError(status::InvalidParameter);
        return status::InvalidParameter;
    }
    MailslotClient client;
    Status s = client.open(name);
    if (s == status::Success) s = client.write(data, size);
    setLastError(s);
    return s;
}

// Looks only at the lock file; neither the ring nor the cache is involved.
bool mailslotHasListener(std::string_view name) {
    std::string base;
    if (MailslotServer::slotBase(name, base) != status::Success) return false;
    int fd = ::open((base + ".lock").c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = lockHeld(fd);
    ::close(fd);
    return held;
}

}  // namespace os
