// The bus driver's isochronous requests: they find the camera (by the device, or by the node field for
// adapter devices) and hand the request to the isochronous engine.
#include <cstring>

#include "driver/abi.h"
#include "sim/driver/busdriver.h"

namespace sim {

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;

// Tells an open handle which codes to send to isochControl() together with its identity and
// overlapped block. The list has to match the cases there: a code missing here would arrive
// through control() without either.
bool BusDriver::isIsochronous(std::uint32_t code) {
    return code == abi::kIsochRelease || code == abi::kIsochBuffer || code == abi::kIsochStart ||
           code == abi::kIsochReleaseChannel;
}

// Checks the request's size, finds its camera and lets the engine do the work. The handle may be
// null when the call comes from control(); it is otherwise the key by which the engine can later
// cancel the request.
os::Status BusDriver::isochControl(const DeviceEntry& e, const void* handle, std::uint32_t code, const void* in,
                                   std::uint32_t inSize, void* out, std::uint32_t outSize, std::uint32_t* bytes,
                                   os::Overlapped* ov) {
    if (inSize && !in) return st::InvalidUserBuffer;
    const auto* inBytes = static_cast<const std::uint8_t*>(in);
    // Without a handle the request came through control(), which has already logged it; logging
    // here too would record it twice.
    if (handle && logging_.load(std::memory_order_relaxed)) {
        std::lock_guard lock(logMutex_);
        log_.push_back(LoggedRequest{e.path, code, std::vector<std::uint8_t>(inBytes, inBytes + inSize)});
    }
    std::uint32_t ignored = 0;
    // Callers may pass no count pointer; a local takes its place so the code below can write
    // without testing.
    if (!bytes) bytes = &ignored;
    *bytes = 0;

    // The camera the request is for: adapter devices name it by node.
    auto cameraFor = [&](std::size_t nodeAt, std::uint32_t need, SimCamera*& camera) -> os::Status {
        // Comes before the node field is read, so that the read stays inside the input. It also
        // covers the later reads of the other fields.
        if (inSize < need) return st::InvalidParameter;
        NodeTarget t;
        const os::Status s = resolve(e, e.camera < 0, e.camera < 0 ? abi::getU16(in, nodeAt) : 0, t);
        if (s) return s;
        // An adapter request may name the host's node, which resolves without a camera and has no
        // stream to offer.
        if (!t.camera) return st::InvalidParameter;
        camera = t.camera;
        return st::Success;
    };
    // In and out are one buffer for these requests; a separate output gets the input first.
    auto inPlace = [&](std::uint32_t size) -> std::uint8_t* {
        // Call it after cameraFor() with the same size: only the output is checked here, and the
        // copy relies on the input having been checked there. The result is null if the output is
        // missing or too small.
        if (outSize < size || !out) return nullptr;
        if (out != in) std::memmove(out, in, size);
        return static_cast<std::uint8_t*>(out);
    };

    SimCamera* camera = nullptr;
    switch (code) {
        case abi::kIsochStart: {
            if (os::Status s = cameraFor(iso::kStartNodeId, iso::kStartSize, camera)) return s;
            std::uint8_t* request = inPlace(iso::kStartSize);
            if (!request) return st::InvalidParameter;
            return isoch_->start(*camera, e.bus, request, iso::kStartSize, bytes);
        }
        case abi::kIsochBuffer: {
            if (os::Status s = cameraFor(iso::kBufferNodeId, iso::kBufferSize, camera)) return s;
            std::uint8_t* request = inPlace(iso::kBufferSize);
            if (!request) return st::InvalidParameter;
            // The request may still be pending on return; its result then arrives through ov, and
            // the count written here stays 0.
            if (ov) return isoch_->submitBuffer(handle, *camera, request, iso::kBufferSize, ov);
            // Without an overlapped block the request completes before returning.
            os::Overlapped local;
            os::Status s = isoch_->submitBuffer(handle, *camera, request, iso::kBufferSize, &local);
            // The block lives on this stack frame, so the call must not return while the engine
            // can still complete into it. The wait has no time limit.
            if (s == st::IoPending) {
                local.wait(os::kInfinite);
                s = local.status();
            }
            *bytes = local.bytes();
            return s;
        }
        case abi::kIsochRelease: {
            if (os::Status s = cameraFor(0, iso::kReleaseSize, camera)) return s;
            const std::uint32_t channel = abi::getU32(in, iso::kReleaseChannel);
            // Checked at full width before narrowing: 256 cut to eight bits would pass for channel
            // 0.
            if (channel >= IsochronousEngine::kChannels) return st::InvalidParameter;
            return isoch_->release(*camera, static_cast<std::uint8_t>(channel));
        }
        case abi::kIsochReleaseChannel: {
            if (os::Status s = cameraFor(iso::kReleaseNodeId, iso::kReleaseChannelSize, camera)) return s;
            const std::uint8_t channel = inBytes[iso::kReleaseChannelAt];
            // The channel comes with its bitwise complement as a check, so 0x05 must be paired
            // with 0xFA. The cast matters: ~ works on int, and without it the result would have
            // its upper bits set and never equal a byte.
            if (static_cast<std::uint8_t>(~channel) != inBytes[iso::kReleaseChannelNot]) return st::InvalidParameter;
            return isoch_->release(*camera, channel);
        }
        default:
            return st::InvalidFunction;
    }
}

// Queues a stream read on the device's own camera. With an overlapped block it may return while
// pending; without one it waits for the data.
os::Status BusDriver::isochRead(const DeviceEntry& e, const void* handle, void* buffer, std::uint32_t size,
                                std::uint32_t* bytes, os::Overlapped* ov) {
    // Recorded before the device is checked, so refused reads show up in the log as well.
    if (logging_.load(std::memory_order_relaxed)) {
        std::vector<std::uint8_t> sizeBytes(4);
        // A read has no input buffer, so its size is stored as the record's input.
        abi::putU32(sizeBytes.data(), 0, size);
        std::lock_guard lock(logMutex_);
        log_.push_back(LoggedRequest{e.path, kReadRequest, std::move(sizeBytes)});
    }
    // Only the driver's own interface class streams through reads.
    if (e.kind != DeviceKind::InterfaceGuid || e.camera < 0) return st::InvalidFunction;
    NodeTarget t;
    if (os::Status s = resolve(e, false, 0, t)) return s;
    std::uint32_t ignored = 0;
    if (!bytes) bytes = &ignored;
    *bytes = 0;
    if (ov) return isoch_->submitRead(handle, *t.camera, buffer, size, ov);
    os::Overlapped local;
    os::Status s = isoch_->submitRead(handle, *t.camera, buffer, size, &local);
    // As with buffer requests, the local block must outlive the pending read, so this thread waits
    // and then takes the final status from the block.
    if (s == st::IoPending) {
        local.wait(os::kInfinite);
        s = local.status();
    }
    *bytes = local.bytes();
    return s;
}

}  // namespace sim
