// flock locks belong to an open file description, so a process keeps one descriptor per name and
// excludes its own threads with an in-process mutex; the kernel lock then only decides between
// processes. The lock file's first byte says whether the holder is inside (1) or left cleanly (0),
// which tells an abandoned mutex from a released one.
#include "os/namedmutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
    ~Shared() {
        if (fd >= 0) ::close(fd);
    }
};

namespace {

std::mutex registryMutex;
std::map<std::string, std::weak_ptr<NamedMutex::Shared>>& registry() {
    static std::map<std::string, std::weak_ptr<NamedMutex::Shared>> map;
    return map;
}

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

}  // namespace

NamedMutex::~NamedMutex() {
    close();
}

Status NamedMutex::open(std::string_view name) {
    close();
    std::string path;
    Status s = RuntimeDirectory::objectPath("mutex", name, path);
    if (s != status::Success) {
        setLastError(s);
        return s;
    }
    std::lock_guard lock(registryMutex);
    auto& map = registry();
    if (auto it = map.find(path); it != map.end()) {
        // A child made by fork shares its parent's descriptor, and so its lock: it needs its own.
        if (auto existing = it->second.lock(); existing && existing->pid == ::getpid()) {
            shared_ = existing;
            setLastError(status::AlreadyExists);
            return status::Success;
        }
    }
    int fd = RuntimeDirectory::create(path, O_RDWR | O_CREAT, 0600);
    if (fd < 0) {
        s = errno == EACCES ? status::AccessDenied : status::GenFailure;
        setLastError(s);
        return s;
    }
    auto shared = std::make_shared<Shared>();
    shared->path = path;
    shared->fd = fd;
    shared->pid = ::getpid();
    map[path] = shared;
    shared_ = std::move(shared);
    setLastError(status::Success);
    return status::Success;
}

void NamedMutex::close() {
    while (held_ > 0 && unlock()) {
    }
    held_ = 0;
    if (!shared_) return;
    std::lock_guard lock(registryMutex);
    std::string path = shared_->path;
    shared_.reset();
    auto& map = registry();
    if (auto it = map.find(path); it != map.end() && it->second.expired()) map.erase(it);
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
        ::flock(sh.fd, LOCK_UN);
        sh.owner = std::thread::id();
        sh.cv.notify_one();
    }
    return true;
}

}  // namespace os
