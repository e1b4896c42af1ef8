#include "core/zyncamerastream.h"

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

VistrelResult submissionResult(os::Status s) {
    switch (s) {
        case st::Success:    // completed at once
        case st::IoPending: return VistrelOk;
        case st::InvalidFunction: return VistrelTransferUnsupported;
        case st::InvalidUserBuffer: return VistrelBufferTooSmall;
        default: return VistrelTransferFailed;
    }
}
}  // namespace

// One ring entry: the overlapped block with its own event, and the 48-byte buffer request.
struct ZYNCameraStream::Entry {
    os::Event event{os::EventReset::Auto};
    os::Overlapped ov{&event};
    std::uint8_t request[iso::kBufferSize] = {};
    std::uint8_t* buffer = nullptr;
    std::uint32_t size = 0;  // bytes asked for per submission
    std::uint32_t bytes = 0;  // delivered by the last transfer
    bool outstanding = false;  // with the driver, completion not yet seen
};

ZYNCameraStream::ZYNCameraStream(ZYNCamera& camera) : camera_(camera), messenger_(&camera.reg().messenger()) {}

ZYNCameraStream::~ZYNCameraStream() {
    if (started_ || thread_.joinable() || channelAllocated_ || device_.isOpen()) stopStream();
    // Nothing may still write into the ring when it goes.
    for (auto& e : ring_)
        if (e->outstanding) e->ov.wait(kThreadEndWait);
}

void ZYNCameraStream::setPacketLimit(bool on, std::uint32_t limit) {
    packetLimitOn_ = on;
    packetLimit_ = limit;
}

void ZYNCameraStream::setChannelSuppression(bool suppressed) { channelSuppressed_ = suppressed; }

VistrelResult ZYNCameraStream::setSegments(std::uint32_t count, const std::uint32_t* table) {
    if (!table || count == 0) return VistrelInvalidArgument;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t size = table[i * kSegmentWords + 2];
        if (size == 0 || size > kMaxSegmentBytes) return VistrelInvalidArgument;
    }
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return VistrelFailed;
    segmentCount_ = count;
    segmentTable_.assign(table, table + std::size_t{count} * kSegmentWords);
    return VistrelOk;
}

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

std::uint32_t ZYNCameraStream::readyCount() {
    os::TimedLock lock(mutex_, kMutexWait);
    return lock ? static_cast<std::uint32_t>(ready_.count()) : 0;
}

bool ZYNCameraStream::isGuidDevice() const { return DriverIsInterfaceGuidPath(camera_.reg().devicePath()); }

std::uint16_t ZYNCameraStream::bufferNodeId() const {
    return isGuidDevice() ? iso::kInterfaceGuidNode : camera_.reg().nodeId();
}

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

std::uint32_t ZYNCameraStream::wholeFrameBytes() {
    ZYNCameraModes& modes = camera_.modes();
    const std::uint32_t size = modes.getImageSize();
    const std::uint32_t packet = modes.currentBytesPerPacket();
    if (packet == 0 || packet == ZYNCameraModes::kTooLarge) return size;
    return (size + packet - 1) / packet * packet;
}

VistrelResult ZYNCameraStream::buildStartRequest(std::uint8_t* r, std::uint32_t bufferCount) {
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
                const std::uint32_t factor = rate == 0x20000000 ? 1 : rate == 0x40000000 ? 2 : rate == 0x60000000 ? 4 : 8;
                frameBytes = 32 + base * factor;
            } else {
                return VistrelFailed;
            }
            break;
        }
        case 1:
        case 2:
        case 3:
            frameBytes = camera_.modes().getImageSize();
            if (frameBytes == 0) return VistrelNoResources;
            break;
        case 4:
        case 5: break;
        default: return VistrelFailed;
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
    return VistrelOk;
}

