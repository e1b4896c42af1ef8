/*
 * Turns stream operations into bus driver control requests. Buffers go through the long-lived
 * handle from DriverStreamOpen, while start and release requests open a handle by path for just
 * one call. The request blocks serve as input and output, so the driver's answer replaces what the
 * caller sent.
 */
#include "core/driverstream.h"

#include <cstring>

#include "driver/abi.h"
#include "driver/interface.h"

namespace abi = zyn::abi;
namespace iso = zyn::abi::isoch;
namespace st = os::status;

os::Status DriverStreamOpen(const char* path, os::Device& out) {
    if (!path) return st::InvalidParameter;
    return os::Device::open(path, os::OpenFlags{true, true, true}, out);
}

void DriverStreamClose(os::Device& device) {
    if (!device.isOpen()) return;
    device.cancelIo();
    device.close();
}

os::Status DriverStreamStart(const char* path, std::uint8_t* request) {
    if (!path || !request) return st::InvalidParameter;
    if (DriverIsInterfaceGuidPath(path)) return st::Success;
    os::Device dev;
    if (os::Status s = os::Device::open(path, os::OpenFlags{}, dev)) return s;
    std::uint32_t bytes = 0;
    // The answer lands in the caller's request, so a second attempt needs a freshly built block.
    return dev.control(abi::kIsochStart, request, iso::kStartSize, request, iso::kStartSize, &bytes);
}

// The request, its buffer and ov must stay alive until the transfer completes. The local byte
// count is dropped; DriverStreamWait delivers the real one.
os::Status DriverStreamBuffer(os::Device& device, std::uint8_t* request, os::Overlapped* ov) {
    if (!request || !ov) return st::InvalidParameter;
    std::uint32_t bytes = 0;
    // The mask ignores the low six bits: 0x3A5 & 0xFFC0 gives 0x380 and takes the read, while
    // 0xFFC1 gives 0xFFC0 and takes the control request.
    if ((abi::getU16(request, iso::kBufferNodeId) & 0xFFC0) == iso::kInterfaceGuidNode)
        return device.read(abi::getPtr(request, iso::kBufferAddress), abi::getU32(request, iso::kBufferByteCount),
                           &bytes, ov);
    return device.control(abi::kIsochBuffer, request, iso::kBufferSize, request, iso::kBufferSize, &bytes, ov);
}

os::Status DriverStreamWait(os::Device& device, os::Overlapped& ov, std::uint32_t* bytes, bool wait) {
    return device.overlappedResult(ov, bytes, wait);
}

os::Status DriverStreamRelease(const char* path, std::uint8_t channel) {
    if (!path) return st::InvalidParameter;
    if (DriverIsInterfaceGuidPath(path)) return st::Success;
    os::Device dev;
    if (os::Status s = os::Device::open(path, os::OpenFlags{}, dev)) return s;
    std::uint8_t request[iso::kReleaseSize] = {};
    abi::putU32(request, iso::kReleaseChannel, channel);
    std::uint32_t bytes = 0;
    return dev.control(abi::kIsochRelease, request, iso::kReleaseSize, request, iso::kReleaseSize, &bytes);
}

os::Status DriverStreamReleaseChannel(const char* path, std::uint16_t nodeId, std::uint8_t channel) {
    if (!path) return st::InvalidParameter;
    os::Device dev;
    if (os::Status s = os::Device::open(path, os::OpenFlags{}, dev)) return s;
    std::uint8_t request[iso::kReleaseChannelSize] = {};
    abi::putU16(request, iso::kReleaseNodeId, nodeId);
    request[iso::kReleaseChannelAt] = channel;
    // The channel travels with its complement: channel 5 is sent as 5 and 250.
    request[iso::kReleaseChannelNot] = static_cast<std::uint8_t>(~channel);
    std::uint32_t bytes = 0;
    return dev.control(abi::kIsochReleaseChannel, request, iso::kReleaseChannelSize, request,
                       iso::kReleaseChannelSize, &bytes);
}
