/*
 * Reads and sets processor affinity as 64-bit masks and reports available memory. The kernel's
 * cpu_set_t is converted by toMask and toSet, with bit i standing for processor i. systemMask is
 * read afresh on each call and is what requested masks and ideal processors are checked against.
 * The memory figure comes from the first source that answers: the override, the environment,
 * /proc/meminfo, then sysinfo.
 */
#include "os/system.h"

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace os {

namespace {

// Processors numbered 64 and up have no bit and are left out.
AffinityMask toMask(const cpu_set_t& set) {
    AffinityMask m = 0;
    for (std::uint32_t i = 0; i < kMaximumProcessors; ++i) {
        if (CPU_ISSET(i, &set)) m |= AffinityMask(1) << i;
    }
    return m;
}

cpu_set_t toSet(AffinityMask m) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::uint32_t i = 0; i < kMaximumProcessors; ++i) {
        if (m & (AffinityMask(1) << i)) CPU_SET(i, &set);
    }
    return set;
}

// "0-3,8,10-11" as in /sys/devices/system/cpu/online.
AffinityMask parseCpuList(const std::string& text) {
    // "0-3,8,10-11" gives 0xF, 0x100 and 0xC00, together 0xD0F. Parsing stops at the first text
    // that does not fit and keeps what was read so far.
    AffinityMask m = 0;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        long a = std::strtol(p, &end, 10);
        // strtol consumed nothing, so going on would make no progress.
        if (end == p) break;
        long b = a;
        p = end;
        if (*p == '-') {
            b = std::strtol(p + 1, &end, 10);
            p = end;
        }
        // The bound of 64 keeps the shift within the mask's width; a reversed range adds nothing.
        for (long i = a; i <= b && i < long(kMaximumProcessors); ++i) {
            if (i >= 0) m |= AffinityMask(1) << i;
        }
        if (*p != ',') break;
        ++p;
    }
    return m;
}

AffinityMask systemMask() {
    std::ifstream in("/sys/devices/system/cpu/online");
    std::string line;
    if (in && std::getline(in, line)) {
        // An empty mask means the list was unusable, so the processor count is tried instead.
        if (AffinityMask m = parseCpuList(line)) return m;
    }
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (n <= 0) n = 1;
    // Shifting a 64-bit value by 64 is undefined, hence the separate full mask. Otherwise the
    // lowest n bits are set: 4 processors give 0xF.
    return n >= long(kMaximumProcessors) ? ~AffinityMask(0) : (AffinityMask(1) << n) - 1;
}

// The failure value doubles as "not chosen yet" on this thread.
thread_local std::uint32_t idealProcessor = kIdealProcessorFailed;

// A flag of its own, so that an override of 0 bytes differs from no override.
std::atomic<bool> memoryOverridden{false};
std::atomic<std::uint64_t> memoryOverride{0};

}  // namespace

Status processAffinityMasks(AffinityMask* processMask, AffinityMask* systemMaskOut) {
    cpu_set_t set;
    CPU_ZERO(&set);
    // On Linux this call works on one thread, and the process id names the main one.
    if (::sched_getaffinity(::getpid(), sizeof set, &set) != 0) return status::GenFailure;
    if (processMask) *processMask = toMask(set);
    if (systemMaskOut) *systemMaskOut = systemMask();
    return status::Success;
}

Status setProcessAffinityMask(AffinityMask mask) {
    if (mask == 0 || (mask & ~systemMask()) != 0) return status::InvalidParameter;
    cpu_set_t set = toSet(mask);
    // sched_setaffinity changes a single thread, so the tasks listed here are set one by one.
    // Without the listing only the calling thread is changed.
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return ::sched_setaffinity(0, sizeof set, &set) == 0 ? status::Success : status::InvalidParameter;
    // A failure is remembered but does not stop the loop, so the remaining threads still get the
    // mask.
    Status s = status::Success;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
        // A thread that ended since the listing is no failure.
        if (::sched_setaffinity(tid, sizeof set, &set) != 0 && errno != ESRCH) s = status::InvalidParameter;
    }
    ::closedir(dir);
    return s;
}

AffinityMask setThreadAffinityMask(AffinityMask mask) {
    cpu_set_t old;
    CPU_ZERO(&old);
    if (mask == 0 || ::pthread_getaffinity_np(::pthread_self(), sizeof old, &old) != 0) return 0;
    cpu_set_t set = toSet(mask);
    if (::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) != 0) return 0;
    return toMask(old);
}

std::uint32_t setThreadIdealProcessor(std::uint32_t processor) {
    // The first call on a thread takes the processor it is running on as the previous ideal.
    if (idealProcessor == kIdealProcessorFailed) idealProcessor = currentProcessor();
    std::uint32_t previous = idealProcessor;
    if (processor == kMaximumProcessors) return previous;
    // The range test comes first and keeps the shift below 64. A refused processor leaves the
    // stored one unchanged.
    if (processor > kMaximumProcessors || !(systemMask() & (AffinityMask(1) << processor)))
        return kIdealProcessorFailed;
    idealProcessor = processor;
    return previous;
}

std::uint32_t currentProcessor() {
    int cpu = ::sched_getcpu();
    return cpu < 0 ? 0 : static_cast<std::uint32_t>(cpu);
}

std::uint32_t processorCount() {
    return static_cast<std::uint32_t>(__builtin_popcountll(systemMask()));
}

std::uint64_t availablePhysicalMemory() {
    if (memoryOverridden.load()) return memoryOverride.load();
    if (const char* env = std::getenv("ZYN_AVAILABLE_MEMORY"); env && *env) {
        char* end = nullptr;
        unsigned long long v = std::strtoull(env, &end, 10);
        // The number must reach the end of the string: "512M" is ignored and the system's figure
        // is used.
        if (end && *end == '\0') return v;
    }
    // MemAvailable counts the reclaimable cache too, as the kernel's available figure does.
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kb = 0;
    std::string unit;
    // The rest of the line is read separately because some entries have no unit. "MemAvailable:
    // 2048 kB" returns 2097152.
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return kb * 1024;
    }
    // Used when MemAvailable was not found; sysinfo counts in blocks of mem_unit bytes.
    struct sysinfo si {};
    if (::sysinfo(&si) != 0) return 0;
    return (std::uint64_t(si.freeram) + si.bufferram) * si.mem_unit;
}

void setAvailablePhysicalMemoryOverride(std::optional<std::uint64_t> bytes) {
    memoryOverride.store(bytes.value_or(0));
    memoryOverridden.store(bytes.has_value());
}

}  // namespace os
