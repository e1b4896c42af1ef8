/*
 * Runs a camera's image stream: it agrees the start with the bus driver, keeps a ring of buffer
 * requests going and hands finished frames to the host. A ring index travels through submitted_,
 * then assembling_ when frames are split into segments, ready_, held_ and free_, from where it is
 * submitted again. In the kLockNext fashion lockFrame drives this cycle itself; in kLockLatest a
 * worker thread does, and lockFrame waits for frameReady_. mutex_ guards the queues, but waiting
 * for a transfer happens outside it. A running stream has to pass through stopStream before the
 * next start.
 */
#include "core/events/zyncamerastream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/driverstream.h"
#include "core/events/zynmessagemanager.h"
#include "core/zyncamera.h"
#include "driver/abi.h"
#include "driver/interface.h"
#include "os/systemtime.h"

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;

namespace {
constexpr std::uint32_t kIsoOn = 0x80000000;
// How long one wait for a transfer lasts before the stop flag is looked at again.
constexpr os::Milliseconds kTransferSlice{100};
constexpr std::uint32_t kStereoModel = 0;  // the three-sensor stereo camera's type code

// A pending transfer counts as accepted, because cycleStep collects its result later. With any
// nonzero code submit keeps the entry out of submitted_.
std::uint32_t submissionResult(os::Status s) {
    switch (s) {
        case st::Success:    // completed at once
        case st::IoPending: return 0;
        case st::InvalidFunction: return 28;
        case st::InvalidUserBuffer: return 31;
        default: return 12;
    }
}
}  // namespace

// One ring entry: the overlapped block with its own event, and the 48-byte buffer request.
struct ZYNCameraStream::Entry {
    // Declared before ov, which is built with its address. ring_ holds entries by pointer, so
    // growing the ring does not move an event, overlapped block or request that a transfer still
    // refers to.
    os::Event event{os::EventReset::Auto};
    os::Overlapped ov{&event};
    std::uint8_t request[iso::kBufferSize] = {};
    std::uint8_t* buffer = nullptr;
    // Stays 0 when a frame is one piece; submit then asks for frameBytes_, which start works out
    // after setupRing has run.
    std::uint32_t size = 0;  // bytes asked for per submission
    std::uint32_t bytes = 0;  // delivered by the last transfer
    // Set before the request goes out; cleared when the driver refuses it, when cycleStep takes
    // the completion, or by closeDevice.
    bool outstanding = false;  // with the driver, completion not yet seen
};

ZYNCameraStream::ZYNCameraStream(ZYNCamera& camera) : camera_(camera), messenger_(&camera.reg().messenger()) {}

ZYNCameraStream::~ZYNCameraStream() {
    // Looks at more than started_, because a start that failed halfway can leave an open device or
    // an allocated channel behind.
    if (started_ || thread_.joinable() || channelAllocated_ || device_.isOpen()) stopStream();
    // Nothing may still write into the ring when it goes.
    for (auto& e : ring_)
        if (e->outstanding) e->ov.wait(kThreadEndWait);
}

// Read by buildStartRequest, so a change takes effect at the next start. The limit can only lower
// the packet size: 4096 with a limit of 2048 gives 2048, and 1024 stays 1024.
void ZYNCameraStream::setPacketLimit(bool on, std::uint32_t limit) {
    packetLimitOn_ = on;
    packetLimit_ = limit;
}

void ZYNCameraStream::setChannelSuppression(bool suppressed) { channelSuppressed_ = suppressed; }

// The third word of each segment's record is its size in bytes. All sizes are checked before
// anything is stored, so a refused table leaves the previous one in force. A table with one
// segment streams like no table at all: whole frames, its size unused.
std::uint32_t ZYNCameraStream::setSegments(std::uint32_t count, const std::uint32_t* table) {
    if (!table || count == 0) return 9;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = table[i * kSegmentWords + 2];
        if (size == 0 || size > kMaxSegmentBytes) return 9;
    }
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return 8;
    segmentCount_ = count;
    segmentTable_.assign(table, table + std::size_t{count} * kSegmentWords);
    return 0;
}

