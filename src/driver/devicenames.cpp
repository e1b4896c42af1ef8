/*
 * Builds device interface paths from instance ids and class GUIDs, and folds or compares names by
 * hand-written ASCII rules that do not depend on the locale, except when upper-casing.
 */
#include "driver/devicenames.h"

#include <cctype>

#include "driver/abi.h"

namespace zyn::driver {

std::string DeviceNames::lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool DeviceNames::samePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string DeviceNames::upper(std::string_view s) {
    std::string out(s);
    // The cast matters because toupper does not accept negative values, which a plain char above
    // 127 may be.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string DeviceNames::adapterInstanceId(std::uint32_t bus) {
    return "ZYN1394B\\ADAPTER\\" + std::to_string(bus);
}

std::string DeviceNames::interfacePath(std::string_view instanceId, std::string_view classGuid) {
    std::string path = "\\\\?\\";
    // For bus 0 the adapter id "ZYN1394B\ADAPTER\0" becomes "zyn1394b#adapter#0" once lowered; the
    // GUID is lowered with it.
    for (char c : instanceId) path += c == '\\' ? '#' : c;
    path += '#';
    path += classGuid;
    return lower(path);
}

std::string DeviceNames::adapterPath(std::uint32_t bus) {
    return interfacePath(adapterInstanceId(bus), zyn::abi::kClassMakerAdapter);
}

}  // namespace zyn::driver
