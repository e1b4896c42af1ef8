/*
 * Scans the SDK's list of up to 64 cameras for a serial number; a successful but empty list gives
 * false.
 */
#include <zyn/vistrel.h>

#include "errortext.h"

bool cli::onBus(std::uint32_t serial) {
    CameraInfo cams[64];
    std::uint32_t count = 64;
    bool listed = vistrelEnumerateCameras(cams, &count) != VistrelOk;  // unknown: not claimed absent
    for (std::uint32_t i = 0; i < count && !listed; ++i) listed = cams[i].serialNumber == serial;
    return listed;
}
