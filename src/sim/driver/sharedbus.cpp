/*
 * Keeps the simulated bus in a memory-mapped file, so that several processes see the same cameras,
 * plug states, channels and bandwidth. The file name comes from a hash of the configured bus text,
 * and opening either maps an existing file after checking it or builds a new one under a temporary
 * name and moves it into place. Changes to the channel table and plug states happen under a robust
 * process-shared mutex in the header, while single fields are read with atomics. Entries carry the
 * owner's pid, which lets later callers reclaim what a dead process held. makeSharedSystem ties it
 * together: it builds the cameras, opens the file with their serial numbers and wraps each one as
 * a view of the shared state.
 */
#include "sim/driver/sharedbus.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "driver/busslotsender.h"
#include "os/runtimedir.h"
#include "sim/camera/busdescription.h"
#include "sim/driver/bus.h"
#include "sim/driver/sharedbuslayout.h"
#include "sim/driver/sharedcamera.h"
#include "sim/driver/simulatedsystem.h"

namespace sim {

using namespace shared;

namespace {

constexpr std::size_t kPage = 4096;
// Rounds up to whole pages, so the camera areas behind the header start on page boundaries: a
// header of 5000 bytes would take 8192.
constexpr std::size_t headerSize() {
    return (sizeof(SharedBusLayout) + kPage - 1) / kPage * kPage;
}
constexpr std::size_t areaSize() {
    return (sizeof(SharedCameraArea) + kPage - 1) / kPage * kPage;
}
// The exact file length for this many cameras. open compares an existing file with it, so a change
// in either structure's page count makes older files unusable.
std::size_t totalSize(std::size_t cameras) {
    return headerSize() + cameras * areaSize();
}

// Process-shared lets other processes that map the file lock the mutex. Robust means that when an
// owner dies holding it, the next locker gets EOWNERDEAD instead of waiting forever.
bool initMutex(pthread_mutex_t* m) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 && pthread_mutex_init(m, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

std::uint64_t fnv1a(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // The unsigned char matters: a signed char above 0x7F would be sign-extended and change the
    // upper bits of the hash, and with it the file name.
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

// CLOCK_MONOTONIC counts from the same point in every process of the machine, so the origin stored
// in the file means the same to whoever maps it.
std::int64_t monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

bool alive(std::int32_t pid) {
    // Signal 0 only tests for existence. An error other than ESRCH, such as EPERM, still means the
    // process is there. Pids of 0 and below are ruled out first because kill would address process
    // groups with them.
    return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH);
}

// The number is stored plus one because key 0 marks a free row in the channel table. Bit 8 tells
// USB from the rest: bus 0 gives 0x1, or 0x101 for USB. status() takes the key apart again, so the
// two must change together.
std::uint32_t busKey(const Bus& bus) {
    return (bus.number() + 1) | (bus.isUsb() ? 0x100u : 0u);
}

std::string hex(std::uint64_t v) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

std::string withAdvice(const std::string& what) {
    return what + "; run 'zyncam sim reset' to start the simulated bus afresh";
}

struct Configured {
    std::string label;
    std::uint64_t hash = 0;
    std::string file;
};

// Works out label, hash and file path of the configured bus without touching the state file. Fails
// only when there is no usable runtime directory; error may be null.
bool configured(Configured& out, std::string* error) {
    const std::string text = configuredBusText(out.label);
    const bool builtIn = out.label == "default";
    // The prefix keeps a description file whose text equals the built-in one from sharing the
    // built-in bus's state file.
    out.hash = fnv1a(builtIn ? text : "file:" + text);
    if (builtIn) out.label = "the default cameras (ZYN_SIM_BUS not set)";
    std::string dir;
    if (os::RuntimeDirectory::path(dir) != os::status::Success) {
        if (error) *error = os::RuntimeDirectory::problem();
        return false;
    }
    out.file = dir + "/simbus-" + hex(out.hash);
    return true;
}

// Fills in a new, zero-filled mapping; fields not set here start at zero, which reads as free rows
// and unowned channels. The magic number is left out on purpose: open stores it last, once the
// rest is complete.
void initLayout(SharedBusLayout* l, std::size_t cameras, std::uint64_t hash, const std::string& label,
                const std::vector<std::uint32_t>& serials) {
    l->version = kLayoutVersion;
    l->headerBytes = static_cast<std::uint32_t>(sizeof(SharedBusLayout));
    l->cameraCount = static_cast<std::uint32_t>(cameras);
    l->totalBytes = totalSize(cameras);
    l->keyHash = hash;
    // The zero point of the bus's clock, which origin() and now() read back in each process.
    l->originNs = monotonicNs();
    initMutex(&l->lock);
    for (std::size_t i = 0; i < cameras; ++i) {
        l->plugged[i] = 1;
        // A camera without a given serial number gets 0, which claim takes as unknown.
        l->serials[i] = i < serials.size() ? serials[i] : 0;
    }
    std::snprintf(l->label, sizeof l->label, "%s", label.c_str());
    auto* bytes = reinterpret_cast<unsigned char*>(l);
    for (std::size_t i = 0; i < cameras; ++i) {
        auto* a = reinterpret_cast<SharedCameraArea*>(bytes + headerSize() + i * areaSize());
        initMutex(&a->lock);
        a->active = kNoSnapshot;
    }
}

}  // namespace

// A state file cut short while it is mapped turns every access beyond its new end into SIGBUS. The
// mappings of this process are listed here; a fault inside one of them puts zero-filled private pages
// in place of the whole mapping and marks it lost, so the faulting access goes on and the bus's next
// request fails with a clear error instead of the program dying. Any other fault goes to whoever
// handled SIGBUS before.
struct shared::GuardedMapping {
    // 0 marks a free slot. The signal handler reads these fields without a lock, so the order in
    // which they are stored matters.
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> lost{false};
};

namespace {

constexpr std::size_t kGuardedMappings = 64;
GuardedMapping guarded[kGuardedMappings];
struct sigaction previousBusHandler {};

// Runs in signal context, so it keeps to atomics, mmap and the earlier handler. Returning after a
// successful remap makes the processor repeat the faulting access, which now hits a zero page.
void onBusError(int sig, siginfo_t* info, void* context) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedMapping& m : guarded) {
        const std::uintptr_t begin = m.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = m.end.load(std::memory_order_acquire);
        if (begin == 0 || at < begin || at >= end) continue;
        // The interrupted code may be about to read errno, and mmap can change it.
        const int saved = errno;
        // MAP_FIXED swaps the pages at the same addresses, so pointers into the layout stay valid.
        // They are private: whatever is stored from here on no longer reaches the file or other
        // processes.
        void* again = ::mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        errno = saved;
        if (again != MAP_FAILED) {
            m.lost.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    // The flag decides which of the two handler members is the valid one, so it has to be tested
    // before either is called.
    if (previousBusHandler.sa_flags & SA_SIGINFO) {
        if (previousBusHandler.sa_sigaction != nullptr) previousBusHandler.sa_sigaction(sig, info, context);
        return;
    }
    if (previousBusHandler.sa_handler != SIG_DFL && previousBusHandler.sa_handler != SIG_IGN) {
        previousBusHandler.sa_handler(sig);
        return;
    }
    // Nobody else handles it: the fault comes back once this returns and ends the program as it would have.
    ::signal(SIGBUS, SIG_DFL);
}

// Enters a mapping in the table and installs the handler on first use. A null result is no error:
// the bus works, but lost() can then never report a truncated file.
GuardedMapping* guardMapping(void* base, std::size_t size) {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        // SA_NODEFER leaves SIGBUS unblocked while the handler runs. A second fault in there, or
        // in the chained handler, is delivered rather than ending the process at once.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousBusHandler);
    });
    // Keeps two threads from taking the same free slot. The handler does not take this mutex, as
    // the thread it interrupted might hold it.
    static std::mutex slots;
    std::lock_guard lock(slots);
    for (GuardedMapping& m : guarded) {
        if (m.begin.load(std::memory_order_relaxed) != 0) continue;
        m.lost.store(false, std::memory_order_relaxed);
        // begin goes last because it makes the slot live: a handler that sees it nonzero also sees
        // the matching end and the cleared lost flag.
        m.end.store(reinterpret_cast<std::uintptr_t>(base) + size, std::memory_order_release);
        m.begin.store(reinterpret_cast<std::uintptr_t>(base), std::memory_order_release);
        return &m;
    }
    return nullptr;  // more buses than slots: this one goes unguarded
}

void unguardMapping(GuardedMapping* m) {
    if (m == nullptr) return;
    // Clearing begin first takes the slot out of use before its end becomes invalid.
    m->begin.store(0, std::memory_order_release);
    m->end.store(0, std::memory_order_release);
}

}  // namespace

