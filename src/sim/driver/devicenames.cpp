/*
 * Builds the instance id of a simulated camera from its identity, in a USB or a 1394 form, and
 * turns that id into the interface path for the camera's device class.
 */
#include "sim/driver/devicenames.h"

#include <cstdio>

#include "driver/abi.h"

namespace sim {

namespace {
constexpr std::string_view kUsbProduct = "PID_0400";
}

std::string DeviceNames::cameraInstanceId(const CameraIdentity& id) {
    char unique[32];
    if (id.kind == DeviceKind::Usb) {
        std::snprintf(unique, sizeof unique, "%08X", id.serial);
        return "USB\\" + upper(zyn::abi::kUsbVendorFirst) + "&" + std::string(kUsbProduct) + "\\" + unique;
    }
    // The masks hold the unique id at 16 hex digits, 6 + 2 + 8, so vendor 0x1234 prints as 001234.
    std::snprintf(unique, sizeof unique, "%06X%02X%08X", id.vendorId & 0xFFFFFF, id.chipIdHigh & 0xFF,
                  id.chipIdLow);
    std::string model = upper(id.modelName);
    for (char& c : model)
        if (c == ' ' || c == '\\' || c == '#') c = '_';
    return "1394\\ZYNETRA&" + model + "\\" + unique;
}

std::string DeviceNames::cameraPath(const CameraIdentity& id) {
    return interfacePath(cameraInstanceId(id),
                         zyn::abi::kDeviceKindClasses[static_cast<std::size_t>(id.kind)]);
}

}  // namespace sim
