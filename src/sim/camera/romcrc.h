// The IEEE 1212 configuration ROM CRC the simulated cameras' ROMs carry (the core's, shared with the
// drivers).
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/romcrc.h"

namespace sim {

inline std::uint16_t romCrc16(const std::uint32_t* quadlets, std::size_t count) {
    return zyn::abi::rom::crc16(quadlets, count);
}

}  // namespace sim
