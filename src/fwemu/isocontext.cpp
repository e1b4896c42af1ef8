#include "fwemu/isocontext.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <optional>
#include <utility>

#include "core/model/zyncameramodes.h"
#include "driver/abi.h"
#include "driver/framecopy.h"
#include "fwemu/fwbus.h"
#include "os/device.h"
#include "os/sync.h"

namespace fwemu {

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;

namespace {

constexpr std::uint64_t kCsrBase = 0xFFFFF0000000ull;
constexpr std::uint32_t kCurVFrmRate = 0x600, kCurVMode = 0x604, kCurVFormat = 0x608, kIsoChannel = 0x60C;
constexpr std::uint32_t kIsoEn = 0x614;
constexpr std::uint32_t kIsoEnBit = 1u << 31;
constexpr std::uint32_t kFormat7CsrInq = 0x2E0;
constexpr std::uint32_t kF7TotalBytesLo = 0x03C, kF7BytePerPacket = 0x044;
constexpr std::uint32_t kIsoChannelBMode = 1u << 15;
constexpr std::uint8_t kIidcTag = 1;
constexpr std::uint32_t kTcodeStreamData = 0xA;
// Headers gathered between interrupts; past this a version 5 client gets an interrupt early and an
// older one loses headers up to the next interrupt packet.
constexpr std::size_t kHeaderLimit = 4096;
constexpr auto kLookAgain = std::chrono::milliseconds(5);
constexpr os::Milliseconds kFrameWait{50};
// The camera's frames are taken in segments of about this size, this many at a time.
constexpr std::uint32_t kSegmentBytes = 512 * 1024;
constexpr std::size_t kSegmentsInFlight = 4;
// How long packets wait for a listener's slots before they go out and are lost.
constexpr auto kRoomWait = std::chrono::milliseconds(20);
constexpr auto kWatchForSlots = std::chrono::microseconds(50);
// Packets received under one hold of a context's lock (a few microseconds of the camera's data).
constexpr std::uint32_t kPacketsPerLock = 8;

// The cycle `n` cycles after `cycle` (3 bits of seconds, 13 of cycles counting to 8000).
std::uint32_t addCycles(std::uint32_t cycle, std::uint32_t n) {
    const std::uint32_t count = (cycle & 0x1FFF) + n;
    return (((cycle >> 13) + count / 8000) & 7) << 13 | count % 8000;
}

// The entry with `key` in the directory at `dir`: its index and its 24-bit value.
std::optional<std::pair<std::uint32_t, std::uint32_t>> entry(const std::vector<std::uint32_t>& rom,
                                                             std::uint32_t dir, std::uint8_t key) {
    if (dir >= rom.size()) return std::nullopt;
    const std::uint32_t length = rom[dir] >> 16;
    for (std::uint32_t i = dir + 1; i <= dir + length && i < rom.size(); ++i)
        if (rom[i] >> 24 == key) return std::make_pair(i, rom[i] & 0xFFFFFF);
    return std::nullopt;
}

// The command register base of a camera's ROM: root directory, unit directory, unit dependent directory.
std::optional<std::uint64_t> commandBase(const std::vector<std::uint32_t>& rom) {
    if (rom.empty()) return std::nullopt;
    const auto unit = entry(rom, 1 + (rom[0] >> 24), abi::kKeyUnitDirectory);
    if (!unit) return std::nullopt;
    const auto dependent = entry(rom, unit->first + unit->second, abi::kKeyUnitDependentDirectory);
    if (!dependent) return std::nullopt;
    const auto base = entry(rom, dependent->first + dependent->second, abi::kKeyCommandBase);
    if (!base) return std::nullopt;
    return kCsrBase + 4ull * base->second;
}

}  // namespace

// Cycles since the monotonic clock's start, as the cycle timer counts them.
std::uint64_t cycleCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec)) / 125000;
}

