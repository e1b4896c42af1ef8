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
};
