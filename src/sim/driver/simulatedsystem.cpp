/*
 * Presents a set of simulated cameras to the process as a bus driver with matching device registry
 * entries. Installed systems form a stack: install detaches the one below before attaching the new
 * one, and uninstall of the top brings the one below back. A plug change goes to the shared bus if
 * there is one, then to the driver, then to the registry, and listeners are told last, after
 * plugMutex_ is released. share joins a bus used by several processes and starts a watcher thread
 * that polls it for plug changes and power cycles made elsewhere; that thread must be stopped
 * before the system is torn down.
 */
#include "sim/driver/simulatedsystem.h"

#include "sim/driver/buschangereporter.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <mutex>

#include "driver/abi.h"
#include "os/devicechange.h"
#include "os/deviceregistry.h"
#include "sim/driver/devicenames.h"

namespace sim {

namespace abi = zyn::abi;

namespace {

// Installed systems, the active one last.
std::mutex stackMutex;
// Holds plain pointers and owns nothing; the destructor takes a system out through uninstall.
std::vector<SimulatedSystem*> installedStack;

// Followed by a driver key from numbered(), which gives one registry key per device.
constexpr std::string_view kClassKeyRoot = "SYSTEM\\CurrentControlSet\\Control\\Class\\";
// The maker's setup class for its 1394b adapters (not a host controller class, so it never shifts
// the host controllers' bus indices).
constexpr std::string_view kAdapterSetupClass = "{4F1C2A9F-7D3B-4E6A-9B52-0C8E1D7A3F15}";
constexpr std::string_view kMaker = "Zynetra";
constexpr std::string_view kProvider = "Zynetra, Inc.";
constexpr std::string_view kUsbDriverFile = "zynusbcam.sys";

struct DriverValues {
    std::string file, version, desc;
};

// The first-generation kind and any kind without a case of its own take the default; the
// synchroniser and orphan decoys use it too.
DriverValues driverFor(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::MakerSecond:
            return {std::string(abi::kDriverFileOld), "1.9.12.0", "Zynetra IEEE-1394 Camera"};
        case DeviceKind::Usb:
            return {std::string(kUsbDriverFile), "1.2.0.7", "Zynetra USB Camera"};
        case DeviceKind::Adapter:
            return {std::string(abi::kDriverFile), "2.6.3.41", "Zynetra IEEE-1394b Adapter"};
        default:
            return {std::string(abi::kDriverFile), "2.6.3.41", "Zynetra IEEE-1394b Camera"};
    }
}

// Appends a backslash and at least four digits: 7 gives "\0007" and 12345 gives "\12345". The
// buffer has room for the ten digits of a 32-bit number.
std::string numbered(std::string_view guid, unsigned n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\%04u", n);
    return std::string(guid) + buf;
}

// Filled by position in fillRegistry, so the order of the fields matters. An initialiser that
// stops before parent makes a node without one, as the host controllers, the adapters and the
// orphan do.
struct NodeSpec {
    std::string instanceId, cls, classGuid, desc, enumerator, manufacturer;
    std::optional<std::string> friendly;
    os::DeviceNodeId parent = os::kNoDeviceNode;
};

}  // namespace

// Only builds the driver. The system stays invisible to the process until install, and has no
// watcher until share.
SimulatedSystem::SimulatedSystem(std::vector<std::unique_ptr<SimCamera>> cameras, SystemOptions options)
    : driver_(std::make_shared<BusDriver>(std::move(cameras))), options_(options) {}

namespace {
// Systems with a watcher thread. The default system lives until the process ends, so its watcher is
// stopped when exit begins, before the notifier and the registry it uses go away.
std::mutex watchingMutex;
std::vector<SimulatedSystem*> watching;
// Joins while holding watchingMutex, which the watcher loop does not take, so the loop can run to
// its end. A system being destroyed at the same time waits for the lock and then finds its watcher
// already joined.
void stopWatchersAtExit() {
    std::lock_guard lock(watchingMutex);
    for (SimulatedSystem* s : watching) s->stopWatching();
}
}  // namespace