// Takes ownership of a mapping that open has already checked or filled in; the destructor unmaps
// it.
SharedBus::SharedBus(std::string file, void* base, std::size_t size, std::size_t cameras)
    : file_(std::move(file)),
      layout_(static_cast<SharedBusLayout*>(base)),
      size_(size),
      cameras_(cameras),
      guard_(guardMapping(base, size)) {}

SharedBus::~SharedBus() {
    // The guard has to go before the mapping. Once unmapped, the addresses may be given to
    // something else, and a fault there would be taken for this bus's and its pages replaced.
    unguardMapping(guard_);
    ::munmap(layout_, size_);
}

bool SharedBus::lost() const {
    return guard_ != nullptr && guard_->lost.load(std::memory_order_acquire);
}

std::string SharedBus::lostMessage() const {
    return withAdvice(file_ + ": was cut short while in use, so its cameras cannot be reached");
}

// Gives the path only and neither creates nor opens the file; an empty string means failure.
std::string SharedBus::configuredPath(std::string* error) {
    Configured c;
    return configured(c, error) ? c.file : std::string();
}

std::shared_ptr<SharedBus> SharedBus::openConfigured(std::size_t cameraCount, const std::vector<std::uint32_t>& serials,
                                                     std::string* error) {
    Configured c;
    if (!configured(c, error)) return nullptr;
    return open(c.file, c.label, c.hash, cameraCount, serials, false, error);
}

