// A simulated bus for tests: builds the chosen cameras, installs them as the process's driver and
// device registry, and takes them away again on destruction (the bus installed before comes back).
//
//     sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}};
//     DriverReadQuadlet(bus.path(0).c_str(), bus.nodeId(0), ...);
//     bus.camera(0).writesTo(0x800);
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "sim/driver/simulatedsystem.h"

namespace sim {

class TestBus;

// Another bus driver standing over a test's simulated cameras: it reaches them through the simulated
// bus and takes their place in what the process enumerates (a test program's mode for that driver).
// While a maker is set, every TestBus has one view made before its system is built (the view may set
// the system's options), attached once the system is installed and detached before it is uninstalled;
// the view then answers the cameras' device paths.
class TestBusView {
  public:
    virtual ~TestBusView() = default;
    virtual void attach(TestBus& bus) = 0;
    virtual void detach() = 0;
    // The path through which camera i is reached over this driver.
    virtual std::string path(std::size_t i) const = 0;
    // Makes the bus's hot-plug (`plug`, unplugging or replugging the camera of `serial`) and returns
    // its result once the driver has seen and reported the change, as the simulated system has at once.
    virtual bool hotPlug(std::uint32_t serial, bool arriving, const std::function<bool()>& plug) = 0;
};
using TestBusViewMaker = std::unique_ptr<TestBusView> (*)(SystemOptions& options);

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
    // The device path through which camera i is reached (its adapter's for kind 3; the view's
    // driver's path when a view stands over the bus).
    std::string path(std::size_t i) const {
        return view_ ? view_->path(i) : system_->driver().pathOf(i);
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
        auto plug = [&] { return system_->unplug(serial); };
        return view_ ? view_->hotPlug(serial, false, plug) : plug();
    }
    bool injectBusError(std::uint32_t serial, std::uint32_t code) {
        return system_->injectBusError(serial, code);
    }
    bool replug(std::uint32_t serial) {
        auto plug = [&] { return system_->replug(serial); };
        return view_ ? view_->hotPlug(serial, true, plug) : plug();
    }

    // The maker of the view every TestBus made from now on gets (null: none).
    static void setViewMaker(TestBusViewMaker maker);

  private:
    std::unique_ptr<TestBusView> view_;  // declared first: it goes after the system
    std::unique_ptr<SimulatedSystem> system_;
};

}  // namespace sim
