// Names of the camera's registers by offset from the command register base: the IIDC registers and
// the maker's, one entry per quadlet from 0x000 to 0x2000.
#pragma once

#include <cstdint>

class RegisterNames {
  public:
    static constexpr std::uint32_t kLastOffset = 0x2000;
    // "Invalid Register" for an offset that is not a multiple of 4, "Unknown" above 0x2000 or for an
    // unnamed quadlet.
    static const char* name(std::uint16_t offset);

    // A transfer's address (the low 32 bits of the bus address) inside the CSR space below the
    // command registers: the configuration ROM ("Configuration ROM") and the core registers ("CSR"),
    // which share only their low bits with command register offsets. Null for any other address,
    // whose name the offset table gives.
    static constexpr const char* csrSpaceName(std::uint32_t address) {
        if (address < kCsrSpace || address >= kCsrSpaceEnd) return nullptr;
        return address >= kConfigRom ? "Configuration ROM" : "CSR";
    }
    static constexpr std::uint32_t kCsrSpace = 0xF0000000, kConfigRom = 0xF0000400, kCsrSpaceEnd = 0xF0000800;
};
