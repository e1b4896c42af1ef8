/*
 * Receives a camera's isochronous packets in a mapped ring of slots and copies their payloads into
 * the buffers callers have queued. start takes the camera lock, then channel and bandwidth, then
 * creates, maps, queues and starts the context before it launches the thread; stop joins that
 * thread before it takes the rest down. The thread in run pumps interrupt events, passes their
 * headers through onPackets to packet, and queues the used slots again. submit and cancel come
 * from other threads and share the pending queue with it under mutex_.
 */
#include "linuxfw/isostream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/framecopy.h"
#include "os/runtimedir.h"
#include "os/systemtime.h"

namespace linuxfw {

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace framecopy = zyn::abi::framecopy;
namespace st = os::status;

namespace {
// Two quadlets per packet, the stride onPackets relies on when it steps through the headers by 2 *
// i.
constexpr std::uint32_t kHeaderBytes = 8;  // the iso header and the cycle timestamp of each packet
// Left out of the mask when the driver picks the channel; a request may still name it.
constexpr std::uint32_t kBroadcastChannel = 31;
constexpr int kResourceWaitMs = 2000;
constexpr int kPollMs = 50;
// A packet timestamp's cycles: 3 bits of seconds, 13 bits of cycles counting to 8000.
constexpr std::uint32_t kTimestampCycles = 8 * 8000;

// Bandwidth units (the time of one quadlet at S1600) for one packet of `bytes` at speed `value`.
std::uint32_t bandwidthUnits(std::uint32_t bytes, std::uint32_t value) {
    // At speed value 4, 4096 bytes make 1024 + 3 = 1027 quadlets and 1027 * 16 / 4 = 4108 units;
    // at value 1 they cost 16432.
    const std::uint32_t quadlets = (bytes + 3) / 4 + 3;  // header, header CRC, data CRC
    // A request without a speed counts as 4, the same default start gives the receive context.
    const std::uint32_t speed = value ? value : 4;
    return (quadlets * 16 + speed - 1) / speed;
}
}  // namespace

// The thread uses the members, so it must be joined before they go; destroying a joinable
// std::thread would end the process.
IsoStream::~IsoStream() { stop(); }

os::Status IsoStream::claimCamera(std::uint64_t guid) {
    // A camera sends on one channel at a time. The kernel gives every program a channel of its own,
    // so what keeps a second program from re-programming a camera that streams for the first is
    // this: the streaming program holds a lock named by the camera's GUID for as long as its stream
    // lives, and the kernel drops it when that program dies.
    char name[32];
    std::snprintf(name, sizeof name, "%016llX", static_cast<unsigned long long>(guid));
    // Without a usable runtime directory there is nothing to share the claim through: the stream goes
    // on without it, as the process's other named objects do.
    std::string path;
    if (os::RuntimeDirectory::objectPath("fwstream", name, path) != st::Success) return st::Success;
    // O_CLOEXEC keeps the lock from living on in a program this one executes, since a flock
    // belongs to the open file description. O_NOFOLLOW refuses a symbolic link in the file's
    // place.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return st::Success;
    // LOCK_NB answers at once instead of waiting for the other stream to end. A second stream in
    // this same process is refused too, as it opens the file anew.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return st::NoSystemResources;  // the camera streams for another program
    }
    // Kept open for the stream's life: the lock lasts as long as this descriptor.
    claim_ = fd;
    return st::Success;
}

void IsoStream::releaseCamera() {
    // Closing gives up the lock, while the file stays for the next claim to open. Without a claim
    // nothing happens, so stop may come here repeatedly.
    if (claim_ < 0) return;
    ::close(claim_);
    claim_ = -1;
}

