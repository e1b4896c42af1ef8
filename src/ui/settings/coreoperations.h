// Stream operations of the camera core as the settings pages call them. An SDK without streams lacks
// them; they are referenced weakly so such an SDK still loads, and callers test for them (a missing
// vistrelStop means no camera can be streaming).
//
// A weak reference does not pull an object out of a static archive: a program that links the core
// statically gets these only when something else in it references them.
#pragma once

#include <zyn/vistrel.h>

#pragma weak vistrelStop
#pragma weak vistrelRestart

namespace settings {

template <typename... Params, typename... Args>
VistrelResult coreCall(VistrelResult (*operation)(Params...), Args... args) {
    return operation ? operation(args...) : VistrelResult{VistrelNotSupported};
}

}  // namespace settings
