/*
 * Feeds simulated camera frames into the buffers a receiver queues, and keeps the account of
 * channels and bandwidth on each bus. A start request or a first read creates a Stream with a
 * thread of its own; submissions append to its queue, run() decides which frame the front request
 * gets and when it is due, and fill() draws it and completes the request. One mutex guards streams
 * and bus accounts, and is let go while a camera is read, a frame drawn, a buffer watched for or a
 * thread joined, so state is looked at again afterwards. The wake condition rouses a stream's
 * thread; changed_ rouses callers waiting for a stream to settle.
 */
#include "sim/driver/isochronousengine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "driver/abi.h"
#include "os/systemtime.h"
#include "sim/driver/bus.h"
#include "sim/driver/framepattern.h"
#include "sim/driver/sensorcontrol.h"

namespace sim {

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;

namespace {
// How often a stream that cannot send (ISO_EN off, no valid mode, waiting for a trigger) looks again.
constexpr auto kPollInterval = std::chrono::milliseconds(1);
constexpr std::uint32_t kIrmBandwidthAt = 0xF0000220;
constexpr std::uint32_t kIrmChannelsHiAt = 0xF0000224;
constexpr std::uint32_t kIrmChannelsLoAt = 0xF0000228;
}  // namespace

// Matches a register's exact address: 0xF0000224 gives ChannelsHi, while 0xF0000222, inside the
// bandwidth register, gives nothing.
std::optional<IrmRegister> irmRegisterAt(std::uint32_t low) {
    switch (low) {
        case kIrmBandwidthAt: return IrmRegister::Bandwidth;
        case kIrmChannelsHiAt: return IrmRegister::ChannelsHi;
        case kIrmChannelsLoAt: return IrmRegister::ChannelsLo;
        default: return std::nullopt;
    }
}

// Works out the new register value from the old one and the two operands, and stores nothing but
// `result`. For an unlisted code it returns false and leaves `result` untouched, so the caller
// must test the return value first. Compare swap with old 7, arg 7 and data 9 gives 9; with old 8
// it gives 8 back.
bool applyLockOperation(std::uint32_t tcode, std::uint32_t old, std::uint32_t arg, std::uint32_t data,
                        std::uint32_t& result) {
    // IEEE 1394 extended transaction codes.
    switch (tcode) {
        case 1: result = data | (old & ~arg); return true;          // mask swap
        case 2: result = old == arg ? data : old; return true;      // compare swap
        case 3: result = old + data; return true;                   // fetch add
        case 5: result = old != arg ? old + data : old; return true;  // bounded add
        case 6: result = old != arg ? old + data : data; return true; // wrap add
        default: return false;
    }
}

// Turns a mask of used channels (bit c for channel c) into the register's form, where the order is
// reversed and a set bit means free. With nothing used the high word is 0xFFFFFFFE and the low
// word 0xFFFFFFFF; with channel 0 used the high word is 0x7FFFFFFE.
std::uint32_t irmChannelWord(std::uint64_t used, bool hi) {
    // Bit 31 - c of the high word is channel c, of the low word channel 32 + c; 1 = free. Channel 31
    // stays kept for broadcast.
    std::uint32_t word = 0;
    for (int c = 0; c < 32; ++c)
        if (!(used >> (hi ? c : 32 + c) & 1)) word |= 1u << (31 - c);
    // Channel 31 is bit 0 of the high word, so clearing that bit shows it as taken whatever `used`
    // says.
    return hi ? word & ~1u : word;
}

// Reads a register write as claims and returns by comparing the values before and after. The
// registers count what is free, so a falling value takes and a rising one gives: bandwidth going
// from 4000 to 3400 takes 600. An unchanged value yields an empty change.
IrmChange irmChange(IrmRegister reg, std::uint32_t old, std::uint32_t now) {
    IrmChange change;
    if (reg == IrmRegister::Bandwidth) {
        if (now < old) change.takeBandwidth = old - now;
        else change.giveBandwidth = now - old;
        return change;
    }
    const int base = reg == IrmRegister::ChannelsHi ? 0 : 32;
    for (int c = 0; c < 32; ++c) {
        const std::uint32_t bit = 1u << (31 - c);
        // Channel 31 reads as taken at all times, so a write that sets its bit must not count as
        // giving it back.
        if (base + c == 31) continue;
        // The masks use plain channel numbers again: bit 31 of the low word going from 1 to 0 sets
        // bit 32 of `take`.
        if ((old & bit) && !(now & bit)) change.take |= std::uint64_t{1} << (base + c);
        if (!(old & bit) && (now & bit)) change.give |= std::uint64_t{1} << (base + c);
    }
    return change;
}

// One camera's stream and the thread that serves it. The thread keeps a reference to this object,
// so it lives behind a unique_ptr and must outlast the thread; stopStream() sees to that by
// joining before it lets go. Camera and bus are borrowed and have to outlive the stream.
struct IsochronousEngine::Stream {
    SimCamera* camera = nullptr;
    Bus* bus = nullptr;
    // True for streams made by a start request, which hold a channel and bandwidth. Streams begun
    // by a read hold neither, so there is nothing to give back when they stop.
    bool allocated = false;
    std::uint8_t channel = 0;
    std::uint32_t bandwidth = 0;
    const void* owner = nullptr;  // interface-GUID streams: the handle whose read started it

