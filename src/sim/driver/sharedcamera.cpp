/*
 * Answers every camera request from a process-local copy, inside a Session that takes the camera's
 * cross-process lock and replays outstanding journal entries into the copy. A write that succeeds
 * is applied to the copy first; append then puts it in the shared ring and publishes the new head,
 * and maybeSnapshot stores the copy's state now and then, so that old entries may be overwritten.
 * seen_ and power_ say how far the copy has come and must change together with it. catchUp, append
 * and maybeSnapshot all rely on the caller holding a Session.
 */
#include "sim/driver/sharedcamera.h"

#include <cstdio>

#include "sim/driver/sharedbuslayout.h"

namespace sim {

using namespace shared;

// The camera's lock, with the copy brought up to date; `ok` is false when the bus cannot be used.
class SharedCamera::Session {
  public:
    // The bus is checked first, so a lost bus gives IoDevice even when the lock was taken. catchUp
    // runs only after a successful lock, because it reads and may repair the shared journal.
    explicit Session(const SharedCamera& camera)
        : guard_(&camera.area_->lock, &camera.bus_->cameraStalled(camera.index_)) {
        status_ = guard_.status();
        if (camera.bus_->lost()) {
            status_ = os::status::IoDevice;
            camera.reportCutShort();
        } else if (status_ == os::status::Success && !camera.catchUp()) {
            status_ = os::status::IoDevice;
            camera.reportLost();
        }
    }
    bool ok() const { return status_ == os::status::Success; }
    os::Status status() const { return status_; }

