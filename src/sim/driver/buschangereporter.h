// What the simulated bus does when it changes: a bus reset, a camera plugged in or pulled out, a bus
// error injected into a transfer. Each change goes out on both of the system's paths: as a record to
// the bus slot (BusSlotSender) and as a device-change notification of the OS layer, which the core's
// bus message feed turns into bus messages 2, 3 and 4. The bus driver calls these; nothing here
// knows the core.
#pragma once

#include <cstdint>

namespace sim {

class SimCamera;

class BusChangeReporter {
  public:
    static void busReset(std::uint32_t bus);
    static void arrival(const SimCamera& camera, std::uint32_t bus, std::uint16_t nodeId);
    static void removal(const SimCamera& camera, std::uint32_t bus, std::uint16_t nodeId);
    // An error record only: an error changes nothing on the bus.
    static void busError(const SimCamera& camera, std::uint32_t bus, std::uint16_t nodeId,
                         std::uint32_t code);
};

}  // namespace sim
