// The core operations the pages of the image settings call beyond the property manager's, referenced
// weakly like those (see ui/settings/coreoperations.h): an SDK without one still loads, and the call
// through settings::coreCall reports "not supported" (19).
#pragma once

#include "ui/settings/coreoperations.h"

#pragma weak vistrelGetCameraInfo
#pragma weak vistrelGetColorProcessingMethod
#pragma weak vistrelSetColorProcessingMethod
#pragma weak vistrelSetSensorFilters
#pragma weak vistrelEnableSensorFilters
#pragma weak vistrelIsVideoModeSupported
#pragma weak vistrelCheckVideoModeBandwidth
#pragma weak vistrelGetBusSpeeds
#pragma weak vistrelReadRegister
#pragma weak vistrelWriteRegister
#pragma weak vistrelWriteRegisterBlock
#pragma weak vistrelGetCustomImageInfo
#pragma weak vistrelGetCustomImageModeRecord
#pragma weak vistrelGetCustomImageSettings
#pragma weak vistrelGetVideoModeAndFrameRate
#pragma weak vistrelSetCustomImageSettings
#pragma weak vistrelQueryCustomImage
#pragma weak vistrelStartCustomImage
#pragma weak vistrelStartCustomImageLockLatest
#pragma weak vistrelStartLockLatest
#pragma weak vistrelStartWithMode
// The camera core's operations that the register, trigger, look-up table, imaging and memory pages call
// beyond those of the settings framework. They come from the host's SDK and are referenced weakly, so
// an SDK that lacks one still loads; a missing operation reports "not supported" (19) through coreCall.
#pragma once

#include <zyn/vistrel.h>

#include "ui/settings/coreoperations.h"

#pragma weak vistrelReadRegister
#pragma weak vistrelWriteRegister
#pragma weak vistrelReadRegisterBlock
#pragma weak vistrelWriteRegisterBlock
#pragma weak vistrelGetRegisterName
#pragma weak vistrelGetCameraInfo
#pragma weak vistrelQueryTrigger
#pragma weak vistrelGetTrigger
#pragma weak vistrelSetTrigger
#pragma weak vistrelFireSoftwareTrigger
#pragma weak vistrelQueryLookUpTable
#pragma weak vistrelEnableLookUpTable
#pragma weak vistrelGetLookUpTableChannel
#pragma weak vistrelSetLookUpTableChannel

namespace settings {

// The register name, or "Unknown" when the SDK has no name table.
inline const char* registerName(std::uint16_t offset) {
    return vistrelGetRegisterName ? vistrelGetRegisterName(offset) : "Unknown";
}

}  // namespace settings
