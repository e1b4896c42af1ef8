#include "simcommands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "os/device.h"
#include "sim/driver/simulatedsystem.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: zyncam sim status | reset | unplug SERIAL | replug SERIAL\n");
    return 2;
}

bool serialOf(const char* text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text || *end != 0 || v > 0xFFFFFFFFul) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// This process's view of the shared bus, as the driver loaded it.
sim::SimulatedSystem* system() {
    os::ensureDriversLoaded();
    return sim::SimulatedSystem::current();
}

int status() {
    sim::SimulatedSystem* sys = system();
    sim::SharedBus* bus = sys != nullptr ? sys->sharedBus() : nullptr;
    if (bus == nullptr) {
        std::fprintf(stderr, "zyncam: the simulated bus cannot be used (see the message above)\n");
        return 1;
    }
    const sim::SharedBusStatus s = bus->status();
    std::printf("bus          %s\n", s.file.c_str());
    std::printf("description  %s\n", s.description.c_str());
    std::printf("power cycles %llu\n", static_cast<unsigned long long>(s.powerCycles));
    std::printf("cameras:\n  %-10s %-24s %-10s %s\n", "serial", "model", "state", "writes");
    for (std::size_t i = 0; i < s.cameras.size(); ++i) {
        const auto& c = s.cameras[i];
        const std::string model = i < sys->driver().cameraCount() ? sys->driver().camera(i).identity().modelName : "";
        std::printf("  %-10u %-24s %-10s %llu\n", c.serial, model.c_str(), c.plugged ? "plugged" : "unplugged",
                    static_cast<unsigned long long>(c.writes));
    }
    std::printf("channels:\n");
    if (s.channels.empty()) std::printf("  none held\n");
    for (const auto& ch : s.channels)
        std::printf("  %s bus %u channel %u  camera %u  bandwidth %u  process %d\n", ch.usb ? "USB" : "1394",
                    ch.bus, ch.channel, ch.serial, ch.bandwidth, ch.pid);
    return 0;
}

int reset() {
    std::string error;
    if (!sim::SharedBus::resetConfigured(&error)) {
        std::fprintf(stderr, "zyncam: %s\n", error.c_str());
        return 1;
    }
    std::printf("simulated bus reset: every camera powered off and on, factory defaults\n");
    return 0;
}

int plug(const char* serialText, bool in) {
    std::uint32_t serial = 0;
    if (!serialOf(serialText, serial)) return usage();
    sim::SimulatedSystem* sys = system();
    if (sys == nullptr || sys->sharedBus() == nullptr) {
        std::fprintf(stderr, "zyncam: the simulated bus cannot be used (see the message above)\n");
        return 1;
    }
    if (sys->driver().cameraIndex(serial) < 0) {
        std::fprintf(stderr, "zyncam: no camera %u on the simulated bus ('zyncam sim status' lists them)\n", serial);
        return 1;
    }
    if (!(in ? sys->replug(serial) : sys->unplug(serial))) {
        std::fprintf(stderr, "zyncam: camera %u is already %s\n", serial, in ? "plugged in" : "unplugged");
        return 1;
    }
    std::printf("camera %u %s\n", serial, in ? "plugged in" : "unplugged");
    return 0;
}

}  // namespace

int SimCommands::run(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "sim") != 0) return -1;
    if (argc == 3 && std::strcmp(argv[2], "status") == 0) return status();
    if (argc == 3 && std::strcmp(argv[2], "reset") == 0) return reset();
    if (argc == 4 && std::strcmp(argv[2], "unplug") == 0) return plug(argv[3], false);
    if (argc == 4 && std::strcmp(argv[2], "replug") == 0) return plug(argv[3], true);
    return usage();
}
