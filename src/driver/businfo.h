// The bus information request answered for a device's bus: kind 1 (the bus's generation and node
// count) and kind 6 (a read of the topology map). Shared by the drivers that serve the request, so
// every driver checks and fills it alike.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "driver/abi.h"
#include "os/status.h"

namespace zyn::abi::businfo {

struct BusCounts {
    std::uint32_t generation = 0;
    std::uint32_t nodeCount = 0;
};

// `counts()` gives the bus's BusCounts, `topologyMap()` its map (the length quadlet first); each is
// asked only when the request needs it. A non-zero `faultStatus` is reported in place of the status.
template <class Counts, class TopologyMap>
os::Status answer(const std::uint8_t* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                  std::uint32_t* bytes, Counts&& counts, TopologyMap&& topologyMap, std::uint32_t faultStatus = 0) {
    if (inSize < kHeaderSize) return os::status::InvalidParameter;
    const std::uint32_t kind = getU32(in, kKind);
    const std::uint32_t length = getU32(in, kLength);
    if (std::uint64_t{length} + kHeaderSize > inSize || std::uint64_t{length} + kHeaderSize > outSize)
        return os::status::InvalidParameter;
    std::memmove(out, in, std::uint64_t{length} + kHeaderSize);
    *bytes = length + kHeaderSize;
    std::uint32_t status = 0;
    switch (kind) {
        case 1:  // generation and node count of the local bus
            if (length < 8) {
                status = 1;
                break;
            }
            {
                const BusCounts c = counts();
                putU32(out, kPayload, c.generation);
                putU32(out, kPayload + 4, c.nodeCount);
            }
            break;
        case kKindReadCsr: {
            if (length < kCsrData) return os::status::InvalidParameter;
            const std::uint32_t address = getU32(in, kPayload + kCsrAddressLow);
            const std::uint32_t count = getU32(in, kPayload + kCsrByteCount);
            if (address < kTopologyMapAddress || address >= kTopologyMapAddress + 0x400 || address % 4 || count % 4)
                return os::status::InvalidParameter;
            if (count > length - kCsrData) {
                status = 1;  // the caller's buffer cannot hold what it asked for
                break;
            }
            const std::vector<std::uint32_t> map = topologyMap();
            const std::size_t first = (address - kTopologyMapAddress) / 4;
            for (std::size_t i = 0; i < count / 4; ++i)
                putU32(out, kPayload + kCsrData + 4 * i, first + i < map.size() ? map[first + i] : 0);
            break;
        }
        default:
            return os::status::InvalidParameter;
    }
    if (faultStatus) status = faultStatus;
    putU32(out, kStatus, status);
    return os::status::Success;
}

}  // namespace zyn::abi::businfo