// Bit c of `channels` offers channel c. The ioctl merely files the request; the grant or refusal
// arrives later as an event, which is awaited here. After a failure the caller closes the
// descriptor, which gives back whatever was taken.
os::Status IsoStream::allocate(std::uint64_t channels, std::uint32_t bandwidth) {
    fw_cdev_allocate_iso_resource a{};
    a.closure = 1;
    a.channels = channels;
    a.bandwidth = bandwidth;
    if (fd_.kernel().ioctl(fd_.fd(), FW_CDEV_IOC_ALLOCATE_ISO_RESOURCE, &a) < 0)
        return errno == ENODEV ? st::GenFailure : st::NoSystemResources;
    resourceHandle_ = a.handle;
    // Any negative channel means refused, so a wait that ends without an answer fails as well.
    std::int32_t channel = -EBUSY;
    bool answered = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kResourceWaitMs);
    while (!answered && std::chrono::steady_clock::now() < until) {
        const bool alive = fd_.pump(kPollMs, [&](std::uint32_t type, const std::uint8_t* ev, std::size_t size) {
            if ((type != FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED && type != FW_CDEV_EVENT_ISO_RESOURCE_DEALLOCATED) ||
                size < sizeof(fw_cdev_event_iso_resource))
                return;
            const auto* r = reinterpret_cast<const fw_cdev_event_iso_resource*>(ev);
            // A deallocation heard while waiting means the grant is already lost again, so it
            // counts as a refusal.
            channel = type == FW_CDEV_EVENT_ISO_RESOURCE_ALLOCATED ? r->channel : -EBUSY;
            // A refusal can also show in the bandwidth: negative, or zero although some was asked
            // for.
            if (r->bandwidth < 0 || (bandwidth && r->bandwidth == 0)) channel = -EBUSY;
            answered = true;
        });
        if (!alive) return st::GenFailure;
    }
    if (!answered || channel < 0) return st::NoSystemResources;
    channel_ = static_cast<std::uint8_t>(channel);
    bandwidth_ = bandwidth;
    return st::Success;
}

// Queues `count` neighbouring slots for reception. The range must not run past the ring's end,
// because the kernel gets one start address for all of them; run splits its ranges there.
bool IsoStream::queueSlots(std::uint32_t first, std::uint32_t count) {
    std::vector<std::uint32_t> controls(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t slot = first + i;
        // With interruptEvery_ at 64, slots 63, 127 and 191 raise an event. start makes slots_ a
        // multiple of it, so the spacing stays even where the ring wraps.
        controls[i] = FW_CDEV_ISO_PAYLOAD_LENGTH(slotBytes_) | FW_CDEV_ISO_HEADER_LENGTH(kHeaderBytes) |
                      ((slot + 1) % interruptEvery_ == 0 ? FW_CDEV_ISO_INTERRUPT : 0u);
    }
    fw_cdev_queue_iso q{};
    q.packets = reinterpret_cast<std::uintptr_t>(controls.data());
    q.data = reinterpret_cast<std::uintptr_t>(ring_ + std::size_t{first} * slotBytes_);
    // The size of the control words, four bytes per packet, not of the payload.
    q.size = count * 4;
    q.handle = static_cast<std::uint32_t>(context_);
    return fd_.kernel().ioctl(fd_.fd(), FW_CDEV_IOC_QUEUE_ISO, &q) >= 0;
}