// Tries the gentle way first: open the existing file, check its values and power-cycle it in
// place, so processes that map it stay connected. If one of these steps fails, a new file replaces
// it. `replaced` receives the reason only in that second case and is otherwise left alone.
bool SharedBus::resetConfigured(std::string* error, std::string* replaced) {
    Configured c;
    if (!configured(c, error)) return false;
    std::string why, buildError;
    // The cameras only for their count and serial numbers.
    auto cameras = loadConfiguredCameras(&buildError);
    std::vector<std::uint32_t> serials;
    for (const auto& cam : cameras) serials.push_back(cam->identity().serial);
    auto bus = open(c.file, c.label, c.hash, cameras.size(), serials, false, &why);
    // open checks the header alone, so the values in the plug table and the camera areas are
    // looked at here before the file is kept.
    if (bus && !bus->sound(serials)) {
        why = c.file + ": holds values no simulated bus writes (damaged)";
        bus.reset();
    }
    if (bus && !bus->powerCycle()) {
        why = c.file + ": a camera's lock cannot be taken (damaged, or held by a process that does not let go)";
        bus.reset();
    }
    if (!bus) {
        // Unusable or untrusted: a fresh file takes its place; processes that map the old one keep it.
        if (!open(c.file, c.label, c.hash, cameras.size(), serials, true, error)) return false;
        if (replaced) {
            // The reason may end in the advice to run the very command now running, so that part
            // is cut off. When it is absent, find returns npos and substr keeps the whole text.
            const std::size_t advice = why.find("; run 'zyncam sim reset'");
            *replaced = why.substr(0, advice);
        }
    }
    // Processes that still map a replaced file keep it until they end; the others hear a reset of each bus.
    std::vector<std::uint32_t> buses;
    for (const auto& cam : cameras) {
        const std::uint32_t n = cam->identity().bus;
        // Several cameras can sit on one bus, so its number is collected once; USB cameras are
        // passed over.
        if (cam->identity().kind != DeviceKind::Usb && std::find(buses.begin(), buses.end(), n) == buses.end())
            buses.push_back(n);
    }
    for (std::uint32_t n : buses) zyn::driver::BusSlotSender::busReset(static_cast<std::int32_t>(n));
    return true;
}