  private:
    // Held as a member, so the lock lasts as long as the Session. The methods below declare theirs
    // first, which keeps the copy and the journal in step until the result has been computed.
    RobustLock guard_;
    os::Status status_ = os::status::Success;
};

// Nothing is replayed here: the copy starts at entry 0 and the first Session brings it up to date.
// identity_ is taken once, so identity() and the reports need neither the lock nor the current
// copy.
SharedCamera::SharedCamera(std::shared_ptr<SharedBus> bus, std::size_t index, Builder build)
    : bus_(std::move(bus)), index_(index), area_(&bus_->cameraArea(index)), build_(std::move(build)) {
    power_ = __atomic_load_n(&area_->power, __ATOMIC_ACQUIRE);
    rebuild();
    identity_ = copy_->identity();
}

SharedCamera::~SharedCamera() = default;

void SharedCamera::reportLost() const {
    // exchange lets a single thread through. The flag is shared with reportCutShort, so one camera
    // object prints at most one of the two messages.
    if (lostReported_.exchange(true)) return;
    std::fprintf(stderr,
                 "zynsim: camera %u can no longer follow %s (its journal moved on without a snapshot); run "
                 "'zyncam sim reset' to start the simulated bus afresh\n",
                 identity_.serial, bus_->file().c_str());
}

void SharedCamera::reportCutShort() const {
    if (lostReported_.exchange(true)) return;
    std::fprintf(stderr, "zynsim: %s\n", bus_->lostMessage().c_str());
}

// Local settings of the old copy are not carried over. seen_ goes back to 0 because a new camera
// has had no journal entry applied.
void SharedCamera::rebuild() const {
    copy_ = build_();
    copy_->setClockOrigin(bus_->origin());
    seen_ = 0;
}

bool SharedCamera::catchUp() const {
    // The journal restarts with a power cycle, so the old copy's registers and its count are both
    // worthless once the number differs.
    const std::uint64_t power = __atomic_load_n(&area_->power, __ATOMIC_ACQUIRE);
    if (power != power_) {
        rebuild();
        power_ = power;
    }
    std::uint64_t head = area_->head;
    if (head > 0 && area_->ring[(head - 1) % kRingEntries].power != static_cast<std::uint32_t>(power)) {
        // A power cycle that was interrupted before it emptied the journal: finish it.
        __atomic_store_n(&area_->active, kNoSnapshot, __ATOMIC_RELEASE);
        // active is cleared before head. Were this process stopped between the two stores, head
        // would still be above 0 with an old power number, and the next catchUp would repeat both.
        // The other way round, head 0 would skip the test and leave the old snapshot active.
        __atomic_store_n(&area_->head, 0, __ATOMIC_RELEASE);
        head = 0;
    }
    if (seen_ == head) return true;
    if (seen_ > head) rebuild();  // a power cycle this copy missed the count of: start over
    // Entry n lives in slot n % kRingEntries until entry n + kRingEntries replaces it. With seen_
    // at 10 and head at 11 + kRingEntries, entry 10 has been overwritten and replay cannot start
    // there.
    if (head - seen_ > kRingEntries || area_->ring[seen_ % kRingEntries].seq != seen_) {
        // The entries this copy needs are gone: take the snapshot, then what came after it.
        const std::uint32_t slot = area_->active;
        // The comparison with head comes before the subtraction, which is unsigned and would wrap.
        // A snapshot more than a full ring behind is no use either, as the entries following it
        // are gone too.
        if (slot >= 2 || area_->snapshotSeq[slot] > head || head - area_->snapshotSeq[slot] > kRingEntries ||
            area_->snapshotWords[slot] > kSnapshotWords)
            return false;
        const std::vector<std::uint32_t> words(area_->snapshot[slot], area_->snapshot[slot] + area_->snapshotWords[slot]);
        if (!copy_->importState(words)) return false;
        // The sequence number of a snapshot is the head it was taken at, which is the first entry
        // it lacks: one taken at 300 covers 0 to 299, and replay goes on with 300.
        seen_ = area_->snapshotSeq[slot];
    }
    for (; seen_ < head; ++seen_) {
        const JournalEntry& e = area_->ring[seen_ % kRingEntries];
        if (e.seq != seen_) return false;
        copy_->holdClock(std::chrono::microseconds(e.time));
        if (e.kind == static_cast<std::uint32_t>(EntryKind::Write))
            copy_->writeQuadlet(kCsrHigh, e.address, e.value);
        else
            copy_->setRegister(e.address, e.value);
    }
    copy_->holdClock(std::nullopt);
    return true;
}

// The caller has already applied the values to the copy. A block becomes one entry per quadlet,
// all with the same time: three values written at 0x100 are logged at 0x100, 0x104 and 0x108. A
// Set entry keeps its address as given.
void SharedCamera::append(EntryKind kind, std::uint32_t address, const std::uint32_t* values, std::uint32_t count,
                          std::chrono::microseconds at) {
    const std::uint64_t head = area_->head;
    for (std::uint32_t i = 0; i < count; ++i) {
        JournalEntry& e = area_->ring[(head + i) % kRingEntries];
        e = JournalEntry{head + i, static_cast<std::uint64_t>(at.count()), static_cast<std::uint32_t>(kind),
                         kind == EntryKind::Write ? address + 4 * i : address, values[i],
                         static_cast<std::uint32_t>(power_)};
    }
    // The commit: readers see the entries only from here on.
    __atomic_store_n(&area_->head, head + count, __ATOMIC_RELEASE);
    // The copy already holds these values; without this the next catchUp would apply them a second
    // time.
    seen_ = head + count;
    maybeSnapshot();
}

void SharedCamera::maybeSnapshot() {
    const std::uint64_t head = area_->head;
    const std::uint32_t active = area_->active;
    const std::uint64_t since = active < 2 ? head - area_->snapshotSeq[active] : head;
    // Counted in entries since the last snapshot, or since entry 0 when there is none. In a ring
    // of 1024, for example, attempts would start at 512 and pending effects would be forced to
    // finish from 896 on.
    if (since < kRingEntries / 2) return;
    std::vector<std::uint32_t> words;
    // Not while delayed effects are pending: the next write tries again. Once the journal is close to
    // wrapping past the last snapshot, the pending effects are finished early (each at its own time, in
    // order) so that a snapshot is always taken: a copy that falls behind can then always catch up.
    const bool wrapping = since >= kRingEntries - kRingEntries / 8;
    if (!copy_->exportState(words, wrapping) || words.size() > kSnapshotWords) return;
    // The slot not in use is filled and becomes active only with the last store, so an interrupted
    // attempt leaves the previous snapshot whole.
    const std::uint32_t slot = active < 2 ? 1 - active : 0;
    std::copy(words.begin(), words.end(), area_->snapshot[slot]);
    area_->snapshotWords[slot] = static_cast<std::uint32_t>(words.size());
    area_->snapshotSeq[slot] = head;
    __atomic_store_n(&area_->active, slot, __ATOMIC_RELEASE);
}

os::Status SharedCamera::readQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t& value) {
    Session s(*this);
    if (!s.ok()) return s.status();
    return copy_->readQuadlet(high, low, value);
}