// Two starts, or a start and a stop, must not overlap, since both replace the thread;
// LinuxFwDriver holds the node's streamMutex around them. On success the request carries the
// channel in use and a zero status.
os::Status IsoStream::start(Kernel& kernel, int index, std::uint8_t* request) {
    // A stream still running ends first, and its queued buffers complete as aborted.
    stop();
    const std::uint8_t flags = request[iso::kStartFlags];
    // The high four bits must be the complement of the low four: 0xE1 passes, as ~1 & 0xF is 0xE,
    // while 0x01 is refused.
    if ((flags >> 4) != (~flags & 0x0F)) return st::InvalidParameter;
    const bool driverChooses = (flags & 1) != 0;
    const std::uint32_t packet = abi::getU32(request, iso::kStartPacketSize);
    const std::uint32_t speed = abi::getU32(request, iso::kStartSpeed);
    // A zero packet size would make slotBytes_ zero, which the ring sizes below divide by.
    if (packet == 0 || packet > 16384) return st::InvalidParameter;
    if (const int e = fd_.open(kernel, index)) return e == ENODEV || e == ENOENT ? st::GenFailure : st::AccessDenied;
    // Claimed before any bus resource is asked for, so a second program is turned away without
    // disturbing the bus.
    if (os::Status s = claimCamera(fd_.guid())) {
        fd_.close();
        return s;
    }

    std::uint64_t channels = 0;
    if (driverChooses) {
        channels = ~std::uint64_t{0} & ~(std::uint64_t{1} << kBroadcastChannel);
    } else {
        const std::uint8_t c = request[iso::kStartChannel];
        if (c >= 64) return st::NoSystemResources;
        // One bit leaves the resource manager no choice: if that channel is taken, allocate fails.
        channels = std::uint64_t{1} << c;
    }
    if (os::Status s = allocate(channels, bandwidthUnits(packet, speed))) {
        fd_.close();
        releaseCamera();
        return s;
    }

    // Whole quadlets: a packet of 1001 bytes gets a slot of 1004.
    slotBytes_ = (packet + 3) / 4 * 4;
    const std::uint64_t frameBytes = abi::getU32(request, iso::kStartFrameBytes);
    // Rounded up. A frame of 307200 bytes in 4096-byte slots takes 75 packets; the lines below
    // then give 300 slots, an event every 75 / 8 = 9 packets, and a ring cut to 306 slots, the
    // next multiple of 9.
    const std::uint64_t perFrame = (frameBytes + slotBytes_ - 1) / slotBytes_;
    // Never below kMinSlots, because std::clamp needs its upper bound at or above the lower:
    // 16384-byte slots would otherwise allow just 128.
    const std::uint64_t most = std::max<std::uint64_t>(kMinSlots, kMaxRingBytes / slotBytes_);
    slots_ = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(kRingFrames * perFrame, kMinSlots, std::min<std::uint64_t>(kMaxSlots, most)));
    interruptEvery_ = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(
        std::min<std::uint64_t>(perFrame / 8, slots_ / 4), kMinInterruptEvery, kMaxInterruptEvery));
    // Rounding up may pass the upper bound, by less than one interval.
    slots_ = (slots_ + interruptEvery_ - 1) / interruptEvery_ * interruptEvery_;
    fw_cdev_create_iso_context c{};
    c.type = FW_CDEV_ISO_CONTEXT_RECEIVE;
    c.header_size = kHeaderBytes;
    c.channel = channel_;
    c.speed = speedCodeOfValue(speed ? speed : 4);
    c.closure = 2;
    // The mapping is whole pages, as the kernel maps them.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    ringBytes_ = (std::size_t{slots_} * slotBytes_ + page - 1) / page * page;
    // From here on each step runs only if those before it worked, and a failure leaves through the
    // one exit below, where stop undoes what exists.
    bool ok = kernel.ioctl(fd_.fd(), FW_CDEV_IOC_CREATE_ISO_CONTEXT, &c) >= 0;
    if (ok) {
        context_ = static_cast<int>(c.handle);
        void* ring = kernel.map(fd_.fd(), ringBytes_);
        ok = ring != MAP_FAILED;
        // MAP_FAILED is not null, so it is turned into null here; stop unmaps whatever ring_
        // holds.
        ring_ = ok ? static_cast<std::uint8_t*>(ring) : nullptr;
    }
    // The whole ring is queued before the context starts, so the first packets already have slots
    // to land in.
    ok = ok && queueSlots(0, slots_);
    fw_cdev_start_iso s{};
    // Start at once. No control word asks to wait for a sync value, so reception may begin in the
    // middle of a frame; packet drops everything up to the first frame start.
    s.cycle = -1;
    s.sync = 1;
    s.tags = FW_CDEV_ISO_CONTEXT_MATCH_ALL_TAGS;
    s.handle = static_cast<std::uint32_t>(context_);
    ok = ok && kernel.ioctl(fd_.fd(), FW_CDEV_IOC_START_ISO, &s) >= 0;
    if (!ok) {
        // Read before stop, whose own calls may overwrite errno.
        const os::Status status = errno == ENODEV ? st::GenFailure : st::NoSystemResources;
        stop();
        return status;
    }
    // Matches the queueing above, which began at slot 0. Frame numbers begin anew with each start,
    // while the counts of delivered and broken frames carry on.
    nextSlot_ = 0;
    inFrame_ = false;
    numbered_ = false;
    framePeriod_ = 0;
    frameSequence_ = 0xFFFFFFFFu;
    // Must be cleared before the thread exists, or run would return at once.
    stop_ = false;
    gone_ = false;
    thread_ = std::thread([this] { run(); });
    started_ = true;
    request[iso::kStartChannel] = channel_;
    abi::putU32(request, iso::kStartStatus, 0);
    return st::Success;
}

