// Which driver the process runs on: ZYN_DRIVER=linux|sim, or without it the Linux driver when a
// /dev/fw* node holds an IIDC camera and the simulated bus otherwise. The choice is made once, by
// the driver loader, on the first device access.
#pragma once

#include <string>
#include <vector>

#include "linuxfw/linuxdriver.h"

namespace linuxfw {

struct DriverChoice {
    std::string name;    // "linux" or "sim"
    std::string reason;  // what the choice rests on, for the user
    std::vector<DeniedNode> denied;
    // For the Linux driver with no camera to open: what to look at, for the user; else empty.
    std::string advice;
};

// Decides without installing anything.
DriverChoice chooseDriver(Kernel& kernel, const char* asked);
// The choice the loader made (loading the drivers first when nothing did yet).
const DriverChoice& currentChoice();
// One line for the user: "driver: linux (...)".
std::string choiceLine(const DriverChoice& choice);
// For a node the user may not open: what is wrong and how to mend it.
std::string permissionAdvice(const DeniedNode& node);
// The process's Linux driver, once the loader installed it (else null).
LinuxFwDriver* installedDriver();

}  // namespace linuxfw
