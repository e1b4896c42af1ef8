// The pages reference the core's operations weakly (the host's SDK provides them); a static test program
// must name them strongly once so that the linker takes them from the core library.
#include <zyn/vistrel.h>

__attribute__((used)) const void* const gPageCoreOperations[] = {
    reinterpret_cast<const void*>(&vistrelReadRegister),
    reinterpret_cast<const void*>(&vistrelWriteRegister),
    reinterpret_cast<const void*>(&vistrelReadRegisterBlock),
    reinterpret_cast<const void*>(&vistrelWriteRegisterBlock),
    reinterpret_cast<const void*>(&vistrelGetRegisterName),
    reinterpret_cast<const void*>(&vistrelGetCameraInfo),
    reinterpret_cast<const void*>(&vistrelQueryProperty),
    reinterpret_cast<const void*>(&vistrelGetProperty),
    reinterpret_cast<const void*>(&vistrelQueryTrigger),
    reinterpret_cast<const void*>(&vistrelGetTrigger),
    reinterpret_cast<const void*>(&vistrelSetTrigger),
    reinterpret_cast<const void*>(&vistrelFireSoftwareTrigger),
    reinterpret_cast<const void*>(&vistrelQueryLookUpTable),
    reinterpret_cast<const void*>(&vistrelEnableLookUpTable),
    reinterpret_cast<const void*>(&vistrelGetLookUpTableChannel),
    reinterpret_cast<const void*>(&vistrelSetLookUpTableChannel),
};
