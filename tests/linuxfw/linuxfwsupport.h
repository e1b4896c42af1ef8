// What the Linux driver's tests and benchmarks share: the device emulator of this process as the
// kernel (support/emulatedkernel.h), and a camera stream driven through the driver's requests the way
// the core drives one.
#pragma once

#include <errno.h>
#include <sys/mman.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/emulatedkernel.h"
#include "core/driverstream.h"
#include "driver/abi.h"
#include "driver/interface.h"

namespace linuxfwtest {

struct StreamShape {
    std::uint32_t packet = 1280, frame = 640 * 480, speed = 4;
};

// A camera's stream with a ring of whole-frame buffers: started through the driver (channel chosen
// by it or by the caller), ISO_CHANNEL and ISO_EN written, every buffer queued.
class DriverStream {
  public:
    static constexpr std::uint32_t kBase = 0xF0F00000;
    DriverStream(const std::string& path, std::uint16_t node, StreamShape shape = {}, bool driverChooses = true,
                 std::uint8_t channel = 0, std::size_t buffers = 4)
        : path_(path), node_(node), shape_(shape), entries_(buffers) {
        namespace abi = zyn::abi;
        namespace iso = zyn::abi::isoch;
        std::uint8_t r[iso::kStartSize] = {};
        abi::putU32(r, iso::kStartSpeed, shape.speed);
        abi::putU32(r, iso::kStartPacketSize, shape.packet);
        abi::putU32(r, iso::kStartFrameBytes, shape.frame);
        abi::putU16(r, iso::kStartNodeId, node);
        r[iso::kStartChannel] = channel;
        r[iso::kStartFlags] = driverChooses ? iso::kFlagsDriverChooses : iso::kFlagsCallerChannel;
        started = DriverStreamStart(path.c_str(), r);
        channel_ = r[iso::kStartChannel];
        if (started != os::status::Success) return;
        // The 1394b form: operation mode B, channel, speed code.
        const std::uint32_t code = shape.speed >= 8 ? 3 : shape.speed >= 4 ? 2 : shape.speed >= 2 ? 1 : 0;
        DriverWriteQuadlet(path.c_str(), node, kBase + 0x60C, 0xFFFF, 1u << 15 | std::uint32_t{channel_} << 8 | code,
                           false);
        DriverWriteQuadlet(path.c_str(), node, kBase + 0x614, 0xFFFF, 0x80000000u, false);
        DriverStreamOpen(path.c_str(), device_);
        const std::uint32_t bytes = (shape.frame + shape.packet - 1) / shape.packet * shape.packet;
        for (auto& e : entries_) {
            e.data.resize(bytes);
            submit(e);
        }
    }
    ~DriverStream() {
        DriverWriteQuadlet(path_.c_str(), node_, kBase + 0x614, 0xFFFF, 0, false);
        DriverStreamClose(device_);
        if (started == os::status::Success) DriverStreamRelease(path_.c_str(), channel_);
    }
    std::uint8_t channel() const { return channel_; }
    // The next completed buffer in submission order: its status and bytes; it is queued again, `late`
    // after it completed. `look` sees its data and bytes before that.
    template <class Look>
    std::pair<os::Status, std::uint32_t> next(std::chrono::milliseconds wait, std::chrono::milliseconds late,
                                              Look&& look) {
        Entry& e = entries_[at_++ % entries_.size()];
        if (e.ov.wait(wait) != os::WaitResult::Signalled) return {os::status::WaitTimeout, 0};
        const std::pair<os::Status, std::uint32_t> r{e.ov.status(), e.ov.bytes()};
        lastSequence_ = zyn::abi::getU32(e.request, zyn::abi::isoch::kBufferSequence);
        look(static_cast<const std::uint8_t*>(e.data.data()), r.second);
        if (late.count() > 0) std::this_thread::sleep_for(late);
        if (r.first == os::status::Success) submit(e);
        return r;
    }
    std::pair<os::Status, std::uint32_t> next(
        std::chrono::milliseconds wait = std::chrono::milliseconds(3000),
        std::chrono::milliseconds late = std::chrono::milliseconds(0)) {
        return next(wait, late, [](const std::uint8_t*, std::uint32_t) {});
    }
    // The frame number the driver gave the last completed buffer.
    std::uint32_t lastSequence() const { return lastSequence_; }
    const std::uint8_t* lastData() const { return entries_[(at_ + entries_.size() - 1) % entries_.size()].data.data(); }
    os::Status started = os::status::GenFailure;

  private:
    struct Entry {
        std::vector<std::uint8_t> data;
        std::uint8_t request[zyn::abi::isoch::kBufferSize] = {};
        os::Overlapped ov;
    };
    void submit(Entry& e) {
        namespace abi = zyn::abi;
        namespace iso = zyn::abi::isoch;
        std::memset(e.request, 0, sizeof e.request);
        abi::putPtr(e.request, iso::kBufferAddress, e.data.data());
        abi::putU32(e.request, iso::kBufferFlags, iso::kFlagWholeFrame);
        abi::putU32(e.request, iso::kBufferByteCount, static_cast<std::uint32_t>(e.data.size()));
        abi::putU16(e.request, iso::kBufferNodeId, node_);
        DriverStreamBuffer(device_, e.request, &e.ov);
    }
    std::string path_;
    std::uint16_t node_;
    StreamShape shape_;
    std::uint8_t channel_ = 0;
    os::Device device_;
    std::vector<Entry> entries_;
    std::size_t at_ = 0;
    std::uint32_t lastSequence_ = 0;
};

}  // namespace linuxfwtest