// The 16-bit cycle of a packet's timestamp: 3 bits of seconds, 13 of cycles.
std::uint32_t cycleField(std::uint64_t count) {
    return static_cast<std::uint32_t>(count / 8000 % 8) << 13 | static_cast<std::uint32_t>(count % 8000);
}

std::uint32_t cycleTimer() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ns = static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
    const std::uint64_t cycles = ns / 125000;
    const auto offset = static_cast<std::uint32_t>((ns % 125000) * 3072 / 125000);
    const auto count = static_cast<std::uint32_t>(cycles % 8000);
    const auto seconds = static_cast<std::uint32_t>(cycles / 8000 % 128);
    return seconds << 25 | count << 12 | offset;
}

StreamShape findStreamingCamera(int card, std::uint32_t channel) {
    StreamShape shape;
    FwBus& bus = FwBus::instance();
    for (int index : bus.presentDevices()) {
        const auto node = bus.node(index);
        if (!node || node->local || node->card != card) continue;
        const auto base = commandBase(node->rom);
        if (!base) continue;
        auto reg = [&](std::uint64_t at, std::uint32_t& value) {
            const Reply r = bus.read(index, at, 1);
            if (r.rcode != kRcodeComplete || r.quadlets.empty()) return false;
            value = r.quadlets[0];
            return true;
        };
        std::uint32_t isoChannel = 0;
        if (!reg(*base + kIsoChannel, isoChannel)) continue;
        const bool bMode = (isoChannel & kIsoChannelBMode) != 0;
        const std::uint32_t ch = bMode ? isoChannel >> 8 & 0x3F : isoChannel >> 28;
        std::uint32_t isoEn = 0;
        // Several cameras may name the channel; the one sending on it has ISO_EN set.
        if (ch != channel || !reg(*base + kIsoEn, isoEn) || !(isoEn & kIsoEnBit)) continue;
        shape.speedCode = bMode ? isoChannel & 7 : isoChannel >> 24 & 3;
        std::uint32_t format = 0, mode = 0, rate = 0;
        if (!reg(*base + kCurVFormat, format) || !reg(*base + kCurVMode, mode) || !reg(*base + kCurVFrmRate, rate))
            continue;
        format >>= 29;
        mode >>= 29;
        rate >>= 29;
        if (format == 7) {
            std::uint32_t csr = 0, bytes = 0, packet = 0;
            if (!reg(*base + kFormat7CsrInq + 4 * mode, csr)) continue;
            const std::uint64_t at = kCsrBase + 4ull * csr;
            if (!reg(at + kF7TotalBytesLo, bytes) || !reg(at + kF7BytePerPacket, packet)) continue;
            shape.packetBytes = packet >> 16;
            shape.frameBytes = bytes;
        } else {
            const ZYNCameraModes::ModeRecord* m = ZYNCameraModes::findMode(format, mode);
            if (!m || rate >= ZYNCameraModes::kRateCount || m->quadletsPerPacket[rate] == ZYNCameraModes::kNoRate)
                continue;
            shape.packetBytes = 4 * m->quadletsPerPacket[rate];
            shape.frameBytes = m->width * m->height * m->bitsPerPixel / 8;
            shape.rate = static_cast<int>(rate);
        }
        shape.node = index;
        return shape;
    }
    return shape;
}

IsoContext::IsoContext(int card, std::uint32_t channel, std::uint32_t headerSize, std::uint32_t clientVersion,
                       InterruptSink sink)
    : card_(card), channel_(channel), headerSize_(headerSize), version_(clientVersion), sink_(std::move(sink)) {}

IsoContext::~IsoContext() {
    stop();
}

void IsoContext::setBuffer(std::uint8_t* buffer, std::size_t size) {
    std::lock_guard lock(mutex_);
    buffer_ = buffer;
    bufferSize_ = size;
}