    std::deque<Pending> pending;
    std::atomic<std::uint64_t> queued{0};  // buffers ever queued: watched without the lock
    std::condition_variable wake;
    bool stop = false;
    // What the thread is doing, as quiet() and advance() see it; waitingDue has meaning while this
    // is WaitingForTime.
    Activity activity = Activity::Idle;
    std::uint64_t waitingDue = 0;
    // Set while fill() works without the lock on a request already taken off the queue. cancel()
    // compares busyHandle to know whose buffer is still being written.
    bool busy = false;
    const void* busyHandle = nullptr;
    std::thread thread;

    // Frame timing: frame k (counted from baseIndex) falls due at t0 + (k - baseIndex) x interval.
    std::uint64_t t0 = 0, interval = 0, baseIndex = 0;
    // The number of the last frame begun, over all rates; -1 makes the first frame number 0.
    std::int64_t lastIndex = -1;
    // Software triggers already turned into frames or fired before the stream began; the camera's
    // own counter running ahead of this means a frame is owed.
    std::uint64_t triggersSeen = 0;
    // Counts filled requests, so a frame taken in three segments adds three.
    std::uint64_t delivered = 0;

    // The frame being sent (several buffers when the receiver takes it in segments).
    bool frameOpen = false;
    std::uint32_t frameOffset = 0;
    std::uint64_t frameSequence = 0;
    std::uint64_t frameDue = 0;

    // The frame being sent: the mode and the sensor settings it was made with, and its picture.
    FrameGeometry geometry;
    // Kept with the geometry for the whole frame, so later segments continue the same picture even
    // if the camera's registers change between them.
    SensorSettings settings;
    FramePattern pattern;
    bool prepared = false;
};

IsochronousEngine::IsochronousEngine()
    : epoch_(std::chrono::steady_clock::now()), epochFileTime_(os::currentFileTime()) {}

IsochronousEngine::~IsochronousEngine() {
    // stopStream() lets go of the mutex while it joins, so the loop takes the first entry afresh
    // each time instead of holding an iterator.
    std::unique_lock lock(mutex_);
    while (!streams_.empty()) stopStream(lock, const_cast<SimCamera*>(streams_.begin()->first));
}

// Microseconds on the engine's clock; the caller holds mutex_, since pacing, manual time and epoch
// can all change.
std::uint64_t IsochronousEngine::clockUs() const {
    if (pacing_ == Pacing::Manual) return manualNow_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch_).count());
}

std::chrono::microseconds IsochronousEngine::now() const {
    std::lock_guard lock(mutex_);
    return std::chrono::microseconds(clockUs());
}