// Looks through the queue by popping each entry and pushing it back, which after a full round
// restores the order: 3, 5, 7 ends as 3, 5, 7. False can also mean that the mutex was not obtained
// in time.
bool ZYNCameraStream::isHeld(std::uint32_t index) {
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return false;
    bool found = false;
    for (std::int32_t i = 0, n = held_.count(); i < n; ++i) {
        std::uint32_t v = 0;
        held_.pop(v);
        if (v == index) found = true;
        held_.push(v);
    }
    return found;
}

// Counts ring entries, not frames: one finished frame of four segments counts as 4. A mutex
// timeout gives 0 too.
std::uint32_t ZYNCameraStream::readyCount() {
    os::TimedLock lock(mutex_, kMutexWait);
    return lock ? static_cast<std::uint32_t>(ready_.count()) : 0;
}

bool ZYNCameraStream::isGuidDevice() const { return DriverIsInterfaceGuidPath(camera_.reg().devicePath()); }

// The special node value is what makes DriverStreamBuffer choose a plain overlapped read over the
// control request.
std::uint16_t ZYNCameraStream::bufferNodeId() const {
    return isGuidDevice() ? iso::kInterfaceGuidNode : camera_.reg().nodeId();
}

// Channels up to 15 at speeds 1, 2 and 4 use the older form, with the channel in the top four bits
// and the speed code in bits 24 and up: channel 5 at speed 2 gives 0x51000000. Higher channels or
// speeds need the 1394b form: channel 20 at speed 8 gives 0x9403. An unknown speed is treated as
// 4.
std::uint32_t ZYNCameraStream::channelRegisterValue(std::uint8_t channel, std::uint32_t speed) {
    // The 1394b form: operation mode B, channel in bits 8..13, speed code in bits 0..2.
    auto bForm = [channel](std::uint32_t code) { return ((channel & 63u) | 128u) * 256u + code; };
    const bool legacy = channel <= 15;
    switch (speed) {
        case 1: return legacy ? std::uint32_t{channel} << 28 : bForm(0);
        case 2: return legacy ? (1u ^ channel * 16u) << 24 : bForm(1);
        case 4: return legacy ? (2u ^ channel * 16u) << 24 : bForm(2);
        case 8: return bForm(3);
        case 16: return bForm(4);
        case 32: return bForm(5);
        default: return legacy ? (channel * 16u + 2u) << 24 : bForm(2);
    }
}

// Rounds the image up to whole packets, so the buffer has room for the last one: 1000 bytes in
// packets of 300 give 1200. Without a usable packet size the plain image size is returned, which
// also avoids a division by zero. Host buffers for whole frames must hold the rounded size.
std::uint32_t ZYNCameraStream::wholeFrameBytes() {
    ZYNCameraModes& modes = camera_.modes();
    const std::uint32_t size = modes.getImageSize();
    const std::uint32_t packet = modes.currentBytesPerPacket();
    if (packet == 0 || packet == ZYNCameraModes::kTooLarge) return size;
    return (size + packet - 1) / packet * packet;
}

