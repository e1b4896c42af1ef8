// zyncam's commands straight over the driver, with cameras by their place in the driver's device list:
//   zyncam rom PATH|INDEX                 the configuration ROM, decoded, with its CRCs checked
//   zyncam read INDEX REGISTER            one register: an offset from the command register base,
//   zyncam write INDEX REGISTER VALUE     or a full address in the register space (0xF0F00400)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

void addDriverCommands(CLI::App& app);

namespace drivercommands {

// The low 32 bits of the bus address REGISTER names on a camera whose command registers start at
// commandBase: offsets lie below 0x01000000, addresses in the register space (0xF0000000 up, with
// or without the 0xFFFF of the high part) stand for themselves. Nothing for anything else.
std::optional<std::uint32_t> registerAddress(std::uint64_t value, std::uint32_t commandBase);

}  // namespace drivercommands