void IsoContext::queue(const std::vector<IsoSlot>& slots) {
    bool enough = false;
    {
        std::lock_guard lock(mutex_);
        slots_.insert(slots_.end(), slots.begin(), slots.end());
        slotCount_.store(slots_.size(), std::memory_order_release);
        enough = wanted_ > 0 && slots_.size() >= wanted_;
    }
    // Only a waiter whose slots are all there is woken: a wake-up costs more than the queueing.
    if (enough) queued_.notify_all();
}

bool IsoContext::waitForSlots(std::size_t count, std::chrono::steady_clock::time_point until) {
    // A receiver that keeps up queues its slots again within microseconds: watching for them a moment
    // spares a sleep here and a wake-up in its queue request.
    const auto watchUntil = std::min(until, std::chrono::steady_clock::now() + kWatchForSlots);
    for (int i = 0; slotCount_.load(std::memory_order_acquire) < count; ++i) {
        if ((i & 7) == 7 && std::chrono::steady_clock::now() > watchUntil) break;
        std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    wanted_ = count;
    const bool there = queued_.wait_until(lock, until, [&] { return slots_.size() >= count; });
    wanted_ = 0;
    return there;
}

void IsoContext::setFilter(std::uint32_t sync, std::uint32_t tags) {
    std::lock_guard lock(mutex_);
    sync_ = sync;
    tags_ = tags;
}

namespace {

// The stream of one channel of one card, shared by the contexts receiving it.
class ChannelTap {
  public:
    ChannelTap(int card, std::uint32_t channel) : card_(card), channel_(channel), worker_([this] { run(); }) {}
    ~ChannelTap() {
        stop_ = true;
        worker_.join();
    }
    void add(IsoContext* c) {
        std::lock_guard lock(mutex_);
        listeners_.push_back(c);
    }
    // Once this returns the tap no longer touches the context. True when no listener is left.
    bool remove(IsoContext* c) {
        std::lock_guard lock(mutex_);
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), c), listeners_.end());
        return listeners_.empty();
    }

  private:
    void run();
    // Consecutive packets in consecutive cycles from `cycle`; sy 1 on the first when it starts a frame.
    // They wait a moment for listeners that have no slot for them: a host that keeps up hands its
    // slots back within that time, so an unpaced camera goes at the pace of its slowest listener.
    void deliver(const std::uint8_t* data, std::uint32_t packets, std::uint32_t packetBytes, bool frameStart,
                 std::uint32_t cycle) {
        std::lock_guard lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + kRoomWait;
        for (IsoContext* c : listeners_) c->waitForSlots(packets, until);
        for (IsoContext* c : listeners_)
            c->receivePackets(frameStart, kIidcTag, data, packets, packetBytes, cycle);
    }

    const int card_;
    const std::uint32_t channel_;
    std::mutex mutex_;
    std::vector<IsoContext*> listeners_;
    std::atomic<bool> stop_{false};
    std::thread worker_;  // last: it runs on everything above
};

std::mutex gTapsMutex;
std::map<std::pair<int, std::uint32_t>, std::unique_ptr<ChannelTap>>& taps() {
    static auto* all = new std::map<std::pair<int, std::uint32_t>, std::unique_ptr<ChannelTap>>;
    return *all;
}

}  // namespace

void IsoContext::start(std::uint32_t sync, std::uint32_t tags) {
    stop();
    setFilter(sync, tags);
    std::lock_guard lock(gTapsMutex);
    auto& tap = taps()[{card_, channel_}];
    if (!tap) tap = std::make_unique<ChannelTap>(card_, channel_);
    tap->add(this);
    started_ = true;
}

void IsoContext::stop() {
    std::unique_ptr<ChannelTap> last;
    {
        std::lock_guard lock(gTapsMutex);
        if (!started_) return;
        started_ = false;
        auto it = taps().find({card_, channel_});
        if (it != taps().end() && it->second->remove(this)) {
            last = std::move(it->second);
            taps().erase(it);
        }
    }
    last.reset();  // the last listener ends the stream (its thread is joined outside the lock)
}

