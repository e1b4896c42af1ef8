// The words for the core's result codes (as zyn/vistrel.h names them) and for the system's status
// codes, and whether a camera is on the bus, shared by zyncam and the viewer.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

// "InvalidArgument (an index or value out of range, or an unknown property), error code 9".
std::string resultText(std::uint32_t code);
// "GenFailure (a device attached to the system does not work), system error 31".
std::string systemText(std::uint32_t status);
// Whether the bus holds a camera with this serial number (true as well when the bus cannot be
// enumerated): a failed bind of one it lacks is said as such, not by the core's code. The program's
// own SDK answers (zyncam's linked core, the viewer's shared library).
bool onBus(std::uint32_t serial);

}  // namespace cli