void IsochronousEngine::setPacing(Pacing pacing) {
    std::lock_guard lock(mutex_);
    // The manual clock takes over at the present reading, so time does not jump and frames already
    // scheduled keep their due times.
    if (pacing == Pacing::Manual && pacing_ != Pacing::Manual) manualNow_ = clockUs();
    if (pacing != Pacing::Manual && pacing_ == Pacing::Manual) {
        // Real time goes on from where the manual clock stood.
        epoch_ = std::chrono::steady_clock::now() - std::chrono::microseconds(manualNow_);
    }
    pacing_ = pacing;
    // Sleeping threads wait in the way of the old pacing, until a deadline or for a notification
    // alone, so they must wake and choose again.
    for (auto& [camera, s] : streams_) s->wake.notify_all();
}

// Moves the clock's zero without moving capture times. File time counts in 100 ns steps, hence the
// factor 10: an origin 2000 us later makes the clock read 2000 less and adds 20000 to the file
// time at zero, so the same instant still gets the same stamp.
void IsochronousEngine::setOrigin(std::chrono::steady_clock::time_point origin) {
    std::lock_guard lock(mutex_);
    const auto shift = std::chrono::duration_cast<std::chrono::microseconds>(origin - epoch_).count();
    epochFileTime_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(epochFileTime_) + shift * 10);
    epoch_ = origin;
}

IsochronousEngine::Pacing IsochronousEngine::pacing() const {
    std::lock_guard lock(mutex_);
    return pacing_;
}

void IsochronousEngine::setArbiter(std::shared_ptr<ChannelArbiter> arbiter) {
    std::lock_guard lock(mutex_);
    arbiter_ = std::move(arbiter);
}

// Performs one read-change-write on a resource register and returns the value before it, as a lock
// transaction answers. The update runs with mutex_ held, so it must not call back into the engine.
// An arbiter, where set, takes over for a real bus.
std::optional<std::uint32_t> IsochronousEngine::irmLock(Bus* bus, IrmRegister reg, const IrmUpdate& update) {
    std::lock_guard lock(mutex_);
    if (arbiter_ && bus != nullptr) return arbiter_->irmLock(*bus, reg, update);
    BusUse& use = buses_[bus];
    // A reader of the register sees streams' holdings and those claimed through the registers
    // together, though they are kept apart so that each is released by its own route.
    const std::uint64_t used = use.channels | use.irmChannels;
    const std::uint32_t total = use.bandwidth + use.irmBandwidth;
    const std::uint32_t old = reg == IrmRegister::Bandwidth ? (total < kBusBandwidth ? kBusBandwidth - total : 0)
                                                            : irmChannelWord(used, reg == IrmRegister::ChannelsHi);
    const IrmChange change = irmChange(reg, old, update(old));
    use.irmBandwidth += change.takeBandwidth;
    // Returning more than was claimed through the register stops at zero instead of wrapping;
    // bandwidth held by streams is untouched.
    use.irmBandwidth -= std::min(use.irmBandwidth, change.giveBandwidth);
    use.irmChannels = (use.irmChannels | change.take) & ~change.give;
    return old;
}

void IsochronousEngine::setFaults(IsochFaults faults) {
    std::lock_guard lock(mutex_);
    faults_ = std::move(faults);
}

// Tells whether all streams have done what they can at the present manual time. An idle stream
// with a queued request, or a waiting one whose time has come, has not yet been woken and so is
// not quiet. Blocked counts as quiet: such a stream waits for the camera, not for the clock.
bool IsochronousEngine::quiet() const {
    for (const auto& [camera, s] : streams_) {
        if (s->busy || s->activity == Activity::Running) return false;
        if (s->activity == Activity::Idle && !s->pending.empty()) return false;
        if (s->activity == Activity::WaitingForTime && s->waitingDue <= manualNow_) return false;
    }
    return true;
}

// Moves the manual clock and returns once the streams have settled, so a test finds the frames
// that fell due already delivered. Under other pacings it does nothing.
void IsochronousEngine::advance(std::chrono::microseconds by) {
    std::unique_lock lock(mutex_);
    if (pacing_ != Pacing::Manual) return;
    manualNow_ += static_cast<std::uint64_t>(by.count());
    for (auto& [camera, s] : streams_) s->wake.notify_all();
    changed_.wait(lock, [&] { return quiet(); });
}

