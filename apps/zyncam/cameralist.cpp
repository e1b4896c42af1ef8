/*
 * Walks the device registry kind by kind and turns the interfaces that pass the path filter into
 * ListedCamera entries. Kind 3 is an adapter that can yield several cameras, one per node, while
 * kind 5 has a fixed bus index and its own identity call. Bus index and node id are settled before
 * the identity is read, since the ROM is addressed by path and node id. A camera whose identity
 * cannot be read is still listed, with the driver's code in status.
 */
#include "cameralist.h"

#include <cctype>

#include "driver/abi.h"
#include "driver/interface.h"
#include "os/deviceregistry.h"

namespace abi = zyn::abi;

namespace {

constexpr std::uint32_t kStandardCommandOffset = 0xF00000;

// The cast to unsigned char matters because std::tolower is undefined for negative values other
// than EOF, which bytes above 127 can be.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives the host controller's position within its class: a device directly under the third
// controller gets 2. Only direct children are compared, ignoring case, and -1 means that none
// matched.
int busIndexOf(std::uint32_t kind, const std::string& instanceId) {
    if (kind == 5) return 0;
    auto& reg = os::DeviceRegistry::instance();
    const std::string_view cls = kind == 4 ? abi::kClassUsbHostController : abi::kClass1394HostController;
    int index = -1, i = 0;
    for (os::DeviceNodeId c : reg.devicesOfClass(cls)) {
        for (os::DeviceNodeId k = reg.firstChild(c); k != os::kNoDeviceNode; k = reg.nextSibling(k)) {
            auto node = reg.node(k);
            if (node && lower(node->instanceId) == lower(instanceId)) index = i;
        }
        ++i;
    }
    return index;
}

void readIdentity(ListedCamera& c) {
    if (c.kind == 5) {
        double chip = 0;
        char vendor[256] = {}, model[256] = {};
        std::uint32_t vl = sizeof vendor, ml = sizeof model;
        c.status = DriverReadNodeDescription(c.path.c_str(), 0, &chip, vendor, &vl, model, &ml);
        c.serial = static_cast<std::uint32_t>(chip);
        c.vendor = vendor;
        c.model = model;
        c.vendorId = abi::kMakerVendorId;
        c.commandOffset = kStandardCommandOffset;
        return;
    }
    // The first call passes no buffers and only fetches the text sizes; the second fills zeroed
    // buffers one byte longer than those.
    std::uint32_t vs = 0, ms = 0;
    c.status = DriverGetConfigRomParts(c.path.c_str(), c.nodeId, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &vs, &ms);
    if (c.status) return;
    std::vector<char> vendor(vs + 1), model(ms + 1);
    c.status = DriverGetConfigRomParts(c.path.c_str(), c.nodeId, &c.commandOffset, &c.vendorId, &c.serial,
                                       vendor.data(), model.data(), &vs, &ms);
    c.vendor = vendor.data();
    c.model = model.data();
}

}  // namespace

bool CameraList::usablePath(const std::string& path) {
    const std::string p = lower(path);
    struct Rule {
        std::string_view first, second;
    };
    const Rule rules[] = {
        {"camera_synchronizer", {}}, {"usb", abi::kUsbVendorFirst}, {"usb", abi::kUsbVendorSecond}};
    // A path that matches no rule is usable. A usb path with the second vendor fails the first usb
    // rule, which only clears the flag, and is accepted by the next, so a mismatch must not end
    // the loop.
    bool usable = true;
    for (const Rule& r : rules) {
        if (p.find(r.first) == std::string::npos) continue;
        if (!r.second.empty() && p.find(r.second) != std::string::npos) return true;
        usable = false;
    }
    return usable;
}

std::vector<ListedCamera> CameraList::find() {
    std::vector<ListedCamera> out;
    auto& reg = os::DeviceRegistry::instance();
    for (std::uint32_t kind = 0; kind < abi::kDeviceKindClasses.size(); ++kind) {
        os::DeviceInterface iface;
        for (std::uint32_t i = 0; reg.interfaceAt(abi::kDeviceKindClasses[kind], i, iface) == 0; ++i) {
            if (!usablePath(iface.path)) continue;
            if (kind == 3) {
                std::uint32_t a = 0, b = 1023, c = 0;
                if (DriverGetAdapterBusInfo(iface.path.c_str(), &a, &b, &c)) b = 1023;
                std::uint16_t node = 0;
                for (std::uint8_t n = 0;
                     n < 64 && DriverEnumerateAdapterNode(n, iface.path.c_str(), &node) == 0; ++n) {
                    ListedCamera cam;
                    cam.path = iface.path;
                    cam.kind = kind;
                    cam.nodeId = node;
                    cam.busIndex = static_cast<int>(b);
                    readIdentity(cam);
                    out.push_back(cam);
                }
                continue;
            }
            auto node = reg.node(iface.node);
            ListedCamera cam;
            cam.path = iface.path;
            cam.kind = kind;
            cam.busIndex = busIndexOf(kind, node ? node->instanceId : std::string());
            if (cam.busIndex < 0) continue;  // under no host controller: not a camera on a bus
            if (DriverGetNodeId(iface.path.c_str(), &cam.nodeId)) continue;
            readIdentity(cam);
            out.push_back(cam);
        }
    }
    return out;
}
