// The other process of the bus page tests:
//   logpeer traffic SERIAL N   N register transfers on a simulated camera with that serial (reads,
//                              writes and a block read in turn), then DONE
//   logpeer hold SERIAL        hold the camera's slot, print READY, keep it until standard input closes
//   logpeer flood SERIAL N [R] send N READ records to the camera's slot as fast as it can (or at R
//                              records per second), then DONE and the seconds it took
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/events/zynmessagemanager.h"
#include "core/zyncamerareg.h"
#include "sim/driver/testbus.h"

namespace {

int traffic(std::uint32_t serial, long count) {
    sim::TestBus bus{{"colour-f7", serial}};
    ZYNCameraReg reg;
    reg.setDevicePath(bus.path(0).c_str());
    reg.setNodeId(bus.nodeId(0));
    reg.setCommandBase(0xF0F00000);
    reg.setCameraName("Peer, camera \"one\"");  // a name that needs quoting in the log file
    reg.setSerialNumber(serial);
    reg.setBusIndex(0);
    for (long i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        switch (i % 3) {
            case 0:
                reg.ReadQuadlet(0x400, &value);
                break;
            case 1:
                reg.WriteQuadlet(0x800, static_cast<std::uint32_t>(i), false);
                break;
            default: {
                std::uint32_t block[2] = {};
                reg.ReadBlock(0xF0F00800, 0xFFFF, block, 2);
            }
        }
    }
    std::printf("DONE\n");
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

int flood(ZYNMessageManager& m, std::uint32_t serial, long count, long rate) {
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < count; ++i) {
        if (rate > 0 && i % 100 == 0) {
            // Paced in steps of 100 records: the step's due time, then a burst.
            const auto due =
                start + std::chrono::nanoseconds(static_cast<long long>(i) * 1000000000LL / rate);
            while (std::chrono::steady_clock::now() < due) {
            }
        }
        m.sendRead("flood", serial, 0, 1, 0xF0F00000u + 4u * static_cast<std::uint32_t>(i % 1024),
                   static_cast<std::uint32_t>(i), 0);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("DONE %.6f\n", took.count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    const auto serial = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const long count = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    if (mode == "traffic") return traffic(serial, count);
    ZYNSingletonRef<ZYNMessageManager> manager;
    if (mode == "hold") return hold(*manager.get(), serial);
    if (mode == "flood")
        return flood(*manager.get(), serial, count, argc > 4 ? std::strtol(argv[4], nullptr, 10) : 0);
    return 2;
}
