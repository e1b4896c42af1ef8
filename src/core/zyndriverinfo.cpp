/*
 * Fills a device's description from the system's device registry, finds the host controller it
 * hangs from and composes identifiers for cameras behind adapters. ReadDriverInfo goes from the
 * node's properties to the class key that one of them names. FindBusIndex instead matches on
 * deviceId, which ReadDriverInfo does not set, so the caller must have filled it.
 */
#include "core/zyndriverinfo.h"

#include <strings.h>
#include <cctype>
#include <cstdio>

#include "driver/abi.h"

namespace {

// Missing properties and values read as empty texts; only an unknown node fails.
os::Status readProperty(os::DeviceNodeId node, os::DeviceProperty which, std::string& out) {
    // Clearing first keeps a reused object from showing text of an earlier read.
    out.clear();
    const os::Status s = os::DeviceRegistry::instance().property(node, which, out);
    if (s == os::status::InvalidData) return os::status::Success;
    return s;
}

}  // namespace

std::int32_t ZYNDriverInfo::ReadDriverInfo(os::DeviceNodeId node) {
    deviceNode = node;
    const std::pair<os::DeviceProperty, std::string*> properties[] = {
        {os::DeviceProperty::Class, &setupClass},
        {os::DeviceProperty::ClassGuid, &classGuid},
        {os::DeviceProperty::DeviceDesc, &deviceDesc},
        {os::DeviceProperty::Driver, &driverKey},
        {os::DeviceProperty::EnumeratorName, &enumeratorName},
        {os::DeviceProperty::Manufacturer, &manufacturer},
        {os::DeviceProperty::FriendlyName, &friendlyName},
    };
    // Stops at the first failure: deviceNode and the fields already read are new by then, while
    // the later ones keep their former contents.
    for (const auto& [which, field] : properties)
        if (const os::Status s = readProperty(node, which, *field); s != os::status::Success)
            return -static_cast<std::int32_t>(s);

    // Needs driverKey from the loop above, so the properties must be read before the values.
    classKeyPath = std::string(kClassKeyRoot) + driverKey;
    const std::pair<std::string_view, std::string*> values[] = {
        {"NTMPDriver", &ntmpDriver},          {"InfPath", &infPath},
        {"ProviderName", &providerName},      {"DriverDate", &driverDate},
        {"DriverVersion", &driverVersion},    {"MatchingDeviceId", &matchingDeviceId},
        {"DriverDesc", &driverDesc},          {"Vendor", &vendor},
        {"FriendlyName", &classFriendlyName},
    };
    const auto& reg = os::DeviceRegistry::instance();
    for (const auto& [name, field] : values)
        *field = reg.classKeyValue(classKeyPath, name).value_or(std::string());
    return 0;
}

std::int32_t ZYNDriverInfo::FindBusIndex(std::uint32_t kind) const {
    std::string_view controllers;
    switch (kind) {
        case 5:
            return 0;
        case 0:
        case 1:
        case 2:
            controllers = zyn::abi::kClass1394HostController;
            break;
        case 4:
            controllers = zyn::abi::kClassUsbHostController;
            break;
        default:
            break;  // every class
    }
    const auto& reg = os::DeviceRegistry::instance();
    // Both identifiers are cut to the same length before the caseless comparison, so an overlong
    // one can still match.
    const std::string id = deviceId.substr(0, kMaxDeviceId);
    std::int32_t found = -1;
    std::int32_t i = 0;
    for (os::DeviceNodeId controller : reg.devicesOfClass(controllers)) {
        for (os::DeviceNodeId child = reg.firstChild(controller); child != os::kNoDeviceNode;
             child = reg.nextSibling(child)) {
            const auto n = reg.node(child);
            // The result is the controller's position in the list, not the child's: a match under
            // the third controller gives 2. The search goes on after a hit, so the last match
            // wins, and only direct children are looked at.
            if (n && strcasecmp(n->instanceId.substr(0, kMaxDeviceId).c_str(), id.c_str()) == 0) found = i;
        }
        ++i;
    }
    return found;
}

std::string ZYNDriverInfo::composeAdapterId(std::string_view vendorText, std::string_view model,
                                            std::uint32_t vendorId, std::uint32_t chipIdLow) {
    // Two 32-bit values at eight hex digits each, plus the terminating null.
    char ids[17];
    std::snprintf(ids, sizeof ids, "%08x%08x", vendorId, chipIdLow);
    std::string out = std::string(vendorText) + "&" + std::string(model) + "&" + ids;
    // Runs over the joined text, so the hex digits are raised too: "ab c", "x 1", 0xa1 and 0x2f
    // give "AB_C&X_1&000000A10000002F". The cast to unsigned char is needed because toupper is
    // undefined for negative values other than EOF.
    for (char& c : out) c = c == ' ' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}
