// Device names as the system writes them, for every bus driver: interface paths made from device
// instance ids ("\\?\" + the instance id with '#' for '\', lower case, then "#{class guid}"), the
// host adapter's names, and the case rules paths compare by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zyn::driver {

class DeviceNames {
  public:
    static std::string adapterInstanceId(std::uint32_t bus);
    static std::string interfacePath(std::string_view instanceId, std::string_view classGuid);
    static std::string adapterPath(std::uint32_t bus);
    static std::string lower(std::string_view s);
    // Paths compare without regard to (ASCII) case, as the system's do.
    static bool samePath(std::string_view a, std::string_view b);
    static std::string upper(std::string_view s);
};

}  // namespace zyn::driver