SimulatedSystem::~SimulatedSystem() {
    {
        // Leaves the list before anything is torn down, so the exit handler cannot reach a
        // half-destroyed system. For one that was never shared the erase removes nothing.
        std::lock_guard lock(watchingMutex);
        watching.erase(std::remove(watching.begin(), watching.end(), this), watching.end());
    }
    // Before uninstall, because a running watcher could still refill the registry and send
    // reports.
    stopWatching();
    uninstall();
}

// May wait for one sleep plus a pass in progress. Calling it twice, or without a watcher, does no
// harm because of the joinable test. It must not run on the watcher thread, which cannot join
// itself; listeners told by that thread therefore must not destroy the system.
void SimulatedSystem::stopWatching() {
    stopWatch_ = true;
    if (watcher_.joinable()) watcher_.join();
}

void SimulatedSystem::share(std::shared_ptr<SharedBus> bus) {
    // Made before the exit handler is registered, so they are destroyed after the handler has run:
    // the watcher reports through the notifier and refills the registry until it is stopped.
    os::DeviceChangeNotifier::instance();
    registry();
    {
        // A function-local static, so the handler is registered once per process however many
        // systems are shared.
        static const bool registered = (std::atexit(stopWatchersAtExit), true);
        (void)registered;
        std::lock_guard lock(watchingMutex);
        watching.push_back(this);
    }
    shared_ = std::move(bus);
    driver_->isochronous().setArbiter(shared_);
    driver_->isochronous().setOrigin(shared_->origin());  // frame times on the bus clock
    {
        // Keeps attach and detach out while the driver is matched to the bus and the registry is
        // refilled.
        std::lock_guard lock(plugMutex_);
        // Read before the plug states: if the epoch moves after this line, the watcher sees a
        // difference at its first poll and compares the states again.
        plugEpochSeen_ = shared_->plugEpoch();
        // Joining a bus on which cameras are already out: quietly, this process saw nothing leave.
        for (std::size_t i = 0; i < driver_->cameraCount(); ++i) {
            // Goes straight to the driver instead of applyUnplug, which would queue reports and
            // refill the registry for each camera.
            if (!shared_->plugged(i) && driver_->isPlugged(i)) driver_->unplug(driver_->camera(i).identity().serial);
        }
        // Once for all cameras. A system not attached yet needs none, as attach fills the registry
        // from the driver's state.
        if (attached_) refreshRegistry();
    }
    // The count is taken here, not when the thread first runs: on a loaded machine that may be after a
    // power cycle, which would then never be reported.
    watcher_ = std::thread([this, cycles = shared_->powerCycles()] { watch(cycles); });
}

// Runs on the watcher thread. Changes are polled, so they show up here about 20 ms late at best.
void SimulatedSystem::watch(std::uint64_t powerCyclesSeen) {
    while (!stopWatch_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (shared_->plugEpoch() != plugEpochSeen_) followSharedPlugs();
        // Compares for difference and does not count: if the number goes from 3 to 5 between two
        // polls, each 1394 bus reports one reset, not two.
        if (const std::uint64_t cycles = shared_->powerCycles(); cycles != powerCyclesSeen) {
            powerCyclesSeen = cycles;
            // Every camera went off and on again: a reset on each bus this process knows.
            if (attached_ && options_.reportsBusChanges)
                for (const auto& bus : driver_->buses())
                    if (!bus->isUsb()) os::DeviceChangeNotifier::instance().notify({os::DeviceChangeKind::BusReset, bus->number(), 0});
        }
    }
}

// Brings the driver in line with the plug states on the bus, not with single events. A camera
// pulled and put back between two polls causes no report.
void SimulatedSystem::followSharedPlugs() {
    Reports reports;
    {
        std::lock_guard lock(plugMutex_);
        // Taken before the states are read, as in share, so a later change of the epoch leads to
        // another pass.
        plugEpochSeen_ = shared_->plugEpoch();
        for (std::size_t i = 0; i < driver_->cameraCount(); ++i) {
            const bool want = shared_->plugged(i);
            // Also skips changes this process made itself: unplug and replug update the driver
            // under the same lock, so the states already agree here and nothing is reported twice.
            if (want == driver_->isPlugged(i)) continue;
            // The process that made the change sent its bus slot records; here only this process hears it.
            if (want)
                applyReplug(i, false, reports);
            else
                applyUnplug(i, false, reports);
        }
    }
    // Run after plugMutex_ is released, since a listener may call back into unplug or replug,
    // which take it.
    for (auto& report : reports) report();
}

