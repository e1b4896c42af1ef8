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
#pragma weak vistrelSetCustomImageSettings
#pragma weak vistrelQueryCustomImage
#pragma weak vistrelStartCustomImage
#pragma weak vistrelStartCustomImageLockLatest
#pragma weak vistrelStartLockLatest
#pragma weak vistrelStartWithMode
