// The IEEE 1212 configuration ROM CRC: CCITT CRC-16 over whole quadlets, most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

std::uint16_t romCrc16(const std::uint32_t* quadlets, std::size_t count);

}  // namespace sim