// The lock covers the lookup only. The pointer stays valid as long as its owner keeps the system;
// it is null when nothing is installed.
SimulatedSystem* SimulatedSystem::current() {
    std::lock_guard lock(stackMutex);
    return installedStack.empty() ? nullptr : installedStack.back();
}

void SimulatedSystem::install() {
    os::ensureDriversLoaded();  // a lazily loaded default must not land on top of this one later
    SimulatedSystem* below = nullptr;
    {
        std::lock_guard lock(stackMutex);
        // Installing twice changes nothing, not even the position in the stack.
        if (std::find(installedStack.begin(), installedStack.end(), this) != installedStack.end()) return;
        if (!installedStack.empty()) below = installedStack.back();
        installedStack.push_back(this);
    }
    // Must come before attach: detach removes every registry entry under kOwner, which all systems
    // use, and would take the new system's entries along if both fill the same registry.
    if (below) below->detach();
    attach();
}

// With A, B and C installed in that order, removing B leaves C attached, while removing C attaches
// B again. A system that is not installed returns early.
void SimulatedSystem::uninstall() {
    SimulatedSystem* back = nullptr;
    {
        std::lock_guard lock(stackMutex);
        auto it = std::find(installedStack.begin(), installedStack.end(), this);
        if (it == installedStack.end()) return;
        // Worked out before the erase, which invalidates the iterator.
        const bool top = it + 1 == installedStack.end();
        installedStack.erase(it);
        if (top && !installedStack.empty()) back = installedStack.back();
    }
    // Does nothing for a system lower in the stack, which is already detached. For the top one it
    // has to precede attaching the next, for the reason given in install.
    detach();
    if (back) back->attach();
}

void SimulatedSystem::attach() {
    std::lock_guard lock(plugMutex_);  // the watcher changes the registry under it too
    if (attached_) return;
    // The driver is handed over as a shared pointer, and detach names it by its raw address.
    os::registerDriver(driver_);
    refreshRegistry();
    attached_ = true;
}

void SimulatedSystem::detach() {
    std::lock_guard lock(plugMutex_);
    if (!attached_) return;
    attached_ = false;
    os::unregisterDriver(driver_.get());
    registry().removeOwner(kOwner);
}

// False for an unknown serial, or when the shared bus or the driver turns the change down; no
// listener is told then.
bool SimulatedSystem::unplug(std::uint32_t serial) {
    const int i = driver_->cameraIndex(serial);
    if (i < 0) return false;
    Reports reports;
    {
        // Held across both the shared state and the driver, so the watcher cannot see one changed
        // without the other and take this for another process's doing.
        std::lock_guard lock(plugMutex_);
        if (shared_ && !shared_->setPlugged(static_cast<std::size_t>(i), false)) return false;
        if (!applyUnplug(static_cast<std::size_t>(i), true, reports)) return false;
    }
    for (auto& report : reports) report();
    return true;
}

// The mirror of unplug, with the same order of shared bus, driver, registry and reports.
bool SimulatedSystem::replug(std::uint32_t serial) {
    const int i = driver_->cameraIndex(serial);
    if (i < 0) return false;
    Reports reports;
    {
        std::lock_guard lock(plugMutex_);
        if (shared_ && !shared_->setPlugged(static_cast<std::size_t>(i), true)) return false;
        if (!applyReplug(static_cast<std::size_t>(i), true, reports)) return false;
    }
    for (auto& report : reports) report();
    return true;
}

