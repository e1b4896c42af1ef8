// Names the simulated devices the way the system names real ones: camera instance ids
// ("1394\ZYNETRA&MODEL\<unique id>", "USB\VID_xxxx&PID_xxxx\<serial>") and the interface paths made
// from them; the rules shared with every bus driver are zyn::driver::DeviceNames's.
#pragma once

#include <string>

#include "driver/devicenames.h"
#include "sim/camera/simcamera.h"

namespace sim {

class DeviceNames : public zyn::driver::DeviceNames {
  public:
    static std::string cameraInstanceId(const CameraIdentity& id);
    static std::string cameraPath(const CameraIdentity& id);
};

}  // namespace sim