// Clears and fills the whole block, so it can be called again on a block that already carries a
// driver's answer. A nonzero return means the camera's kind, board or image size allows no
// request.
std::uint32_t ZYNCameraStream::buildStartRequest(std::uint8_t* r, std::uint32_t bufferCount) {
    std::memset(r, 0, iso::kStartSize);
    const ZYNCameraInfo& info = camera_.info();
    const bool stereo = info.getCameraType() == static_cast<std::int32_t>(kStereoModel);
    std::uint32_t packet = camera_.modes().currentBytesPerPacket();
    if (packet == ZYNCameraModes::kTooLarge) packet = 0;
    if (packetLimitOn_) packet = std::min(packet, packetLimit_);

    std::uint32_t frameBytes = 0;
    switch (camera_.deviceKind()) {
        case 0: {
            const std::uint32_t code = info.getMainBoardInfo() & 0xF0;
            const std::uint32_t width = camera_.imageWidth(), height = camera_.imageHeight();
            if (code == 0x00) {
                frameBytes = width * 3 + 32;
            } else if ((code == 0x10 || code == 0x20) && (height == 480 || height == 768)) {
                // The boards of 640 x 480 (0x10) and of 1024 x 768 (0x20): the frame follows the lines.
                const std::uint32_t base = height == 480 ? 360 : 384;
                const std::uint32_t rate = camera_.modes().getFrameRateValue();
                // The factor doubles with each rate step: 480 lines at rate 0x40000000 give 32 +
                // 360 * 2 = 752, and 768 lines at 0x60000000 give 32 + 384 * 4 = 1568. Any rate
                // not listed gets the factor 8.
                const std::uint32_t factor = rate == 0x20000000 ? 1 : rate == 0x40000000 ? 2 : rate == 0x60000000 ? 4 : 8;
                frameBytes = 32 + base * factor;
            } else {
                return 8;
            }
            break;
        }
        case 1:
        case 2:
        case 3:
            frameBytes = camera_.modes().getImageSize();
            if (frameBytes == 0) return 22;
            break;
        // These kinds send a frame size of 0.
        case 4:
        case 5: break;
        default: return 8;
    }

    abi::putU32(r, iso::kStartMinusOne, 0xFFFFFFFFu);
    abi::putU32(r, iso::kStartSpeed, info.isochronousSpeed);
    abi::putU32(r, iso::kStartSpeedAgain, info.isochronousSpeed);
    abi::putU32(r, iso::kStartOne, stereo ? 0 : 1);
    const std::uint32_t words[12] = {info.romDirectories().vendorId,
                                     info.romDirectories().chipIdLow,
                                     1,
                                     1,
                                     stereo ? 1u : 0u,
                                     0,
                                     stereo ? camera_.imageWidth() * 3 : 0,
                                     stereo ? camera_.imageHeight() : 0,
                                     packet,
                                     stereo ? 16u : 0u,
                                     stereo ? 16u : 0u,
                                     frameBytes};
    for (std::size_t k = 0; k < 12; ++k) abi::putU32(r, iso::kStartWords + 4 * k, words[k]);
    abi::putU32(r, iso::kStartStatus, 0);
    abi::putU32(r, iso::kStartBufferCount, bufferCount);
    abi::putU16(r, iso::kStartNodeId, camera_.reg().nodeId());
    r[iso::kStartFlags] = channelSuppressed_ ? iso::kFlagsCallerChannel : iso::kFlagsDriverChooses;
    return 0;
}

// Lays the segments of one buffer next to each other, in the ring as in memory: with 4 segments,
// buffer 2 segment 1 is entry 2 * 4 + 1 = 9. The other methods get buffer and segment back by
// dividing the index by the same segment count.
std::uint32_t ZYNCameraStream::setupRing(std::uint32_t bufferCount, std::uint8_t* const* buffers) {
    if (!buffers) return 9;
    if (submitted_.count() > 0) return 8;  // the driver still has entries: the ring stays as it is
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    // The ring only grows; after a larger earlier start it has more than n entries, and
    // ringEntries_ marks the part in use.
    const std::uint32_t n = segments * bufferCount;
    while (ring_.size() < n) ring_.push_back(std::make_unique<Entry>());
    for (std::uint32_t b = 0; b < bufferCount; ++b) {
        if (!buffers[b]) return 9;
        std::uint8_t* at = buffers[b];
        for (std::uint32_t s = 0; s < segments; ++s) {
            Entry& e = *ring_[b * segments + s];
            e.buffer = at;
            e.size = segments > 1 ? segmentTable_[s * kSegmentWords + 2] : 0;
            e.outstanding = false;
            at += e.size;
        }
    }
    ringEntries_ = n;
    bufferCount_ = bufferCount;
    // Each queue can take all n entries. An index sits in one queue at a time, so the pushes
    // elsewhere have room and their results need no check.
    for (IndexQueue* q : {&submitted_, &assembling_, &held_, &free_, &ready_})
        q->reset(static_cast<std::int32_t>(n), IndexQueue::kNone);
    segmentCursor_ = 0;
    assemblyBroken_ = false;
    return 0;
}