// Opens the state file, or makes it when it does not exist. With `replace` the existing file is
// not opened at all and a new one is renamed over it. The loop covers races: a creator that loses
// goes round again and opens the winner's file, and if that has vanished meanwhile it creates once
// more.
std::shared_ptr<SharedBus> SharedBus::open(const std::string& file, const std::string& label, std::uint64_t keyHash,
                                           std::size_t cameraCount, const std::vector<std::uint32_t>& serials,
                                           bool replace, std::string* error) {
    auto fail = [&](const std::string& what) -> std::shared_ptr<SharedBus> {
        if (error) *error = what;
        return nullptr;
    };
    if (cameraCount > kMaxCameras)
        return fail("the bus description has more than " + std::to_string(kMaxCameras) + " cameras");
    const std::size_t size = totalSize(cameraCount);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // O_NOFOLLOW refuses a symbolic link in the file's place, and O_CLOEXEC keeps the
        // descriptor from programs started meanwhile.
        int fd = replace ? -1 : ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && !replace && errno != ENOENT) return fail(file + ": cannot be opened (" + std::strerror(errno) + ")");
        if (fd < 0) {
            // Made in full under a private name, then linked into place: nobody maps a half-made file.
            const std::string temp = file + ".new" + std::to_string(::getpid());
            ::unlink(temp.c_str());
            fd = os::RuntimeDirectory::create(temp, O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0) return fail(temp + ": cannot be created (" + std::strerror(errno) + ")");
            // Every page is reserved now: a disk that fills up later cannot fail a store into the mapping.
            const int room = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
            if (room != 0) {
                ::close(fd);
                ::unlink(temp.c_str());
                const std::string dir = file.substr(0, file.rfind('/'));
                if (room == ENOSPC || room == EDQUOT)
                    return fail("no room for the simulated bus state in " + dir + " (" + std::to_string(size / 1024) +
                                " KiB needed): free some space there or set XDG_RUNTIME_DIR to another directory");
                return fail(temp + ": cannot be made " + std::to_string(size / 1024) + " KiB long (" +
                            std::strerror(room) + ")");
            }
            void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            ::close(fd);
            if (base == MAP_FAILED) {
                ::unlink(temp.c_str());
                return fail(file + ": cannot be mapped");
            }
            auto* layout = static_cast<SharedBusLayout*>(base);
            initLayout(layout, cameraCount, keyHash, label, serials);
            // The release store pairs with the acquire load in the check of an existing file:
            // whoever reads the magic number also sees the finished layout.
            __atomic_store_n(&layout->magic, kMagic, __ATOMIC_RELEASE);
            // rename puts the new file over the old one in a single step, while link fails with
            // EEXIST if another process has made the file first. That failure is how the loser of
            // the race finds out.
            const int placed = replace ? ::rename(temp.c_str(), file.c_str()) : ::link(temp.c_str(), file.c_str());
            // Saved at once, since the unlink and munmap that follow can overwrite errno.
            const int placeErrno = errno;
            // link leaves the temporary name as a second name of the same file; after a rename it
            // is already gone.
            if (!replace) ::unlink(temp.c_str());
            if (placed == 0) return std::shared_ptr<SharedBus>(new SharedBus(file, base, size, cameraCount));
            ::munmap(base, size);
            if (placeErrno != EEXIST) return fail(file + ": cannot be created (" + std::strerror(placeErrno) + ")");
            continue;  // another process was quicker: use its file
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return fail(withAdvice(file + ": is not a simulated bus state file"));
        }
        // No permission bit may be set for group or others: 0600 passes, 0640 leaves 040 and is
        // refused.
        if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            ::close(fd);
            return fail(withAdvice(file + ": belongs to another user or is open to others"));
        }
        // Has to come before the mapping is read: touching a page beyond the end of a shorter file
        // raises SIGBUS.
        if (static_cast<std::size_t>(st.st_size) != size) {
            ::close(fd);
            return fail(withAdvice(file + ": is corrupt or of another version (wrong size)"));
        }
        void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (base == MAP_FAILED) return fail(file + ": cannot be mapped");
        const auto* layout = static_cast<const SharedBusLayout*>(base);
        // The magic number is tested first and with acquire order, so the other header fields are
        // compared only in a finished layout. The key hash ties the file to one bus description.
        const bool ok = __atomic_load_n(&layout->magic, __ATOMIC_ACQUIRE) == kMagic &&
                        layout->version == kLayoutVersion && layout->headerBytes == sizeof(SharedBusLayout) &&
                        layout->cameraCount == cameraCount && layout->totalBytes == size &&
                        layout->keyHash == keyHash;
        if (!ok) {
            ::munmap(base, size);
            return fail(withAdvice(file + ": is corrupt or of another version"));
        }
        return std::shared_ptr<SharedBus>(new SharedBus(file, base, size, cameraCount));
    }
    return fail(file + ": keeps changing while it is opened");
}