os::Status IsochronousEngine::start(SimCamera& camera, Bus* bus, std::uint8_t* request, std::uint32_t size,
                                    std::uint32_t* bytes) {
    if (!request || size < iso::kStartSize) return st::InvalidParameter;
    const std::uint8_t flags = request[iso::kStartFlags];
    // The upper four bits must be the complement of the lower four: 0xE1 passes (1110 against
    // 0001), 0x01 is refused.
    if ((flags >> 4) != (~flags & 0x0F)) return st::InvalidParameter;
    const bool driverChooses = (flags & 1) != 0;
    const std::uint32_t packet = abi::getU32(request, iso::kStartPacketSize);
    std::uint32_t speed = abi::getU32(request, iso::kStartSpeed);
    if (speed == 0) speed = 4;

    std::unique_lock lock(mutex_);
    // An injected failure comes before the old stream is stopped, so the camera goes on streaming
    // as it was.
    if (!faults_.startFailures.empty()) {
        const os::Status s = faults_.startFailures.front();
        faults_.startFailures.pop_front();
        return s;
    }
    // A new start replaces the camera's stream.
    if (streams_.count(&camera)) stopStream(lock, &camera);

    const StreamState state = camera.streamState();
    // ISO_EN is not asked for here: a stream may start before it is switched on, and run() then
    // polls for it.
    const bool canStream = state.powerOn && !state.modeError && FrameGeometry::of(state).valid;
    std::uint32_t status = canStream ? 0 : iso::kStatusCannotStream;
    if (!faults_.startStatuses.empty()) {
        status = faults_.startStatuses.front();
        faults_.startStatuses.pop_front();
    }
    *bytes = iso::kStartSize;
    // The request itself succeeds and carries the refusal in its status field. No stream, channel
    // or bandwidth is left held, as the camera's earlier stream was stopped above.
    if (status != 0) {
        abi::putU32(request, iso::kStartStatus, status);
        return st::Success;
    }

    BusUse& use = buses_[bus];
    // Four units per packet unit divided by the speed, rounded up: packet 1001 at speed 8 gives
    // (4004 + 7) / 8 = 501. The 64-bit product keeps large packet sizes from overflowing.
    const std::uint32_t bandwidth =
        static_cast<std::uint32_t>((std::uint64_t{packet} * 4 + speed - 1) / speed);
    if (use.bandwidth + bandwidth > kBusBandwidth) return st::NoSystemResources;
    std::uint8_t channel = request[iso::kStartChannel];
    // A caller may first claim a channel through the bus registers and then start on it. Such a
    // channel is accepted as long as no stream is using it.
    const bool ridesIrm = !driverChooses && channel < kChannels && (use.irmChannels >> channel & 1) &&
                          !(use.channels >> channel & 1);
    if (arbiter_ && bus != nullptr) {
        // The bus's own accounting, which also sees what other processes hold.
        const auto got = arbiter_->claim(*bus, driverChooses ? -1 : int{channel}, bandwidth, camera.identity().serial);
        if (!got) return st::NoSystemResources;
        channel = *got;
    } else if (driverChooses) {
        // kChannels is one past the last channel and stands for none found; otherwise the lowest
        // free channel wins.
        channel = kChannels;
        for (std::uint8_t c = 0; c < kChannels; ++c)
            if (!((use.channels | use.irmChannels) >> c & 1)) {
                channel = c;
                break;
            }
        if (channel == kChannels) return st::NoSystemResources;
    } else if (channel >= kChannels || (((use.channels | use.irmChannels) >> channel & 1) && !ridesIrm)) {
        return st::NoSystemResources;
    }
    use.channels |= std::uint64_t{1} << channel;
    use.bandwidth += bandwidth;

    auto s = std::make_unique<Stream>();
    s->camera = &camera;
    s->bus = bus;
    s->allocated = true;
    s->channel = channel;
    s->bandwidth = bandwidth;
    s->t0 = clockUs();
    // Triggers fired before the start are treated as served, so they produce no frames.
    s->triggersSeen = state.softwareTriggers;
    Stream& ref = *s;
    streams_[&camera] = std::move(s);
    // The new thread first waits for mutex_, which is held until this function returns, so the
    // request is filled in before any frame is sent.
    ref.thread = std::thread([this, &ref] { run(ref); });

    request[iso::kStartChannel] = channel;
    abi::putU32(request, iso::kStartStatus, 0);
    return st::Success;
}

