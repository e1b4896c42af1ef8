#include "sdkcommands.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zyn/vistrel.h>

namespace {

bool enumerate(std::vector<CameraInfo>& out) {
    std::uint32_t count = 0;
    std::vector<CameraInfo> infos(1);
    VistrelResult r = vistrelEnumerateCameras(infos.data(), &count);
    if (r == VistrelBufferTooSmall) {
        infos.resize(count);
        r = vistrelEnumerateCameras(infos.data(), &count);
    }
    if (r != VistrelOk && !(r == VistrelFailed && count > 0)) {
        std::fprintf(stderr, "zyncam: camera enumeration failed, error code %u\n", r);
        return false;
    }
    infos.resize(r == VistrelOk ? count : 0);
    out = std::move(infos);
    return true;
}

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

int info(const char* serialText) {
    char* end = nullptr;
    const unsigned long serial = std::strtoul(serialText, &end, 0);
    if (!*serialText || *end || serial > 0xFFFFFFFFul) {
        std::fprintf(stderr, "zyncam: '%s' is not a serial number\n", serialText);
        return 2;
    }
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
    std::fprintf(stderr, "zyncam: no camera with serial number %lu\n", serial);
    return 1;
}

}  // namespace

int SdkCommands::run(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "list") == 0) return list();
    if (argc >= 2 && std::strcmp(argv[1], "info") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: zyncam info SERIAL\n");
            return 2;
        }
        return info(argv[2]);
    }
    return -1;
}