// Checks that stored values lie within their ranges and that the serial numbers match. It takes no
// lock, so a damaged mutex cannot hold it up. Cameras beyond the end of `serials` are checked
// without their number.
bool SharedBus::sound(const std::vector<std::uint32_t>& serials) const {
    if (lost()) return false;
    for (std::size_t i = 0; i < cameras_; ++i) {
        const std::uint32_t plug = __atomic_load_n(&layout_->plugged[i], __ATOMIC_ACQUIRE);
        if (plug > 1 || (i < serials.size() && layout_->serials[i] != serials[i])) return false;
        const SharedCameraArea& a = cameraArea(i);
        const std::uint32_t active = __atomic_load_n(&a.active, __ATOMIC_ACQUIRE);
        // kNoSnapshot is the highest value allowed for active, and neither word count may exceed
        // kSnapshotWords.
        if (active > kNoSnapshot || a.snapshotWords[0] > kSnapshotWords || a.snapshotWords[1] > kSnapshotWords)
            return false;
    }
    return true;
}

std::size_t SharedBus::cameraCount() const {
    return cameras_;
}

SharedCameraArea& SharedBus::cameraArea(std::size_t index) {
    auto* bytes = reinterpret_cast<unsigned char*>(layout_);
    return *reinterpret_cast<SharedCameraArea*>(bytes + headerSize() + index * areaSize());
}

const SharedCameraArea& SharedBus::cameraArea(std::size_t index) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(layout_);
    return *reinterpret_cast<const SharedCameraArea*>(bytes + headerSize() + index * areaSize());
}

// Relies on steady_clock counting from the same zero as CLOCK_MONOTONIC, as the common Linux
// standard libraries do.
std::chrono::steady_clock::time_point SharedBus::origin() const {
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(layout_->originNs));
}

std::chrono::microseconds SharedBus::now() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin());
}

bool SharedBus::plugged(std::size_t index) const {
    return index < cameras_ && __atomic_load_n(&layout_->plugged[index], __ATOMIC_ACQUIRE) != 0;
}

// Returns true only when the state really changed; a bad index, a lock that cannot be had and a
// camera already in that state all give false.
bool SharedBus::setPlugged(std::size_t index, bool plugged) {
    if (index >= cameras_) return false;
    RobustLock g(&layout_->lock, &stalled_);
    if (!g || (layout_->plugged[index] != 0) == plugged) return false;
    __atomic_store_n(&layout_->plugged[index], plugged ? 1u : 0u, __ATOMIC_RELEASE);
    // The epoch moves after the flag, so a process that notices the new epoch also reads the new
    // plug state.
    __atomic_add_fetch(&layout_->plugEpoch, 1, __ATOMIC_ACQ_REL);
    return true;
}

std::uint64_t SharedBus::plugEpoch() const {
    return __atomic_load_n(&layout_->plugEpoch, __ATOMIC_ACQUIRE);
}

std::uint64_t SharedBus::powerCycles() const {
    return __atomic_load_n(&layout_->powerCycles, __ATOMIC_ACQUIRE);
}

