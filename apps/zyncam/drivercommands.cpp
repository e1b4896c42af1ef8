#include "drivercommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cameralist.h"
#include "cli.h"
#include "driver/interface.h"
#include "romdump.h"

namespace {

constexpr std::uint64_t kOffsetLimit = 0x01000000;
constexpr std::uint64_t kRegisterSpace = 0xF0000000;
constexpr std::uint64_t kHighPart = 0xFFFF00000000;

const char* const kKindNames[] = {"1394 (maker 1)", "1394 (image)", "1394 (maker 2)",
                                  "1394b adapter",  "USB",          "interface GUID"};

// A camera by list index, or (for rom) by device path.
bool pick(const std::vector<ListedCamera>& cams, const std::string& which, ListedCamera& out) {
    char* end = nullptr;
    const unsigned long long index = std::strtoull(which.c_str(), &end, 0);
    if (!which.empty() && *end == 0 && which[0] != '-') {
        if (index >= cams.size()) {
            std::fprintf(stderr, "zyncam: INDEX: no camera %s: the driver lists %zu (0 to %zu)\n", which.c_str(),
                         cams.size(), cams.empty() ? 0 : cams.size() - 1);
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
    std::fprintf(stderr, "zyncam: PATH: no camera at '%s'\n", which.c_str());
    return false;
}

bool usable(const ListedCamera& c, const std::string& which) {
    if (!c.status) return true;
    std::fprintf(stderr, "zyncam: camera %s (%s) has no usable configuration ROM: %s\n", which.c_str(),
                 kKindNames[c.kind], cli::systemText(c.status).c_str());
    return false;
}

CLI::Validator registerText() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
            if (text.empty() || text[0] == '-' || *end != 0 || errno != 0 ||
                !drivercommands::registerAddress(v, 0xF0F00000))
                return "'" + text +
                       "' is neither an offset from the command register base (below 0x1000000) nor an "
                       "address in the register space (0xF0000000 to 0xFFFFFFFF, or 0xFFFFF0000000 up)";
            // Registers are quadlets: the command register base and every register lie on 4 bytes.
            if (v % 4 != 0)
                return "'" + text + "' is not quadlet-aligned: registers lie at multiples of 4 (0x800, 0x804, ...)";
            return {};
        },
        "", "");
}

int rom(const std::string& which) {
    ListedCamera c;
    if (!pick(CameraList::find(), which, c)) return 1;
    if (cli::json()) {
        // The decoded dump as lines beside the path, node and the problems found.
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        if (!out) return 1;
        const int bad = RomDump::print(c, out);
        std::fclose(out);
        std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
        if (bad < 0) {
            std::fprintf(stderr, "zyncam: the configuration ROM could not be read\n");
            return 1;
        }
        cli::Json lines = cli::Json::array();
        const std::string all(text, size);
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t eol = all.find('\n', at);
            lines.push_back(all.substr(at, eol == std::string::npos ? std::string::npos : eol - at));
            at = eol == std::string::npos ? all.size() : eol + 1;
        }
        cli::printJson({{"path", c.path}, {"node", c.nodeId}, {"problems", bad}, {"lines", lines}});
        return bad ? 1 : 0;
    }
    std::printf("%s  node 0x%04X\n", c.path.c_str(), c.nodeId);
    const int bad = RomDump::print(c, stdout);
    if (bad < 0) {
        std::fprintf(stderr, "zyncam: the configuration ROM could not be read\n");
        return 1;
    }
    if (bad > 0) std::printf("%d problem(s): a wrong CRC or a block that no 1394 node has\n", bad);
    return bad ? 1 : 0;
}

struct Access {
    std::string camera, where, value;
};

// INDEX and REGISTER, which read and write share.
void addTarget(CLI::App& command, Access& a) {
    command.add_option("INDEX", a.camera, "the camera's index in the driver's list")
        ->required()
        ->type_name("NUMBER")
        ->check(cli::number32("a camera index"));
    command.add_option("REGISTER", a.where, "an offset from the command register base, or a full address")
        ->required()
        ->type_name("NUMBER")
        ->check(registerText());
}

