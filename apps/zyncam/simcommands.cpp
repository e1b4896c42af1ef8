/*
 * Shows and changes the simulated bus that programs share. status and plug go through system(),
 * which loads the driver first: status prints one snapshot of the shared state, with model names
 * from the driver, and plug pulls a camera out or puts it back. reset skips system() and calls the
 * shared bus directly, since it must also work when the state file is unusable. All three return
 * 0, or 1 with a message on standard error.
 */
#include "simcommands.h"

#include <cstdio>
#include <memory>
#include <string>

#include "cli.h"
#include "os/device.h"
#include "sim/driver/simulatedsystem.h"

namespace {

// This process's view of the shared bus, as the driver loaded it.
sim::SimulatedSystem* system() {
    // The drivers are loaded before current() is asked; the result can still be null, which both
    // callers test.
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
    // A bus that could be opened can still report a problem in its status; nothing goes to
    // standard output then.
    const sim::SharedBusStatus s = bus->status();
    if (!s.problem.empty()) {
        std::fprintf(stderr, "zyncam: %s\n", s.problem.c_str());
        return 1;
    }
    if (cli::json()) {
        cli::Json cameras = cli::Json::array(), channels = cli::Json::array();
        // Camera i of the snapshot is matched with camera i of the driver, which supplies the
        // model name; an index past the driver's list gives an empty name instead of a read out of
        // range.
        for (std::size_t i = 0; i < s.cameras.size(); ++i) {
            const auto& c = s.cameras[i];
            cameras.push_back({{"serial", c.serial},
                               {"model", i < sys->driver().cameraCount() ? sys->driver().camera(i).identity().modelName
                                                                         : std::string()},
                               {"plugged", c.plugged},
                               {"writes", c.writes}});
        }
        for (const auto& ch : s.channels) {
            cli::Json j{{"kind", ch.usb ? "USB" : "1394"}, {"bus", ch.bus}, {"channel", ch.channel}};
            // Serial 0 marks a channel taken through the IRM, with no camera to name: the JSON
            // then has a null serial and throughIrm true.
            j["serial"] = ch.serial == 0 ? cli::Json() : cli::Json(ch.serial);
            j["throughIrm"] = ch.serial == 0;
            j["bandwidth"] = ch.bandwidth;
            j["pid"] = ch.pid;
            channels.push_back(j);
        }
        cli::printJson({{"file", s.file}, {"description", s.description}, {"powerCycles", s.powerCycles},
                        {"cameras", cameras}, {"channels", channels}});
        return 0;
    }
    std::printf("bus          %s\n", s.file.c_str());
    std::printf("description  %s\n", s.description.c_str());
    // The cast matches %llu whatever integer type the counter has.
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
    for (const auto& ch : s.channels) {
        // A channel taken through the IRM's registers (a firewire program) names no camera.
        if (ch.serial == 0)
            std::printf("  %s bus %u channel %u  through the IRM  process %d\n", ch.usb ? "USB" : "1394", ch.bus,
                        ch.channel, ch.pid);
        else
            std::printf("  %s bus %u channel %u  camera %u  bandwidth %u  process %d\n", ch.usb ? "USB" : "1394",
                        ch.bus, ch.channel, ch.serial, ch.bandwidth, ch.pid);
    }
    return 0;
}

int reset() {
    // A reset can succeed and still have something to tell: a non-empty replaced is printed and
    // the result stays 0.
    std::string error, replaced;
    if (!sim::SharedBus::resetConfigured(&error, &replaced)) {
        std::fprintf(stderr, "zyncam: %s\n", error.c_str());
        return 1;
    }
    if (!replaced.empty()) std::printf("replaced the simulated bus state file: %s\n", replaced.c_str());
    std::printf("simulated bus reset: every camera powered off and on, factory defaults\n");
    return 0;
}

int plug(std::uint32_t serial, bool in) {
    sim::SimulatedSystem* sys = system();
    if (sys == nullptr || sys->sharedBus() == nullptr) {
        std::fprintf(stderr, "zyncam: the simulated bus cannot be used (see the message above)\n");
        return 1;
    }
    // An unknown serial number is sorted out first, so that a false from replug or unplug can be
    // reported as a camera already in the wanted state.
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

void addSimCommands(CLI::App& app) {
    CLI::App* simulated = app.add_subcommand(
        "sim", "The simulated bus that every program of this user shares.\n"
               "The cameras of ZYN_SIM_BUS, or the default three: a register written by one program is what\n"
               "every other reads next, and a channel one holds is refused to the others. The bus starts with\n"
               "the first program that needs it.");
    // Exactly one of the commands below must follow sim; sim alone is a usage error.
    simulated->require_subcommand(1, 1);
    simulated->footer("Examples:\n  zyncam sim status\n  zyncam sim status --json\n  zyncam sim unplug 7200001\n"
                      "  zyncam sim replug 7200001\n  zyncam sim reset");

    CLI::App* state = simulated->add_subcommand(
        "status", "Shows the bus's state file and description, its cameras, and who holds which channel.");
    cli::addJson(*state);
    cli::onRun(*state, [] { return status(); });

    CLI::App* power = simulated->add_subcommand(
        "reset", "Power cycle: every camera back to factory defaults and plugged in.\n"
                 "Flash keeps its contents. Also starts afresh from a state file that is unusable.");
    cli::onRun(*power, [] { return reset(); });

    // unplug and replug differ only in their texts and direction, so one lambda registers both.
    // Each call makes its own serial string, which the run lambda holds on to because parsing
    // fills it after addSimCommands has returned.
    auto plugCommand = [simulated](const char* name, const char* what, bool in) {
        auto serial = std::make_shared<std::string>();
        CLI::App* command = simulated->add_subcommand(name, what);
        cli::addSerial(*command, *serial);
        command->footer(std::string("Example:\n  zyncam sim ") + name + " 7200001");
        // The number is converted when the command runs, since the text is still empty during
        // registration.
        cli::onRun(*command, [serial, in] { return plug(cli::toNumber32(*serial), in); });
    };
    plugCommand("unplug", "Pulls the camera out: a bus reset and a removal that every program sees.", false);
    plugCommand("replug", "Plugs the camera back in: a bus reset and an arrival.", true);
}