void IsoContext::flush() {
    std::lock_guard lock(mutex_);
    if (!headers_.empty()) emitLocked(lastCycle_);
}

void IsoContext::emitLocked(std::uint32_t cycle) {
    // The payloads the headers tell of are in memory before the program can read the headers.
    zyn::abi::framecopy::finish();
    sink_(cycle, headers_);
    headers_.clear();
    headerOverflow_ = false;
}

void IsoContext::receive(std::uint8_t sy, std::uint8_t tag, const std::uint8_t* payload, std::uint32_t length,
                         std::uint32_t cycle) {
    std::lock_guard lock(mutex_);
    receiveLocked(sy, tag, payload, length, cycle);
    zyn::abi::framecopy::finish();  // before the lock over the ring is let go
}

void IsoContext::receivePackets(bool frameStart, std::uint8_t tag, const std::uint8_t* data,
                                std::uint32_t packets, std::uint32_t packetBytes, std::uint32_t cycle) {
    // The lock is taken for a few packets at a time, not for all of them: the program queues its
    // slots again while the packets arrive, as with a controller.
    for (std::uint32_t p = 0; p < packets;) {
        std::lock_guard lock(mutex_);
        for (const std::uint32_t end = std::min(packets, p + kPacketsPerLock); p < end; ++p)
            receiveLocked(frameStart && p == 0 ? 1 : 0, tag, data + std::size_t{p} * packetBytes, packetBytes,
                          addCycles(cycle, p));
        zyn::abi::framecopy::finish();  // before the lock over the ring is let go
    }
}

void IsoContext::receiveLocked(std::uint8_t sy, std::uint8_t tag, const std::uint8_t* payload,
                               std::uint32_t length, std::uint32_t cycle) {
    if (!(tags_ >> tag & 1)) return;  // the tag filter drops it before any descriptor sees it
    if (slots_.empty()) {
        ++dropped_;  // no descriptor ready: the controller has nowhere to put it
        return;
    }
    IsoSlot& slot = slots_.front();
    if (slot.sync) {
        if (sy != sync_) return;  // waiting for the start of a frame
        slot.sync = false;
    }
    // The header part: the iso header, the timestamp, then payload quadlets (the layout of every
    // version since 2; the first version's layout is gone from the kernel too).
    std::uint8_t header[kHeaderLimit];
    const std::uint32_t h = std::min<std::uint32_t>(headerSize_, sizeof header);
    std::memset(header, 0, h);
    const std::uint32_t isoHeader = length << 16 | std::uint32_t{tag} << 14 | channel_ << 8 | kTcodeStreamData << 4 | sy;
    abi::putQuadlet(header, 0, isoHeader);
    if (h >= 8) abi::putQuadlet(header, 4, cycle & 0xFFFF);
    const std::uint32_t fromPayload = h > 8 ? h - 8 : 0;
    if (fromPayload) std::memcpy(header + 8, payload, std::min(fromPayload, length));
    const std::uint32_t stripped = std::min(fromPayload, length);
    const std::uint32_t rest = std::min(length - stripped, slot.payload);
    // A controller writes the payload to memory, past the processor's cache: so does the copy here.
    if (rest && buffer_ && slot.offset + rest <= bufferSize_)
        zyn::abi::framecopy::copy(buffer_ + slot.offset, payload + stripped, rest, true);

    if (headers_.size() + h > kHeaderLimit) {
        if (version_ >= 5)
            emitLocked(lastCycle_);
        else
            headerOverflow_ = true;
    }
    if (!headerOverflow_) headers_.insert(headers_.end(), header, header + h);
    lastCycle_ = cycle;
    const bool interrupt = slot.interrupt;
    slots_.pop_front();
    slotCount_.store(slots_.size(), std::memory_order_relaxed);
    if (interrupt) emitLocked(cycle);
}

