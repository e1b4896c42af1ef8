/*
 * Prints camera identity records as aligned text or JSON, for the whole bus or for one serial
 * number. Both commands take the records from enumerate, which wraps the public SDK call and
 * reports problems on standard error, and add readable speed names, type names and the GUID. The
 * GUID comes from the bus master's camera objects, so list and info hold a ZYNSingletonRef from
 * before enumerate until the last line is printed. They return 0 on success and 1 on failure.
 */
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
#include "core/model/zyncamerainfo.h"
#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "os/device.h"

namespace {

// The cameras as a host sees them. Devices that did not come up as cameras are named on standard
// error; the others are still listed.
bool enumerate(std::vector<CameraInfo>& out) {
    ZYNSingletonRef<ZYNBusMaster> master;  // kept across the calls, to ask it what it refused
    // The first call offers no room and learns the count; the vector still has one element so that
    // data() is a real pointer.
    std::uint32_t count = 0;
    std::vector<CameraInfo> infos(1);
    VistrelResult r = vistrelEnumerateCameras(infos.data(), &count);
    if (r == VistrelBufferTooSmall) {
        infos.resize(count);
        r = vistrelEnumerateCameras(infos.data(), &count);
    }
    // Refused devices are named before the error checks, so they show even when the enumeration
    // fails.
    for (const ZYNDriverInfo& refused : master->refusedRecords()) {
        char node[24] = "";
        if (refused.deviceKind == VistrelDeviceKindAdapter1394b)
            std::snprintf(node, sizeof node, " (node 0x%04X)", refused.nodeId);
        std::fprintf(stderr, "zyncam: the device at %s%s did not answer as a camera and is left out\n",
                     refused.devicePath.c_str(), node);
    }
    // Tested before r: a driver that could not be set up fails the command whatever the
    // enumeration returned.
    if (const std::string why = os::driverLoadError(); !why.empty()) {
        std::fprintf(stderr, "zyncam: the camera driver could not be set up (the reason is above)\n");
        return false;
    }
    if (r != VistrelOk) {
        std::fprintf(stderr, "zyncam: camera enumeration failed: %s\n", cli::resultText(r).c_str());
        return false;
    }
    // Cuts the vector to the cameras found: on an empty bus this removes the one blank element it
    // began with. The caller's vector changes only on success.
    infos.resize(count);
    out = std::move(infos);
    return true;
}

// Each known value is a single bit, the speed in units of S100; 0 or a combination such as 3 gives
// "?".
const char* speedText(std::uint32_t value) {
    switch (value) {
        case 1:
            return "S100";
        case 2:
            return "S200";
        case 4:
            return "S400";
        case 8:
            return "S800";
        case 16:
            return "S1600";
        case 32:
            return "S3200";
        default:
            return "?";
    }
}

// The camera type's family name, beside its number.
std::string typeName(std::int32_t type) {
    std::string name;
    // The last entry of a number is its plain name ("Zentorbal3" after "Zentorbal QV3").
    for (const auto* e = zyn::identity::kCameraTypes; e->name[0] != 0; ++e)
        if (e->type == type) name = e->name;
    return name.empty() ? "unknown" : name;
}

// The 64-bit GUID of the camera's configuration ROM: vendor id, chip id high and low.
std::string guidText(std::uint32_t serial) {
    // The GUID needs the camera object, found by serial number; without one the text is empty, and
    // the callers print it as it is.
    ZYNSingletonRef<ZYNBusMaster> master;
    const ZYNCamera* camera = master->GetCameraBySerial(serial);
    if (!camera) return "";
    const auto& rom = camera->info().romDirectories();
    char text[24];
    // Six, two and eight hex digits make 16 characters and a terminator, within the 24. Vendor
    // 0xABCDEF, high 0x12 and low 0x34 give ABCDEF1200000034.
    std::snprintf(text, sizeof text, "%06X%02X%08X", rom.vendorId & 0xFFFFFF, rom.chipIdHigh & 0xFF, rom.chipIdLow);
    return text;
}

// Shared by both commands so that their JSON keys agree. iidcVersion stays the raw number, such as
// 132, where the text of info shows 1.32.
cli::Json cameraJson(const CameraInfo& c) {
    return {{"serial", c.serialNumber},
            {"guid", guidText(c.serialNumber)},
            {"model", c.modelName},
            {"vendor", c.vendorName},
            {"type", c.cameraType},
            {"typeName", typeName(c.cameraType)},
            {"colour", c.isColor},
            {"sensor", c.sensorDescription},
            {"resolution", c.sensorResolution},
            {"iidcVersion", c.dcamVersion},
            {"bus", c.busIndex},
            {"node", c.nodeNumber},
            {"maximumSpeed", speedText(c.maximumSpeed)},
            {"asynchronousSpeed", speedText(c.asynchronousSpeed)},
            {"isochronousSpeed", speedText(c.isochronousSpeed)}};
}

int list() {
    ZYNSingletonRef<ZYNBusMaster> master;  // the cameras enumerated stay for their GUIDs
    std::vector<CameraInfo> cams;
    if (!enumerate(cams)) return 1;
    // JSON comes before the empty test, so a bus without cameras still gives a document, with an
    // empty array.
    if (cli::json()) {
        cli::Json all = cli::Json::array();
        for (std::size_t i = 0; i < cams.size(); ++i) {
            cli::Json j{{"index", i}};
            j.update(cameraJson(cams[i]));
            all.push_back(j);
        }
        cli::printJson({{"cameras", all}});
        return 0;
    }
    if (cams.empty()) {
        std::printf("no cameras\n");
        return 0;
    }
    // The column widths here are repeated in the row format below; change both together.
    std::printf("%-3s %-10s %-16s %-24s %-17s %-6s %-4s %-4s %-6s %-5s %s\n", "#", "serial", "guid", "model", "type",
                "colour", "bus", "node", "speed", "iidc", "sensor");
    for (std::size_t i = 0; i < cams.size(); ++i) {
        const CameraInfo& c = cams[i];
        const std::string type = std::to_string(c.cameraType) + " " + typeName(c.cameraType);
        std::printf("%-3zu %-10u %-16s %-24s %-17s %-6s %-4d %-4u %-6s %-5u %s\n", i, c.serialNumber,
                    guidText(c.serialNumber).c_str(), c.modelName, type.c_str(), c.isColor ? "yes" : "no",
                    c.busIndex, c.nodeNumber, speedText(c.maximumSpeed), c.dcamVersion, c.sensorResolution);
    }
    return 0;
}

// Enumerates the whole bus and picks the record out, so refused devices are reported here too.
int info(std::uint32_t serial) {
    ZYNSingletonRef<ZYNBusMaster> master;
    std::vector<CameraInfo> cams;
    if (!enumerate(cams)) return 1;
    for (const CameraInfo& c : cams) {
        if (c.serialNumber != serial) continue;
        if (cli::json()) {
            cli::printJson(cameraJson(c));
            return 0;
        }
        std::printf("serial number       %u\n", c.serialNumber);
        std::printf("GUID                %s\n", guidText(c.serialNumber).c_str());
        std::printf("model               %s\n", c.modelName);
        std::printf("vendor              %s\n", c.vendorName);
        std::printf("camera type         %d (%s)\n", c.cameraType, typeName(c.cameraType).c_str());
        std::printf("colour              %s\n", c.isColor ? "yes" : "no");
        std::printf("sensor              %s\n", c.sensorDescription);
        std::printf("resolution          %s\n", c.sensorResolution);
        // The version is held in hundredths: 132 prints as 1.32, and %02u keeps the zero when 104
        // prints as 1.04.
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
                "One line each: index, serial number, GUID, model, camera type (number and name), colour, bus,\n"
                "node, maximum speed, IIDC version and sensor resolution. A device that does not answer as a camera is named on\n"
                "standard error and left out.");
    cli::addJson(*list);
    list->footer("Examples:\n  zyncam list\n  zyncam list --json");
    // The local pointers list and info hide the functions of the same names, hence the :: in the
    // lambdas.
    cli::onRun(*list, [] { return ::list(); });

    CLI::App* info = app.add_subcommand(
        "info", "Shows the identity record of one camera.\n"
                "Of the camera with this serial number: serial number, model, vendor, camera type, colour,\n"
                "sensor and resolution, IIDC version, bus index and node number, maximum, asynchronous and\n"
                "isochronous speeds.");
    // The option writes into this string when the command line is parsed, after this function has
    // returned; the lambda's copy of the pointer keeps it alive until the command runs.
    auto serial = std::make_shared<std::string>();
    cli::addSerial(*info, *serial);
    cli::addJson(*info);
    info->footer("Examples:\n  zyncam info 7100001\n  zyncam info 7100001 --json");
    cli::onRun(*info, [serial] { return ::info(cli::toNumber32(*serial)); });
}