// Restarts the cameras and plugs them all in. Claims in the channel table stay as they are. A
// camera whose lock cannot be taken is skipped and the others still restart, but the result is
// then false.
bool SharedBus::powerCycle() {
    bool all = true;
    for (std::size_t i = 0; i < cameras_; ++i) {
        SharedCameraArea& a = cameraArea(i);
        RobustLock g(&a.lock, &cameraStalled_[i]);
        if (!g) {
            all = false;
            continue;
        }
        // The count of power cycles goes first: whoever sees it starts from a new camera, and whoever
        // finds entries of an earlier cycle still committed finishes what a killed resetter began.
        __atomic_add_fetch(&a.power, 1, __ATOMIC_ACQ_REL);
        __atomic_store_n(&a.active, kNoSnapshot, __ATOMIC_RELEASE);
        __atomic_store_n(&a.head, 0, __ATOMIC_RELEASE);
    }
    // The camera locks have been released by now, one after another, so this function holds no
    // camera lock together with the bus lock.
    RobustLock g(&layout_->lock, &stalled_);
    if (!g) return false;
    __atomic_add_fetch(&layout_->powerCycles, 1, __ATOMIC_ACQ_REL);
    bool changed = false;
    for (std::size_t i = 0; i < cameras_; ++i) {
        changed |= layout_->plugged[i] == 0;
        __atomic_store_n(&layout_->plugged[i], 1u, __ATOMIC_RELEASE);
    }
    // Moves only if some camera was unplugged before, so a restart with all cameras present does
    // not look like a plug event.
    if (changed) __atomic_add_fetch(&layout_->plugEpoch, 1, __ATOMIC_ACQ_REL);
    // If the file was cut short on the way, later stores went to private pages, and the restart
    // does not count as done.
    return all && !lost();
}

namespace {

// The row of the bus in the channel table, made when `make`; kMaxBuses when there is none. Under the lock.
std::size_t busRow(SharedBusLayout* l, const Bus& bus, bool make) {
    const std::uint32_t key = busKey(bus);
    for (std::size_t r = 0; r < kMaxBuses; ++r)
        if (l->busKeys[r] == key) return r;
    if (make)
        for (std::size_t r = 0; r < kMaxBuses; ++r)
            if (l->busKeys[r] == 0) {
                // The caller's lock keeps another process from taking the same row between the
                // test and this store.
                l->busKeys[r] = key;
                return r;
            }
    return kMaxBuses;
}

// Forgets what dead processes held on the bus's row (they gave it back with their last breath, as far as
// anyone can tell) and returns the bandwidth still in use and the channels, bit c: channel c. Under the lock.
std::uint32_t sweep(SharedBusLayout* l, std::size_t row, std::uint64_t& channels) {
    std::uint32_t used = 0;
    channels = 0;
    for (std::size_t c = 0; c < kChannels; ++c) {
        ChannelUse& use = l->channels[row][c];
        if (use.pid != 0 && !alive(use.pid)) use = ChannelUse{};
        if (use.pid != 0) channels |= std::uint64_t{1} << c;
        used += use.bandwidth;
    }
    // A channel taken through the IRM carries no bandwidth in its own entry; it is counted here,
    // per process. A stream with 1000 units and a process holding 500 through the IRM give 1500 in
    // use.
    for (BandwidthUse& b : l->irmBandwidth[row]) {
        if (b.pid != 0 && !alive(b.pid)) b = BandwidthUse{};
        used += b.units;
    }
    return used;
}

}  // namespace

// Reserves a channel for a stream in three steps: refuse a camera that streams for another
// process, adopt a channel the caller already holds through the IRM, or else charge the bandwidth
// and take a free channel. nullopt also covers a lock that cannot be had and a full bus table.
std::optional<std::uint8_t> SharedBus::claim(const Bus& bus, int channel, std::uint32_t bandwidth,
                                             std::uint32_t serial) {
    RobustLock g(&layout_->lock, &stalled_);
    if (!g) return std::nullopt;
    const std::size_t row = busRow(layout_, bus, true);
    if (row == kMaxBuses) return std::nullopt;
    std::uint64_t held = 0;
    const std::uint32_t used = sweep(layout_, row, held);
    ChannelUse* uses = layout_->channels[row];
    const auto self = static_cast<std::int32_t>(::getpid());
    // A camera sends on one channel: while it streams for another process, it has none for us.
    if (serial != 0)
        for (std::size_t c = 0; c < kChannels; ++c)
            if (uses[c].pid != 0 && uses[c].pid != self && (uses[c].flags & kHeldByStream) && uses[c].serial == serial)
                return std::nullopt;
    if (channel >= 0 && static_cast<std::size_t>(channel) < kChannels) {
        ChannelUse& own = uses[channel];
        // The flags must equal kHeldByIrm exactly. A channel that already carries a stream has a
        // further bit set, falls through and is refused below as held.
        if (own.pid == self && own.flags == kHeldByIrm) {
            // The caller took the channel (and its bandwidth) from the IRM before starting the stream.
            own.serial = serial;
            __atomic_store_n(&own.flags, kHeldByIrm | kHeldByStream, __ATOMIC_RELEASE);
            return static_cast<std::uint8_t>(channel);
        }
    }
    // The limit itself is allowed: with 4000 of 4915 in use, a request for 915 passes and one for
    // 916 does not.
    if (used + bandwidth > IsochronousEngine::kBusBandwidth) return std::nullopt;
    std::size_t chosen = kChannels;
    if (channel < 0) {
        // Takes the lowest free channel but passes over 31, the default broadcast channel of IEEE
        // 1394. A caller that names 31 can still get it.
        for (std::size_t c = 0; c < kChannels && chosen == kChannels; ++c)
            if (!(held >> c & 1) && c != 31) chosen = c;
    } else if (static_cast<std::size_t>(channel) < kChannels && !(held >> channel & 1)) {
        chosen = static_cast<std::size_t>(channel);
    }
    // Reached when no channel is free, the named one is held, or its number is 64 or more.
    if (chosen == kChannels) return std::nullopt;
    uses[chosen] = ChannelUse{self, bandwidth, serial, kHeldByStream};
    return static_cast<std::uint8_t>(chosen);
}