// Ends a stream and returns with the lock held again, though it was open in between: iterators
// into streams_ are no longer good after this call. A camera without a stream is ignored.
void IsochronousEngine::stopStream(std::unique_lock<std::mutex>& lock, SimCamera* camera) {
    auto it = streams_.find(camera);
    if (it == streams_.end()) return;
    std::unique_ptr<Stream> s = std::move(it->second);
    // Taken out of the map before the lock opens, so no submission can reach a stream that is
    // ending; the local pointer keeps it alive for its thread.
    streams_.erase(it);
    s->stop = true;
    s->wake.notify_all();
    // These requests were not begun. One being filled has already left the queue and is completed
    // by the thread itself.
    for (const Pending& p : s->pending) p.ov->complete(st::OperationAborted, 0);
    s->pending.clear();
    if (s->allocated) {
        BusUse& use = buses_[s->bus];
        use.channels &= ~(std::uint64_t{1} << s->channel);
        use.bandwidth -= std::min(use.bandwidth, s->bandwidth);
        if (arbiter_ && s->bus != nullptr) arbiter_->release(*s->bus, s->channel);
    }
    // The thread needs the mutex to leave run(), so joining with it held would deadlock.
    lock.unlock();
    if (s->thread.joinable()) s->thread.join();
    lock.lock();
    changed_.notify_all();
}

os::Status IsochronousEngine::release(SimCamera& camera, std::optional<std::uint8_t> channel) {
    std::unique_lock lock(mutex_);
    auto it = streams_.find(&camera);
    if (it == streams_.end()) return st::Success;  // nothing held: releasing is harmless
    // A named channel must be the one the stream holds; a stream begun by a read holds none, so
    // naming any channel is refused and the stream goes on.
    if (channel && (!it->second->allocated || it->second->channel != *channel)) return st::InvalidParameter;
    stopStream(lock, &camera);
    return st::Success;
}

// Appends a request and wakes the stream's thread. An injected failure returns before begin(), so
// the overlapped is left as it was and nothing is queued.
os::Status IsochronousEngine::queue(Stream& s, Pending p) {
    // mutex_ held by the caller (through the lock in submit*).
    if (!faults_.submitFailures.empty()) {
        const os::Status f = faults_.submitFailures.front();
        faults_.submitFailures.pop_front();
        return f;
    }
    p.submittedAt = clockUs();
    // The number identifies the request after the lock has been open, when the front of the queue
    // may be another one.
    p.id = ++submissions_;
    p.ov->begin();
    s.pending.push_back(p);
    s.queued.fetch_add(1, std::memory_order_release);
    s.wake.notify_all();
    return st::IoPending;
}

os::Status IsochronousEngine::submitBuffer(const void* handle, SimCamera& camera, std::uint8_t* request,
                                           std::uint32_t size, os::Overlapped* ov) {
    if (!request || size < iso::kBufferSize) return st::InvalidParameter;
    auto* data = static_cast<std::uint8_t*>(abi::getPtr(request, iso::kBufferAddress));
    const std::uint32_t count = abi::getU32(request, iso::kBufferByteCount);
    const std::uint32_t flags = abi::getU32(request, iso::kBufferFlags);
    const std::uint8_t channel = request[iso::kBufferChannel];
    if (!data) return st::InvalidUserBuffer;
    if (count == 0 || !(flags & iso::kFlagSegment)) return st::InvalidParameter;
    // The channel is sent twice, plain and inverted: channel 0x03 needs 0xFC beside it.
    if (static_cast<std::uint8_t>(~channel) != request[iso::kBufferChannelNot]) return st::InvalidParameter;

    std::unique_lock lock(mutex_);
    auto it = streams_.find(&camera);
    if (it == streams_.end() || (it->second->allocated && it->second->channel != channel))
        return st::InvalidFunction;  // no stream on that channel
    // The final 0 is a placeholder; queue() assigns the submission time and the number.
    Pending p{handle, ov, request, data, count, (flags & iso::kFlagFirst) != 0, 0};
    const os::Status s = queue(*it->second, p);
    if (s != st::IoPending || faults_.immediateCompletions == 0) return s;
    --faults_.immediateCompletions;
    // A driver that finishes before the submission returns.
    changed_.wait(lock, [&] { return ov->completed(); });
    return ov->status();
}

