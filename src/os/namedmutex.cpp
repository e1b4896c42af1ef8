// flock locks belong to an open file description, so a process keeps one descriptor per name and
// excludes its own threads with an in-process mutex; the kernel lock then only decides between
// processes. The lock file's first byte says whether the holder is inside (1) or left cleanly (0),
// which tells an abandoned mutex from a released one.
#include "os/namedmutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "os/runtimedir.h"

namespace os {

struct NamedMutex::Shared {
    std::string path;
    int fd = -1;
    pid_t pid = 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::thread::id owner;
    int count = 0;
    // Counts the kernel lock's hand-overs in the copy of this layer that made the state (below).
    std::atomic<unsigned>* handoffs = nullptr;
    ~Shared();
};

namespace {

std::mutex registryMutex;
// Never destroyed: a handle that outlives static destruction (one held by another library's
// static object, which may end after this one) still finds it.
std::map<std::string, std::weak_ptr<NamedMutex::Shared>>& registry() {
    static auto* const map = new std::map<std::string, std::weak_ptr<NamedMutex::Shared>>;
    return *map;
}

// Two states of one name can follow each other in a process (the last handle of one goes, the next
// open makes another), and then only the kernel lock orders their holders. Every unlock counts a
// hand-over here (release) before it lets the kernel lock go, and every lock reads the count
// (acquire) once it has it, so what one holder wrote is seen by the next through the memory model
// as well, not only through the system calls.
std::atomic<unsigned> handoffs{0};

using Clock = std::chrono::steady_clock;

// The lock file: byte 0 the state, bytes 4 to 7 the process id of the last holder.
constexpr off_t kHolderOffset = 4;

// Takes the kernel lock. Infinite waits block in the kernel; bounded ones poll with short sleeps.
WaitResult takeFileLock(int fd, bool forever, Clock::time_point deadline) {
    if (forever) {
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) return WaitResult::Failed;
        }
        return WaitResult::Signalled;
    }
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return WaitResult::Signalled;
        if (errno != EWOULDBLOCK && errno != EINTR) return WaitResult::Failed;
        auto now = Clock::now();
        if (now >= deadline) return WaitResult::TimedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
}

// The state of a name in this copy of the layer: the entry still there, else a new descriptor.
std::shared_ptr<NamedMutex::Shared> openOwnState(std::string_view name, Status& status) {
    std::string path;
    status = RuntimeDirectory::objectPath("mutex", name, path);
    if (status != status::Success) return nullptr;
    std::shared_ptr<NamedMutex::Shared> existing;  // let go after the registry's lock: its end takes that lock
    std::lock_guard lock(registryMutex);
    auto& map = registry();
    if (auto it = map.find(path); it != map.end()) {
        existing = it->second.lock();
        // A child made by fork shares its parent's descriptor, and so its lock: it needs its own.
        if (existing && existing->pid == ::getpid()) {
            status = status::AlreadyExists;
            return existing;
        }
    }
    int fd = RuntimeDirectory::create(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        status = errno == EACCES ? status::AccessDenied : status::GenFailure;
        return nullptr;
    }
    auto shared = std::make_shared<NamedMutex::Shared>();
    shared->path = path;
    shared->fd = fd;
    shared->pid = ::getpid();
    shared->handoffs = &handoffs;
    map[path] = shared;
    status = status::Success;
    return shared;
}

// Where the process's named-mutex states live: this copy's registry unless the process has
// another copy of the layer whose states this one shares (shareNamedMutexStates).
std::atomic<NamedMutexStateOpener> stateOpener{&openOwnState};

}  // namespace

// Runs in the copy of the layer that made the state, so that copy's registry loses the entry.
NamedMutex::Shared::~Shared() {
    if (fd >= 0) ::close(fd);
    std::lock_guard lock(registryMutex);
    auto& map = registry();
    if (auto it = map.find(path); it != map.end() && it->second.expired()) map.erase(it);
}

NamedMutexStateOpener namedMutexStates() {
    return &openOwnState;
}

void shareNamedMutexStates(NamedMutexStateOpener opener) {
    stateOpener.store(opener != nullptr ? opener : &openOwnState, std::memory_order_release);
}

NamedMutex::~NamedMutex() {
    close();
}

Status NamedMutex::open(std::string_view name) {
    close();
    Status s = status::Success;
    std::shared_ptr<Shared> shared = stateOpener.load(std::memory_order_acquire)(name, s);
    setLastError(s);
    if (!shared) return s;
    shared_ = std::move(shared);
    return status::Success;
}

void NamedMutex::close() {
    while (held_ > 0 && unlock()) {
    }
    held_ = 0;
    shared_.reset();
}

WaitResult NamedMutex::lock(Milliseconds timeout) {
    if (!shared_) return WaitResult::Failed;
    Shared& sh = *shared_;
    const bool forever = timeout == kInfinite;
    const auto deadline = forever ? Clock::time_point::max() : Clock::now() + timeout;
    const auto me = std::this_thread::get_id();
    {
        std::unique_lock lock(sh.mutex);
        if (sh.owner == me) {
            ++sh.count;
            ++held_;
            return WaitResult::Signalled;
        }
        auto freed = [&] { return sh.owner == std::thread::id(); };
        if (forever) {
            sh.cv.wait(lock, freed);
        } else if (!sh.cv.wait_until(lock, deadline, freed)) {
            return WaitResult::TimedOut;
        }
        sh.owner = me;  // claims the process's turn; other threads now wait above
    }
    WaitResult r = takeFileLock(sh.fd, forever, deadline);
    if (r == WaitResult::Signalled) {
        (void)sh.handoffs->load(std::memory_order_acquire);
        char state = 0;
        if (::pread(sh.fd, &state, 1, 0) == 1 && state == '1') r = WaitResult::Abandoned;
        const char inside = '1';
        (void)!::pwrite(sh.fd, &inside, 1, 0);
        // Who holds it, for the messages of those who wait.
        const std::int32_t pid = static_cast<std::int32_t>(::getpid());
        (void)!::pwrite(sh.fd, &pid, sizeof pid, kHolderOffset);
    }
    std::lock_guard lock(sh.mutex);
    if (r == WaitResult::Signalled || r == WaitResult::Abandoned) {
        sh.count = 1;
        ++held_;
    } else {
        sh.owner = std::thread::id();
        sh.cv.notify_one();
    }
    return r;
}

long NamedMutex::lastHolder() const {
    std::int32_t pid = 0;
    if (!shared_ || ::pread(shared_->fd, &pid, sizeof pid, kHolderOffset) != sizeof pid) return 0;
    return pid;
}

bool NamedMutex::tryLockFor(Milliseconds timeout) {
    WaitResult r = lock(timeout);
    return r == WaitResult::Signalled || r == WaitResult::Abandoned;
}

bool NamedMutex::unlock() {
    if (!shared_) return false;
    Shared& sh = *shared_;
    std::lock_guard lock(sh.mutex);
    if (sh.owner != std::this_thread::get_id() || sh.count == 0) return false;
    --held_;
    if (--sh.count == 0) {
        const char left = '0';
        (void)!::pwrite(sh.fd, &left, 1, 0);
        sh.handoffs->fetch_add(1, std::memory_order_release);
        ::flock(sh.fd, LOCK_UN);
        sh.owner = std::thread::id();
        sh.cv.notify_one();
    }
    return true;
}

}  // namespace os