void SharedBus::release(const Bus& bus, std::uint8_t channel) {
    if (channel >= kChannels) return;
    RobustLock g(&layout_->lock, &stalled_);
    if (!g) return;
    const std::size_t row = busRow(layout_, bus, false);
    if (row == kMaxBuses) return;
    ChannelUse& use = layout_->channels[row][channel];
    // After a claim by another process the entry is no longer the caller's to clear, so a stale
    // release does nothing.
    if (use.pid != ::getpid()) return;
    if (use.flags & kHeldByIrm) {
        // The channel stays the caller's until it gives it back to the IRM.
        use.serial = 0;
        use.flags = kHeldByIrm;
    } else {
        // Clearing the entry also gives back its bandwidth, since sweep adds up what the entries
        // hold.
        use = ChannelUse{};
    }
}

// Reads the register's value out of the table, applies the update and books the difference to this
// process. The lock is held throughout, also while `update` runs, which makes the operation atomic
// between processes.
std::optional<std::uint32_t> SharedBus::irmLock(const Bus& bus, IrmRegister reg, const IrmUpdate& update) {
    RobustLock g(&layout_->lock, &stalled_);
    if (!g) return std::nullopt;
    const std::size_t row = busRow(layout_, bus, true);
    if (row == kMaxBuses) return std::nullopt;
    std::uint64_t held = 0;
    const std::uint32_t used = sweep(layout_, row, held);
    // The bandwidth register shows what is left, not what is used: 1000 units in use read as 3915.
    // The comparison keeps the unsigned subtraction from wrapping if more than the limit is
    // booked.
    const std::uint32_t old = reg == IrmRegister::Bandwidth
                                  ? (used < IsochronousEngine::kBusBandwidth ? IsochronousEngine::kBusBandwidth - used : 0)
                                  : irmChannelWord(held, reg == IrmRegister::ChannelsHi);
    const IrmChange change = irmChange(reg, old, update(old));
    const auto self = static_cast<std::int32_t>(::getpid());
    ChannelUse* uses = layout_->channels[row];
    for (std::size_t c = 0; c < kChannels; ++c) {
        ChannelUse& use = uses[c];
        if (change.take >> c & 1) use = ChannelUse{self, 0, 0, kHeldByIrm};
        // Only the holder gives a channel back; another process's stream keeps sending on it.
        if ((change.give >> c & 1) && use.pid == self) {
            // With a stream still running, only the IRM's hold is dropped; the channel stays taken
            // until release clears it.
            if (use.flags & kHeldByStream) use.flags = kHeldByStream;
            else use = ChannelUse{};
        }
    }
    BandwidthUse* mine = nullptr;
    BandwidthUse* spare = nullptr;
    for (BandwidthUse& b : layout_->irmBandwidth[row]) {
        if (b.pid == self) mine = &b;
        if (b.pid == 0 && !spare) spare = &b;
    }
    if (change.takeBandwidth) {
        // A process has one bandwidth entry per bus, made on its first take; later takes add to
        // it.
        if (!mine && spare) *(mine = spare) = BandwidthUse{self, 0};
        if (mine) mine->units += change.takeBandwidth;
    }
    if (change.giveBandwidth && mine) {
        // Limited to what this process holds, so the count cannot wrap: giving back 500 of 300
        // leaves 0, and the entry becomes free for another process.
        mine->units -= std::min(mine->units, change.giveBandwidth);
        if (mine->units == 0) *mine = BandwidthUse{};
    }
    return old;
}

