// The other process of the slot tests:
//   slotpeer listen SERIAL N   hold the camera's slot, print READY, then each of N records as hex
//   slotpeer hold SERIAL       hold the slot, print READY, keep it until standard input closes
//   slotpeer try SERIAL        print the result of creating the slot (closing it again at once)
//   slotpeer traffic SERIAL    read registers of a simulated camera with that serial, print DONE
//   slotpeer stuck 0           take the singleton mutex, print LOCKED, keep it until standard input closes
// REFUSED <code> instead of READY when the slot cannot be created.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/events/zynmessagemanager.h"
#include "core/zyncamerareg.h"
#include "os/sync.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

namespace {

int listen(ZYNMessageManager& m, std::uint32_t serial, long count) {
    if (std::uint32_t r = m.createSlot(serial)) {
        std::printf("REFUSED %u\n", r);
        return 3;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    os::Event event(os::EventReset::Manual);
    os::Overlapped ov(&event);
    BusEventRecord record{};
    for (long i = 0; i < count; ++i) {
        if (m.readSlot(serial, &record, &ov) != 0) return 4;
        if (ov.wait(std::chrono::milliseconds(10000)) != os::WaitResult::Signalled || ov.status() != 0)
            return 5;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
        for (std::size_t b = 0; b < sizeof record; ++b) std::printf("%02x", bytes[b]);
        std::printf("\n");
        std::fflush(stdout);
    }
    m.closeSlot(serial);
    return 0;
}

int hold(ZYNMessageManager& m, std::uint32_t serial) {
    if (std::uint32_t r = m.createSlot(serial)) {
        std::printf("REFUSED %u\n", r);
        return 3;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    char c;
    while (read(0, &c, 1) > 0) {
    }
    m.closeSlot(serial);
    return 0;
}

int traffic(std::uint32_t serial) {
    sim::TestBus bus(simtest::cameras(
        simtest::FakeCamera::make(sim::DeviceKind::ImageClass, serial, 0, "Tessaline TS-11 peer")));
    ZYNCameraReg reg;
    reg.setDevicePath(bus.path(0).c_str());
    reg.setNodeId(bus.nodeId(0));
    reg.setCommandBase(0xF0F00000);
    reg.setCameraName("Tessaline TS-11 peer");
    reg.setSerialNumber(serial);
    reg.setBusIndex(2);
    std::uint32_t value = 0;
    reg.ReadQuadlet(0x400, &value);
    reg.WriteQuadlet(0x800, 0xC0FFEE, false);
    std::uint32_t block[4] = {};
    reg.ReadBlock(0xF0F00800, 0xFFFF, block, 2);
    std::printf("DONE\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const auto serial = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    if (mode == "traffic") return traffic(serial);
    if (mode == "stuck") {
        ZYNSingletonLock lock;
        std::printf("LOCKED\n");
        std::fflush(stdout);
        char c;
        while (::read(0, &c, 1) > 0) {
        }
        return 0;
    }
    ZYNSingletonRef<ZYNMessageManager> manager;
    if (mode == "listen" && argc > 3) return listen(*manager, serial, std::strtol(argv[3], nullptr, 10));
    if (mode == "hold") return hold(*manager, serial);
    if (mode == "try") {
        const std::uint32_t r = manager->createSlot(serial);
        if (r == 0) manager->closeSlot(serial);
        std::printf("%u\n", r);
        return 0;
    }
    return 2;
}