// Queues a plain read, which has no request block: frame borders follow from the buffers, each
// read continuing the open frame or beginning the next.
os::Status IsochronousEngine::submitRead(const void* handle, SimCamera& camera, void* buffer, std::uint32_t size,
                                         os::Overlapped* ov) {
    if (!buffer) return st::InvalidUserBuffer;
    if (size == 0) return st::InvalidParameter;
    std::unique_lock lock(mutex_);
    auto it = streams_.find(&camera);
    if (it == streams_.end()) {
        // Interface-GUID devices have no start request: the first read starts the stream.
        auto s = std::make_unique<Stream>();
        s->camera = &camera;
        // The stream ends with the handle that began it, even if other handles read from it too.
        s->owner = handle;
        s->t0 = clockUs();
        s->triggersSeen = camera.streamState().softwareTriggers;
        Stream& ref = *s;
        it = streams_.emplace(&camera, std::move(s)).first;
        ref.thread = std::thread([this, &ref] { run(ref); });
    }
    Pending p{handle, ov, nullptr, static_cast<std::uint8_t*>(buffer), size, false, 0};
    return queue(*it->second, p);
}

// Withdraws a handle's requests from all streams, then stops the streams it began. On return no
// queued request or fill found here still uses its buffers.
void IsochronousEngine::cancel(const void* handle) {
    std::unique_lock lock(mutex_);
    // Gathered first and stopped last, because stopStream() alters the map being walked. A camera
    // whose stream has gone meanwhile does no harm there.
    std::vector<SimCamera*> owned;
    for (auto& [camera, s] : streams_) {
        auto& q = s->pending;
        for (auto i = q.begin(); i != q.end();) {
            if (i->handle == handle) {
                i->ov->complete(st::OperationAborted, 0);
                i = q.erase(i);
            } else {
                ++i;
            }
        }
        if (s->owner == handle) owned.push_back(const_cast<SimCamera*>(camera));
    }
    // A request being filled finishes first: its buffer stays in use until then.
    changed_.wait(lock, [&] {
        for (auto& [camera, s] : streams_)
            if (s->busy && s->busyHandle == handle) return false;
        return true;
    });
    for (SimCamera* c : owned) stopStream(lock, c);
}

bool IsochronousEngine::watchForBuffer(Stream& s, std::unique_lock<std::mutex>& lock) {
    // A receiver that keeps up hands each buffer back within microseconds: watching for it for a
    // moment spares a sleep here and a wake-up in the receiver's submission.
    constexpr auto kWatch = std::chrono::microseconds(30);
    // Read while the lock is still held and the queue known to be empty, so a request arriving at
    // any moment after the unlock changes the count and is noticed.
    const std::uint64_t seen = s.queued.load(std::memory_order_acquire);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + kWatch;
    bool arrived = false;
    for (int i = 0; !arrived; ++i) {
        std::this_thread::yield();
        arrived = s.queued.load(std::memory_order_acquire) != seen;
        // The clock is read once in eight turns to keep the loop cheap.
        if ((i & 7) == 7 && std::chrono::steady_clock::now() > until) break;
    }
    lock.lock();
    // True sends run() back to look at the queue and the stop flag; it does not promise a request,
    // which may have been cancelled already.
    return arrived || s.stop;
}