SharedBusStatus SharedBus::status() const {
    SharedBusStatus s;
    s.file = file_;
    RobustLock g(&layout_->lock, &stalled_);
    // Tested after locking because the lock itself touches the mapping: a file cut to nothing
    // faults there and is marked lost by this point.
    if (lost()) {
        s.problem = lostMessage();
        return s;
    }
    // The length is bounded by the field, as a damaged file may hold a label without its
    // terminating zero.
    s.description.assign(layout_->label, strnlen(layout_->label, sizeof layout_->label));
    s.powerCycles = layout_->powerCycles;
    for (std::size_t i = 0; i < cameras_; ++i) {
        const SharedCameraArea& area = cameraArea(i);
        s.cameras.push_back({layout_->serials[i], layout_->plugged[i] != 0, __atomic_load_n(&area.head, __ATOMIC_ACQUIRE)});
    }
    for (std::size_t r = 0; r < kMaxBuses; ++r) {
        const std::uint32_t key = layout_->busKeys[r];
        if (key == 0) continue;
        for (std::size_t c = 0; c < kChannels; ++c) {
            const ChannelUse& use = layout_->channels[r][c];
            // Entries of dead processes are left out of the report but not cleared; claim and
            // irmLock do that in their sweep.
            if (use.pid == 0 || !alive(use.pid)) continue;
            // Undoes busKey: 0x101 becomes bus 0 with the USB mark.
            s.channels.push_back({(key & 0xFF) - 1, (key & 0x100) != 0, static_cast<std::uint32_t>(c), use.bandwidth,
                                  use.serial, use.pid});
        }
    }
    return s;
}

// Returns a system in every case; on failure it has no cameras and the reason is in `error`.
std::unique_ptr<SimulatedSystem> makeSharedSystem(std::string* error) {
    std::string why;
    auto description = loadConfiguredDescription(&why);
    std::vector<std::unique_ptr<SimCamera>> first;
    // This first build supplies the camera count and the serial numbers that opening the state
    // file needs.
    if (description) first = buildCameras(*description, &why);
    if (first.empty()) {
        if (error) *error = why;
        return std::make_unique<SimulatedSystem>(std::vector<std::unique_ptr<SimCamera>>{});
    }
    std::vector<std::uint32_t> serials;
    for (const auto& c : first) serials.push_back(c->identity().serial);
    auto bus = SharedBus::openConfigured(first.size(), serials, error);
    if (!bus) return std::make_unique<SimulatedSystem>(std::vector<std::unique_ptr<SimCamera>>{});
    std::vector<std::unique_ptr<SimCamera>> cameras;
    for (std::size_t i = 0; i < first.size(); ++i) {
        // Every copy of camera i is built as the first one was; the first build serves the first copy.
        auto builder = [description = *description, i, spare = std::make_shared<std::unique_ptr<SimCamera>>(
                                                            std::move(first[i]))]() -> std::unique_ptr<SimCamera> {
            // The shared_ptr makes the lambda copyable although it holds a unique_ptr, and its
            // copies share the one spare. Moving it out leaves null, so later calls build anew.
            if (*spare) return std::move(*spare);
            auto again = buildCameras(description, nullptr);
            // Rebuilding makes the whole list and keeps one camera; at() throws should the list
            // come out shorter than before.
            return std::move(again.at(i));
        };
        cameras.push_back(std::make_unique<SharedCamera>(bus, i, std::move(builder)));
    }
    auto system = std::make_unique<SimulatedSystem>(std::move(cameras));
    // The bus is moved only now, since the loop above still hands it to each camera.
    system->share(std::move(bus));
    return system;
}

}  // namespace sim