int access(const Access& a, bool write) {
    ListedCamera c;
    if (!pick(CameraList::find(), a.camera, c) || !usable(c, a.camera)) return 1;
    const std::uint64_t given = std::strtoull(a.where.c_str(), nullptr, 0);
    const std::uint32_t address = *drivercommands::registerAddress(given, CameraList::commandBase(c));
    const bool offset = given < kOffsetLimit;
    char shown[24];
    if (offset)
        std::snprintf(shown, sizeof shown, "0x%04llX", static_cast<unsigned long long>(given));
    else
        std::snprintf(shown, sizeof shown, "0xFFFF%08X", address);
    std::uint32_t value = write ? cli::toNumber32(a.value) : 0;
    const os::Status s = write ? DriverWriteQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, value, false)
                               : DriverReadQuadlet(c.path.c_str(), c.nodeId, address, 0xFFFF, &value, false);
    if (s) {
        std::fprintf(stderr, "zyncam: %s of 0xFFFF%08X failed: %s\n", write ? "write" : "read", address,
                     cli::systemText(s).c_str());
        return 1;
    }
    std::printf("%s %s 0x%08X\n", shown, write ? ":=" : "=", value);
    return 0;
}

}  // namespace

std::optional<std::uint32_t> drivercommands::registerAddress(std::uint64_t value, std::uint32_t commandBase) {
    if (value < kOffsetLimit) return static_cast<std::uint32_t>(commandBase + value);
    if ((value & kHighPart) == kHighPart) value &= 0xFFFFFFFF;
    if (value >= kRegisterSpace && value <= 0xFFFFFFFF) return static_cast<std::uint32_t>(value);
    return std::nullopt;
}

void addDriverCommands(CLI::App& app) {
    const char* const where =
        "REGISTER is an offset from the camera's command register base (0x800: BRIGHTNESS), or a full\n"
        "address in the register space as IIDC documents give it (0xF0F00800, also 0xFFFFF0F00800).\n"
        "INDEX is the camera's place in the driver's device list, 0 first. Numbers take 0x for hexadecimal.\n";

    CLI::App* rom = app.add_subcommand(
        "rom", "Prints a camera's configuration ROM, decoded and checked.\n"
               "Read straight from the driver, block by block, with each CRC checked. Exit status 1 when a\n"
               "CRC is wrong, a block is not what a 1394 node has, or the ROM cannot be read.");
    auto romWhich = std::make_shared<std::string>();
    rom->add_option("PATH|INDEX", *romWhich, "the camera's device path or its index in the driver's list")
        ->required();
    cli::addJson(*rom);
    rom->footer("Examples:\n  zyncam rom 0\n  zyncam rom 0 --json");
    cli::onRun(*rom, [romWhich] { return ::rom(*romWhich); });

    CLI::App* read = app.add_subcommand("read", "Reads one 32-bit register through the driver.");
    auto r = std::make_shared<Access>();
    addTarget(*read, *r);
    read->footer(std::string(where) + "\nExamples:\n  zyncam read 0 0x800          # BRIGHTNESS\n"
                                      "  zyncam read 0 0xF0F00400     # BASIC_FUNC_INQ, by its full address");
    cli::onRun(*read, [r] { return access(*r, false); });

    CLI::App* write = app.add_subcommand("write", "Writes one 32-bit register through the driver.");
    auto w = std::make_shared<Access>();
    addTarget(*write, *w);
    write->add_option("VALUE", w->value, "the quadlet to write")->required()->type_name("NUMBER")->check(cli::number32("a 32-bit value"));
    write->footer(std::string(where) + "\nExample:\n  zyncam write 0 0x800 0x82000080");
    cli::onRun(*write, [w] { return access(*w, true); });
}
