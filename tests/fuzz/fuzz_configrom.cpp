// Configuration ROM images of any content, served by a simulated camera: the bus master's refresh
// reads each camera's identity from them, then the enumeration, DriverReadNodeDescription (sizes
// first, then into buffers) and the initialisation by serial number.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "driver/interface.h"
#include "sim/camera/simcamera.h"
#include "sim/driver/testbus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4 * 256) return 0;  // the ROM region holds 256 quadlets
    sim::BusDescription description;
    sim::CameraSpec setup;
    setup.profile = "mono-fixed";
    setup.configRom.resize((size + 3) / 4);
    if (size) std::memcpy(setup.configRom.data(), data, size);
    description.cameras.push_back(setup);
    std::string error;
    auto cameras = sim::buildCameras(description, &error);
    if (cameras.empty()) return 0;
    sim::TestBus bus(std::move(cameras));

    ZYNCameraContext ctx;
    (void)ctx.busMaster->Refresh();
    CameraInfo infos[4];
    std::uint32_t count = 4;
    (void)vistrelEnumerateCameras(infos, &count);

    const std::string path = bus.path(0);
    double chipLow = 0;
    std::uint32_t vendorLength = 0, modelLength = 0;
    if (DriverReadNodeDescription(path.c_str(), bus.nodeId(0), &chipLow, nullptr, &vendorLength, nullptr,
                                  &modelLength) == 0) {
        std::vector<char> vendor(vendorLength + 1), model(modelLength + 1);
        vendorLength = static_cast<std::uint32_t>(vendor.size());
        modelLength = static_cast<std::uint32_t>(model.size());
        (void)DriverReadNodeDescription(path.c_str(), bus.nodeId(0), &chipLow, vendor.data(), &vendorLength,
                                        model.data(), &modelLength);
    }
    if (vistrelInitializeFromSerialNumber(&ctx, bus.camera(0).identity().serial) == 0) {
        CameraInfo info;
        (void)vistrelGetCameraInfo(&ctx, &info);
    }
    return 0;
}
