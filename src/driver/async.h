// The header of an asynchronous read or write request as a driver receives it: the checks every
// driver makes on the caller's buffers and the fields it then works from. Shared by the drivers that
// serve the request, so they refuse alike what does not fit.
#pragma once

#include <cstdint>

#include "driver/abi.h"
#include "os/status.h"

namespace zyn::abi::async {

// The largest transfer a driver takes in one request.
constexpr std::uint32_t kMaxTransferBytes = 16u << 20;

struct Request {
    std::uint32_t count = 0;  // bytes, a whole number of quadlets
    bool byNode = false;      // addressed by node identifier rather than to the handle's device
    std::uint16_t nodeId = 0;
    std::uint16_t high = 0;   // address, high 16 bits
    std::uint32_t low = 0;    // address, low 32 bits
    bool broadcast = false;   // a write to every node
};

// InvalidParameter for a short request or a byte count that is 0, not whole quadlets or above the
// limit; InsufficientBuffer for a read whose reply does not fit the caller's output.
inline os::Status decode(bool write, const std::uint8_t* in, std::uint32_t inSize, std::uint32_t outSize,
                         Request& out) {
    if (inSize < kData) return os::status::InvalidParameter;
    out.count = getU32(in, kByteCount);
    if (out.count == 0 || out.count % 4 != 0 || out.count > kMaxTransferBytes) return os::status::InvalidParameter;
    const std::uint64_t total = kData + std::uint64_t{out.count};
    if (inSize < total) return os::status::InvalidParameter;
    if (!write && outSize < total) return os::status::InsufficientBuffer;
    out.byNode = getU32(in, kNodeAddressing) != 0;
    out.nodeId = getU16(in, kNodeId);
    out.high = getU16(in, kAddressHigh);
    out.low = getU32(in, kAddressLow);
    out.broadcast = write && (getU32(in, kFlags) & kFlagBroadcast) != 0;
    return os::status::Success;
}

}  // namespace zyn::abi::async
