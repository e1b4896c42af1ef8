// The cameras the tool can talk to, found the way the bus enumeration finds them: the device
// interfaces of the six classes, the path filter, the host controller each hangs under, the cameras
// behind adapters by node, and each camera's configuration ROM parts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ListedCamera {
    std::string path;
    std::uint32_t kind = 0;
    std::uint16_t nodeId = 0;
    int busIndex = -1;
    std::uint32_t serial = 0;  // the ROM's chip id low
    std::uint32_t vendorId = 0;
    std::uint32_t commandOffset = 0;  // bytes from 0xF0000000
    std::string vendor, model;
    std::uint32_t status = 0;  // non-zero: the ROM could not be read
};

class CameraList {
  public:
    static std::vector<ListedCamera> find();
    static bool usablePath(const std::string& path);
    // The command register base as an absolute address low part.
    static std::uint32_t commandBase(const ListedCamera& c) { return 0xF0000000u + c.commandOffset; }
};
