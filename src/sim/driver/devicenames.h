// Names the simulated devices the way the system names real ones: device instance ids
// ("1394\ZYNETRA&MODEL\<unique id>", "USB\VID_xxxx&PID_xxxx\<serial>") and interface paths made from
// them ("\\?\" + the instance id with '#' for '\', lower case, then "#{class guid}").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "sim/camera/simcamera.h"

namespace sim {

class DeviceNames {
  public:
    static std::string cameraInstanceId(const CameraIdentity& id);
    static std::string adapterInstanceId(std::uint32_t bus);
    static std::string interfacePath(std::string_view instanceId, std::string_view classGuid);
    static std::string cameraPath(const CameraIdentity& id);
    static std::string adapterPath(std::uint32_t bus);
    static std::string lower(std::string_view s);
    // Paths compare without regard to (ASCII) case, as the system's do.
    static bool samePath(std::string_view a, std::string_view b);
    static std::string upper(std::string_view s);
};

}  // namespace sim
