// The names of the bus speeds (enum VistrelBusSpeed), as every tool and page shows them.
#pragma once

#include <array>
#include <cstdint>

#include <zyn/vistrel.h>

struct BusSpeedName {
    std::uint32_t value;
    const char* text;
};

// Slowest first.
inline constexpr std::array<BusSpeedName, 6> kBusSpeedNames = {{
    {VistrelSpeedS100, "S100"},
    {VistrelSpeedS200, "S200"},
    {VistrelSpeedS400, "S400"},
    {VistrelSpeedS800, "S800"},
    {VistrelSpeedS1600, "S1600"},
    {VistrelSpeedS3200, "S3200"},
}};

// "S100" to "S3200"; `unknown` for any other value.
constexpr const char* busSpeedName(std::uint32_t speed, const char* unknown) {
    for (const BusSpeedName& s : kBusSpeedNames)
        if (s.value == speed) return s.text;
    return unknown;
}