// The stream's thread: each turn looks at the front request, settles which frame it gets, and
// fills it. The request stays queued until its frame is due, so it can still be cancelled, and
// whenever the lock has been open or the thread has slept the turn starts over.
void IsochronousEngine::run(Stream& s) {
    std::unique_lock lock(mutex_);
    auto setActivity = [&](Activity a) {
        if (s.activity != a) {
            s.activity = a;
            changed_.notify_all();
        }
    };
    // Nothing signals a change of the camera's registers or triggers, so the thread looks again
    // after a short sleep.
    auto pollLater = [&] {
        setActivity(Activity::Blocked);
        s.wake.wait_for(lock, kPollInterval);
    };
    while (!s.stop) {
        if (s.pending.empty()) {
            setActivity(Activity::Idle);
            if (pacing_ != Pacing::Manual && watchForBuffer(s, lock)) continue;
            s.wake.wait(lock, [&] { return s.stop || !s.pending.empty(); });
            continue;
        }
        const Pending p = s.pending.front();
        // Buffer requests say themselves whether they begin a frame, and a first segment abandons
        // whatever was left of the open one. Reads begin a frame when none is open.
        const bool wantsNewFrame = p.request ? p.first : !s.frameOpen;
        if (!wantsNewFrame && !s.frameOpen) {
            // A later segment with no frame under way: nothing to put in it.
            s.pending.pop_front();
            if (p.request) {
                abi::putU64(p.request, iso::kBufferCaptureTime, epochFileTime_ + clockUs() * 10);
                abi::putU32(p.request, iso::kBufferSequence, 0);
            }
            p.ov->complete(st::Success, 0);
            changed_.notify_all();
            continue;
        }
        StreamState state;
        if (wantsNewFrame) {
            setActivity(Activity::Running);
            // The camera is read without the engine's lock, so other streams and submitters are
            // not held up.
            lock.unlock();
            state = s.camera->streamState();
            FrameGeometry g = FrameGeometry::of(state);
            SensorSettings settings;
            if (state.isoEnabled && state.powerOn && g.valid) {
                settings = SensorSettings::read(*s.camera, state, g);
                // A frame takes at least its exposure: a long shutter lowers the frame rate.
                g.intervalUs = std::max(g.intervalUs, static_cast<std::uint64_t>(std::ceil(settings.shutterUs)));
            }
            lock.lock();
            if (s.stop) break;
            // The request may have been cancelled meanwhile (and its buffer given back): look again.
            if (s.pending.empty() || s.pending.front().id != p.id) continue;
            if (!state.isoEnabled || !state.powerOn || !g.valid) {
                pollLater();
                continue;
            }
            std::uint64_t index = 0, due = 0;
            const std::uint64_t now = clockUs();
            // Numbers run on through a change of rate. If frame 9 was the last and the interval
            // changes at 500000 us, t0 becomes 500000 and baseIndex 10, so frame 10 can fall due
            // at once.
            if (g.intervalUs != s.interval) {
                // Frames count from the stream's start; a new rate counts from the change.
                if (s.interval != 0) s.t0 = now;
                s.interval = g.intervalUs;
                s.baseIndex = static_cast<std::uint64_t>(s.lastIndex + 1);
            }
            const std::uint64_t next = static_cast<std::uint64_t>(s.lastIndex + 1);
            if (state.triggerOn) {
                // A frame per software trigger; other trigger sources never fire here.
                if (state.softwareTriggers <= s.triggersSeen) {
                    pollLater();
                    continue;
                }
                // One trigger is used up per frame, so two triggers in quick succession still give
                // two frames.
                ++s.triggersSeen;
                index = next;
                due = now;
            } else if (pacing_ == Pacing::Unpaced) {
                index = next;
                due = now;
            } else {
                // A request gets the first frame due at or after its submission, and frames that
                // passed without a buffer are skipped, leaving a gap in the numbers. With t0 0,
                // base 0 and interval 10000, a request from 25000 gets (25000 + 9999) / 10000 = 3,
                // due at 30000. If frame 5 was the last, `next` is 6 and wins, so no number
                // repeats. Requests older than t0 count from t0.
                const std::uint64_t since = p.submittedAt > s.t0 ? p.submittedAt - s.t0 : 0;
                index = std::max(next, s.baseIndex + (since + s.interval - 1) / s.interval);
                due = s.t0 + (index - s.baseIndex) * s.interval;
                if (now < due) {
                    s.waitingDue = due;
                    setActivity(Activity::WaitingForTime);
                    if (pacing_ == Pacing::RealTime)
                        s.wake.wait_until(lock, epoch_ + std::chrono::microseconds(due));
                    else
                        s.wake.wait(lock);
                    continue;  // look again: the request may have gone, the mode may have changed
                }
            }
            s.geometry = g;
            s.settings = std::move(settings);
            // Makes fill() draw a new picture at the first segment; later segments find it ready.
            s.prepared = false;
            s.lastIndex = static_cast<std::int64_t>(index);
            s.frameOpen = true;
            s.frameOffset = 0;
            s.frameSequence = index;
            s.frameDue = due;
        }
        // Still the request copied above: the lock has been held since it was checked.
        s.pending.pop_front();
        s.busy = true;
        s.busyHandle = p.handle;
        setActivity(Activity::Running);
        const bool zero = wantsNewFrame && faults_.zeroByteFrames > 0;
        if (zero) --faults_.zeroByteFrames;
        lock.unlock();
        fill(s, p, state, s.frameSequence, s.frameDue, zero);
        lock.lock();
        s.busy = false;
        ++s.delivered;
        changed_.notify_all();
    }
    s.activity = Activity::Idle;
}

