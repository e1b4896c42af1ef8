// The "iidc" profile: a generic IIDC camera made from what a camera answered to reads (its ROM and a
// register image, offsets from the command base), as `zyncam clone` writes it. The camera offers
// exactly what the image's inquiry registers say: those formats, modes and rates, Format 7 modes
// with those limits, features with those ranges, modes and absolute blocks, that trigger. Every
// register of the image then reads as it was read; those the generic camera has no behaviour for
// are kept as plain stored values.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/cameraprofile.h"

namespace sim {

constexpr const char* kIidcProfile = "iidc";

// The profile the image describes; nullopt with an error that names the place within `place`
// (a camera's "registers" object, e.g. "cameras[0].registers.0x504: ...") when the image is not a
// consistent camera: an inquiry block missing, a range with min above max, a mode without its rates.
std::optional<CameraProfile> iidcProfile(const std::map<std::uint32_t, std::uint32_t>& image,
                                         const std::vector<std::uint32_t>& rom, const std::string& place,
                                         std::string* error);

class SimIidcCamera;
// The twin: the profile's camera with every register of the image stored over it (read back as
// read). `kept` gets the offsets the camera has no register of its own for, kept as plain values.
std::unique_ptr<SimIidcCamera> makeIidcTwin(const CameraProfile& profile, std::uint32_t serial, std::uint32_t bus,
                                            const std::vector<std::uint32_t>& rom, bool serialGiven,
                                            const std::map<std::uint32_t, std::uint32_t>& image,
                                            std::vector<std::uint32_t>* kept);

// Text of a register offset as the bus description writes it ("0x0504").
std::string offsetText(std::uint32_t offset);

}  // namespace sim