// The caller holds plugMutex_ and runs the collected reports after releasing it. They refer to the
// camera by reference, so they must run while the system exists. True means the driver made the
// change, even if the system is detached and nobody is told.
bool SimulatedSystem::applyUnplug(std::size_t index, bool record, Reports& reports) {
    SimCamera& camera = driver_->camera(index);
    const std::uint32_t serial = camera.identity().serial;
    Bus* bus = driver_->busOf(index);
    const std::uint32_t number = bus->number();
    // Looked up before the driver unplugs the camera, while it still has its place on the bus;
    // 0xFFFF stands in when it has no node ID.
    const std::uint16_t nodeId = bus->nodeIdOf(&camera).value_or(0xFFFF);
    if (!driver_->unplug(serial)) return false;
    if (!attached_) return true;
    // The registry first, so a listener that refreshes on the news finds the bus as it is now.
    refreshRegistry();
    if (!options_.reportsBusChanges) return true;
    // record is true in the process that made the change, which reports through BusChangeReporter.
    // A process following the shared bus only notifies its own listeners. Both send the removal
    // before the bus reset.
    if (record) {
        reports.push_back([&camera, number, nodeId] { BusChangeReporter::removal(camera, number, nodeId); });
        reports.push_back([number] { BusChangeReporter::busReset(number); });
    } else {
        reports.push_back([number, serial] {
            auto& notifier = os::DeviceChangeNotifier::instance();
            notifier.notify({os::DeviceChangeKind::Removal, number, serial});
            notifier.notify({os::DeviceChangeKind::BusReset, number, 0});
        });
    }
    return true;
}

// Same contract as applyUnplug, with the reports the other way round: the bus reset comes first
// and the arrival after it.
bool SimulatedSystem::applyReplug(std::size_t index, bool record, Reports& reports) {
    SimCamera& camera = driver_->camera(index);
    const std::uint32_t serial = camera.identity().serial;
    if (!driver_->replug(serial)) return false;
    if (!attached_) return true;
    refreshRegistry();
    Bus* bus = driver_->busOf(index);
    const std::uint32_t number = bus->number();
    // Read after the replug, unlike in applyUnplug, because the camera has to be back on its bus
    // to have a node ID.
    const std::uint16_t nodeId = bus->nodeIdOf(&camera).value_or(0xFFFF);
    if (!options_.reportsBusChanges) return true;
    if (record) {
        reports.push_back([number] { BusChangeReporter::busReset(number); });
        reports.push_back([&camera, number, nodeId] { BusChangeReporter::arrival(camera, number, nodeId); });
    } else {
        reports.push_back([number, serial] {
            auto& notifier = os::DeviceChangeNotifier::instance();
            notifier.notify({os::DeviceChangeKind::BusReset, number, 0});
            notifier.notify({os::DeviceChangeKind::Arrival, number, serial});
        });
    }
    return true;
}

// Fails for an unknown serial or a detached system. Does not consult reportsBusChanges, which
// governs plug changes and power cycles.
bool SimulatedSystem::injectBusError(std::uint32_t serial, std::uint32_t code) {
    const int i = driver_->cameraIndex(serial);
    if (i < 0 || !attached_) return false;
    const auto index = static_cast<std::size_t>(i);
    Bus* bus = driver_->busOf(index);
    BusChangeReporter::busError(driver_->camera(index), bus->number(),
                                bus->nodeIdOf(&driver_->camera(index)).value_or(0xFFFF), code);
    return true;
}

// Called with plugMutex_ held. It rebuilds all of this owner's entries from the driver's present
// state, so callers change the driver first.
void SimulatedSystem::refreshRegistry() {
    // Filled aside, then put in place in one step: an enumeration meanwhile sees the bus before or
    // after the change, never an empty or half-filled one.
    os::DeviceRegistry staged;
    fillRegistry(staged);
    registry().replaceOwner(kOwner, staged);
}

// A registry given in the options takes the place of the process-wide one, for filling and for
// removal alike.
os::DeviceRegistry& SimulatedSystem::registry() const {
    return options_.registry ? *options_.registry : os::DeviceRegistry::instance();
}