VistrelResult ZYNCameraStream::setupRing(std::uint32_t bufferCount, std::uint8_t* const* buffers) {
    if (!buffers) return VistrelInvalidArgument;
    // The driver still has entries: the ring stays as it is.
    if (submitted_.count() > 0) return VistrelFailed;
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    const std::uint32_t n = segments * bufferCount;
    while (ring_.size() < n) ring_.push_back(std::make_unique<Entry>());
    for (std::uint32_t b = 0; b < bufferCount; ++b) {
        if (!buffers[b]) return VistrelInvalidArgument;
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
    for (IndexQueue* q : {&submitted_, &assembling_, &held_, &free_, &ready_})
        q->reset(static_cast<std::int32_t>(n), IndexQueue::kNone);
    segmentCursor_ = 0;
    assemblyBroken_ = false;
    return VistrelOk;
}

VistrelResult ZYNCameraStream::submit(std::uint32_t index) {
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
    const VistrelResult r = submissionResult(s2);
    if (r != VistrelOk) {
        e.outstanding = false;
        return r;
    }
    submitted_.push(index);
    return VistrelOk;
}

VistrelResult ZYNCameraStream::resubmitFree() {
    std::uint32_t index = 0;
    while (free_.pop(index)) {
        if (VistrelResult r = submit(index)) {
            free_.push(index);
            return r;
        }
    }
    return VistrelOk;
}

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

VistrelResult ZYNCameraStream::start() {
    ZYNCameraReg& reg = camera_.reg();
    const char* path = reg.devicePath();
    if (fashion_ == kNotSet) return VistrelFailed;
    if (DriverStreamOpen(path, device_) != st::Success) return VistrelDeviceRefused;

    // The driver decides first: a start it refuses (the camera streams for another program, the bus
    // has no channel or bandwidth left) writes nothing to the camera.
    std::uint8_t request[iso::kStartSize];
    if (VistrelResult r = buildStartRequest(request, ringEntries_)) return r;
    os::Status s = DriverStreamStart(path, request);
    std::uint32_t status = abi::getU32(request, iso::kStartStatus);
    channel_ = request[iso::kStartChannel];
    if (s != st::Success || status != 0) {
        releaseChannel();
        buildStartRequest(request, ringEntries_);
        s = DriverStreamStart(path, request);
        status = abi::getU32(request, iso::kStartStatus);
        channel_ = request[iso::kStartChannel];
        if (s == st::Success && status == iso::kStatusCannotStream) return VistrelWrongCamera;
        if (s == st::Success && status != 0) return VistrelDeviceRefused;
    }
    if (s == st::InvalidParameter || s == st::NoSystemResources) return VistrelNoResources;
    if (s != st::Success) return VistrelDeviceRefused;

    channelAllocated_ = true;
    if (!reg.WriteQuadlet(kIsoEn, 0, false)) return VistrelIsoStopFailed;
    if (!channelSuppressed_ &&
        !reg.WriteQuadlet(kIsoChannelSpeed, channelRegisterValue(channel_, camera_.info().isochronousSpeed), false))
        return VistrelBusTransferFailed;
    // A rate of 0 means the mode part does not know one: writing it would change the rate. A camera
    // that refuses the rate streams at the one it holds, so the write does not decide the start.
    if (const std::uint32_t rate = camera_.modes().getFrameRateValue(); rate != 0)
        reg.WriteQuadlet(kCurVFrmRate, rate, false);
    if (!reg.WriteQuadlet(kIsoEn, kIsoOn, false)) return VistrelBusTransferFailed;

    if (submitted_.count() != 0 || ring_.empty() || !device_.isOpen() || held_.count() != 0)
        return VistrelFailed;
    frameBytes_ = wholeFrameBytes();
    for (std::uint32_t i = 0; i < ringEntries_; ++i)
        if (VistrelResult r = submit(i)) return r;
    stopEvent_.reset();
    stopRequested_ = false;
    started_ = true;
    return VistrelOk;
}

VistrelResult ZYNCameraStream::startLockNext(std::uint32_t bufferCount, std::uint8_t* const* buffers) {
    if (bufferCount < 2) return VistrelFailed;
    if (!buffers) return VistrelInvalidArgument;
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return VistrelFailed;
    if (started_) return VistrelFailed;
    fashion_ = kLockNext;
    threadResult_ = VistrelOk;
    if (VistrelResult r = setupRing(bufferCount, buffers)) return r;
    return start();
}

VistrelResult ZYNCameraStream::startLockLatest(std::uint32_t bufferCount, std::uint8_t* const* buffers) {
    if (bufferCount < 4) return VistrelFailed;
    if (!buffers) return VistrelInvalidArgument;
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (!lock) return VistrelFailed;
        if (started_ || thread_.joinable()) return VistrelFailed;
        fashion_ = kLockLatest;
        threadResult_ = VistrelOk;
        if (VistrelResult r = setupRing(bufferCount, buffers)) return r;
        if (VistrelResult r = start()) return r;
        threadEnded_.reset();
    }
    if (!thread_.start([this](std::stop_token token) { worker(token); })) return VistrelFailed;
    if (threadStarted_.wait(kThreadStartWait) != os::WaitResult::Signalled) return VistrelFailed;
    return threadResult_.load();
}

