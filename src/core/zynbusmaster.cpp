#include "core/zynbusmaster.h"

#include <strings.h>
#include <algorithm>

#include "core/model/zyncamerainfo.h"
#include "driver/abi.h"
#include "driver/interface.h"

namespace {

// Lock waits that time out do not stop the work: the lock only keeps the bus master's own refreshes
// apart.
using BoundedLock = os::TimedLock;

bool sameKey(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// Cameras behind one adapter all carry the adapter's path, so only the composed device id tells
// them apart. addCamera derives a camera's key by the same rule; changing one alone would stop
// returning cameras from being matched.
std::string keyOf(const ZYNDriverInfo& record) {
    return record.deviceKind == VistrelDeviceKindAdapter1394b ? record.deviceId : record.devicePath;
}

}  // namespace

ZYNBusMaster::ZYNBusMaster() = default;

ZYNBusMaster::~ZYNBusMaster() {
    BoundedLock lock(busLock_, kRefreshWait);
    currentCameras_.clear();
    previousCameras_.clear();
    deviceRecords_.clear();
    adapterRecords_.clear();
}

// Adds one adapter record, then a device record for each node that answers. The walk ends at the
// first node that cannot be enumerated, read or named; records already added stay.
void ZYNBusMaster::enumerateAdapter(const os::DeviceInterface& iface, std::uint32_t index) {
    ZYNDriverInfo adapter;
    adapter.ReadDriverInfo(iface.node);
    adapter.devicePath = iface.path;
    adapter.deviceKind = VistrelDeviceKindAdapter1394b;
    adapter.nodeId = 0;
    adapter.ntmpDriver = kAdapterDriver;
    adapter.interfaceIndex = index;
    if (const auto node = os::DeviceRegistry::instance().node(iface.node))
        adapter.deviceId = node->instanceId;
    adapterRecords_.push_back(adapter);

    const char* path = iface.path.c_str();
    for (std::uint32_t n = 0; n < kMaxAdapterNodes; ++n) {
        std::uint16_t nodeId = 0;
        if (DriverEnumerateAdapterNode(static_cast<std::uint8_t>(n), path, &nodeId) != os::status::Success)
            break;
        ZYNDriverInfo record;
        record.ReadDriverInfo(iface.node);
        record.devicePath = iface.path;
        record.deviceKind = VistrelDeviceKindAdapter1394b;
        record.nodeId = nodeId;
        std::uint32_t a = 0, b = 0, c = 0;
        record.busIndex =
            DriverGetAdapterBusInfo(path, &a, &b, &c) == os::status::Success ? b : kNoAdapterBus;
        record.ntmpDriver = kAdapterCameraDriver;
        record.interfaceIndex = index;

        std::uint32_t vendorSize = 0, modelSize = 0;
        // This first call passes no buffers and only fetches the text sizes. The second fills
        // buffers one byte larger, which keeps a terminator for the c_str calls below: sizes 6 and
        // 4 give 7 and 5 bytes.
        if (DriverGetConfigRomParts(path, nodeId, nullptr, nullptr, nullptr, nullptr, nullptr, &vendorSize,
                                    &modelSize) != os::status::Success)
            break;
        std::string vendor(vendorSize + 1, '\0'), model(modelSize + 1, '\0');
        std::uint32_t offset = 0, vendorId = 0, chipIdLow = 0;
        if (DriverGetConfigRomParts(path, nodeId, &offset, &vendorId, &chipIdLow, vendor.data(), model.data(),
                                    &vendorSize, &modelSize) != os::status::Success)
            break;
        record.deviceId = ZYNDriverInfo::composeAdapterId(vendor.c_str(), model.c_str(), vendorId, chipIdLow);
        if (record.deviceId.size() > ZYNDriverInfo::kMaxDeviceId) break;  // refused, not cut
        deviceRecords_.push_back(std::move(record));
    }
}

void ZYNBusMaster::enumerate() {
    BoundedLock lock(busLock_, kEnumerateWait);
    deviceRecords_.clear();
    adapterRecords_.clear();
    const auto& registry = os::DeviceRegistry::instance();
    // The position in the class table is also stored as the record's device kind, so the table's
    // order must agree with the VistrelDeviceKind constants.
    for (std::uint32_t kind = 0; kind < zyn::abi::kDeviceKindClasses.size(); ++kind) {
        const std::string_view cls = zyn::abi::kDeviceKindClasses[kind];
        for (std::uint32_t i = 0;; ++i) {
            os::DeviceInterface iface;
            // A class ends at the first index without an interface. Skipped entries still count,
            // so interfaceIndex is the registry's index and not a position in deviceRecords_.
            if (registry.interfaceAt(cls, i, iface) != os::status::Success) break;
            if (iface.path.size() > ZYNDriverInfo::kMaxDevicePath) continue;
            if (!ZYNCameraInfo::isUsableDevicePath(iface.path)) continue;
            if (kind == VistrelDeviceKindAdapter1394b) {
                enumerateAdapter(iface, i);
                continue;
            }
            ZYNDriverInfo record;
            record.ReadDriverInfo(iface.node);
            record.devicePath = iface.path;
            record.deviceKind = kind;
            record.interfaceIndex = i;
            if (const auto node = registry.node(iface.node)) record.deviceId = node->instanceId;
            if (record.deviceId.size() > ZYNDriverInfo::kMaxDeviceId) continue;
            const std::int32_t bus = record.FindBusIndex(kind);
            // A negative answer has to be dropped before the cast below, which would turn -1 into
            // bus 4294967295.
            if (bus < 0) continue;
            record.busIndex = static_cast<std::uint32_t>(bus);
            deviceRecords_.push_back(std::move(record));
        }
    }
}

// Moves a matching object over from the previous list without initialising it again, or builds a
// new one. Each old object is taken once, so a second record with the same key in one refresh gets
// an object of its own. False means the new object failed and was destroyed.
bool ZYNBusMaster::addCamera(const ZYNDriverInfo& record) {
    const std::string key = keyOf(record);
    for (auto it = previousCameras_.begin(); it != previousCameras_.end(); ++it) {
        ZYNCamera& cam = **it;
        const std::string camKey = cam.deviceKind() == VistrelDeviceKindAdapter1394b
                                       ? cam.driverInfo().deviceId
                                       : std::string(cam.reg().devicePath());
        if (!sameKey(camKey, key)) continue;
        // Behind an adapter a bus reset renumbers the nodes: the camera is reached by its new one.
        if (record.deviceKind == VistrelDeviceKindAdapter1394b) {
            cam.reg().setNodeId(record.nodeId);
            cam.driverInfo().nodeId = record.nodeId;
        }
        currentCameras_.push_back(std::move(*it));
        previousCameras_.erase(it);
        return true;
    }

    auto camera = std::make_unique<ZYNCamera>();
    // The record goes in first because Initialize takes the bus index from it. The kind must also
    // be set before Initialize, which uses it to choose between record.nodeId and the driver's
    // answer.
    camera->driverInfo() = record;
    if (camera->setDeviceKind(record.deviceKind) != 0) return false;
    if (camera->Initialize(record.devicePath.c_str(), record.nodeId) != 0) return false;
    currentCameras_.push_back(std::move(camera));
    // Tried once per bus master, through the first newly built camera. The flag is set whatever
    // the result, so a failure is not retried.
    if (!enhancedHaltHandled_) {
        currentCameras_.back()->DisableEnhancedHaltState();
        enhancedHaltHandled_ = 1;
    }
    return true;
}

std::uint32_t ZYNBusMaster::Refresh() {
    if (const std::uint32_t r = queue_->startThread()) return r;
    enumerate();
    BoundedLock lock(busLock_, kRefreshWait);
    for (auto& c : currentCameras_) previousCameras_.push_back(std::move(c));
    currentCameras_.clear();
    refusedRecords_.clear();
    for (const ZYNDriverInfo& record : deviceRecords_)
        if (!addCamera(record)) refusedRecords_.push_back(record);
    // With 3 records of which 1 was refused, 2 cameras remain and the failure code is returned
    // although those 2 are usable. An unplugged camera has no record and so causes no failure.
    return deviceRecords_.size() != currentCameras_.size() ? VistrelFailed : VistrelOk;
}

// Lookups take the bus lock too, so a refresh on another thread never moves the lists under them.
std::uint32_t ZYNBusMaster::GetCameraCount() const {
    BoundedLock lock(busLock_, kRefreshWait);
    return static_cast<std::uint32_t>(currentCameras_.size());
}

ZYNCamera* ZYNBusMaster::GetCamera(std::uint32_t i) const {
    BoundedLock lock(busLock_, kRefreshWait);
    return i < currentCameras_.size() ? currentCameras_[i].get() : nullptr;
}

// The sum is made in 64 bits so that it cannot wrap: index 1 with offset 0xFFFFFFFF gives
// 4294967296 and null, where 32 bits would give camera 0.
ZYNCamera* ZYNBusMaster::GetCameraByIndex(std::uint32_t index, std::uint32_t offset) const {
    BoundedLock lock(busLock_, kRefreshWait);
    const std::uint64_t at = std::uint64_t{index} + offset;
    if (index >= currentCameras_.size() || at >= currentCameras_.size()) return nullptr;
    return currentCameras_[static_cast<std::size_t>(at)].get();
}

ZYNCamera* ZYNBusMaster::GetCameraBySerial(std::uint32_t serial) const {
    BoundedLock lock(busLock_, kRefreshWait);
    for (const auto& c : currentCameras_)
        if (c->info().getSerialNumber() == serial) return c.get();
    return nullptr;
}

// Returns a copy made under the lock, so the caller can walk it while a later refresh rewrites the
// member.
std::vector<ZYNDriverInfo> ZYNBusMaster::deviceRecords() const {
    BoundedLock lock(busLock_, kRefreshWait);
    return deviceRecords_;
}

std::vector<ZYNDriverInfo> ZYNBusMaster::refusedRecords() const {
    BoundedLock lock(busLock_, kRefreshWait);
    return refusedRecords_;
}

std::vector<ZYNDriverInfo> ZYNBusMaster::adapterRecords() const {
    BoundedLock lock(busLock_, kRefreshWait);
    return adapterRecords_;
}

std::size_t ZYNBusMaster::previousCameraCount() const {
    BoundedLock lock(busLock_, kRefreshWait);
    return previousCameras_.size();
}