// Each step checks what exists, so this also serves a stream never started, half started or
// already stopped.
void IsoStream::stop() {
    // First, so submit turns new buffers away; one that still slips in is completed by failAll at
    // the end.
    started_ = false;
    {
        // Set under the mutex so the thread cannot miss the wake-up between testing stop_ and
        // going to sleep in packet.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    submitted_.notify_all();
    // The thread reads the ring and writes the buffers, so it must be gone before the ring is
    // unmapped and the buffers are handed back.
    if (thread_.joinable()) thread_.join();
    if (fd_.isOpen()) {
        if (context_ >= 0) {
            fw_cdev_stop_iso s{static_cast<std::uint32_t>(context_)};
            fd_.kernel().ioctl(fd_.fd(), FW_CDEV_IOC_STOP_ISO, &s);
        }
        if (resourceHandle_) {
            fw_cdev_deallocate d{resourceHandle_};
            fd_.kernel().ioctl(fd_.fd(), FW_CDEV_IOC_DEALLOCATE_ISO_RESOURCE, &d);
        }
    }
    if (ring_) fd_.kernel().unmap(ring_, ringBytes_);
    ring_ = nullptr;
    context_ = -1;
    resourceHandle_ = 0;
    fd_.close();  // closing gives back whatever the descriptor still holds
    releaseCamera();
    failAll(st::OperationAborted);
}

void IsoStream::failAll(os::Status status) {
    std::lock_guard lock(mutex_);
    while (!pending_.empty()) completeFront(0, status);
    inFrame_ = false;
}

os::Status IsoStream::submit(const void* handle, std::uint8_t* request, os::Overlapped* ov) {
    Pending p;
    p.handle = handle;
    p.request = request;
    p.ov = ov;
    p.data = static_cast<std::uint8_t*>(abi::getPtr(request, iso::kBufferAddress));
    p.size = abi::getU32(request, iso::kBufferByteCount);
    p.flags = abi::getU32(request, iso::kBufferFlags);
    // A size of zero would complete as a filled buffer without taking a byte.
    if (!p.data || p.size == 0) return st::InvalidParameter;
    std::lock_guard lock(mutex_);
    // Asked before started_, which stays true when the camera leaves: the thread has ended by then
    // and would never fill the buffer.
    if (gone_) return st::GenFailure;
    if (!started_) return st::NotReady;
    pending_.push_back(p);
    submitted_.notify_one();
    return st::IoPending;
}

void IsoStream::cancel(const void* handle) {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->handle != handle) {
            ++it;
            continue;
        }
        // The rest of this frame has lost its buffer; its packets are dropped until the next frame
        // start.
        if (it == pending_.begin()) inFrame_ = false;
        it->ov->complete(st::OperationAborted, 0);
        it = pending_.erase(it);
    }
}

void IsoStream::completeFront(std::uint32_t bytes, os::Status status) {
    framecopy::finish();
    // Copied out, because pop_front destroys the entry.
    Pending p = pending_.front();
    pending_.pop_front();
    // The request is filled in before complete, as the waiter may read or reuse it from that
    // moment.
    abi::putU64(p.request, iso::kBufferCaptureTime, os::currentFileTime());
    abi::putU32(p.request, iso::kBufferSequence, frameSequence_);
    if (status == st::Success && bytes == 0) ++broken_;
    p.ov->complete(status, bytes);
}

void IsoStream::numberFrame(std::uint32_t timestamp) {
    // Second 2, cycle 100 gives 16100. A cycle field above 7999 is held within its own second.
    const std::uint32_t cycle = ((timestamp >> 13) & 7) * 8000 + std::min<std::uint32_t>(timestamp & 0x1FFF, 7999);
    if (!numbered_) {
        numbered_ = true;
        frameSequence_ = 0;
    } else {
        // Correct across the 8-second wrap: from 63900 to 167 it is (167 + 64000 - 63900) % 64000
        // = 267 cycles.
        const std::uint32_t since = (cycle + kTimestampCycles - lastStartCycle_) % kTimestampCycles;
        if (since > 0 && (framePeriod_ == 0 || since < framePeriod_)) framePeriod_ = since;
        // Rounded to the nearest period: with a period of 267, 534 cycles give (534 + 133) / 267 =
        // 2, so one number is skipped for the lost frame.
        const std::uint32_t periods = framePeriod_ ? (since + framePeriod_ / 2) / framePeriod_ : 1;
        frameSequence_ += std::max<std::uint32_t>(1, periods);
    }
    lastStartCycle_ = cycle;
}