void ChannelTap::run() {
    FwBus& bus = FwBus::instance();
    while (!stop_) {
        const StreamShape shape = findStreamingCamera(card_, channel_);
        const auto node = shape.valid() ? bus.node(shape.node) : std::nullopt;
        if (!node) {
            std::this_thread::sleep_for(kLookAgain);
            continue;
        }
        os::Device dev;
        if (os::Device::open(node->path, os::OpenFlags{true, true, true}, dev)) {
            std::this_thread::sleep_for(kLookAgain);
            continue;
        }
        std::uint8_t start[iso::kStartSize] = {};
        const std::uint32_t speed = 1u << shape.speedCode;
        abi::putU32(start, iso::kStartMinusOne, 0xFFFFFFFFu);
        abi::putU32(start, iso::kStartSpeed, speed);
        abi::putU32(start, iso::kStartSpeedAgain, speed);
        abi::putU32(start, iso::kStartOne, 1);
        abi::putU32(start, iso::kStartPacketSize, shape.packetBytes);
        abi::putU32(start, iso::kStartFrameBytes, shape.frameBytes);
        abi::putU32(start, iso::kStartBufferCount, 2);
        abi::putU16(start, iso::kStartNodeId, node->nodeId);
        start[iso::kStartChannel] = static_cast<std::uint8_t>(channel_);
        start[iso::kStartFlags] = iso::kFlagsCallerChannel;
        std::uint32_t bytes = 0;
        const os::Status started = dev.control(abi::kIsochStart, start, iso::kStartSize, start, iso::kStartSize, &bytes);
        trace("channel %u: stream of device %d, %u-byte packets, %u-byte frames: start %u, status %u", channel_,
              shape.node, shape.packetBytes, shape.frameBytes, started, abi::getU32(start, iso::kStartStatus));
        if (started || abi::getU32(start, iso::kStartStatus) != 0) {
            std::this_thread::sleep_for(kLookAgain);
            continue;
        }
        // The camera's frames come in segments of whole packets, several in flight: the camera fills
        // the next while the last one's packets go to the contexts, and the segments are small enough
        // to stay in the processor's cache between the two.
        const std::uint32_t packets = (shape.frameBytes + shape.packetBytes - 1) / shape.packetBytes;
        const std::uint32_t segmentPackets =
            std::clamp<std::uint32_t>(kSegmentBytes / shape.packetBytes, 1, packets);
        const std::uint32_t segmentBytes = segmentPackets * shape.packetBytes;
        const std::uint32_t segments = (packets + segmentPackets - 1) / segmentPackets;
        struct Segment {
            std::vector<std::uint8_t> data;
            std::uint8_t request[iso::kBufferSize] = {};
            os::Event done{os::EventReset::Manual, false};
            os::Overlapped ov{&done};
            std::uint32_t index = 0;  // within its frame
            bool queued = false;
        };
        std::vector<Segment> ring(std::min<std::uint32_t>(kSegmentsInFlight, std::max(segments, 2u)));
        std::uint64_t submitted = 0;
        auto submit = [&](Segment& g) {
            g.index = static_cast<std::uint32_t>(submitted++ % segments);
            const bool last = g.index + 1 == segments;
            std::memset(g.request, 0, sizeof g.request);
            abi::putPtr(g.request, iso::kBufferAddress, g.data.data());
            abi::putU32(g.request, iso::kBufferFlags,
                        g.index == 0 ? iso::kFlagWholeFrame : iso::kFlagSegment);
            abi::putU32(g.request, iso::kBufferByteCount,
                        last ? shape.frameBytes - g.index * segmentBytes : segmentBytes);
            abi::putU16(g.request, iso::kBufferNodeId, node->nodeId);
            g.request[iso::kBufferChannel] = static_cast<std::uint8_t>(channel_);
            g.request[iso::kBufferChannelNot] = static_cast<std::uint8_t>(~channel_);
            std::uint32_t n = 0;
            const os::Status s = dev.control(abi::kIsochBuffer, g.request, iso::kBufferSize, g.request,
                                             iso::kBufferSize, &n, &g.ov);
            g.queued = true;  // a request that ends at once completes its overlapped state too
            return s == st::IoPending || s == st::Success;
        };
        bool changed = false;
        for (Segment& g : ring) {
            g.data.assign(segmentBytes, 0);
            changed = changed || !submit(g);
        }
        // Frames take their place on the bus by the camera's frame number: frame n starts n frame
        // periods after the stream's first frame (a fixed mode's rate; in Format 7 one packet per
        // cycle, frame after frame), so a frame lost on its way leaves its cycles empty, as it would
        // on a bus, and a receiver can count frames from the cycles of their first packets.
        const std::uint64_t packetsPerFrame = packets;
        auto frameStart = [&, first = std::optional<std::pair<std::uint64_t, std::uint32_t>>{}](
                              std::uint32_t sequence) mutable {
            if (!first) first = std::make_pair(cycleCount(), sequence);
            const std::uint64_t n = static_cast<std::uint32_t>(sequence - first->second);
            // 1.875 x 2^rate frames/s: 64000 / (15 x 2^rate) cycles a frame.
            const std::uint64_t cycles =
                shape.rate >= 0 ? std::max<std::uint64_t>(n * packetsPerFrame, n * 64000 / (std::uint64_t{15} << shape.rate)) : n * packetsPerFrame;
            return cycleField(first->first + cycles);
        };
        std::uint32_t cycle = 0;
        for (std::size_t at = 0; !stop_ && !changed; at = (at + 1) % ring.size()) {
            Segment& g = ring[at];
            while (!stop_ && !g.ov.completed()) g.ov.wait(kFrameWait);
            if (!g.ov.completed()) break;
            g.queued = false;
            const os::Status s = g.ov.status();
            const std::uint32_t got = g.ov.bytes();
            if (s) trace("channel %u: the stream ended (%u)", channel_, s);
            if (s) break;  // the stream ended (released elsewhere, node gone): look again
            if (g.index == 0) cycle = frameStart(abi::getU32(g.request, iso::kBufferSequence));
            if (got > 0) {
                // The camera pads a frame's last packet.
                const std::uint32_t n = (got + shape.packetBytes - 1) / shape.packetBytes;
                std::memset(g.data.data() + got, 0, std::size_t{n} * shape.packetBytes - got);
                deliver(g.data.data(), n, shape.packetBytes, g.index == 0, cycle);
            }
            cycle = addCycles(cycle, segmentPackets);
            if (g.index + 1 == segments) {
                // A mode or packet size change on the camera takes effect with the next frame.
                const StreamShape now = findStreamingCamera(card_, channel_);
                changed = now.node != shape.node || now.packetBytes != shape.packetBytes ||
                          now.frameBytes != shape.frameBytes;
            }
            if (!changed) changed = !submit(g);
        }
        dev.cancelIo();
        for (Segment& g : ring)
            if (g.queued) g.ov.wait(os::kInfinite);
        std::uint8_t release[iso::kReleaseSize] = {};
        abi::putU32(release, iso::kReleaseChannel, channel_);
        if (node->byNode) {
            std::uint8_t r[iso::kReleaseChannelSize] = {};
            abi::putU16(r, iso::kReleaseNodeId, node->nodeId);
            r[iso::kReleaseChannelAt] = static_cast<std::uint8_t>(channel_);
            r[iso::kReleaseChannelNot] = static_cast<std::uint8_t>(~channel_);
            dev.control(abi::kIsochReleaseChannel, r, sizeof r, r, sizeof r, &bytes);
        } else {
            dev.control(abi::kIsochRelease, release, sizeof release, release, sizeof release, &bytes);
        }
    }
}

}  // namespace fwemu
