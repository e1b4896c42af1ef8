// zyncam: the command-line tool over the camera's driver.
//   zyncam list                       cameras: index, path, kind, node, serial, vendor, model
//   zyncam rom PATH|INDEX             the configuration ROM, decoded, with its CRCs checked
//   zyncam read INDEX OFFSET          a register at OFFSET from the command register base
//   zyncam write INDEX OFFSET VALUE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cameralist.h"
#include "core/driverinterface.h"
#include "eventlog.h"
#include "romdump.h"
#include "modelcommands.h"
#include "grabcommand.h"
#include "helptext.h"
#include "linuxfw/driverchoice.h"
#include "sdkcommands.h"

#ifndef ZYN_VERSION_TEXT
#define ZYN_VERSION_TEXT "0.0.0.0"
#endif

namespace {

const char* const kKindNames[] = {"1394 (maker 1)", "1394 (image)", "1394 (maker 2)",
                                  "1394b adapter",  "USB",          "interface GUID"};

// Which driver answers, said once when it was not asked for by ZYN_DRIVER; nodes this user may
// not open, always, with the fix.
void reportDriver() {
    const linuxfw::DriverChoice& choice = linuxfw::currentChoice();
    const char* asked = std::getenv("ZYN_DRIVER");
    if (!asked || (std::strcmp(asked, "linux") != 0 && std::strcmp(asked, "sim") != 0))
        std::fprintf(stderr, "zyncam: %s\n", linuxfw::choiceLine(choice).c_str());
    for (const linuxfw::DeniedNode& node : choice.denied)
        std::fprintf(stderr, "zyncam: %s\n", linuxfw::permissionAdvice(node).c_str());
}

int usage() {
    std::fprintf(
        stderr,
        "usage: zyncam list | rom PATH|INDEX | read INDEX OFFSET | write INDEX OFFSET VALUE | version\n");
    return 2;
}

bool number(const char* text, std::uint32_t& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 0);
    if (!*text || *end || v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// A camera by list index, or (for rom) by device path; kind 3 paths take the first camera behind them.
bool pick(const std::vector<ListedCamera>& cams, const char* which, ListedCamera& out) {
    std::uint32_t index = 0;
    if (number(which, index)) {
        if (index >= cams.size()) {
            std::fprintf(stderr, "zyncam: no camera %u (%zu found)\n", index, cams.size());
            return false;
        }
        out = cams[index];
        return true;
    }
    for (const ListedCamera& c : cams)
        if (c.path == which) {
            out = c;
            return true;
        }
    std::fprintf(stderr, "zyncam: no camera at '%s'\n", which);
    return false;
}

int list() {
    const auto cams = CameraList::find();
    if (cams.empty()) {
        std::printf("no cameras\n");
        return 0;
    }
    std::printf("%-3s %-16s %-6s %-4s %-10s %-14s %-24s %s\n", "#", "kind", "node", "bus", "serial", "vendor",
                "model", "path");
    for (std::size_t i = 0; i < cams.size(); ++i) {
        const ListedCamera& c = cams[i];
        if (c.status) {
            std::printf("%-3zu %-16s 0x%04X %-4d %-10s (ROM unreadable, status %u) %s\n", i,
                        kKindNames[c.kind], c.nodeId, c.busIndex, "-", c.status, c.path.c_str());
            continue;
        }
        std::printf("%-3zu %-16s 0x%04X %-4d %-10u %-14s %-24s %s\n", i, kKindNames[c.kind], c.nodeId,
                    c.busIndex, c.serial, c.vendor.c_str(), c.model.c_str(), c.path.c_str());
    }
    return 0;
}

int rom(const char* which) {
    ListedCamera c;
    if (!pick(CameraList::find(), which, c)) return 1;
    std::printf("%s  node 0x%04X\n", c.path.c_str(), c.nodeId);
    const int bad = RomDump::print(c, stdout);
    if (bad < 0) {
        std::fprintf(stderr, "zyncam: the configuration ROM could not be read\n");
        return 1;
    }
    if (bad > 0) std::printf("%d block(s) with a wrong CRC\n", bad);
    return bad ? 1 : 0;
}

int readRegister(const char* which, const char* offsetText) {
    ListedCamera c;
    std::uint32_t offset = 0;
    if (!number(offsetText, offset)) return usage();
    if (!pick(CameraList::find(), which, c)) return 1;
    if (c.status) {
        std::fprintf(stderr, "zyncam: camera %s has no usable ROM (status %u)\n", which, c.status);
        return 1;
    }
    std::uint32_t value = 0;
    const std::uint32_t address = CameraList::commandBase(c) + offset;
    if (os::Status s = DriverReadQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, &value, false)) {
        std::fprintf(stderr, "zyncam: read of 0xFFFF%08X failed, system error %u\n", address, s);
        return 1;
    }
    std::printf("0x%04X = 0x%08X\n", offset, value);
    return 0;
}

int writeRegister(const char* which, const char* offsetText, const char* valueText) {
    ListedCamera c;
    std::uint32_t offset = 0, value = 0;
    if (!number(offsetText, offset) || !number(valueText, value)) return usage();
    if (!pick(CameraList::find(), which, c)) return 1;
    if (c.status) {
        std::fprintf(stderr, "zyncam: camera %s has no usable ROM (status %u)\n", which, c.status);
        return 1;
    }
    const std::uint32_t address = CameraList::commandBase(c) + offset;
    if (os::Status s = DriverWriteQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, value, false)) {
        std::fprintf(stderr, "zyncam: write of 0xFFFF%08X failed, system error %u\n", address, s);
        return 1;
    }
    std::printf("0x%04X := 0x%08X\n", offset, value);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "version") == 0 || std::strcmp(argv[1], "--version") == 0) {
        std::printf("zyncam %s\n%s\n", ZYN_VERSION_TEXT, linuxfw::choiceLine(linuxfw::currentChoice()).c_str());
        return 0;
    }
    if (const int h = HelpText::run(argc, argv); h >= 0) return h;
    reportDriver();
    const std::string cmd = argv[1];
    if (const int sdk = SdkCommands::run(argc, argv); sdk >= 0) return sdk;
    if (const int model = ModelCommands::run(argc, argv); model >= 0) return model;
    if (const int g = GrabCommand::run(argc, argv); g >= 0) return g;
    if (cmd == "list" && argc == 2) return list();
    if (cmd == "rom" && argc == 3) return rom(argv[2]);
    if (cmd == "read" && argc == 4) return readRegister(argv[2], argv[3]);
    if (cmd == "write" && argc == 5) return writeRegister(argv[2], argv[3], argv[4]);
    if (cmd == "log" && argc == 3) return eventlog::run(argv[2]);
    if (cmd == "list" || cmd == "rom" || cmd == "read" || cmd == "write") return usage();
    std::fprintf(stderr, "zyncam: unknown command '%s'\n", argv[1]);
    return 2;
}
