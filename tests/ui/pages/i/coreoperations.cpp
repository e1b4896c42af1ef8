// The pages reach the core's operations through weak references, and a weak reference does not pull
// an object out of a static archive. These strong references bring every operation the pages call
// into the test, as the SDK's shared library provides them to the real library.
#include <zyn/vistrel.h>

namespace pagetest {

extern const void* const kCoreOperations[];
const void* const kCoreOperations[] = {
    reinterpret_cast<const void*>(&vistrelGetCameraInfo),
    reinterpret_cast<const void*>(&vistrelGetColorProcessingMethod),
    reinterpret_cast<const void*>(&vistrelSetColorProcessingMethod),
    reinterpret_cast<const void*>(&vistrelSetSensorFilters),
    reinterpret_cast<const void*>(&vistrelEnableSensorFilters),
    reinterpret_cast<const void*>(&vistrelIsVideoModeSupported),
    reinterpret_cast<const void*>(&vistrelCheckVideoModeBandwidth),
    reinterpret_cast<const void*>(&vistrelGetVideoModeAndFrameRate),
    reinterpret_cast<const void*>(&vistrelSetVideoModeAndFrameRate),
    reinterpret_cast<const void*>(&vistrelGetBusSpeeds),
    reinterpret_cast<const void*>(&vistrelReadRegister),
    reinterpret_cast<const void*>(&vistrelWriteRegister),
    reinterpret_cast<const void*>(&vistrelWriteRegisterBlock),
    reinterpret_cast<const void*>(&vistrelGetCustomImageInfo),
    reinterpret_cast<const void*>(&vistrelGetCustomImageModeRecord),
    reinterpret_cast<const void*>(&vistrelGetCustomImageSettings),
    reinterpret_cast<const void*>(&vistrelSetCustomImageSettings),
    reinterpret_cast<const void*>(&vistrelQueryCustomImage),
    reinterpret_cast<const void*>(&vistrelStartCustomImage),
    reinterpret_cast<const void*>(&vistrelStartCustomImageLockLatest),
    reinterpret_cast<const void*>(&vistrelStartLockLatest),
    reinterpret_cast<const void*>(&vistrelStop),
    reinterpret_cast<const void*>(&vistrelRestart),
    reinterpret_cast<const void*>(&vistrelQueryProperty),
    reinterpret_cast<const void*>(&vistrelGetProperty),
    reinterpret_cast<const void*>(&vistrelSetProperty),
};

}  // namespace pagetest
