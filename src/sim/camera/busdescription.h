// Reading the bus description file (JSON) that chooses the simulated cameras; the functions are
// declared in simcamera.h. This header only names the environment variable and the default bus.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

constexpr const char* kBusEnvironmentVariable = "ZYN_SIM_BUS";

// Profile and serial number of each camera of the default bus.
std::vector<std::pair<std::string, std::uint32_t>> defaultBus();
// What names the configured bus: `label` is the ZYN_SIM_BUS file or "default", and the returned text
// is the file's content (empty when unreadable) or a fixed spelling of the default cameras.
std::string configuredBusText(std::string& label);
// The serial number a profile's first camera gets when a file names none.
std::uint32_t defaultSerial(const std::string& profile);

}  // namespace sim
