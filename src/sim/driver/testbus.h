// A simulated bus for tests: builds the chosen cameras, installs them as the process's driver and
// device registry, and takes them away again on destruction (the bus installed before comes back).
//
//     sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
//     DriverReadQuadlet(bus.path(0).c_str(), bus.nodeId(0), ...);
//     bus.camera(0).writesTo(0x800);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sim/driver/simulatedsystem.h"

namespace sim {

struct CameraChoice {
    std::string profile;
    std::uint32_t serial = 0;
    std::uint32_t bus = 0;
};

class TestBus {
  public:
    // Cameras of built-in profiles; an unknown profile fails the constructor with std::invalid_argument.
    TestBus(std::initializer_list<CameraChoice> cameras, SystemOptions options = {});
    explicit TestBus(std::vector<std::unique_ptr<SimCamera>> cameras, SystemOptions options = {});
    ~TestBus();
    TestBus(const TestBus&) = delete;
    TestBus& operator=(const TestBus&) = delete;

    std::size_t cameraCount() const {
        return system_->driver().cameraCount();
    }
    SimCamera& camera(std::size_t i) {
        return system_->driver().camera(i);
    }
    // The device path through which camera i is reached (its adapter's for kind 3).
    std::string path(std::size_t i) const {
        return system_->driver().pathOf(i);
    }
    // Camera i's node identifier now (0xFFFF when it is unplugged).
    std::uint16_t nodeId(std::size_t i) const;
    BusDriver& driver() {
        return system_->driver();
    }
    SimulatedSystem& system() {
        return *system_;
    }
    bool unplug(std::uint32_t serial) {
        return system_->unplug(serial);
    }
    bool injectBusError(std::uint32_t serial, std::uint32_t code) {
        return system_->injectBusError(serial, code);
    }
    bool replug(std::uint32_t serial) {
        return system_->replug(serial);
    }

  private:
    std::unique_ptr<SimulatedSystem> system_;
};

}  // namespace sim