void ZYNCameraStream::worker(std::stop_token token) {
    if (fashion_ != kLockLatest || !started_ || stopRequested_) {
        threadResult_ = VistrelFailed;
        threadStarted_.set();
        threadEnded_.set();
        return;
    }
    threadStarted_.set();
    while (!stopRequested_ && !token.stop_requested()) {
        if (VistrelResult r = doIsochCycle()) {
            threadResult_ = r;
            break;
        }
    }
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (channelAllocated_) {
            if (camera_.deviceKind() == 5) device_.cancelIo();
            releaseChannel();
        }
        // A stream that ends on an error may not have reached the driver to let its channel go (a
        // camera pulled out refuses the release): what the driver still holds of the ring is taken
        // back before the worker ends, so that nothing writes into a buffer that the host may be
        // given again by a later start.
        if (device_.isOpen()) device_.cancelIo();
        for (auto& e : ring_)
            if (e->outstanding) e->ov.wait(kThreadEndWait);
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
    if (messenger_->wouldSend(reg.serialNumber()))
        messenger_->sendImage(reg.GetCameraName(), reg.serialNumber(), abi::getU64(e.request, iso::kBufferCaptureTime),
                              abi::getU32(e.request, iso::kBufferSequence), bytes, reg.busIndex(),
                              static_cast<std::uint16_t>(reg.nodeId() & 0x3F));
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    std::uint32_t v = 0;
    if (segments == 1) {
        if (bytes == 0) {
            free_.push(index);
            return;
        }
        ready_.push(index);
        if (fashion_ == kLockLatest)
            while (ready_.count() > 1 && ready_.pop(v)) free_.push(v);
        frameReady_.set();
        return;
    }
    const std::uint32_t s = index % segments;
    auto dropAssembly = [&] {
        while (assembling_.pop(v)) free_.push(v);
    };
    if (s == 0) {
        dropAssembly();
        assemblyBroken_ = bytes == 0;
        assembling_.push(index);
    } else {
        // A segment belongs to the frame under way only when it follows its predecessor.
        std::uint32_t first = 0;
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

VistrelResult ZYNCameraStream::cycleStep(os::Milliseconds wait, bool& progressed) {
    progressed = false;
    std::uint32_t index = 0;
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (!lock) {
            reportWait(__LINE__, "doIsochCycle()", os::WaitResult::TimedOut);
            return VistrelFailed;
        }
        if (!submitted_.peek(index)) return VistrelOk;
    }
    Entry& e = *ring_[index];
    os::Event* events[] = {&e.event, &stopEvent_};
    const auto until = std::chrono::steady_clock::now() + wait;
    while (!e.ov.completed()) {
        if (stopRequested_) return VistrelOk;
        const auto left = std::chrono::duration_cast<os::Milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return VistrelTransferTimeout;
        if (os::Event::waitForAny(events, std::min(left, kTransferSlice)) == 1) return VistrelOk;
    }
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) {
        reportWait(__LINE__, "doIsochCycle()", os::WaitResult::TimedOut);
        return VistrelFailed;
    }
    if (stopRequested_) return VistrelOk;
    std::uint32_t head = 0;
    if (!submitted_.peek(head) || head != index) return VistrelOk;  // taken by another grab meanwhile
    submitted_.pop(head);
    e.outstanding = false;
    std::uint32_t bytes = 0;
    const os::Status s = DriverStreamWait(device_, e.ov, &bytes, false);
    if (s != st::Success) {
        free_.push(index);
        return VistrelTransferFailed;
    }
    complete(index, bytes);
    progressed = true;
    return resubmitFree();
}