// Needs mutex_ held and an index that is in no queue. The request is rebuilt on every round
// because the driver's answer overwrote it. On failure the index is in no queue, and the caller
// has to put it somewhere.
std::uint32_t ZYNCameraStream::submit(std::uint32_t index) {
    Entry& e = *ring_[index];
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    const std::uint32_t s = index % segments;  // the first-segment flag comes from the index
    std::memset(e.request, 0, sizeof e.request);
    abi::putPtr(e.request, iso::kBufferAddress, e.buffer);
    abi::putU32(e.request, iso::kBufferFlags,
                segments > 1 ? (iso::kFlagSegment | (s == 0 ? iso::kFlagFirst : 0u)) : iso::kFlagWholeFrame);
    abi::putU32(e.request, iso::kBufferByteCount, segments > 1 ? e.size : frameBytes_);
    abi::putU16(e.request, iso::kBufferNodeId, bufferNodeId());
    e.request[iso::kBufferChannel] = channel_;
    e.request[iso::kBufferChannelNot] = static_cast<std::uint8_t>(~channel_);
    segmentCursor_ = (segmentCursor_ + 1) % segments;
    e.outstanding = true;
    const os::Status s2 = DriverStreamBuffer(device_, e.request, &e.ov);
    const std::uint32_t r = submissionResult(s2);
    if (r != 0) {
        e.outstanding = false;
        return r;
    }
    submitted_.push(index);
    return 0;
}

// Called with mutex_ held. The driver gets buffers back in the order they were freed, which keeps
// the segments of a frame in sequence. A refused index returns to free_, so it is not lost to
// later rounds.
std::uint32_t ZYNCameraStream::resubmitFree() {
    std::uint32_t index = 0;
    while (free_.pop(index)) {
        if (std::uint32_t r = submit(index)) {
            free_.push(index);
            return r;
        }
    }
    return 0;
}

// start also calls this after a refused first attempt; channelAllocated_ is false then, so the
// camera register is not touched. Kind 3 needs the release that names the node as well.
void ZYNCameraStream::releaseChannel() {
    // The camera stops while its channel is still this stream's: once the driver lets the channel go,
    // another program may start the camera, and a later write would stop that program's stream.
    if (channelAllocated_) camera_.reg().WriteQuadlet(kIsoEn, 0, false);
    const char* path = camera_.reg().devicePath();
    if (camera_.deviceKind() == 3)
        DriverStreamReleaseChannel(path, camera_.reg().nodeId(), channel_);
    else
        DriverStreamRelease(path, channel_);  // skipped for interface-GUID devices
    channelAllocated_ = false;
}

void ZYNCameraStream::closeDevice() {
    DriverStreamClose(device_);
    for (auto& e : ring_) e->outstanding = false;
}

void ZYNCameraStream::reportWait(int line, const char* where, os::WaitResult r) {
    const char* what = r == os::WaitResult::Abandoned ? "Abandoned" : r == os::WaitResult::TimedOut ? "Timeout" : "Failed";
    char error[128];
    std::snprintf(error, sizeof error, "%s: IPC Wait %s", where, what);
    char text[512];
    const os::SystemTime now = os::utcNow();
    char current[32];
    std::snprintf(current, sizeof current, "%02u:%02u:%02u", now.hour, now.minute, now.second);
    std::snprintf(text, sizeof text, "%s v%s (line %d)\nBuild Time: %s %s\nCurrent Time: %s\n\nError: %s",
                  "zyncamerastream.cpp", "1.0", line, __DATE__, __TIME__, current, error);
    lastReport_ = text;  // level 4: built, not shown
}

