// The simulated machine as the process sees it: the bus driver registered with the OS layer's
// device I/O, and the device registry filled the way the system's enumeration expects (interface
// classes and paths, device nodes under their host controllers, class keys with driver values).
// Installing one system takes the place of the one installed before; uninstalling puts it back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/driver/busdriver.h"

namespace sim {

struct SystemOptions {
    bool decoys = true;  // devices that the path filter and the bus index must drop
};

class SimulatedSystem {
  public:
    static constexpr const char* kOwner = "zynsim";

    explicit SimulatedSystem(std::vector<std::unique_ptr<SimCamera>> cameras, SystemOptions options = {});
    ~SimulatedSystem();
    SimulatedSystem(const SimulatedSystem&) = delete;
    SimulatedSystem& operator=(const SimulatedSystem&) = delete;

    void install();
    void uninstall();
    // True while this system is the active one.
    bool attached() const { return attached_; }

    BusDriver& driver() { return *driver_; }
    // Hot-plug with a bus reset; the registry follows.
    bool unplug(std::uint32_t serial);
    bool replug(std::uint32_t serial);
    // An error on the camera's bus: reported to the bus slot as an ERROR record; the bus stays as it is.
    bool injectBusError(std::uint32_t serial, std::uint32_t code);
    void refreshRegistry();

    // The system installed last, or null.
    static SimulatedSystem* current();

  private:
    void fillRegistry();
    void attach();
    void detach();

    std::shared_ptr<BusDriver> driver_;
    SystemOptions options_;
    bool attached_ = false;
};

// The process's default: the cameras of ZYN_SIM_BUS or the default bus. Named as the driver loader
// of every program that links the simulator, so it runs lazily on the first device access.
void installDefaultBus();

}  // namespace sim