VistrelResult ZYNCameraStream::doIsochCycle() {
    bool any = false;
    while (!stopRequested_) {
        bool progressed = false;
        const VistrelResult r = cycleStep(kTransferSlice, progressed);
        // Nothing finished in this slice: the caller looks at its stop flag.
        if (r == VistrelTransferTimeout) return VistrelOk;
        if (r) return r;
        if (!progressed) break;
        any = true;
    }
    if (!any && !stopRequested_) {
        // Nothing with the driver (every buffer is held or ready): wait a little for the host.
        stopEvent_.wait(os::Milliseconds(5));
    }
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return VistrelFailed;
    return stopRequested_ ? VistrelResult{VistrelOk} : resubmitFree();
}

VistrelResult ZYNCameraStream::lockFrame(std::uint32_t timeoutMs, Frame& out) {
    const auto until = std::chrono::steady_clock::now() + os::Milliseconds(timeoutMs);
    const std::uint32_t segments = std::max<std::uint32_t>(1, segmentCount_);
    for (;;) {
        {
            os::TimedLock lock(mutex_, kMutexWait);
            if (!lock) return VistrelFailed;
            if (!started_) return threadResult_ ? threadResult_.load() : VistrelResult{VistrelNotStarted};
            if (ready_.count() >= static_cast<std::int32_t>(segments)) {
                std::uint32_t index = 0, first = 0;
                out = Frame{};
                for (std::uint32_t s = 0; s < segments; ++s) {
                    ready_.pop(index);
                    if (s == 0) first = index;
                    out.bytes += ring_[index]->bytes;
                    held_.push(index);
                }
                Entry& e = *ring_[first];
                out.buffer = first / segments;
                out.data = e.buffer;
                out.sequence = abi::getU32(e.request, iso::kBufferSequence);
                out.captureTime = abi::getU64(e.request, iso::kBufferCaptureTime);
                if (ready_.count() == 0) frameReady_.reset();
                return VistrelOk;
            }
        }
        const auto left = std::chrono::duration_cast<os::Milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return VistrelTransferTimeout;
        if (fashion_ == kLockNext) {
            bool progressed = false;
            const VistrelResult r = cycleStep(left, progressed);
            if (r) return r;
            if (!progressed) {
                // Nothing with the driver: the host holds every buffer.
                os::TimedLock lock(mutex_, kMutexWait);
                if (lock && submitted_.count() == 0 && free_.count() == 0 && ready_.count() == 0)
                    return VistrelTransferTimeout;
            }
        } else {
            frameReady_.wait(std::min(left, kTransferSlice));
        }
    }
}

VistrelResult ZYNCameraStream::unlockFrame(std::uint32_t buffer) {
    os::TimedLock lock(mutex_, kMutexWait);
    if (!lock) return VistrelFailed;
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
    if (!found) return VistrelInvalidArgument;
    return started_ && !stopRequested_ ? resubmitFree() : VistrelResult{VistrelOk};
}

VistrelResult ZYNCameraStream::stopStream() {
    bool wasStarted = false;
    {
        os::TimedLock lock(mutex_, kMutexWait);
        if (!lock) {
            reportWait(__LINE__, "stopStream()", os::WaitResult::TimedOut);
            return VistrelFailed;
        }
        wasStarted = started_;
        // Whatever a start acquired goes back, whether or not it counted as started.
        if (channelAllocated_) releaseChannel();
        stopRequested_ = true;
        stopEvent_.set();
        if (fashion_ == kLockNext) started_ = false;
    }
    // Cancel what the driver holds, then let the worker go.
    if (device_.isOpen()) device_.cancelIo();
    if (thread_.joinable()) {
        threadEnded_.wait(kThreadEndWait);
        thread_.requestStop();
        thread_.join();
    }
    os::TimedLock lock(mutex_, kMutexWait);
    for (auto& e : ring_)
        if (e->outstanding) e->ov.wait(kThreadEndWait);
    closeDevice();
    started_ = false;
    std::uint32_t index = 0;
    while (submitted_.pop(index)) free_.push(index);
    const VistrelResult result = threadResult_.exchange(VistrelOk);
    if (result) return result;  // the worker's error, reported once
    return wasStarted ? VistrelResult{VistrelOk} : VistrelResult{VistrelDeviceRefused};
}