// Expects mutex_ held and a ring prepared by setupRing. An error return can leave the device open
// and the channel allocated; stopStream gives both back.
std::uint32_t ZYNCameraStream::start() {
    ZYNCameraReg& reg = camera_.reg();
    const char* path = reg.devicePath();
    if (fashion_ == kNotSet) return 8;
    if (DriverStreamOpen(path, device_) != st::Success) return 13;

    // The driver decides first: a start it refuses (the camera streams for another program, the bus
    // has no channel or bandwidth left) writes nothing to the camera.
    std::uint8_t request[iso::kStartSize];
    if (std::uint32_t r = buildStartRequest(request, ringEntries_)) return r;
    os::Status s = DriverStreamStart(path, request);
    std::uint32_t status = abi::getU32(request, iso::kStartStatus);
    channel_ = request[iso::kStartChannel];
    // A refused start is tried once more after releasing the channel the answer named. The request
    // has to be rebuilt, as the first answer overwrote it.
    if (s != st::Success || status != 0) {
        releaseChannel();
        buildStartRequest(request, ringEntries_);
        s = DriverStreamStart(path, request);
        status = abi::getU32(request, iso::kStartStatus);
        channel_ = request[iso::kStartChannel];
        // A successful call can still carry a refusal in the status word, so the system status and
        // the request's status are judged separately.
        if (s == st::Success && status == iso::kStatusCannotStream) return 23;
        if (s == st::Success && status != 0) return 13;
    }
    if (s == st::InvalidParameter || s == st::NoSystemResources) return 22;
    if (s != st::Success) return 13;

    channelAllocated_ = true;
    // The camera is switched off while its channel, speed and rate change, and on again after
    // them.
    if (!reg.WriteQuadlet(kIsoEn, 0, false)) return 14;
    if (!channelSuppressed_ &&
        !reg.WriteQuadlet(kIsoChannelSpeed, channelRegisterValue(channel_, camera_.info().isochronousSpeed), false))
        return 5;
    // A rate of 0 means the mode part does not know one: writing it would change the rate.
    if (const std::uint32_t rate = camera_.modes().getFrameRateValue(); rate != 0)
        reg.WriteQuadlet(kCurVFrmRate, rate, false);
    if (!reg.WriteQuadlet(kIsoEn, kIsoOn, false)) return 5;

    if (submitted_.count() != 0 || ring_.empty() || !device_.isOpen() || held_.count() != 0) return 8;
    // Must be set before the loop below, because submit uses it as the byte count of whole-frame
    // requests.
    frameBytes_ = wholeFrameBytes();
    for (std::uint32_t i = 0; i < ringEntries_; ++i)
        if (std::uint32_t r = submit(i)) return r;
    // Clears what an earlier stop left behind; otherwise the first cycleStep would take the old
    // request as a new one and return at once.
    stopEvent_.reset();
    stopRequested_ = false;
    started_ = true;
    return 0;
}

// No thread is started in this fashion: transfers are collected and resubmitted while the host is
// inside lockFrame.
std::uint32_t ZYNCameraStream::startLockNext(std::uint32_t bufferCount, std::uint8_t* const* buffers) {
    if (bufferCount < 2) return 8;
    if (!buffers) return 9;
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return 8;
    if (started_) return 8;
    fashion_ = kLockNext;
    threadResult_ = 0;
    if (std::uint32_t r = setupRing(bufferCount, buffers)) return r;
    return start();
}

