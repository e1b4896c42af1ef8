#include "linuxfw/driverchoice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/device.h"

namespace linuxfw {

namespace {

DriverChoice& chosen() {
    static DriverChoice choice;
    return choice;
}
LinuxFwDriver* installed = nullptr;
constexpr int kLoaderRank = 1;

void loadChosenDriver() {
    DriverChoice& c = chosen();
    c = chooseDriver(Kernel::system(), std::getenv("ZYN_DRIVER"));
    if (c.name == "linux") {
        // Lives until the process ends, as the registry it fills.
        installed = new LinuxFwDriver(Kernel::system());
        installed->install();
        // The watcher must not outlive what it reports to at exit.
        std::atexit([] { installed->stopWatching(); });
    } else {
        // The simulated bus, when the program links it: its loader ranks below this one.
        os::runDriverLoaderBelow(kLoaderRank);
    }
}

// Why the Linux driver finds no camera, from how many /dev/fw* nodes there are.
std::string noCameraAdvice(std::size_t nodes) {
    if (nodes == 0)
        return "no /dev/fw* devices: load the kernel's firewire driver (sudo modprobe firewire-ohci) and check "
               "that the adapter is seen (lspci | grep -i 1394); see docs/linux-firewire.md";
    char text[256];
    std::snprintf(text, sizeof text,
                  "%zu firewire node%s on /dev/fw*, none an IIDC camera: check the camera's cable and power "
                  "(a camera just plugged in takes a moment to appear); see docs/linux-firewire.md",
                  nodes, nodes == 1 ? "" : "s");
    return text;
}

}  // namespace

DriverChoice chooseDriver(Kernel& kernel, const char* asked) {
    DriverChoice c;
    LinuxFwDriver probe(kernel);
    probe.scan();
    c.denied = probe.denied();
    const auto cams = probe.cameras();
    const std::string want = asked ? asked : "";
    char found[96];
    std::snprintf(found, sizeof found, "%zu IIDC camera%s on /dev/fw*", cams.size(), cams.size() == 1 ? "" : "s");
    if (want == "linux" || want == "sim") {
        c.name = want;
        c.reason = "ZYN_DRIVER=" + want + (want == "linux" ? std::string(", ") + found : std::string());
        // Nodes the user may not open come with their own advice.
        if (want == "linux" && cams.empty() && c.denied.empty()) c.advice = noCameraAdvice(kernel.devices().size());
        return c;
    }
    const std::string prefix = want.empty() ? "" : "ZYN_DRIVER=" + want + " is neither linux nor sim; ";
    if (!cams.empty()) {
        c.name = "linux";
        c.reason = prefix + found;
    } else {
        c.name = "sim";
        c.reason = prefix + "no IIDC camera on /dev/fw*";
        if (!c.denied.empty()) c.reason += " that this user may open";
    }
    return c;
}

const DriverChoice& currentChoice() {
    os::ensureDriversLoaded();
    return chosen();
}

std::string choiceLine(const DriverChoice& choice) {
    if (choice.name.empty()) return "driver: none loaded";
    return "driver: " + std::string(choice.name == "linux" ? "linux firewire" : "simulated bus") + " (" +
           choice.reason + ")";
}

std::string permissionAdvice(const DeniedNode& node) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "/dev/fw%d: %s; install the udev rule 60-zynvistrel-firewire.rules (cmake --install puts it "
                  "in lib/udev/rules.d), then unplug and plug the camera, or see docs/linux-firewire.md",
                  node.index, std::strerror(node.error));
    return text;
}

LinuxFwDriver* installedDriver() {
    return installed;
}

}  // namespace linuxfw

// Referenced by the link options of zynlinuxfw, so that every program that links the driver loads
// the chosen one; ranks above the simulator's own loader.
extern "C" __attribute__((used)) const bool zyn_linuxfw_driver_loader =
    (os::setDriverLoader(&linuxfw::loadChosenDriver, linuxfw::kLoaderRank), true);
