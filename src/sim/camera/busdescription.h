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
// The serial number a profile's first camera gets when a file names none.
std::uint32_t defaultSerial(const std::string& profile);

}  // namespace sim