std::uint32_t ZYNCameraStream::startLockLatest(std::uint32_t bufferCount, std::uint8_t* const* buffers) {
    if (bufferCount < 4) return 8;
    if (!buffers) return 9;
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (!lock) return 8;
        // A worker that ended on an error has cleared started_, but its thread is still to be
        // joined, so stopStream must come before a new start.
        if (started_ || thread_.joinable()) return 8;
        fashion_ = kLockLatest;
        threadResult_ = 0;
        if (std::uint32_t r = setupRing(bufferCount, buffers)) return r;
        if (std::uint32_t r = start()) return r;
        // A signal left from an earlier run would end the wait in stopStream before the new worker
        // has finished.
        threadEnded_.reset();
    }
    // Started after the mutex is released, because the worker's cycles take it. The wait for
    // threadStarted_ then lets a refusal by the worker reach the caller through threadResult_.
    if (!thread_.start([this](std::stop_token token) { worker(token); })) return 8;
    if (threadStarted_.wait(kThreadStartWait) != os::WaitResult::Signalled) return 8;
    return threadResult_.load();
}

void ZYNCameraStream::worker(std::stop_token token) {
    if (fashion_ != kLockLatest || !started_ || stopRequested_) {
        // The result is stored before the event is set, since startLockLatest reads it as soon as
        // it wakes.
        threadResult_ = 8;
        threadStarted_.set();
        threadEnded_.set();
        return;
    }
    threadStarted_.set();
    while (!stopRequested_ && !token.stop_requested()) {
        if (std::uint32_t r = doIsochCycle()) {
            threadResult_ = r;
            break;
        }
    }
    {
        os::TimedLock lock(mutex_, kMutexWait);
        // Either the worker or stopStream may get here first; the flag, cleared by releaseChannel,
        // keeps the second from releasing the channel again.
        if (channelAllocated_) {
            if (camera_.deviceKind() == 5) device_.cancelIo();
            releaseChannel();
        }
        started_ = false;
    }
    threadEnded_.set();
    frameReady_.set();  // a waiting grab returns
}

void ZYNCameraStream::complete(std::uint32_t index, std::uint32_t bytes) {
    // Under the stream mutex.
    Entry& e = *ring_[index];
    e.bytes = bytes;
    ZYNCameraReg& reg = camera_.reg();
    // Comes before the checks below, so empty transfers and segments of broken frames are reported
    // as well. The mask leaves the six-bit node number: 0xFFC2 becomes 2.
    if (messenger_->wouldSend(reg.serialNumber()))
        messenger_->sendImage(reg.GetCameraName(), reg.serialNumber(), abi::getU64(e.request, iso::kBufferCaptureTime),
                              abi::getU32(e.request, iso::kBufferSequence), bytes, reg.busIndex(),
                              static_cast<std::uint16_t>(reg.nodeId() & 0x3F));
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    std::uint32_t v = 0;
    if (segments == 1) {
        // A transfer without data is no frame; its buffer goes straight back for resubmission.
        if (bytes == 0) {
            free_.push(index);
            return;
        }
        ready_.push(index);
        // Keeps just the newest frame: when 5 arrives while 4 is still ready, 4 is freed and the
        // host gets 5.
        if (fashion_ == kLockLatest)
            while (ready_.count() > 1 && ready_.pop(v)) free_.push(v);
        frameReady_.set();
        return;
    }
    const std::uint32_t s = index % segments;
    auto dropAssembly = [&] {
        while (assembling_.pop(v)) free_.push(v);
    };
    // A first segment always opens a new frame, so whatever is left of an unfinished one is given
    // up.
    if (s == 0) {
        dropAssembly();
        assemblyBroken_ = bytes == 0;
        assembling_.push(index);
    } else {
        // A segment belongs to the frame under way only when it follows its predecessor.
        std::uint32_t first = 0;
        // With 3 segments, index 7 follows when the assembly begins with 6 and holds one entry: 6
        // + 1 = 7. An empty assembly fails the test too, so after a gap the segments are dropped
        // until the next first one.
        const bool follows = assembling_.peek(first) && first % segments == 0 &&
                             index == first + static_cast<std::uint32_t>(assembling_.count());
        if (!follows) {
            dropAssembly();
            free_.push(index);
            assemblyBroken_ = true;
            return;
        }
        if (bytes == 0) assemblyBroken_ = true;
        assembling_.push(index);
    }
    // Only complete frames reach ready_, which lets lockFrame take entries in groups of one frame.
    // For the same reason kLockLatest can free everything in ready_ without splitting a frame.
    if (s == segments - 1) {
        if (assemblyBroken_) {
            dropAssembly();
            return;
        }
        if (fashion_ == kLockLatest)
            while (ready_.pop(v)) free_.push(v);
        while (assembling_.pop(v)) ready_.push(v);
        frameReady_.set();
    }
}