// Puts the next part of the open frame into one request, without the engine's lock. A frame of
// 1000 bytes into buffers of 400 gives 400, 400 and 200, and the last closes it. A zero-byte frame
// draws nothing and closes at once, though it keeps its number.
void IsochronousEngine::fill(Stream& s, const Pending& p, const StreamState&, std::uint64_t sequence,
                             std::uint64_t due, bool zero) {
    // Only this stream's thread touches the picture and the frame cursor.
    const bool starts = !s.prepared && !zero;
    if (starts) {
        s.pattern.prepare(s.geometry, s.settings, due, sequence);
        s.prepared = true;
    }
    const std::uint32_t size = s.geometry.frameBytes;
    const std::uint32_t offset = std::min(s.frameOffset, size);
    const std::uint32_t n = zero ? 0 : std::min(p.bytes, size - offset);
    if (n) s.pattern.copy(p.data, offset, n);
    // The stamp goes into the receiver's buffer, in the part that holds the frame's beginning; the
    // number is cut to its low 32 bits.
    if (offset == 0 && n)
        FramePattern::stamp(p.data, n, s.camera->identity().serial, static_cast<std::uint32_t>(sequence));
    s.frameOffset = offset + n;
    if (zero || n == 0 || s.frameOffset >= size) s.frameOpen = false;
    if (p.request) {
        // Written before the completion, which hands the request back to its owner. All segments
        // of a frame carry the same time, that at which it fell due.
        abi::putU64(p.request, iso::kBufferCaptureTime, epochFileTime_ + due * 10);
        abi::putU32(p.request, iso::kBufferSequence, static_cast<std::uint32_t>(sequence));
    }
    p.ov->complete(st::Success, n);
    // The camera's automatic settings look at the frame it has just made.
    if (starts) SensorControl::adjust(*s.camera, s.settings, s.pattern.meanLevel());
}

// Empty both without a stream and for one begun by a read, which holds no channel.
std::optional<std::uint8_t> IsochronousEngine::channelOf(const SimCamera& camera) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(&camera);
    if (it == streams_.end() || !it->second->allocated) return std::nullopt;
    return it->second->channel;
}

// Bandwidth held by this engine's streams on the bus; what was claimed through the bandwidth
// register is not included.
std::uint32_t IsochronousEngine::bandwidthUsed(const Bus* bus) const {
    std::lock_guard lock(mutex_);
    auto it = buses_.find(bus);
    return it == buses_.end() ? 0 : it->second.bandwidth;
}

std::uint64_t IsochronousEngine::framesDelivered(const SimCamera& camera) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(&camera);
    return it == streams_.end() ? 0 : it->second->delivered;
}

// Requests still queued; one being filled has left the queue and is not counted.
std::size_t IsochronousEngine::pendingCount(const SimCamera& camera) const {
    std::lock_guard lock(mutex_);
    auto it = streams_.find(&camera);
    return it == streams_.end() ? 0 : it->second->pending.size();
}

// True from start to stop, also while the stream is waiting and sends nothing.
bool IsochronousEngine::streaming(const SimCamera& camera) const {
    std::lock_guard lock(mutex_);
    return streams_.count(&camera) != 0;
}

}  // namespace sim
