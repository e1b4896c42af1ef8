// The camera core's operations as the settings pages call them. The SDK a host loads may be older than
// this library and lack some operations; they are referenced weakly, so such an SDK still loads and
// the missing operation reports "not supported" (19), which pages show like any failed read.
#pragma once

#include <zyn/vistrel.h>

#pragma weak vistrelQueryProperty
#pragma weak vistrelQueryPropertyAbs
#pragma weak vistrelGetProperty
#pragma weak vistrelGetPropertyAbs
#pragma weak vistrelSetProperty
#pragma weak vistrelSetPropertyAbs
#pragma weak vistrelBroadcastAllProperties
#pragma weak vistrelStop
#pragma weak vistrelRestart
#pragma weak vistrelGetVideoModeAndFrameRate
#pragma weak vistrelSetVideoModeAndFrameRate

namespace settings {

template <typename... Params, typename... Args>
VistrelResult coreCall(VistrelResult (*operation)(Params...), Args... args) {
    return operation ? operation(args...) : VistrelResult{VistrelNotSupported};
}

}  // namespace settings
