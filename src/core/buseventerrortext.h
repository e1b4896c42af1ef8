// The texts of the bus error codes that ERROR records carry (the packet event codes 0 to 31).
#pragma once

#include <cstdint>

constexpr std::uint32_t kBusEventErrorCodeCount = 32;

// Codes 0 to 31: the code's description; 32: an empty text; above: "Invalid Error Code".
const char* busEventErrorText(std::uint32_t code);