// Handles the oldest submission, as the queue follows the driver's order. Returning 0 with
// progressed false means nothing was submitted, a stop was requested or another caller took the
// entry; 29 means the time ran out.
std::uint32_t ZYNCameraStream::cycleStep(os::Milliseconds wait, bool& progressed) {
    progressed = false;
    std::uint32_t index = 0;
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (!lock) {
            reportWait(__LINE__, "doIsochCycle()", os::WaitResult::TimedOut);
            return 8;
        }
        if (!submitted_.peek(index)) return 0;
    }
    Entry& e = *ring_[index];
    os::Event* events[] = {&e.event, &stopEvent_};
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!e.ov.completed()) {
        if (stopRequested_) return 0;
        const auto left = std::chrono::duration_cast<os::Milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 29;
        // Index 1 is stopEvent_, so a stop ends the wait early. The slice makes the loop look at
        // completion and stopRequested_ again even when no event arrives.
        if (os::Event::waitForAny(events, std::min(left, kTransferSlice)) == 1) return 0;
    }
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) {
        reportWait(__LINE__, "doIsochCycle()", os::WaitResult::TimedOut);
        return 8;
    }
    if (stopRequested_) return 0;
    std::uint32_t head = 0;
    // The mutex was free during the wait, so the head has to be checked again; otherwise two grabs
    // could complete the same entry.
    if (!submitted_.peek(head) || head != index) return 0;  // taken by another grab meanwhile
    submitted_.pop(head);
    e.outstanding = false;
    std::uint32_t bytes = 0;
    // Does not block, since the loop above has already seen the completion; it fetches the status
    // and byte count.
    const os::Status s = DriverStreamWait(device_, e.ov, &bytes, false);
    if (s != st::Success) {
        free_.push(index);
        return 12;
    }
    complete(index, bytes);
    progressed = true;
    return resubmitFree();
}

// Collects finished transfers until none is left or a slice passes without one. Both cases return
// 0, so the worker goes on, and only a real error ends its loop.
std::uint32_t ZYNCameraStream::doIsochCycle() {
    bool any = false;
    while (!stopRequested_) {
        bool progressed = false;
        const std::uint32_t r = cycleStep(kTransferSlice, progressed);
        if (r == 29) return 0;  // nothing finished in this slice: the caller looks at its stop flag
        if (r) return r;
        if (!progressed) break;
        any = true;
    }
    if (!any && !stopRequested_) {
        // Nothing with the driver (every buffer is held or ready): wait a little for the host.
        stopEvent_.wait(os::Milliseconds(5));
    }
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return 8;
    return stopRequested_ ? 0 : resubmitFree();
}

