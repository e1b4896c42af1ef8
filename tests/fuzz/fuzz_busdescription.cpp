// Bus description files of any content: parsed, the cameras built, and each camera's configuration ROM
// and first registers read back the way the driver serves them.
#include <cstdint>
#include <string>

#include "sim/camera/simcamera.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto description = sim::parseBusDescription(text, "bus.json", &error);
    if (!description) return 0;
    auto cameras = sim::buildCameras(*description, &error);
    for (auto& camera : cameras) {
        std::uint32_t value = 0;
        for (std::uint32_t q = 0; q < 64; ++q)
            (void)camera->readQuadlet(sim::kCsrHigh, sim::kConfigRomBase + 4 * q, value);
        (void)camera->identity();
    }
    return 0;
}
