// A test program's Linux mode: started with ZYN_DRIVER=linux, every sim::TestBus the program makes is
// reached through the Linux firewire driver over the device emulator in this process, which stands in
// for the kernel. The simulated system keeps its registry entries in a registry of its own, which only
// the emulator scans, and leaves its hot-plug and bus resets for the driver to report; the driver fills
// the process's registry, so the core enumerates the cameras through /dev/fw* alone. The programs a
// test starts stay on the simulated bus, as in every other run.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "fwemu/emulator.h"
#include "linuxfw/linuxdriver.h"
#include "os/device.h"
#include "os/devicechange.h"
#include "os/deviceregistry.h"
#include "sim/driver/testbus.h"
#include "support/emulatedkernel.h"

namespace {

class LinuxView : public sim::TestBusView {
  public:
    explicit LinuxView(sim::SystemOptions& options) {
        options.registry = &registry_;
        options.reportsBusChanges = false;
    }
    ~LinuxView() override { detach(); }

    void attach(sim::TestBus& bus) override {
        bus_ = &bus;
        // A bus made while another stands: the one below rests until this one goes.
        below_ = top;
        if (below_) below_->suspend();
        top = this;
        resume();
    }
    void detach() override {
        if (!bus_) return;
        suspend();
        top = below_;
        if (below_) below_->resume();
        bus_ = nullptr;
    }
    std::string path(std::size_t i) const override {
        if (!driver_ || !bus_) return {};
        sim::TestBus& bus = *bus_;
        const std::uint32_t serial = bus.camera(i).identity().serial;
        const sim::Bus* on = bus.driver().busOf(i);
        std::string found;
        for (const linuxfw::FwCamera& c : driver_->cameras()) {
            if (static_cast<std::uint32_t>(c.guid) != serial) continue;
            if (on && c.card == on->number()) return c.path;
            if (found.empty()) found = c.path;
        }
        return found;
    }

    // The driver reports removals, then the bus reset, then arrivals: the change is through when
    // the reset of an unplug or the arrival of a replug has been told.
    bool hotPlug(std::uint32_t serial, bool arriving, const std::function<bool()>& plug) override {
        if (!driver_ || !seen_.count(serial)) return plug();
        std::mutex mutex;
        std::condition_variable told;
        bool done = false;
        auto& notifier = os::DeviceChangeNotifier::instance();
        const auto id = notifier.subscribe([&](const os::DeviceChange& c) {
            const bool last = arriving ? c.kind == os::DeviceChangeKind::Arrival && c.serialNumber == serial
                                       : c.kind == os::DeviceChangeKind::BusReset;
            if (!last) return;
            std::lock_guard lock(mutex);
            done = true;
            told.notify_all();
        });
        const bool changed = plug();
        if (changed) {
            std::unique_lock lock(mutex);
            told.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
        }
        notifier.unsubscribe(id);
        return changed;
    }

  private:
    void resume() {
        fwemu::resetForTests(&registry_);
        driver_ = std::make_unique<linuxfw::LinuxFwDriver>(kernel_);
        driver_->install();
        seen_.clear();
        for (const linuxfw::FwCamera& c : driver_->cameras()) seen_.insert(static_cast<std::uint32_t>(c.guid));
    }
    // A device the core opened may outlive the bus (a page's camera closes after it): the driver it
    // went through stays, uninstalled, for the rest of the process, and answers it as a driver whose
    // devices left.
    void suspend() {
        if (!driver_) return;
        driver_->uninstall();
        fwemu::resetForTests();  // the emulator forgets this bus's registry before it goes
        static std::vector<std::unique_ptr<linuxfw::LinuxFwDriver>> retired;
        retired.push_back(std::move(driver_));
    }

    static inline LinuxView* top = nullptr;
    os::DeviceRegistry registry_;  // the simulated system's, seen by the emulator alone
    static inline linuxfwtest::EmulatedKernel kernel_;  // the retired drivers' too
    std::unique_ptr<linuxfw::LinuxFwDriver> driver_;
    sim::TestBus* bus_ = nullptr;
    LinuxView* below_ = nullptr;
    std::set<std::uint32_t> seen_;  // serials of the cameras the driver found when it was installed
};

std::unique_ptr<sim::TestBusView> makeView(sim::SystemOptions& options) {
    return std::make_unique<LinuxView>(options);
}

const bool linuxMode = [] {
    const char* driver = std::getenv("ZYN_DRIVER");
    if (driver == nullptr || std::strcmp(driver, "linux") != 0) return false;
    sim::TestBus::setViewMaker(&makeView);
    setenv("ZYN_DRIVER", "sim", 1);
    return true;
}();

}  // namespace
