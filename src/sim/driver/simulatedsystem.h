// The simulated machine as the process sees it: the bus driver registered with the OS layer's
// device I/O, and the device registry filled the way the system's enumeration expects (interface
// classes and paths, device nodes under their host controllers, class keys with driver values).
// Installing one system takes the place of the one installed before; uninstalling puts it back.
#pragma once

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/driver/busdriver.h"
#include "sim/driver/sharedbus.h"

namespace os {
class DeviceRegistry;
}

namespace sim {

struct SystemOptions {
    bool decoys = true;  // devices that the path filter and the bus index must drop
    // The registry the system fills (null: the process's). A system that another bus driver stands
    // over (one that reaches these cameras through the simulated bus and shows them in the process's
    // registry itself) keeps its entries in a registry of its own, out of what the process enumerates.
    os::DeviceRegistry* registry = nullptr;
    // Whether hot-plug and bus resets are reported to the process (bus slot and device changes); a
    // driver standing over the system reports what it sees of them itself.
    bool reportsBusChanges = true;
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

    // Makes this system one process's view of a bus that other processes share: its cameras must be
    // that bus's cameras in description order. Channels are then the bus's, and hot-plug made by any
    // process is seen here (a watcher follows it, with this process's device-change notifications).
    void share(std::shared_ptr<SharedBus> bus);
    SharedBus* sharedBus() const { return shared_.get(); }
    // Ends the watcher (done on destruction, and for every system when the process exits).
    void stopWatching();

    // The system installed last, or null.
    static SimulatedSystem* current();

  private:
    os::DeviceRegistry& registry() const;
    void fillRegistry(os::DeviceRegistry& into);
    void attach();
    void detach();
    // Applies hot-plug to this process's view under plugMutex_; the news goes into `reports`, to be
    // given once the lock is let go (listeners may hot-plug in turn). `record` also sends it to the bus slot.
    using Reports = std::vector<std::function<void()>>;
    bool applyUnplug(std::size_t index, bool record, Reports& reports);
    bool applyReplug(std::size_t index, bool record, Reports& reports);
    void followSharedPlugs();
    // powerCyclesSeen: the count when this process joined, so a cycle before the thread runs is heard.
    void watch(std::uint64_t powerCyclesSeen);

    std::shared_ptr<BusDriver> driver_;
    SystemOptions options_;
    std::atomic<bool> attached_{false};  // also read by the watcher
    std::shared_ptr<SharedBus> shared_;
    std::mutex plugMutex_;  // hot-plug from this process and from the watcher, one at a time
    std::atomic<std::uint64_t> plugEpochSeen_{0};
    std::atomic<bool> stopWatch_{false};
    std::thread watcher_;
};

// The process's default: the cameras of ZYN_SIM_BUS or the default bus. Named as the driver loader
// of every program that links the simulator, so it runs lazily on the first device access.
void installDefaultBus();
// The system of the configured description on the bus all processes share. When that bus cannot be
// used the system has no cameras and `error` says why and what to do.
std::unique_ptr<SimulatedSystem> makeSharedSystem(std::string* error);

}  // namespace sim