// Host controllers are added first, because the cameras need their node IDs as parents.
void SimulatedSystem::fillRegistry(os::DeviceRegistry& reg) {
    unsigned classIndex = 0;  // one class key per device, numbered across the simulator's devices

    auto addNode = [&](const NodeSpec& s, const DriverValues& drv, std::string_view matchingId) {
        // The count goes up here, before InfPath is made from it: the first device gets key 0000
        // and oem41.inf, the second 0001 and oem42.inf.
        const std::string driverKey = numbered(s.classGuid, classIndex++);
        os::DeviceNode node;
        node.instanceId = s.instanceId;
        node.parent = s.parent;
        node.owner = kOwner;
        // An empty optional leaves the property without a value, which is how a missing friendly
        // name is shown.
        auto set = [&](os::DeviceProperty p, std::optional<std::string> v) {
            node.properties[static_cast<std::size_t>(p)] = std::move(v);
        };
        set(os::DeviceProperty::Class, s.cls);
        set(os::DeviceProperty::ClassGuid, s.classGuid);
        set(os::DeviceProperty::DeviceDesc, s.desc);
        set(os::DeviceProperty::Driver, driverKey);
        set(os::DeviceProperty::EnumeratorName, s.enumerator);
        set(os::DeviceProperty::Manufacturer, s.manufacturer);
        set(os::DeviceProperty::FriendlyName, s.friendly);
        const os::DeviceNodeId id = reg.addNode(std::move(node));
        const std::string key = std::string(kClassKeyRoot) + driverKey;
        auto value = [&](std::string_view name, std::string v) {
            // Tagged with the owner like the node itself, since refreshRegistry and detach address
            // the registry by owner.
            reg.setClassKeyValue(key, name, std::move(v), kOwner);
        };
        value("NTMPDriver", drv.file);
        value("DriverVersion", drv.version);
        value("InfPath", "oem" + std::to_string(40 + classIndex) + ".inf");
        value("ProviderName", std::string(kProvider));
        value("DriverDate", "9-14-2026");
        value("MatchingDeviceId", std::string(matchingId));
        value("DriverDesc", drv.desc);
        value("Vendor", std::string(kMaker));
        // The class key always gets a name: when the node has no friendly name, the driver
        // description is used.
        value("FriendlyName", s.friendly.value_or(drv.desc));
        return id;
    };

    // Host controllers: one per 1394 bus number in use (their order gives the bus index), one USB.
    const auto devices = driver_->devices();
    // Highest 1394 bus number plus one, not the number of buses: buses 0 and 2 give three
    // controllers, so hosts can be indexed by bus number.
    std::uint32_t busCount = 0;
    // Starts true with decoys on, because the foreign USB device needs a USB host as its parent.
    bool anyUsb = options_.decoys;
    for (const auto& b : driver_->buses()) {
        if (b->isUsb())
            anyUsb = true;
        else
            busCount = std::max(busCount, b->number() + 1);
    }
    // Guarantees hosts[0], the parent of the synchroniser decoy, even when there is no 1394 bus.
    if (options_.decoys) busCount = std::max(busCount, 1u);
    std::vector<os::DeviceNodeId> hosts;
    const DriverValues ohci{"1394ohci.sys", "10.0.19041.1", "1394 OHCI Compliant Host Controller"};
    for (std::uint32_t b = 0; b < busCount; ++b) {
        char inst[96];
        std::snprintf(inst, sizeof inst, "PCI\\VEN_104C&DEV_8023&SUBSYS_8023104C&REV_00\\4&2B5C3D1&0&00E%u",
                      b);
        hosts.push_back(
            addNode({inst, "1394", std::string(abi::kClass1394HostController),
                     "Texas Instruments 1394 OHCI Compliant Host Controller", "PCI", "Texas Instruments",
                     "Texas Instruments 1394 OHCI Compliant Host Controller"},
                    ohci, "pci\\ven_104c&dev_8023"));
    }
    os::DeviceNodeId usbHost = os::kNoDeviceNode;
    if (anyUsb) {
        const DriverValues xhci{"USBXHCI.SYS", "10.0.19041.1", "USB xHCI Compliant Host Controller"};
        usbHost =
            addNode({"PCI\\VEN_8086&DEV_A36D&SUBSYS_85F41043&REV_10\\3&11583659&0&A0", "USB",
                     std::string(abi::kClassUsbHostController), "USB xHCI Compliant Host Controller", "PCI",
                     "Generic USB xHCI Host Controller", "Intel(R) USB 3.1 eXtensible Host Controller"},
                    xhci, "pci\\cc_0c0330");
    }

    for (const DeviceEntry& e : devices) {
        // The kind serves as an index, so the order of DeviceKind and of kDeviceKindClasses must
        // agree.
        const std::string classGuid(abi::kDeviceKindClasses[static_cast<std::size_t>(e.kind)]);
        // Handled before the camera lookup, as an adapter entry stands for a bus. Its interface
        // goes under the class of its kind, while the node itself belongs to the adapter setup
        // class.
        if (e.kind == DeviceKind::Adapter) {
            const DriverValues drv = driverFor(e.kind);
            const os::DeviceNodeId id =
                addNode({DeviceNames::adapterInstanceId(e.bus->number()), "ZynAdapter",
                         std::string(kAdapterSetupClass), "Zynetra IEEE-1394b Adapter", "ZYN1394B",
                         std::string(kMaker), "Zynetra IEEE-1394b Adapter"},
                        drv, "zyn1394b\\adapter");
            reg.addInterface(classGuid, e.path, id);
            continue;
        }
        SimCamera& cam = driver_->camera(static_cast<std::size_t>(e.camera));
        // An unplugged camera gets neither node nor interface; this is what makes it vanish when
        // the registry is refilled after an unplug.
        if (!driver_->isPlugged(static_cast<std::size_t>(e.camera))) continue;
        const CameraIdentity& ident = cam.identity();
        const bool usb = e.kind == DeviceKind::Usb;
        // A bus number beyond the controllers yields a node without a parent instead of an access
        // past the end.
        os::DeviceNodeId parent =
            usb ? usbHost : (ident.bus < hosts.size() ? hosts[ident.bus] : os::kNoDeviceNode);
        std::optional<std::string> friendly = ident.vendorName + " " + ident.modelName;
        // Looked at only while filling, so a change of this fault shows after the next refresh.
        if (cam.faults().missingFriendlyName) friendly.reset();
        const std::string instance = DeviceNames::cameraInstanceId(ident);
        // The instance ID without its last part, in lower case: "1394\A&B\01" becomes "1394\a&b".
        std::string matching = DeviceNames::lower(instance.substr(0, instance.rfind('\\')));
        const os::DeviceNodeId id =
            addNode({instance, "Image", std::string(abi::kClassImageDevice), ident.modelName,
                     usb ? "USB" : "1394", ident.vendorName, friendly, parent},
                    driverFor(e.kind), matching);
        reg.addInterface(classGuid, e.path, id);
    }

    // The decoys come after the real devices, so switching them on leaves the key numbers of
    // devices on existing hosts alone unless an extra host controller is needed.
    if (!options_.decoys) return;
    // What enumeration must leave out: a synchroniser, another vendor's USB device, an orphan.
    const std::string kind0(abi::kClassMakerFirst1394);
    const DriverValues drv = driverFor(DeviceKind::MakerFirst);
    const std::string sync = "1394\\ZYNETRA&CAMERA_SYNCHRONIZER\\00A5F30000000A01";
    // Registered under a real camera interface class, so enumeration comes across it and has to
    // tell it apart by other properties.
    reg.addInterface(kind0, DeviceNames::interfacePath(sync, kind0),
                     addNode({sync, "Image", std::string(abi::kClassImageDevice), "Camera Synchronizer",
                              "1394", std::string(kMaker), "Zynetra Camera Synchronizer", hosts[0]},
                             drv, "1394\\zynetra&camera_synchronizer"));
    const std::string other = "USB\\VID_046D&PID_0825\\6&1F2E3D4C&0&2";
    const std::string kind4(abi::kClassMakerUsb);
    // Shares the interface class of the USB cameras, but its driver file and manufacturer are
    // foreign.
    reg.addInterface(kind4, DeviceNames::interfacePath(other, kind4),
                     addNode({other, "Image", std::string(abi::kClassImageDevice), "USB Video Device", "USB",
                              "Other Vendor", "USB Video Device", usbHost},
                             {"usbvideo.sys", "10.0.19041.1", "USB Video Device"}, "usb\\vid_046d&pid_0825"));
    const std::string orphan = "1394\\ZYNETRA&ORPHAN\\00A5F300000000FF";
    // The initialiser ends at the friendly name, so parent keeps its default and the node hangs
    // under no host controller.
    reg.addInterface(kind0, DeviceNames::interfacePath(orphan, kind0),
                     addNode({orphan, "Image", std::string(abi::kClassImageDevice), "Detached Camera", "1394",
                              std::string(kMaker), "Zynetra Detached Camera"},
                             drv, "1394\\zynetra&orphan"));
}

}  // namespace sim
