#include "sdkcommands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "cli.h"
#include "core/busspeednames.h"
#include "core/zynbusmaster.h"
#include "os/device.h"

namespace {

// The cameras as a host sees them. Devices that did not come up as cameras are named on standard
// error; the others are still listed.
bool enumerate(std::vector<CameraInfo>& out) {
    ZYNSingletonRef<ZYNBusMaster> master;  // kept across the calls, to ask it what it refused
    std::uint32_t count = 0;
    std::vector<CameraInfo> infos(1);
    VistrelResult r = vistrelEnumerateCameras(infos.data(), &count);
    if (r == VistrelBufferTooSmall) {
        infos.resize(count);
        r = vistrelEnumerateCameras(infos.data(), &count);
    }
    for (const ZYNDriverInfo& refused : master->refusedRecords()) {
        char node[24] = "";
        if (refused.deviceKind == VistrelDeviceKindAdapter1394b)
            std::snprintf(node, sizeof node, " (node 0x%04X)", refused.nodeId);
        std::fprintf(stderr, "zyncam: the device at %s%s did not answer as a camera and is left out\n",
                     refused.devicePath.c_str(), node);
    }
    if (const std::string why = os::driverLoadError(); !why.empty()) {
        std::fprintf(stderr, "zyncam: the camera driver could not be set up (the reason is above)\n");
        return false;
    }
    if (r != VistrelOk) {
        std::fprintf(stderr, "zyncam: camera enumeration failed: %s\n", cli::resultText(r).c_str());
        return false;
    }
    infos.resize(count);
    out = std::move(infos);
    return true;
}

const char* speedText(std::uint32_t value) {
    return busSpeedName(value, "?");
}

int list() {
    std::vector<CameraInfo> cams;
    if (!enumerate(cams)) return 1;
    if (cams.empty()) {
        std::printf("no cameras\n");
        return 0;
    }
    std::printf("%-3s %-10s %-24s %-4s %-6s %-4s %-4s %-6s %-5s %s\n", "#", "serial", "model", "type",
                "colour", "bus", "node", "speed", "iidc", "sensor");
    for (std::size_t i = 0; i < cams.size(); ++i) {
        const CameraInfo& c = cams[i];
        std::printf("%-3zu %-10u %-24s %-4d %-6s %-4d %-4u %-6s %-5u %s\n", i, c.serialNumber, c.modelName,
                    c.cameraType, c.isColor ? "yes" : "no", c.busIndex, c.nodeNumber,
                    speedText(c.maximumSpeed), c.dcamVersion, c.sensorResolution);
    }
    return 0;
}

int info(std::uint32_t serial) {
    std::vector<CameraInfo> cams;
    if (!enumerate(cams)) return 1;
    for (const CameraInfo& c : cams) {
        if (c.serialNumber != serial) continue;
        std::printf("serial number       %u\n", c.serialNumber);
        std::printf("model               %s\n", c.modelName);
        std::printf("vendor              %s\n", c.vendorName);
        std::printf("camera type         %d\n", c.cameraType);
        std::printf("colour              %s\n", c.isColor ? "yes" : "no");
        std::printf("sensor              %s\n", c.sensorDescription);
        std::printf("resolution          %s\n", c.sensorResolution);
        std::printf("IIDC version        %u.%02u\n", c.dcamVersion / 100, c.dcamVersion % 100);
        std::printf("bus index           %d\n", c.busIndex);
        std::printf("node number         %u\n", c.nodeNumber);
        std::printf("maximum speed       %s\n", speedText(c.maximumSpeed));
        std::printf("asynchronous speed  %s\n", speedText(c.asynchronousSpeed));
        std::printf("isochronous speed   %s\n", speedText(c.isochronousSpeed));
        return 0;
    }
    std::fprintf(stderr, "zyncam info: SERIAL: no camera with serial number %u ('zyncam list' shows them)\n", serial);
    return 1;
}

}  // namespace

void addSdkCommands(CLI::App& app) {
    CLI::App* list = app.add_subcommand(
        "list", "Lists the cameras the SDK finds on the bus.\n"
                "One line each: index, serial number, model, camera type, colour, bus, node, maximum speed,\n"
                "IIDC version and sensor resolution. A device that does not answer as a camera is named on\n"
                "standard error and left out.");
    list->footer("Example:\n  zyncam list");
    cli::onRun(*list, [] { return ::list(); });

    CLI::App* info = app.add_subcommand(
        "info", "Shows the identity record of one camera.\n"
                "Of the camera with this serial number: serial number, model, vendor, camera type, colour,\n"
                "sensor and resolution, IIDC version, bus index and node number, maximum, asynchronous and\n"
                "isochronous speeds.");
    auto serial = std::make_shared<std::string>();
    cli::addSerial(*info, *serial);
    info->footer("Example:\n  zyncam info 7100001");
    cli::onRun(*info, [serial] { return ::info(cli::toNumber32(*serial)); });
}
