#include "os/deviceregistry.h"

#include <algorithm>
#include <cctype>

#include "os/device.h"

namespace os {

namespace {
// The lambda takes unsigned char because tolower is undefined for negative values, which a plain
// char above 127 can have.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}
}  // namespace

DeviceRegistry& DeviceRegistry::instance() {
    // The static is complete before the load starts, so a driver that calls instance() while
    // loading does not re-enter its initialisation.
    static DeviceRegistry registry;
    // Filled by the loaded driver; loading is lazy, so make sure it happened before anyone reads.
    ensureDriversLoaded();
    return registry;
}

// The index counts only interfaces of this class: with entries of classes A, B, A, index 1 of A is
// the third entry. Removing an interface shifts the later ones down, so an index is not a lasting
// handle.
Status DeviceRegistry::interfaceAt(std::string_view classGuid, std::uint32_t index, DeviceInterface& out) const {
    const std::string key = lower(classGuid);
    std::lock_guard lock(mutex_);
    std::uint32_t n = 0;
    for (const Iface& i : interfaces_) {
        if (i.classGuid != key) continue;
        if (n++ == index) {
            out = i.iface;
            return status::Success;
        }
    }
    return status::NoMoreItems;
}

std::vector<DeviceInterface> DeviceRegistry::interfaces(std::string_view classGuid) const {
    const std::string key = lower(classGuid);
    std::lock_guard lock(mutex_);
    std::vector<DeviceInterface> out;
    for (const Iface& i : interfaces_)
        if (i.classGuid == key) out.push_back(i.iface);
    return out;
}

// The pointer leads into nodes_, so it must not be used once mutex_ is released.
const DeviceNode* DeviceRegistry::find(DeviceNodeId id) const {
    const auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : &it->second;
}

std::vector<DeviceNodeId> DeviceRegistry::devicesOfClass(std::string_view classGuid) const {
    const std::string key = lower(classGuid);
    std::lock_guard lock(mutex_);
    std::vector<DeviceNodeId> out;
    for (const auto& [id, node] : nodes_) {
        const auto& guid = node.properties[static_cast<std::size_t>(DeviceProperty::ClassGuid)];
        // A node without a ClassGuid is listed only when the class text is empty.
        if (key.empty() || (guid && lower(*guid) == key)) out.push_back(id);
    }
    return out;
}

std::optional<DeviceNode> DeviceRegistry::node(DeviceNodeId id) const {
    std::lock_guard lock(mutex_);
    const DeviceNode* n = find(id);
    if (!n) return std::nullopt;
    return *n;
}

Status DeviceRegistry::property(DeviceNodeId id, DeviceProperty which, std::string& out) const {
    std::lock_guard lock(mutex_);
    const DeviceNode* n = find(id);
    if (!n) return status::FileNotFound;
    const auto& value = n->properties[static_cast<std::size_t>(which)];
    // An absent property differs from one set to an empty string, which succeeds. On failure out
    // is left as it was.
    if (!value) return status::InvalidData;
    out = *value;
    return status::Success;
}

DeviceNodeId DeviceRegistry::firstChild(DeviceNodeId id) const {
    std::lock_guard lock(mutex_);
    const DeviceNode* n = find(id);
    if (!n) return kNoDeviceNode;
    for (DeviceNodeId c : n->children)
        if (find(c)) return c;
    return kNoDeviceNode;
}

// The order is that of the parent's child list: with children 3, 5, 8, the sibling after 5 is 8,
// and after 8 there is none. Nodes without a parent have no siblings here, even if there are
// several of them.
DeviceNodeId DeviceRegistry::nextSibling(DeviceNodeId id) const {
    std::lock_guard lock(mutex_);
    const DeviceNode* n = find(id);
    if (!n || n->parent == kNoDeviceNode) return kNoDeviceNode;
    const DeviceNode* parent = find(n->parent);
    if (!parent) return kNoDeviceNode;
    const auto& siblings = parent->children;
    auto it = std::find(siblings.begin(), siblings.end(), id);
    if (it == siblings.end()) return kNoDeviceNode;
    for (++it; it < siblings.end(); ++it)
        if (find(*it)) return *it;
    return kNoDeviceNode;
}

std::optional<std::string> DeviceRegistry::classKeyValue(std::string_view keyPath, std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto key = classKeys_.find(lower(keyPath));
    if (key == classKeys_.end()) return std::nullopt;
    auto value = key->second.values.find(lower(name));
    if (value == key->second.values.end()) return std::nullopt;
    return value->second;
}

bool DeviceRegistry::classKeyExists(std::string_view keyPath) const {
    std::lock_guard lock(mutex_);
    return classKeys_.count(lower(keyPath)) != 0;
}

// A parent must be added before its children: an unknown parent id turns the node into a root. The
// caller's child list is dropped, since links are made only as the children themselves are added.
DeviceNodeId DeviceRegistry::addNode(DeviceNode node) {
    std::lock_guard lock(mutex_);
    const DeviceNodeId id = nextId_++;
    node.children.clear();
    auto parent = nodes_.find(node.parent);
    if (parent == nodes_.end()) {
        node.parent = kNoDeviceNode;
    } else {
        parent->second.children.push_back(id);
    }
    nodes_.emplace(id, std::move(node));
    return id;
}

// nullopt removes the property; an unknown id is ignored.
void DeviceRegistry::setProperty(DeviceNodeId id, DeviceProperty which, std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    auto it = nodes_.find(id);
    if (it == nodes_.end()) return;
    it->second.properties[static_cast<std::size_t>(which)] = std::move(value);
}

void DeviceRegistry::addInterface(std::string_view classGuid, std::string path, DeviceNodeId node) {
    std::lock_guard lock(mutex_);
    std::string owner;
    // The interface inherits its node's owner. With an unknown node the owner stays empty, so
    // removing a named owner leaves this interface in place.
    if (const DeviceNode* n = find(node)) owner = n->owner;
    interfaces_.push_back(Iface{lower(classGuid), DeviceInterface{std::move(path), node}, std::move(owner)});
}

// Removes each entry with this path, whatever its class; unlike class texts, paths are compared
// with case.
void DeviceRegistry::removeInterface(std::string_view path) {
    std::lock_guard lock(mutex_);
    interfaces_.erase(std::remove_if(interfaces_.begin(), interfaces_.end(),
                                     [&](const Iface& i) { return i.iface.path == path; }),
                      interfaces_.end());
}

void DeviceRegistry::setClassKeyValue(std::string_view keyPath, std::string_view name, std::string value,
                                      std::string_view owner) {
    std::lock_guard lock(mutex_);
    ClassKey& key = classKeys_[lower(keyPath)];
    // The first non-empty owner keeps the key. Values written later under another owner name join
    // it and go when the first owner is removed.
    if (key.owner.empty()) key.owner = owner;
    key.values[lower(name)] = std::move(value);
}

void DeviceRegistry::removeOwner(std::string_view owner) {
    std::lock_guard lock(mutex_);
    removeOwnerLocked(owner);
}

void DeviceRegistry::replaceOwner(std::string_view owner, const DeviceRegistry& staged) {
    std::scoped_lock lock(mutex_, staged.mutex_);
    // A device still there keeps its node id (found by instance id), so a reader that took an id from
    // the registry before the change still finds its node, parent and properties after it.
    std::map<std::string, DeviceNodeId> kept;
    for (const auto& [id, node] : nodes_)
        if (node.owner == owner) kept.emplace(node.instanceId, id);
    removeOwnerLocked(owner);
    std::map<DeviceNodeId, DeviceNodeId> renumbered;
    for (const auto& [id, node] : staged.nodes_) {
        const auto same = kept.find(node.instanceId);
        renumbered[id] = same != kept.end() ? same->second : nextId_++;
        if (same != kept.end()) kept.erase(same);
    }
    auto mapped = [&](DeviceNodeId id) {
        if (const auto it = renumbered.find(id); it != renumbered.end()) return it->second;
        return nodes_.count(id) != 0 ? id : kNoDeviceNode;
    };
    for (const auto& [id, staging] : staged.nodes_) {
        DeviceNode node = staging;
        node.children.clear();
        node.parent = mapped(staging.parent);
        const DeviceNodeId now = renumbered[id];
        if (auto parent = nodes_.find(node.parent); parent != nodes_.end()) parent->second.children.push_back(now);
        nodes_.emplace(now, std::move(node));
    }
    for (const Iface& i : staged.interfaces_) {
        Iface copy = i;
        copy.iface.node = mapped(i.iface.node);
        interfaces_.push_back(std::move(copy));
    }
    for (const auto& [path, key] : staged.classKeys_) {
        ClassKey& into = classKeys_[path];
        if (into.owner.empty()) into.owner = key.owner;
        for (const auto& [name, value] : key.values) into.values[name] = value;
    }
}

void DeviceRegistry::removeOwnerLocked(std::string_view owner) {
    // Removed nodes go for good (a driver that fills the registry again and again must not make it
    // grow); their ids are never handed out again, and the remaining parents forget them.
    for (auto it = nodes_.begin(); it != nodes_.end();)
        it = it->second.owner == owner ? nodes_.erase(it) : std::next(it);
    for (auto& [id, node] : nodes_)
        std::erase_if(node.children, [&](DeviceNodeId c) { return nodes_.count(c) == 0; });
    interfaces_.erase(std::remove_if(interfaces_.begin(), interfaces_.end(),
                                     [&](const Iface& i) { return i.owner == owner; }),
                      interfaces_.end());
    for (auto it = classKeys_.begin(); it != classKeys_.end();)
        it = it->second.owner == owner ? classKeys_.erase(it) : std::next(it);
}

// nextId_ is not reset, so an id kept from before cannot name a node added afterwards.
void DeviceRegistry::clear() {
    std::lock_guard lock(mutex_);
    nodes_.clear();
    interfaces_.clear();
    classKeys_.clear();
}

}  // namespace os