os::Status SharedCamera::readBlock(std::uint16_t high, std::uint32_t low, std::uint32_t* quadlets,
                                   std::uint32_t count) {
    Session s(*this);
    if (!s.ok()) return s.status();
    return copy_->readBlock(high, low, quadlets, count);
}

// Takes no Session of its own, since writeBlock opens one and the lock must not be requested
// twice.
os::Status SharedCamera::writeQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) {
    return writeBlock(high, low, &value, 1);
}

os::Status SharedCamera::writeBlock(std::uint16_t high, std::uint32_t low, const std::uint32_t* quadlets,
                                    std::uint32_t count) {
    Session s(*this);
    if (!s.ok()) return s.status();
    // One time serves both the copy and the journal, so other processes replay the write at the
    // moment it took effect here.
    const std::chrono::microseconds at = bus_->now();
    copy_->holdClock(at);
    const os::Status st = count == 1 ? copy_->writeQuadlet(high, low, quadlets[0])
                                     : copy_->writeBlock(high, low, quadlets, count);
    copy_->holdClock(std::nullopt);
    // A failed write changed nothing (the camera checks the whole range first), so only taken writes count.
    if (st == os::status::Success && count > 0) append(EntryKind::Write, low, quadlets, count, at);
    return st;
}

std::vector<std::uint32_t> SharedCamera::configRom() const {
    Session s(*this);
    return copy_->configRom();
}

RequestFaults SharedCamera::faults() const {
    Session s(*this);
    return copy_->faults();
}

void SharedCamera::setFaults(const RequestFaults& faults) {
    Session s(*this);
    copy_->setFaults(faults);
}

bool SharedCamera::takeDataError() {
    Session s(*this);
    return copy_->takeDataError();
}

// Logged as Set, so that replay calls setRegister again instead of going through the camera's
// write path. When the session is not usable the call changes nothing.
void SharedCamera::setRegister(std::uint32_t offset, std::uint32_t value) {
    Session s(*this);
    if (!s.ok()) return;
    const std::chrono::microseconds at = bus_->now();
    copy_->holdClock(at);
    copy_->setRegister(offset, value);
    copy_->holdClock(std::nullopt);
    append(EntryKind::Set, offset, &value, 1, at);
}

std::uint32_t SharedCamera::registerValue(std::uint32_t offset) const {
    Session s(*this);
    return copy_->registerValue(offset);
}

std::vector<Access> SharedCamera::accessLog() const {
    Session s(*this);
    return copy_->accessLog();
}

std::vector<std::uint32_t> SharedCamera::writesTo(std::uint32_t offset) const {
    Session s(*this);
    return copy_->writesTo(offset);
}

void SharedCamera::clearAccessLog() {
    Session s(*this);
    copy_->clearAccessLog();
}

void SharedCamera::setManualClock(bool manual) {
    Session s(*this);
    copy_->setManualClock(manual);
}

void SharedCamera::advance(std::chrono::microseconds by) {
    Session s(*this);
    copy_->advance(by);
}

std::chrono::microseconds SharedCamera::now() const {
    Session s(*this);
    return copy_->now();
}

void SharedCamera::setOnePushDelay(std::chrono::microseconds delay) {
    Session s(*this);
    copy_->setOnePushDelay(delay);
}

void SharedCamera::setValueSettingDelay(std::chrono::microseconds delay) {
    Session s(*this);
    copy_->setValueSettingDelay(delay);
}

StreamState SharedCamera::streamState() const {
    Session s(*this);
    return copy_->streamState();
}

}  // namespace sim
