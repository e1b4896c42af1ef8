// The embedded default: programs that link the simulator get its bus as their driver, loaded lazily
// on the first device access.
#include <cstdio>
#include <memory>

#include "os/device.h"
#include "sim/driver/simulatedsystem.h"

namespace sim {

void installDefaultBus() {
    std::string error;
    // Lives until the process ends: the device registry it fills is itself never destroyed first.
    static SimulatedSystem* system = makeSharedSystem(&error).release();
    if (!error.empty()) {
        std::fprintf(stderr, "zynsim: %s\n", error.c_str());
        os::setDriverLoadError(error);
    }
    system->install();
}

}  // namespace sim

// Referenced by the link options of zynsim so that this file, and the loader it names, is always
// part of a program that links the simulator.
extern "C" __attribute__((used)) const bool zyn_sim_default_bus_loader =
    (os::setDriverLoader(&sim::installDefaultBus), true);
