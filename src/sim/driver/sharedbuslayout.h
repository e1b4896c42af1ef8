// The plain data of the shared bus's state file, as every process maps it: a header (plug state,
// channel table) and one page-aligned area per camera (journal and snapshots). Only the shared bus and
// its cameras include this.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "os/status.h"
#include "sim/driver/isochronousengine.h"
#include "sim/driver/sharedbus.h"

namespace sim::shared {

constexpr std::uint32_t kMagic = 0x5A534231;  // "ZSB1"
// Counts up whenever the layout below changes: a file of another layout is refused, never misread.
constexpr std::uint32_t kLayoutVersion = 2;
constexpr std::size_t kRingEntries = SharedBus::kJournalEntries;
constexpr std::size_t kSnapshotWords = SharedBus::kSnapshotWords;
constexpr std::uint32_t kNoSnapshot = 2;
constexpr std::size_t kMaxBuses = 16;
constexpr std::size_t kChannels = IsochronousEngine::kChannels;
constexpr std::size_t kLabelBytes = 512;
constexpr std::size_t kBandwidthHolders = 64;  // per bus: processes holding bandwidth through the IRM
constexpr std::uint32_t kHeldByIrm = 1;     // ChannelUse::flags: taken by a lock request on the IRM
constexpr std::uint32_t kHeldByStream = 2;  // a stream sends on it

// A robust process-shared lock, taken with a bound. A holder that died left its data committed or
// not at all, so the lock is simply made consistent again. status() is Success when owned.
//
// The bound holds per request: once a wait ran out (a holder stopped, say with SIGSTOP), the lock's
// `stalled` flag of this process makes further takers try once and give up at once, until one of
// them gets the lock again. A request of several accesses thus fails within one bound, not one each.
class RobustLock {
  public:
    static constexpr int kBoundSeconds = 5;
    explicit RobustLock(pthread_mutex_t* m, std::atomic<bool>* stalled = nullptr) : m_(m) {
        int r = pthread_mutex_trylock(m);
        if (r == EBUSY && !(stalled && stalled->load(std::memory_order_acquire))) {
            // The bound is a safety net only, so the wall clock's deadline does.
            timespec deadline{};
            clock_gettime(CLOCK_REALTIME, &deadline);
            deadline.tv_sec += kBoundSeconds;
            r = pthread_mutex_timedlock(m, &deadline);
        }
        if (r == EBUSY) r = ETIMEDOUT;
        if (r == EOWNERDEAD) r = pthread_mutex_consistent(m);
        owns_ = r == 0;
        if (stalled && stalled->load(std::memory_order_relaxed) != (r == ETIMEDOUT))
            stalled->store(r == ETIMEDOUT, std::memory_order_release);
        status_ = owns_ ? os::status::Success : r == ETIMEDOUT ? os::status::SemTimeout : os::status::IoDevice;
    }
    ~RobustLock() {
        if (owns_) pthread_mutex_unlock(m_);
    }
    RobustLock(const RobustLock&) = delete;
    RobustLock& operator=(const RobustLock&) = delete;
    explicit operator bool() const { return owns_; }
    os::Status status() const { return status_; }

  private:
    pthread_mutex_t* m_;
    bool owns_ = false;
    os::Status status_ = os::status::Success;
};

}  // namespace sim::shared

namespace sim {

struct JournalEntry {
    std::uint64_t seq;  // the entry's place in the journal: tells a live entry from a stale slot
    std::uint64_t time;  // bus clock, us
    std::uint32_t kind;
    std::uint32_t address;
    std::uint32_t value;
    std::uint32_t power;  // low bits of the power cycle it was written in
};

struct SharedCameraArea {
    pthread_mutex_t lock;
    std::uint64_t power;  // power cycles so far
    std::uint64_t head;   // journal entries committed since the last power cycle
    std::uint32_t active;  // snapshot slot in use, kNoSnapshot for none
    std::uint32_t spare;
    std::uint64_t snapshotSeq[2];  // the snapshot holds the state after this many entries
    std::uint32_t snapshotWords[2];
    JournalEntry ring[shared::kRingEntries];
    std::uint32_t snapshot[2][shared::kSnapshotWords];
};

struct ChannelUse {
    std::int32_t pid;  // 0: free
    std::uint32_t bandwidth;  // the stream's
    std::uint32_t serial;     // the streaming camera's
    std::uint32_t flags;      // shared::kHeldByIrm, shared::kHeldByStream
};

// Bandwidth a process took by lock requests on the IRM's BANDWIDTH_AVAILABLE.
struct BandwidthUse {
    std::int32_t pid;  // 0: free
    std::uint32_t units;
};

struct SharedBusLayout {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint32_t cameraCount;
    std::uint64_t totalBytes;
    std::uint64_t keyHash;
    std::int64_t originNs;
    std::uint64_t powerCycles;
    pthread_mutex_t lock;  // plug state and channels
    std::uint64_t plugEpoch;
    std::uint32_t plugged[SharedBus::kMaxCameras];
    std::uint32_t serials[SharedBus::kMaxCameras];
    std::uint32_t busKeys[shared::kMaxBuses];  // bus number + 1, 0x100 set for USB; 0 = unused row
    ChannelUse channels[shared::kMaxBuses][shared::kChannels];
    BandwidthUse irmBandwidth[shared::kMaxBuses][shared::kBandwidthHolders];
    char label[shared::kLabelBytes];
    // Page-aligned camera areas follow.
};

}  // namespace sim