// Looks in ready_ before the clock, so a timeout of 0 still returns a frame that is already there.
// The entries move to held_ and stay away from the driver until unlockFrame gets the buffer
// number.
std::uint32_t ZYNCameraStream::lockFrame(std::uint32_t timeoutMs, Frame& out) {
    const auto until = std::chrono::steady_clock::now() + os::Milliseconds(timeoutMs);
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    for (;;) {
        {
            os::TimedLock lock(mutex_, kMutexWait);
            if (!lock) return 8;
            // Reports the error that ended the worker if there is one, otherwise 21 for a stream
            // that is not running.
            if (!started_) return threadResult_ ? threadResult_.load() : 21;
            if (ready_.count() >= static_cast<std::int32_t>(segments)) {
                std::uint32_t index = 0, first = 0;
                out = Frame{};
                for (std::uint32_t s = 0; s < segments; ++s) {
                    ready_.pop(index);
                    if (s == 0) first = index;
                    out.bytes += ring_[index]->bytes;
                    held_.push(index);
                }
                // The first segment's address serves for the whole frame, because setupRing placed
                // the segments one after another. With 4 segments, first = 8 gives buffer 2.
                Entry& e = *ring_[first];
                out.buffer = first / segments;
                out.data = e.buffer;
                out.sequence = abi::getU32(e.request, iso::kBufferSequence);
                out.captureTime = abi::getU64(e.request, iso::kBufferCaptureTime);
                // Withdraws the signal once nothing is left, so that a later wait does not return
                // for a frame already taken.
                if (ready_.count() == 0) frameReady_.reset();
                return 0;
            }
        }
        const auto left = std::chrono::duration_cast<os::Milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 29;
        if (fashion_ == kLockNext) {
            bool progressed = false;
            // The waiting host does the worker's job here: one step collects a transfer and
            // resubmits free buffers, then the loop looks at ready_ again.
            const std::uint32_t r = cycleStep(left, progressed);
            if (r) return r;
            if (!progressed) {
                // Nothing with the driver: the host holds every buffer.
                os::TimedLock lock(mutex_, kMutexWait);
                if (lock && submitted_.count() == 0 && free_.count() == 0 && ready_.count() == 0) return 29;
            }
        } else {
            frameReady_.wait(std::min(left, kTransferSlice));
        }
    }
}

// Goes once round held_, freeing the entries of this buffer and putting the others back in order.
// With 4 segments, buffer 2 matches the indices 8 to 11. A buffer that is not held gives 9.
std::uint32_t ZYNCameraStream::unlockFrame(std::uint32_t buffer) {
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return 8;
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    bool found = false;
    for (std::int32_t i = 0, n = held_.count(); i < n; ++i) {
        std::uint32_t v = 0;
        held_.pop(v);
        if (v / segments == buffer) {
            free_.push(v);
            found = true;
        } else {
            held_.push(v);
        }
    }
    if (!found) return 9;
    // After a stop the entries just stay in free_; submitting them would hand buffers to a stream
    // that is closing.
    return started_ && !stopRequested_ ? resubmitFree() : 0;
}

// Also cleans up after a failed start, and then returns 13 because nothing was running.
std::uint32_t ZYNCameraStream::stopStream() {
    bool wasStarted = false;
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (!lock) {
            reportWait(__LINE__, "stopStream()", os::WaitResult::TimedOut);
            return 8;
        }
        wasStarted = started_;
        // Whatever a start acquired goes back, whether or not it counted as started.
        if (channelAllocated_) releaseChannel();
        // Set under the mutex, where the running cycle checks it before resubmitting. So no
        // transfer is added after this block, and the cancel below meets all that are left.
        stopRequested_ = true;
        stopEvent_.set();
        // There is no worker to clear this in kLockNext; a grab still waiting sees it on its next
        // round and returns.
        if (fashion_ == kLockNext) started_ = false;
    }
    // Cancel what the driver holds, then let the worker go.
    if (device_.isOpen()) device_.cancelIo();
    // Done without the mutex, which the worker needs for its own clean-up before it can end.
    if (thread_.joinable()) {
        threadEnded_.wait(kThreadEndWait);
        thread_.requestStop();
        thread_.join();
    }
    os::TimedLock lock(mutex_, kMutexWait);
    for (auto& e : ring_)
        if (e->outstanding) e->ov.wait(kThreadEndWait);
    // Comes after the wait above, so that the handle is not closed under a transfer still being
    // cancelled.
    closeDevice();
    started_ = false;
    std::uint32_t index = 0;
    while (submitted_.pop(index)) free_.push(index);
    const std::uint32_t result = threadResult_.exchange(0);
    if (result) return result;  // the worker's error, reported once
    return wasStarted ? 0 : 13;
}
