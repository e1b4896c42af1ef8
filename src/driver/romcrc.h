// The IEEE 1212 configuration ROM CRC: CCITT CRC-16 over whole quadlets, most significant bit first.
// Also the check of a topology map. Shared by the simulated cameras, the drivers and the emulator.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zyn::abi::rom {

inline std::uint16_t crc16(const std::uint32_t* quadlets, std::size_t count) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t q = quadlets[i];
        for (int shift = 28; shift >= 0; shift -= 4) {
            const std::uint32_t s = ((crc >> 12) ^ (q >> shift)) & 0xF;
            crc = ((crc << 4) ^ (s << 12) ^ (s << 5) ^ s) & 0xFFFF;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

}  // namespace zyn::abi::rom