void IsoStream::packet(std::uint32_t header, std::uint32_t timestamp, const std::uint8_t* payload,
                       std::unique_lock<std::mutex>& lock) {
    // The header's high half is the payload length; a slot holds no more than slotBytes_ of it.
    const std::uint32_t length = std::min(header >> 16, slotBytes_);
    const bool sync = (header & 0xF) == 1;
    auto firstOfFrame = [](const Pending& p) { return (p.flags & iso::kFlagFirst) != 0; };
    if (sync) {
        // A frame under way that did not fill its buffers lost packets: it completes empty.
        if (inFrame_ && !pending_.empty() && pending_.front().filled > 0) completeFront(0);
        // A buffer meant for a later part of a frame cannot take its first packet, so such buffers
        // complete empty until one flagged as first is in front.
        auto skipToFrameStart = [&] {
            while (!pending_.empty() && !firstOfFrame(pending_.front())) completeFront(0);
        };
        // Before numberFrame, so leftover segments carry the number of the frame they belonged to.
        skipToFrameStart();
        numberFrame(timestamp);
        if (pending_.empty()) {
            // The wait lets mutex_ go so submit can get in, and the queue must be looked at afresh
            // afterwards. In 20 ms the bus brings at most 160 packets, fewer than the smallest
            // ring holds.
            submitted_.wait_for(lock, std::chrono::milliseconds(kBufferWaitMs),
                                [&] { return !pending_.empty() || stop_.load(); });
            skipToFrameStart();
        }
        inFrame_ = !pending_.empty();
        if (!inFrame_) ++broken_;  // nothing queued: the host did not keep up
    }
    if (!inFrame_) return;
    std::uint32_t used = 0;
    // One packet may end a buffer and begin the next segment: with 1000 bytes left, a 4096-byte
    // packet puts 3096 into the following buffer. Bytes beyond the end of a frame are dropped.
    while (used < length && inFrame_) {
        Pending& p = pending_.front();
        const std::uint32_t n = std::min(length - used, p.size - p.filled);
        framecopy::copy(p.data + p.filled, payload + used, n, p.size >= framecopy::kStreamingFrameBytes);
        p.filled += n;
        used += n;
        if (p.filled < p.size) break;
        // Worked out before completeFront, which removes the entry `p` refers to.
        const bool segment = (p.flags & iso::kFlagWholeFrame) == iso::kFlagSegment ||
                             (p.flags & iso::kFlagWholeFrame) == (iso::kFlagSegment | iso::kFlagFirst);
        completeFront(p.size);
        ++frames_;
        // A frame in segments goes on in the next buffer when that one continues it.
        inFrame_ = segment && !pending_.empty() && !firstOfFrame(pending_.front());
    }
}

void IsoStream::onPackets(const std::uint32_t* headers, std::uint32_t count) {
    std::unique_lock lock(mutex_);
    for (std::uint32_t i = 0; i < count; ++i) {
        // nextSlot_ stands still during the batch; run moves it on once the slots are queued
        // again.
        const std::uint32_t slot = (nextSlot_ + i) % slots_;
        std::uint32_t header = 0, timestamp = 0;
        std::memcpy(&header, headers + 2 * i, 4);
        std::memcpy(&timestamp, headers + 2 * i + 1, 4);
        header = abi::getQuadlet(&header, 0);
        timestamp = abi::getQuadlet(&timestamp, 0);
        packet(header, timestamp, ring_ + std::size_t{slot} * slotBytes_, lock);
    }
    // Before the lock is let go: a buffer cancelled once it is free must take no late stores.
    framecopy::finish();
}

void IsoStream::run() {
    while (!stop_) {
        const bool alive = fd_.pump(kPollMs, [&](std::uint32_t type, const std::uint8_t* ev, std::size_t size) {
            if (type != FW_CDEV_EVENT_ISO_INTERRUPT || size < offsetof(fw_cdev_event_iso_interrupt, header)) return;
            const auto* e = reinterpret_cast<const fw_cdev_event_iso_interrupt*>(ev);
            // The length the event states is held to the bytes that really came with it.
            const std::uint32_t bytes = std::min<std::uint32_t>(e->header_length,
                                                                static_cast<std::uint32_t>(size - offsetof(fw_cdev_event_iso_interrupt, header)));
            std::uint32_t count = bytes / kHeaderBytes;
            count = std::min(count, slots_);
            onPackets(e->header, count);
            // The slots just reported go back to the controller, in ring order.
            std::uint32_t first = nextSlot_;
            // Split at the ring's end: with 306 slots, nextSlot_ 300 and 9 packets, slots 300 to
            // 305 go back first, then 0 to 2, and nextSlot_ becomes 3. This must follow onPackets,
            // since a queued slot may be overwritten.
            std::uint32_t left = count;
            while (left > 0) {
                const std::uint32_t run = std::min(left, slots_ - first);
                queueSlots(first, run);
                first = (first + run) % slots_;
                left -= run;
            }
            nextSlot_ = first;
        });
        if (!alive) {
            // The camera left the bus: what waits fails, and so does what comes.
            std::lock_guard lock(mutex_);
            // Set under the same lock that empties the queue, so no buffer can be queued in
            // between and wait forever.
            gone_ = true;
            while (!pending_.empty()) completeFront(0, st::GenFailure);
            inFrame_ = false;
            return;
        }
    }
}

}  // namespace linuxfw
