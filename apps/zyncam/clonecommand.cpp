#include "clonecommand.h"

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cameralist.h"
#include "cli.h"
#include "driver/interface.h"
#include "sim/camera/iidcprofile.h"
#include "sim/camera/lookuptable.h"
#include "sim/camera/simiidccamera.h"

namespace {

constexpr std::uint32_t kRomBase = 0xF0000400;
constexpr std::uint32_t kRomQuadlets = 256;
constexpr std::uint32_t kRegisterSpace = 0xF0000000;

// What one camera answers, read quadlet by quadlet; a register that does not answer is left out.
class CameraReader {
  public:
    explicit CameraReader(const ListedCamera& c) : c_(c), base_(CameraList::commandBase(c)) {}

    bool readAt(std::uint32_t address, std::uint32_t& value) const {
        return DriverReadQuadlet(c_.path.c_str(), c_.nodeId, address, 0xFFFF, &value, c_.kind == 5) == 0;
    }
    // Registers [from, to) as offsets from the command base, each read once.
    void range(std::uint32_t from, std::uint32_t to) {
        for (std::uint32_t offset = from; offset < to; offset += 4) {
            if (!tried_.insert(offset).second) continue;
            std::uint32_t value = 0;
            if (readAt(base_ + offset, value)) image_[offset] = value;
        }
    }
    // A register holding a quadlet offset of a block (as the inquiry registers point): the block's
    // offset from the command base, when the block lies after it.
    bool pointed(std::uint32_t pointerOffset, std::uint32_t& block) const {
        const auto it = image_.find(pointerOffset);
        if (it == image_.end() || it->second == 0) return false;
        const std::uint64_t address = kRegisterSpace + std::uint64_t{it->second} * 4;
        if (address < base_ || address - base_ > 0x0FFFF000) return false;
        block = static_cast<std::uint32_t>(address - base_);
        return true;
    }
    std::uint32_t value(std::uint32_t offset) const {
        const auto it = image_.find(offset);
        return it == image_.end() ? 0 : it->second;
    }
    std::vector<std::uint32_t> rom() const {
        std::vector<std::uint32_t> quadlets;
        for (std::uint32_t i = 0; i < kRomQuadlets; ++i) {
            std::uint32_t q = 0;
            if (!readAt(kRomBase + 4 * i, q)) break;
            quadlets.push_back(q);
        }
        while (!quadlets.empty() && quadlets.back() == 0) quadlets.pop_back();
        return quadlets;
    }
    const std::map<std::uint32_t, std::uint32_t>& image() const { return image_; }

