// The maker's own registers of a simulated camera (offsets 0x1000 to 0x1FFF from the command base):
// board and sensor words, the stereo cameras' special properties, image format options, GPIO pins,
// PIO, strobes, HDR, frame buffer, user flash, voltages, pixel clock, serial numbers and firmware.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/camera/cameraprofile.h"
#include "sim/camera/registerspace.h"
#include "sim/camera/userflash.h"

namespace sim {

struct CameraCounters {
    std::uint64_t softwareTriggers = 0;
    std::uint64_t retransmitRequests = 0;
    std::uint32_t lastRetransmitImage = 0;
};

class MakerRegisters {
public:
    MakerRegisters(RegisterSpace& space, std::uint32_t base, const CameraProfile& profile, std::uint32_t serial,
                   CameraCounters& counters);

    const UserFlash* flash() const { return flash_.get(); }

private:
    void installGpio(const CameraProfile& profile);
    void installStrobes(const CameraProfile& profile);
    void installHdr(const CameraProfile& profile);
    void installFrameBuffer(const CameraProfile& profile);
    void installFlash(const CameraProfile& profile, std::uint32_t serial);

    RegisterSpace& space_;
    std::uint32_t base_;
    CameraCounters& counters_;
    std::unique_ptr<UserFlash> flash_;
};

}  // namespace sim
