// Configuration ROM images of any content, served by a simulated camera and decoded by zyncam rom's
// dump: blocks that point anywhere (outside the ROM, at themselves, in loops) must end the walk, and
// a bus information block shorter than a 1394 node's is always counted as a problem.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cameralist.h"
#include "romdump.h"
#include "sim/camera/simcamera.h"
#include "sim/driver/testbus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 4 * 256) return 0;  // the ROM region holds 256 quadlets
    sim::BusDescription description;
    sim::CameraSpec setup;
    setup.profile = "mono-fixed";  // no serial number: the image is served as it is
    setup.configRom.resize((size + 3) / 4);
    std::memcpy(setup.configRom.data(), data, size);
    description.cameras.push_back(setup);
    std::string error;
    auto cameras = sim::buildCameras(description, &error);
    if (cameras.empty()) return 0;
    sim::TestBus bus(std::move(cameras));

    static std::FILE* sink = std::fopen("/dev/null", "w");
    for (const ListedCamera& camera : CameraList::find()) {
        const int bad = RomDump::print(camera, sink);
        if (bad < -1) __builtin_trap();
        const std::uint32_t infoLength = setup.configRom[0] >> 24;
        if (bad == 0 && infoLength < 4) __builtin_trap();
    }
    return 0;
}
