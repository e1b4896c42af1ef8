// The camera context this SDK creates for hosts: a context of kind 1 (or another kind the host asks
// for) whose automatic software white balance works on the context's latest image.
#pragma once

#include "core/zyncameracontext.h"

class VistrelSdkContext : public ZYNCameraContext {
  public:
    explicit VistrelSdkContext(std::uint32_t kind = VistrelContextKindVistrel) : ZYNCameraContext(kind) {}
    // Grey-world gains from the latest image; with no image received yet the gains stay.
    void AutoSoftwareWhiteBalance() override;
};