  private:
    const ListedCamera& c_;
    std::uint32_t base_;
    std::map<std::uint32_t, std::uint32_t> image_;
    std::set<std::uint32_t> tried_;
};

// Everything the library reads of an IIDC camera: the inquiries, the current values, the absolute
// blocks, every Format 7 block, the optional function blocks and the advanced-feature block.
void readCamera(CameraReader& r) {
    r.range(0x000, 0x004);  // INITIALIZE
    r.range(0x100, 0x300);  // format, mode and rate inquiries, Format 7 CSR offsets
    r.range(0x400, 0x490);  // basic and optional functions, feature presence, block pointers
    r.range(0x500, 0x5D0);  // feature element inquiries
    r.range(0x600, 0x640);  // current format, mode, rate, speed, power, memory channels, data depth
    r.range(0x700, 0x7D0);  // absolute value CSR offsets
    r.range(0x800, 0x8D0);  // feature controls
    std::uint32_t block = 0;
    for (std::uint32_t p = 0x700; p < 0x7D0; p += 4)
        if (r.pointed(p, block)) r.range(block, block + 0x0C);  // min, max, value
    for (std::uint32_t m = 0; m < 8; ++m)
        if (r.pointed(0x2E0 + 4 * m, block)) r.range(block, block + 0x80);
    if (r.pointed(0x480, block)) r.range(block, block + 0x1000);  // advanced features (LUT, GPIO, ...)
    for (std::uint32_t p : {0x484u, 0x488u, 0x48Cu})                // PIO, SIO, strobe
        if (r.pointed(p, block)) r.range(block, block + 0x100);
    // The look-up table's contents, where its inquiry says a table is present.
    const std::uint32_t lut = r.value(sim::LookUpTable::kInquiry);
    if ((lut & (1u << 31)) && r.pointed(sim::LookUpTable::kPointer, block))
        r.range(block, block + 4 * sim::LookUpTable::blockQuadlets((lut >> 26) & 7, (lut >> 16) & 0xFF, lut & 0xFFFF));
}

bool findCamera(const std::string& serialText, ListedCamera& out) {
    const std::uint32_t serial = cli::toNumber32(serialText);
    for (const ListedCamera& c : CameraList::find())
        if (c.serial == serial && c.status == 0) {
            out = c;
            return true;
        }
    std::fprintf(stderr, "zyncam: clone: no camera with serial number %s; 'zyncam list' shows them\n",
                 serialText.c_str());
    return false;
}

std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// One camera's entry of the description, or nothing (said on standard error) when it cannot be read.
std::optional<cli::Json> cloneCamera(const std::string& serialText) {
    ListedCamera c;
    if (!findCamera(serialText, c)) return std::nullopt;
    CameraReader reader(c);
    const std::vector<std::uint32_t> rom = reader.rom();
    if (rom.size() < 5) {
        std::fprintf(stderr, "zyncam: clone: camera %s's configuration ROM could not be read\n", serialText.c_str());
        return std::nullopt;
    }
    readCamera(reader);
    // The entry is checked as it will be loaded, which also tells what the twin keeps as plain values.
    std::string why;
    auto profile = sim::iidcProfile(reader.image(), rom, "registers", &why);
    if (!profile) {
        std::fprintf(stderr, "zyncam: clone: camera %s does not read as an IIDC camera: %s\n", serialText.c_str(),
                     why.c_str());
        return std::nullopt;
    }
    profile->kind = static_cast<sim::DeviceKind>(c.kind);
    std::vector<std::uint32_t> kept;
    sim::makeIidcTwin(*profile, c.serial, 0, rom, false, reader.image(), &kept);

    cli::Json camera;
    camera["profile"] = sim::kIidcProfile;
    camera["device"] = c.kind;
    if (c.busIndex > 0) camera["bus"] = c.busIndex;
    cli::Json romJson = cli::Json::array();
    for (std::uint32_t q : rom) romJson.push_back(hex(q));
    camera["config_rom"] = romJson;
    cli::Json registers = cli::Json::object();
    for (const auto& [offset, value] : reader.image()) registers[sim::offsetText(offset)] = hex(value);
    camera["registers"] = registers;
    cli::Json keptJson = cli::Json::array();
    for (std::uint32_t offset : kept) keptJson.push_back(sim::offsetText(offset));
    camera["kept"] = keptJson;

    std::fprintf(stderr, "zyncam: clone: camera %s: %zu ROM quadlets, %zu registers", serialText.c_str(), rom.size(),
                 reader.image().size());
    if (!kept.empty()) {
        std::fprintf(stderr, "; %zu kept as plain stored values (the twin reads them back as read, nothing more):",
                     kept.size());
        for (std::uint32_t offset : kept) std::fprintf(stderr, " %s", sim::offsetText(offset).c_str());
    }
    std::fprintf(stderr, "\n");
    return camera;
}

int clone(const std::vector<std::string>& serials, const std::string& out) {
    std::set<std::uint32_t> seen;
    for (const std::string& serial : serials)
        if (!seen.insert(cli::toNumber32(serial)).second) {
            std::fprintf(stderr, "zyncam: clone: camera %s is named twice; a bus holds each camera once\n", serial.c_str());
            return 2;
        }
    cli::Json cameras = cli::Json::array();
    for (const std::string& serial : serials) {
        auto camera = cloneCamera(serial);
        if (!camera) return 1;
        cameras.push_back(std::move(*camera));
    }
    const std::string text = cli::Json{{"cameras", cameras}}.dump(1) + "\n";

    std::FILE* file = out.empty() ? stdout : std::fopen(out.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "zyncam: clone: %s cannot be written\n", out.c_str());
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if ((file != stdout && std::fclose(file) != 0) || !written) {
        std::fprintf(stderr, "zyncam: clone: %s could not be written completely\n", out.empty() ? "standard output" : out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

void addCloneCommand(CLI::App& app) {
    auto serials = std::make_shared<std::vector<std::string>>();
    auto out = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand(
        "clone", "Reads a camera (reads only) into a bus description whose camera is its twin.\n"
                 "The description (profile \"iidc\", docs/twin.md) holds the camera's ROM and every register the\n"
                 "library reads; ZYN_SIM_BUS=FILE then runs any program against the twin.");
    command->add_option("SERIAL", *serials, "the serial numbers of the cameras (one twin each, in this order)")
        ->required()
        ->type_name("NUMBER...")
        ->check(cli::number32("a serial number"));
    command->add_option("--out", *out, "the file to write (default: standard output)")->type_name("FILE");
    command->footer("Cameras cloned together (those behind one adapter, for instance) share one bus as twins, as they did.\n\nExamples:\n  zyncam clone 7100001 --out twin.json\n  zyncam clone 7100001 7400001 --out bus.json\n  ZYN_SIM_BUS=twin.json zyncam info 7100001");
    cli::onRun(*command, [serials, out] { return clone(*serials, *out); });
}
