#include "os/mailslotring.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "os/futex.h"
#include "os/runtimedir.h"

namespace os {

namespace {
constexpr std::uint32_t kMagic = 0x5a594e4d;  // "ZYNM"
constexpr std::uint32_t kVersion = 1;
// A newly sized file reads as zeros, so a ring still being set up is in kStateInit and attach
// refuses it.
enum : std::uint32_t { kStateInit = 0, kStateListening = 1, kStateClosed = 2 };
constexpr auto kReapDeadAfter = std::chrono::seconds(1);
constexpr auto kReapUnclaimedAfter = std::chrono::seconds(5);
constexpr std::uint64_t kNeverStalled = ~0ull;

// The mapping holds plain integers; atomic access is made at each use through a reference to the
// shared word.
template <class T>
std::atomic_ref<T> at(T& v) {
    return std::atomic_ref<T>(v);
}
}  // namespace

// The words senders and the listener each write sit on cache lines of their own.
struct MailslotRing::Header {  // NOLINT(clang-analyzer-optin.performance.Padding)
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t slotSize;
    std::uint32_t capacity;
    std::uint32_t state;
    std::int32_t listenerPid;
    alignas(64) std::uint64_t tail;  // next position a sender reserves
    alignas(64) std::uint64_t head;  // next position the listener reads
    alignas(64) std::uint32_t dataSignal;
    std::uint32_t readersWaiting;
    alignas(64) std::uint32_t spaceSignal;
    std::uint32_t writersWaiting;
    // Value of head when a sender's wait ran out; while head still equals it, nothing has been
    // read since.
    std::uint64_t stalledHead;
    std::uint64_t dropped;  // records senders gave up on (full ring, slot skipped under them)
};

struct MailslotRing::Slot {
    std::uint64_t seq;    // == position: free for it; position + 1: published
    std::uint64_t claim;  // position of the sender that wrote pid, so pid is read for the right lap
    std::int32_t pid;
    std::uint32_t size;
    unsigned char data[kMaxMessage];
};

// ringBytes counts 512 bytes a slot and map places the slots after kHeaderBytes; these checks tie
// both figures to the structs.
static_assert(sizeof(MailslotRing::Slot) == 512);
static_assert(sizeof(MailslotRing::Header) <= 4096);

namespace {
constexpr std::size_t kHeaderBytes = 4096;
// For example, a capacity of 256 would take 4096 + 256 * 512 = 135168 bytes.
constexpr std::size_t ringBytes(std::uint32_t capacity) {
    return kHeaderBytes + std::size_t(capacity) * 512;
}
}  // namespace

namespace {
std::atomic<pid_t> cachedPid{0};
std::once_flag atforkOnce;
}  // namespace

// Caches getpid to save a system call per record. The fork handler is registered before the first
// value is stored and clears it in the child, which would otherwise stamp its parent's pid into
// the slots it reserves.
pid_t MailslotRing::processId() {
    pid_t pid = cachedPid.load(std::memory_order_relaxed);
    if (pid != 0) return pid;
    std::call_once(atforkOnce, [] { ::pthread_atfork(nullptr, nullptr, [] { cachedPid.store(0); }); });
    pid = ::getpid();
    cachedPid.store(pid, std::memory_order_relaxed);
    return pid;
}

MailslotRing::~MailslotRing() {
    if (base_) ::munmap(base_, size_);
}

// The mapping outlives the descriptor, so callers close fd afterwards. On failure out is not
// touched.
Status MailslotRing::map(int fd, std::size_t size, std::unique_ptr<MailslotRing>& out) {
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return status::NoSystemResources;
    struct stat st {};
    ::fstat(fd, &st);
    std::unique_ptr<MailslotRing> ring(new MailslotRing());
    ring->base_ = base;
    ring->size_ = size;
    ring->header_ = static_cast<Header*>(base);
    ring->slots_ = reinterpret_cast<Slot*>(static_cast<char*>(base) + kHeaderBytes);
    ring->device_ = st.st_dev;
    ring->inode_ = st.st_ino;
    out = std::move(ring);
    return status::Success;
}

Status MailslotRing::create(const std::string& path, std::unique_ptr<MailslotRing>& out) {
    // A ring left behind (its listener died, or a sender raced a close) is closed for its senders,
    // then replaced; we hold the slot lock, so nobody else creates or removes rings meanwhile.
    std::unique_ptr<MailslotRing> old;
    if (attach(path, old) == status::Success) old->markClosed();
    old.reset();
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return status::AccessDenied;

    int fd = RuntimeDirectory::create(path, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return errno == EACCES ? status::AccessDenied : status::GenFailure;
    const std::size_t size = ringBytes(kCapacity);
    // Every page reserved now: a disk that fills later cannot fail a store into the mapping (SIGBUS).
    Status s = ::posix_fallocate(fd, 0, static_cast<off_t>(size)) == 0 ? map(fd, size, out) : status::NoSystemResources;
    ::close(fd);
    if (s != status::Success) {
        ::unlink(path.c_str());
        return s;
    }
    Header& h = *out->header_;
    h.magic = kMagic;
    h.version = kVersion;
    h.slotSize = sizeof(Slot);
    h.capacity = kCapacity;
    h.listenerPid = ::getpid();
    h.stalledHead = kNeverStalled;
    h.dropped = 0;
    for (std::uint32_t i = 0; i < kCapacity; ++i) out->slots_[i].seq = i;
    at(h.state).store(kStateListening, std::memory_order_release);
    return status::Success;
}

Status MailslotRing::attach(const std::string& path, std::unique_ptr<MailslotRing>& out) {
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return status::FileNotFound;
    Header h{};
    struct stat st {};
    Status s = status::FileNotFound;
    // The header is read with pread and the file size checked before mapping, because touching
    // mapped pages past the end of the file would raise SIGBUS. Files of another user or of a
    // different layout count as no listener.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::pread(fd, &h, sizeof h, 0) == sizeof h &&
        h.magic == kMagic && h.version == kVersion && h.slotSize == sizeof(Slot) && h.capacity == kCapacity &&
        static_cast<std::size_t>(st.st_size) >= ringBytes(h.capacity)) {
        s = map(fd, ringBytes(h.capacity), out);
    }
    ::close(fd);
    if (s == status::Success && !out->listening()) {
        out.reset();
        s = status::FileNotFound;
    }
    return s;
}

bool MailslotRing::listening() const {
    return at(header_->state).load(std::memory_order_acquire) == kStateListening;
}

// The state changes before the signals are bumped, so a sender woken here finds the ring closed
// when it looks again.
void MailslotRing::markClosed() {
    at(header_->state).store(kStateClosed, std::memory_order_release);
    at(header_->spaceSignal).fetch_add(1);
    futex::wakeAll(&header_->spaceSignal);
    wakeReaders();
}

MailslotRing::Slot& MailslotRing::slot(std::uint64_t position) const {
    // The mask equals a modulo only while kCapacity is a power of two. Positions themselves are
    // not wrapped: with a capacity of 256, position 257 lies in slot 1.
    return slots_[position & (kCapacity - 1)];
}

// With a capacity of 256 and tail at 256, slot 0 decides: seq 1 is a record of the last lap not
// yet read, so the difference is -255 and the ring is full; after the read seq is 256, the
// difference is 0 and the slot can be taken. A positive difference means another sender took the
// position first, so tail is read again. A successful reserve must be followed by commit, since
// the listener cannot pass the slot until it is published or reaped.
std::optional<std::uint64_t> MailslotRing::reserve() {
    Header& h = *header_;
    std::uint64_t pos = at(h.tail).load(std::memory_order_relaxed);
    Slot* s;
    for (;;) {
        s = &slot(pos);
        std::uint64_t seq = at(s->seq).load(std::memory_order_acquire);
        auto diff = static_cast<std::int64_t>(seq - pos);
        if (diff == 0) {
            if (at(h.tail).compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
        } else if (diff < 0) {
            return std::nullopt;
        } else {
            pos = at(h.tail).load(std::memory_order_relaxed);
        }
    }
    // The pid is written before claim is released, so reapStuck, which checks claim first, reads
    // the pid belonging to this position.
    s->pid = processId();
    at(s->claim).store(pos, std::memory_order_release);
    return pos;
}

// size must not exceed kMaxMessage, as the copy goes straight into the slot. Publishing is a
// compare-and-swap because reapStuck may have given the slot up meanwhile; seq is then no longer
// pos and the record is reported Lost.
MailslotRing::Push MailslotRing::commit(std::uint64_t pos, const void* data, std::uint32_t size) {
    Header& h = *header_;
    Slot* s = &slot(pos);
    s->size = size;
    if (size > 0) std::memcpy(s->data, data, size);
    std::uint64_t expected = pos;
    // Publish and the look at the sleeping listener are both sequentially consistent, as are the
    // listener's "I sleep" and its look at the slot, so one of the two always sees the other.
    if (!at(s->seq).compare_exchange_strong(expected, pos + 1, std::memory_order_seq_cst)) return Push::Lost;
    if (at(h.readersWaiting).load(std::memory_order_seq_cst) != 0) {
        // Changing the word before the wake makes a listener that is just about to sleep return at
        // once, since its expected value no longer matches.
        at(h.dataSignal).fetch_add(1);
        futex::wakeAll(&h.dataSignal);
    }
    return Push::Ok;
}

MailslotRing::Push MailslotRing::tryPush(const void* data, std::uint32_t size) {
    std::optional<std::uint64_t> pos = reserve();
    return pos ? commit(*pos, data, size) : Push::Full;
}

// Returns after a wake, a slice or at once, without saying whether there is room; the caller has
// to try again. The signal is read before the fullness check, so a bump made in between makes the
// futex wait return immediately.
void MailslotRing::waitForSpace(Clock::time_point deadline) {
    Header& h = *header_;
    std::uint32_t v = at(h.spaceSignal).load();
    at(h.writersWaiting).fetch_add(1);
    std::uint64_t pos = at(h.tail).load();
    bool full = static_cast<std::int64_t>(at(slot(pos).seq).load() - pos) < 0;
    if (full && listening()) {
        // Short slices: a listener in another process may wake us a little late by design.
        auto slice = std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(10));
        futex::wait(&h.spaceSignal, v, slice);
    }
    at(h.writersWaiting).fetch_sub(1);
}

// The mark lapses by itself: set at head 40, it stops holding as soon as the listener moves head
// to 41.
bool MailslotRing::stalled() const {
    return at(header_->stalledHead).load(std::memory_order_relaxed) ==
           at(header_->head).load(std::memory_order_relaxed);
}

void MailslotRing::countDropped() {
    at(header_->dropped).fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t MailslotRing::dropped() const {
    return at(header_->dropped).load(std::memory_order_relaxed);
}

void MailslotRing::markStalled() {
    at(header_->stalledHead).store(at(header_->head).load());
}

// Gives the size of the next record or -1 when none is ready; an empty record gives 0, so callers
// test for a negative value. The size was written by another process and is therefore capped at
// kMaxMessage.
std::int64_t MailslotRing::nextSize() {
    std::uint64_t head = at(header_->head).load(std::memory_order_relaxed);
    Slot& s = slot(head);
    if (at(s.seq).load(std::memory_order_seq_cst) == head + 1) {
        stuckHead_ = ~0ull;
        return s.size <= kMaxMessage ? s.size : kMaxMessage;
    }
    // Tail beyond head means the slot is reserved but unpublished. Once reapStuck reports a
    // change, the look starts over, at the next slot or at a record published just in time.
    if (at(header_->tail).load(std::memory_order_acquire) > head && reapStuck(head)) return nextSize();
    return -1;
}

bool MailslotRing::reapStuck(std::uint64_t head) {
    auto now = Clock::now();
    // The first look at a stuck position only starts its clock; the age is judged on later calls.
    if (stuckHead_ != head) {
        stuckHead_ = head;
        stuckSince_ = now;
        return false;
    }
    Slot& s = slot(head);
    bool claimed = at(s.claim).load(std::memory_order_acquire) == head;
    // The pid is probed only after the first delay. Signal 0 delivers nothing, and only ESRCH
    // counts as gone, since other errors do not show that the process has ended. Without a
    // matching claim the pid may be from an earlier lap, so time alone decides.
    bool gone = claimed ? now - stuckSince_ >= kReapDeadAfter && ::kill(s.pid, 0) != 0 && errno == ESRCH
                        : now - stuckSince_ >= kReapUnclaimedAfter;
    if (!gone) return false;
    std::uint64_t expected = head;
    // With head 7 and a capacity of 256, seq goes from 7 to 263 and head to 8. If the sender
    // publishes first, the exchange fails, head stays, and nextSize finds the record.
    if (at(s.seq).compare_exchange_strong(expected, head + kCapacity)) {
        at(header_->head).store(head + 1, std::memory_order_release);
    }
    stuckHead_ = ~0ull;
    return true;
}

// The buffer must have room for kMaxMessage bytes, as no size is passed in.
bool MailslotRing::pop(void* buffer, std::uint32_t* size) {
    if (nextSize() < 0) return false;
    Header& h = *header_;
    std::uint64_t head = at(h.head).load(std::memory_order_relaxed);
    Slot& s = slot(head);
    std::uint32_t n = s.size <= kMaxMessage ? s.size : kMaxMessage;
    if (n > 0) std::memcpy(buffer, s.data, n);
    *size = n;
    // This hands the slot to the senders' next lap, so the copy above has to be finished first.
    at(s.seq).store(head + kCapacity, std::memory_order_seq_cst);
    at(h.head).store(head + 1, std::memory_order_release);
    // Waking senders costs a system call, so it is batched; they also wake on their own slices.
    if (at(h.writersWaiting).load(std::memory_order_seq_cst) != 0 &&
        ((head + 1) % 64 == 0 || at(h.tail).load(std::memory_order_relaxed) == head + 1)) {
        at(h.spaceSignal).fetch_add(1);
        futex::wakeAll(&h.spaceSignal);
    }
    return true;
}

// Includes positions reserved but not yet published, so it can be above zero while pop finds
// nothing.
std::uint32_t MailslotRing::count() const {
    return static_cast<std::uint32_t>(at(header_->tail).load() - at(header_->head).load());
}

void MailslotRing::waitForData(Clock::time_point deadline) {
    // On a single processor spinning would only keep the sender from running.
    static const bool spin = std::thread::hardware_concurrency() > 1;
    if (spin) {
        // A sender that keeps sending is usually a microsecond away; sleeping would cost it a wake.
        auto until = Clock::now() + std::chrono::microseconds(50);
        while (Clock::now() < until) {
            if (nextSize() >= 0) return;
#if defined(__x86_64__) || defined(__i386__)
            for (int i = 0; i < 32; ++i) __builtin_ia32_pause();
#endif
        }
    }
    Header& h = *header_;
    std::uint32_t v = at(h.dataSignal).load();
    at(h.readersWaiting).fetch_add(1);
    // Looked at again after announcing the wait: a record published before the announcement
    // brought no wake. The sleep is capped at 100 ms because a sender that died holding a slot
    // wakes nobody; the caller has to come back for nextSize to reap it.
    if (nextSize() < 0) {
        auto slice = std::min<Clock::duration>(deadline - Clock::now(), std::chrono::milliseconds(100));
        futex::wait(&h.dataSignal, v, slice);
    }
    at(h.readersWaiting).fetch_sub(1);
}

// Also ends a wait when there is no record, so a woken reader must check again for data or a
// closed ring.
void MailslotRing::wakeReaders() {
    at(header_->dataSignal).fetch_add(1);
    futex::wakeAll(&header_->dataSignal);
}

}  // namespace os
