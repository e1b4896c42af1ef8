// The camera context this SDK creates for hosts: a context of kind 1 (or another kind the host asks
// for). Its automatic software white balance runs on the frames the host grabs (vistrelGrabImage).
#pragma once

#include "core/zyncameracontext.h"

class VistrelSdkContext : public ZYNCameraContext {
  public:
    explicit VistrelSdkContext(std::uint32_t kind = VistrelContextKindVistrel) : ZYNCameraContext(kind) {}
};
