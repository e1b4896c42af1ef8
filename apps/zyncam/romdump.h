// Prints a camera's configuration ROM: the bus information block, then every directory and leaf
// reached from the root directory, each entry decoded and each block's CRC checked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "cameralist.h"

class RomDump {
  public:
    // Returns the number of blocks whose CRC is wrong, or -1 when the ROM could not be read.
    static int print(const ListedCamera& camera, std::FILE* out);
    static std::uint16_t crc(const std::uint32_t* quadlets, std::size_t count);
};
