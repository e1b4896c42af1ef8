// The device-interface database and device tree: interface classes with their present interfaces
// (index, path, device node), device nodes with registry properties, instance id, parent and
// children, and driver class keys with their values. The loaded driver fills it; bus enumeration
// reads it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/status.h"

namespace os {

// The seven registry properties of a device node that enumeration reads.
enum class DeviceProperty : std::uint8_t {
    Class,           // setup class name
    ClassGuid,       // setup class identifier text, "{...}"
    DeviceDesc,
    Driver,          // driver key, "{class guid}\\0000"
    EnumeratorName,
    Manufacturer,
    FriendlyName,
};
constexpr std::size_t kDevicePropertyCount = 7;

using DeviceNodeId = int;
constexpr DeviceNodeId kNoDeviceNode = -1;

struct DeviceNode {
    std::string instanceId;
    std::array<std::optional<std::string>, kDevicePropertyCount> properties;
    DeviceNodeId parent = kNoDeviceNode;
    std::vector<DeviceNodeId> children;
    std::string owner;  // which driver added it, so it can remove what it added
};

struct DeviceInterface {
    std::string path;
    DeviceNodeId node = kNoDeviceNode;
};

class DeviceRegistry {
public:
    static DeviceRegistry& instance();

    // --- queries (copies, safe while a driver changes the registry) ---
    // NoMoreItems past the last present interface of the class; class GUID texts compare without case.
    Status interfaceAt(std::string_view classGuid, std::uint32_t index, DeviceInterface& out) const;
    std::vector<DeviceInterface> interfaces(std::string_view classGuid) const;
    // Nodes whose ClassGuid property equals the class (empty text: every node), in insertion order.
    std::vector<DeviceNodeId> devicesOfClass(std::string_view classGuid) const;
    std::optional<DeviceNode> node(DeviceNodeId id) const;
    // FileNotFound for an unknown node, InvalidData for a property the node lacks.
    Status property(DeviceNodeId id, DeviceProperty which, std::string& out) const;
    DeviceNodeId firstChild(DeviceNodeId id) const;
    DeviceNodeId nextSibling(DeviceNodeId id) const;
    // Values under a class key path ("SYSTEM\\CurrentControlSet\\Control\\Class\\..."), case-insensitive.
    std::optional<std::string> classKeyValue(std::string_view keyPath, std::string_view name) const;
    bool classKeyExists(std::string_view keyPath) const;

    // --- filling (drivers) ---
    DeviceNodeId addNode(DeviceNode node);  // links itself into its parent's children
    void setProperty(DeviceNodeId id, DeviceProperty which, std::optional<std::string> value);
    void addInterface(std::string_view classGuid, std::string path, DeviceNodeId node);
    void removeInterface(std::string_view path);
    void setClassKeyValue(std::string_view keyPath, std::string_view name, std::string value,
                          std::string_view owner = {});
    // Removes every node, interface and class key added under this owner name.
    void removeOwner(std::string_view owner);
    // In one step: what the owner added goes, and everything `staged` holds takes its place (a node of
    // an instance id the owner had keeps its id, others get new ones; parents outside `staged` kept).
    // A reader never sees the owner's devices half gone, and ids it holds of devices still there stay good.
    void replaceOwner(std::string_view owner, const DeviceRegistry& staged);
    void clear();

private:
    struct Iface {
        std::string classGuid;  // lower-cased
        DeviceInterface iface;
        std::string owner;
    };
    struct ClassKey {
        std::string owner;
        std::map<std::string, std::string> values;  // lower-cased name → value
    };
    mutable std::mutex mutex_;
    const DeviceNode* find(DeviceNodeId id) const;  // with mutex_ held
    void removeOwnerLocked(std::string_view owner);

    std::map<DeviceNodeId, DeviceNode> nodes_;  // in insertion order: ids only grow
    DeviceNodeId nextId_ = 0;
    std::vector<Iface> interfaces_;
    std::map<std::string, ClassKey> classKeys_;  // lower-cased path
};

}  // namespace os
