// The words for the core's result codes (as zyn/vistrel.h names them) and for the system's status
// codes, shared by zyncam and the viewer.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// "InvalidArgument (an index or value out of range, or an unknown property), error code 9".
std::string resultText(std::uint32_t code);
// "GenFailure (a device attached to the system does not work), system error 31".
std::string systemText(std::uint32_t status);

}  // namespace cli
