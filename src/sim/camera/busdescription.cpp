/*
 * Turns a JSON bus description, or a built-in default list, into simulated cameras. A load runs
 * from loadConfiguredCameras through loadConfiguredDescription, which reads the file the
 * environment variable names, to parseBusDescription, whose Reader checks each value and fills one
 * CameraSpec per entry. buildCameras then makes the cameras and passes each through BusCheck,
 * which keeps serial numbers unique and buses within their node count. Work stops at the first
 * problem: the caller gets an empty result and, if it passed a string, a message saying where the
 * problem lies.
 */
#include "sim/camera/busdescription.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/camera/configrom.h"
#include "sim/camera/iidcprofile.h"
#include "sim/camera/simiidccamera.h"

namespace sim {
namespace {

using nlohmann::json;

// Puts a rejected value into an error message. Arrays and objects are only named, so a large one
// does not flood the message; numbers reach the default case and appear as JSON writes them, such
// as -5 or 1.5.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return value.get<bool>() ? "true" : "false";
        case json::value_t::string:
            return "\"" + value.get<std::string>() + "\"";
        case json::value_t::array:
            return "an array";
        case json::value_t::object:
            return "an object";
        default:
            return value.dump();
    }
}

// Extends the path shown in messages by one key: "cameras[0].registers" and "0x600" give
// "cameras[0].registers.0x600".
std::string field(const std::string& place, const std::string& key) {
    std::string at = place;
    at += '.';
    at += key;
    return at;
}

// Bus numbers are 10 bits, and 1023 names the local bus.
constexpr std::uint32_t kLastBus = 1022;
// Register offsets reach to the end of the 32-bit register space after the standard command base.
constexpr std::uint32_t kLastOffset = 0x0FFFFFFC;
// Physical ids are 6 bits, and 63 is the broadcast address.
constexpr std::size_t kNodesPerBus = 63;

// Collects the first error; every reader returns false once one is recorded.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Returns false in every case so that a reader can write "return fail(...)". A later call
    // leaves the recorded message alone, so the user sees the problem met first.
    bool fail(const std::string& place, const std::string& problem) {
        if (error_.empty()) error_ = file_ + ": " + place + ": " + problem;
        return false;
    }
    const std::string& error() const { return error_; }

    // A 32-bit number: a JSON unsigned integer, or a text in C notation ("0x1F28", "1234").
    bool number(const json& value, const std::string& place, std::uint32_t& out) {
        // The JSON library stores a parsed non-negative integer as unsigned, while -1 is a signed
        // integer and 1.0 a float. Those two match neither branch and end at the last fail.
        if (value.is_number_unsigned()) {
            const auto v = value.get<std::uint64_t>();
            // The value is held in 64 bits, so it is compared before the cast: 4294967296 would
            // otherwise become 0.
            if (v > 0xFFFFFFFFu) return fail(place, "number " + value.dump() + " does not fit 32 bits");
            out = static_cast<std::uint32_t>(v);
            return true;
        }
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            char* end = nullptr;
            // strtoull sets errno on overflow but does not clear it on success, so a value left by
            // an earlier call would reject a good number.
            errno = 0;
            // Digits only from the first character: strtoull alone would take " 12", "+12" and "-1".
            const bool digits = !text.empty() && text[0] >= '0' && text[0] <= '9';
            // Base 0 lets the prefix choose the base: "0x10" is 16, "10" is 10 and "010" is octal,
            // 8.
            const unsigned long long v = digits ? std::strtoull(text.c_str(), &end, 0) : 0;
            // The end pointer must stand on the terminator, which refuses trailing text such as
            // "12abc". A number beyond 64 bits is caught here through errno; one between 32 and 64
            // bits is left for the next check.
            if (!digits || end == nullptr || *end != 0 || errno != 0) {
                return fail(place, "expected a number such as 4660 or \"0x1234\", got " + describe(value));
            }
            if (v > 0xFFFFFFFFull) return fail(place, "number " + describe(value) + " does not fit 32 bits");
            out = static_cast<std::uint32_t>(v);
            return true;
        }
        return fail(place, "expected a number such as 4660 or \"0x1234\", got " + describe(value));
    }

    bool boolean(const json& value, const std::string& place, bool& out) {
        if (!value.is_boolean()) return fail(place, "expected true or false, got " + describe(value));
        out = value.get<bool>();
        return true;
    }

    bool camera(const json& c, const std::string& place, CameraSpec& setup) {
        if (!c.is_object()) return fail(place, "expected an object, got " + describe(c));
        // The library keeps object keys sorted, so they arrive in alphabetical order, not file
        // order: "bus" and "device" come before "profile". Checks that depend on the profile must
        // therefore wait until the loop has ended.
        for (const auto& [key, value] : c.items()) {
            const std::string at = field(place, key);
            if (key == "profile") {
                if (!value.is_string()) return fail(at, "expected a profile name, got " + describe(value));
                setup.profile = value.get<std::string>();
                // kIidcProfile marks a twin, which is described by its own ROM and registers; any
                // other name must have a built-in profile.
                if (setup.profile != kIidcProfile && builtInProfile(setup.profile).empty()) {
                    std::string names;
                    for (const auto& n : builtInProfileNames()) names += (names.empty() ? "" : ", ") + n;
                    names += std::string(", ") + kIidcProfile;
                    return fail(at, "unknown profile \"" + setup.profile + "\" (known: " + names + ")");
                }
            } else if (key == "serial") {
                std::uint32_t serial = 0;
                if (!number(value, at, serial)) return false;
                // The serial is set only when the key is present. buildCameras relies on that
                // difference to choose a default and to tell the camera makers whether the serial
                // was given.
                setup.serial = serial;
            } else if (key == "bus") {
                if (!number(value, at, setup.bus)) return false;
                if (setup.bus > kLastBus)
                    return fail(at, "bus " + std::to_string(setup.bus) + " is out of range: a 1394 network has buses 0 to " +
                                        std::to_string(kLastBus));
            } else if (key == "registers") {
                if (!value.is_object())
                    return fail(at, "expected an object of offset: value pairs, got " + describe(value));
                // Offsets come in the text order of their keys, so "0x1000" precedes "0x600". The
                // vector keeps that order, and buildCameras sets the registers of a built-in
                // profile in it.
                for (const auto& [offsetText, v] : value.items()) {
                    const std::string rat = field(at, offsetText);
                    std::uint32_t offset = 0, reg = 0;
                    // JSON keys are always text, so the key is wrapped in a JSON string to go
                    // through the same number rules as a value.
                    if (!number(json(offsetText), rat, offset)) return false;
                    // Registers are 32-bit quadlets, so 0x600 and 0x604 are valid offsets and
                    // 0x602 is not.
                    if (offset % 4 != 0) return fail(rat, "register offset is not a multiple of 4");
                    if (!number(v, rat, reg)) return false;
                    if (offset > kLastOffset) return fail(rat, "register offset lies beyond the register space");
                    setup.registers.emplace_back(offset, reg);
                }
            } else if (key == "config_rom") {
                if (!value.is_array())
                    return fail(at, "expected an array of quadlets, got " + describe(value));
                if (value.empty()) return fail(at, "the configuration ROM is empty");
                // 256 quadlets are 1024 bytes, which fill the ROM space from 0xF0000400 to
                // 0xF00007FF exactly.
                if (value.size() > 256)
                    return fail(at, "more than 256 quadlets (the ROM ends at 0xF00007FF)");
                for (std::size_t i = 0; i < value.size(); ++i) {
                    std::uint32_t q = 0;
                    if (!number(value[i], at + "[" + std::to_string(i) + "]", q)) return false;
                    setup.configRom.push_back(q);
                }
            } else if (key == "faults") {
                if (!faults(value, at, setup)) return false;
            } else if (key == "device") {
                std::uint32_t kind = 0;
                if (!number(value, at, kind)) return false;
                // The bound must come before the cast, and it relies on InterfaceGuid being the
                // highest device kind. A kind added after it needs both this test and the range in
                // the message changed.
                if (kind > static_cast<std::uint32_t>(DeviceKind::InterfaceGuid))
                    return fail(at, "device kind " + std::to_string(kind) + " is not one of 0 to 5");
                setup.device = static_cast<DeviceKind>(kind);
            } else if (key == "kept") {
                // What the clone found no meaning for: said to the reader, rebuilt when the twin loads.
                if (!value.is_array()) return fail(at, "expected an array of register offsets, got " + describe(value));
                // The offsets are checked for form and then dropped; nothing from this list
                // reaches the CameraSpec.
                for (std::size_t k = 0; k < value.size(); ++k) {
                    std::uint32_t offset = 0;
                    if (!number(value[k], at + "[" + std::to_string(k) + "]", offset)) return false;
                }
            } else {
                return fail(at, "unknown key (known: profile, serial, bus, registers, config_rom, faults, device, kept)");
            }
        }
        if (setup.profile.empty()) return fail(place + ".profile", "missing: every camera names its profile");
        if (setup.profile == kIidcProfile) return twin(place, setup);
        // Only built-in profiles get this far. The JSON object is searched rather than the
        // CameraSpec because "kept" leaves no trace there.
        for (const char* own : {"kept", "device"})
            if (c.contains(own)) return fail(field(place, own), "only a twin (profile \"iidc\") takes this key");
        return true;
    }

    // A twin serves its camera's ROM and decodes what it offers from its register image.
    bool twin(const std::string& place, CameraSpec& setup) {
        // The ROM is required first because both the command base lookup and iidcProfile read it.
        if (setup.configRom.empty())
            return fail(place + ".config_rom", "missing: a twin (profile \"iidc\") serves its camera's ROM");
        if (!ConfigRom::commandOffset(setup.configRom))
            return fail(place + ".config_rom", "the ROM has no command register base (key 0x40 of its unit directory)");
        std::map<std::uint32_t, std::uint32_t> image(setup.registers.begin(), setup.registers.end());
        std::string why;
        auto profile = iidcProfile(image, setup.configRom, place + ".registers", &why);
        // The place was already handed to iidcProfile, so only the file name is put in front of
        // its reason; going through fail would add a place again.
        if (!profile) {
            if (error_.empty()) error_ = file_ + ": " + why;
            return false;
        }
        // The kind given in the file overrides the decoded one. It has to be applied here, since
        // the profile becomes const on the next line.
        if (setup.device) profile->kind = *setup.device;
        setup.twin = std::make_shared<const CameraProfile>(std::move(*profile));
        return true;
    }

    // Fills two separate sets. The keys beginning with "rom_" go to romFaults, which buildCameras
    // passes to makeIidcCameras as an option; the others go to faults, which it sets on the
    // finished camera.
    bool faults(const json& f, const std::string& place, CameraSpec& setup) {
        if (!f.is_object()) return fail(place, "expected an object, got " + describe(f));
        for (const auto& [key, value] : f.items()) {
            const std::string at = field(place, key);
            std::uint32_t n = 0;
            if (key == "data_error_reads") {
                if (!number(value, at, setup.faults.dataErrorReads)) return false;
            } else if (key == "block_timeouts") {
                if (!boolean(value, at, setup.faults.blockTimeouts)) return false;
            } else if (key == "refuse_all") {
                if (!number(value, at, n)) return false;
                setup.faults.refuseAll = n;
            } else if (key == "refuse_writes") {
                if (!number(value, at, n)) return false;
                setup.faults.refuseWrites = n;
            } else if (key == "bus_info_status") {
                if (!number(value, at, setup.faults.busInfoStatus)) return false;
            } else if (key == "missing_friendly_name") {
                if (!boolean(value, at, setup.faults.missingFriendlyName)) return false;
            } else if (key == "rom_missing_command_base") {
                if (!boolean(value, at, setup.romFaults.missingCommandBase)) return false;
            } else if (key == "rom_missing_unit_directory") {
                if (!boolean(value, at, setup.romFaults.missingUnitDirectory)) return false;
            } else if (key == "rom_short_leaf") {
                // A value that is not text becomes an empty string, which matches none of the
                // names, so it ends in the same error and is described there as it was written.
                const std::string leaf = value.is_string() ? value.get<std::string>() : std::string();
                if (leaf == "vendor") {
                    setup.romFaults.shortLeaf = ShortLeaf::Vendor;
                } else if (leaf == "model") {
                    setup.romFaults.shortLeaf = ShortLeaf::Model;
                } else if (leaf == "none") {
                    setup.romFaults.shortLeaf = ShortLeaf::None;
                } else {
                    return fail(at, "expected \"vendor\", \"model\" or \"none\", got " + describe(value));
                }
            } else {
                return fail(
                    at,
                    "unknown fault (known: data_error_reads, block_timeouts, refuse_all, refuse_writes, "
                    "bus_info_status, missing_friendly_name, rom_missing_command_base, "
                    "rom_missing_unit_directory, rom_short_leaf)");
            }
        }
        return true;
    }

private:
    std::string file_;
    std::string error_;
};

// Line and column (from 1) of a byte offset into the text.
std::string position(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

// A result of 0 from builtInProfileSerial is taken to mean that the profile has no serial of its
// own, and the fixed number is used instead.
std::uint32_t defaultSerial(const std::string& profile) {
    const std::uint32_t serial = builtInProfileSerial(profile);
    return serial != 0 ? serial : 7900001;
}

// The default bus lists its most capable camera first (the Format 7 colour camera), so that whoever
// takes the first camera meets every page working; its three cameras are all of device classes the bus
// master walks in this order.
std::vector<std::pair<std::string, std::uint32_t>> defaultBus() {
    // Both configuredBusText and loadConfiguredDescription read this list, so the text that stands
    // for the default bus and the cameras built for it stay in step.
    return {{"colour-f7", defaultSerial("colour-f7")},
            {"stereo2", defaultSerial("stereo2")},
            {"mono-fixed", defaultSerial("mono-fixed")}};
}

// Works in stages: JSON syntax, repeated keys, the top-level shape, then each camera. An empty
// "cameras" array is accepted and gives a description with no cameras, while a missing one is an
// error. The error pointer may be null.
std::optional<BusDescription> parseBusDescription(const std::string& text, const std::string& fileName,
                                                  std::string* error) {
    Reader reader(fileName);
    auto failed = [&](const std::string& message) -> std::optional<BusDescription> {
        if (error != nullptr) *error = message;
        return std::nullopt;
    };
    json document;
    // A key given twice in one object is refused: the library would keep the last one silently.
    std::vector<std::vector<std::string>> keysOfObjects;
    std::string duplicate;
    // Keeps one list of keys for each object still open, the innermost last. In {"a": {"b": 1},
    // "b": 2} the inner list is dropped when its object closes, so the outer "b" is not a repeat.
    // Two cameras may likewise both have a "serial".
    const json::parser_callback_t noDuplicates = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keysOfObjects.emplace_back();
        if (event == json::parse_event_t::object_end && !keysOfObjects.empty()) keysOfObjects.pop_back();
        // Only the first repeated key is remembered, as only one is reported.
        if (event == json::parse_event_t::key && !keysOfObjects.empty() && duplicate.empty()) {
            auto& keys = keysOfObjects.back();
            const std::string key = parsed.get<std::string>();
            if (std::find(keys.begin(), keys.end(), key) != keys.end()) duplicate = key;
            keys.push_back(key);
        }
        // Returning false would make the library discard the value, so the parse runs to its end
        // and the repeat is refused afterwards.
        return true;
    };
    // parse_error derives from json::exception, so its handler has to come first; in the other
    // order the byte position would be lost.
    try {
        document = json::parse(text, noDuplicates);
    } catch (const json::parse_error& e) {
        // The library's message carries its own prefix; keep only the reason after the last ": ".
        std::string what = e.what();
        const auto colon = what.rfind(": ");
        if (colon != std::string::npos) what = what.substr(colon + 2);
        // The library counts bytes from 1, so one is taken off to get an offset. A count of 0 is
        // kept at 0, since subtracting would wrap to a huge number.
        return failed(fileName + ": " + position(text, e.byte == 0 ? 0 : e.byte - 1) +
                      ": not valid JSON: " + what);
    } catch (const json::exception& e) {
        // A number too large for a double ("1e999") is thrown as out_of_range, without a place.
        std::string what = e.what();
        const auto bracket = what.find("] ");
        if (bracket != std::string::npos) what = what.substr(bracket + 2);
        return failed(fileName + ": not valid JSON: " + what);
    }
    if (!duplicate.empty())
        return failed(fileName + ": key \"" + duplicate + "\" appears twice in one object; give each key once");
    if (!document.is_object()) {
        // Here fail is called for its message format alone; its result is not needed because the
        // function returns the error at once.
        reader.fail("top level", "expected an object with a \"cameras\" array, got " + describe(document));
        return failed(reader.error());
    }
    BusDescription description;
    bool sawCameras = false;
    for (const auto& [key, value] : document.items()) {
        if (key != "cameras") {
            reader.fail(key, "unknown key (known: cameras)");
            return failed(reader.error());
        }
        sawCameras = true;
        if (!value.is_array()) {
            reader.fail("cameras", "expected an array of cameras, got " + describe(value));
            return failed(reader.error());
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            // A new CameraSpec for each entry keeps one camera's registers, ROM and faults from
            // carrying over to the next.
            CameraSpec setup;
            if (!reader.camera(value[i], "cameras[" + std::to_string(i) + "]", setup))
                return failed(reader.error());
            description.cameras.push_back(std::move(setup));
        }
    }
    if (!sawCameras) {
        reader.fail("cameras", "missing: the file lists its cameras under \"cameras\"");
        return failed(reader.error());
    }
    return description;
}

// Every 1394 bus has room for its nodes (the host, a repeater before adapter cameras, the cameras),
// and no two cameras share a serial number, which is how hosts tell cameras apart.
class BusCheck {
public:
    // False, with the reason, when the camera made from the description's camera `entry` does not fit.
    bool add(const CameraIdentity& id, std::size_t entry, std::string* error) {
        const std::string at = "cameras[" + std::to_string(entry) + "]";
        // When the serial is already present, emplace leaves the map unchanged and returns the
        // existing element, so it->second is the entry that claimed the serial first. The test
        // comes before the Usb exit, so USB cameras need unique serials too.
        if (const auto [it, fresh] = serials_.emplace(id.serial, entry); !fresh)
            return refuse(error, at + ".serial: serial number " + std::to_string(id.serial) +
                                     " is also cameras[" + std::to_string(it->second) +
                                     "]'s; every camera needs its own");
        // A USB camera takes up no node on a 1394 bus, whatever bus number it carries.
        if (id.kind == DeviceKind::Usb) return true;
        Bus& bus = buses_[id.bus];
        ++bus.cameras;
        bus.adapter = bus.adapter || id.kind == DeviceKind::Adapter;
        // With the host alone, 62 cameras fit in the 63 nodes; one adapter camera adds a repeater
        // and lowers that to 61. An adapter camera joining 61 plain ones is refused: 62 cameras
        // and 2 other nodes make 64.
        const std::size_t others = 1 + (bus.adapter ? 1 : 0);
        if (others + bus.cameras <= kNodesPerBus) return true;
        return refuse(error, at + ": bus " + std::to_string(id.bus) + " is full: a 1394 bus has " +
                                 std::to_string(kNodesPerBus) + " nodes, the host" +
                                 (bus.adapter ? " and a repeater" : "") + " among them, so " +
                                 std::to_string(kNodesPerBus - others) + " cameras at most");
    }

private:
    static bool refuse(std::string* error, const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    }
    struct Bus {
        // The count and the flag start at zero and false, which makes the entry that
        // buses_[id.bus] creates on first use a correct empty bus.
        std::size_t cameras = 0;
        bool adapter = false;
    };
    std::map<std::uint32_t, Bus> buses_;
    std::map<std::uint32_t, std::size_t> serials_;  // serial: the description's camera
};

// All or nothing: any failure returns an empty vector and drops the cameras made so far. An empty
// description also returns an empty vector but leaves the error untouched, so callers must look at
// the message to tell the two apart.
std::vector<std::unique_ptr<SimCamera>> buildCameras(const BusDescription& description, std::string* error) {
    std::vector<std::unique_ptr<SimCamera>> cameras;
    BusCheck check;
    for (std::size_t i = 0; i < description.cameras.size(); ++i) {
        const CameraSpec& setup = description.cameras[i];
        ProfileOptions options;
        options.romFaults = setup.romFaults;
        // Without a given serial, the position in the list spreads the defaults: two entries at
        // positions 0 and 1 that both start from 7900001 get 7900001 and 7900011.
        const std::uint32_t serial =
            setup.serial.value_or(defaultSerial(setup.profile) + 10 * static_cast<std::uint32_t>(i));
        std::string why;
        if (setup.twin) {
            std::map<std::uint32_t, std::uint32_t> image(setup.registers.begin(), setup.registers.end());
            // The twin is made from the register image directly, so unlike the built-in path below
            // no setRegister calls follow. Its ROM is never empty, because the reader refuses a
            // twin without one.
            auto camera = makeIidcTwin(*setup.twin, serial, setup.bus, setup.configRom, setup.serial.has_value(),
                                       image, nullptr);
            camera->captureFactoryDefaults();
            camera->setFaults(setup.faults);
            if (!check.add(camera->identity(), i, error)) return {};
            cameras.push_back(std::move(camera));
            continue;
        }
        // A null ROM pointer says that the file gave none. The flag is false only when a ROM is
        // given without a serial; the twin call passes has_value() alone, which amounts to the
        // same because a twin always has a ROM.
        auto made = makeIidcCameras(setup.profile, serial, setup.bus, options,
                                    setup.configRom.empty() ? nullptr : &setup.configRom,
                                    setup.serial.has_value() || setup.configRom.empty(), &why);
        if (made.empty()) {
            if (error != nullptr) *error = "cameras[" + std::to_string(i) + "]: " + why;
            return {};
        }
        // One entry may yield several cameras. They all get the entry's registers and faults, and
        // BusCheck reports each under the same index.
        for (auto& camera : made) {
            // The file's registers are set before captureFactoryDefaults, so that the state it
            // captures already includes them.
            for (const auto& [offset, value] : setup.registers) camera->setRegister(offset, value);
            camera->captureFactoryDefaults();
            camera->setFaults(setup.faults);
            // A bus that cannot hold them stops the build before thousands of cameras are made.
            if (!check.add(camera->identity(), i, error)) return {};
            cameras.push_back(std::move(camera));
        }
    }
    return cameras;
}

namespace {

// The description file's text; false (with the reason) for what is not a regular file or is larger
// than any description needs. Opening never waits (a fifo in its place).
bool readDescriptionFile(const char* file, std::string& text, std::string* error) {
    constexpr off_t kMaxBytes = off_t{4} << 20;
    auto refuse = [&](const std::string& why) {
        if (error != nullptr) *error = std::string(file) + ": " + why;
        return false;
    };
    // O_CLOEXEC keeps the descriptor from being inherited by a program the process starts.
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return refuse(std::string("cannot be read (") + std::strerror(errno) + ")");
    struct stat st {};
    // The open descriptor is examined rather than the path, so the type and size belong to the
    // file that is read even if the name is pointed elsewhere meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("cannot be read (not a regular file)");
    }
    if (st.st_size > kMaxBytes) {
        ::close(fd);
        return refuse("cannot be read (larger than the limit of " + std::to_string(kMaxBytes >> 20) +
                      " MiB for a bus description)");
    }
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before any data arrives; that is not a failure, so the
        // read is tried again.
        if (n < 0 && errno == EINTR) continue;
        // The limit is tested again while reading, because a file can grow after fstat or report a
        // size smaller than its content. A negative n is tested first, so it is never cast to an
        // unsigned size.
        if (n < 0 || text.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(kMaxBytes)) {
            // errno is saved before close, which may overwrite it. Too much data has no errno of
            // its own, so EFBIG supplies the wording.
            const int why = n < 0 ? errno : EFBIG;
            ::close(fd);
            return refuse(std::string("cannot be read (") + std::strerror(why) + ")");
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace

// Gives the configured bus as text, without parsing it: the raw content of the file, or for the
// default bus a line of the form "default:profile=serial;" with one pair per camera. The label
// receives the file name or "default". An empty variable counts as unset, as it does in the
// loaders below.
std::string configuredBusText(std::string& label) {
    const char* file = std::getenv(kBusEnvironmentVariable);
    if (file == nullptr || *file == 0) {
        label = "default";
        std::string text = "default:";
        for (const auto& [profile, serial] : defaultBus()) text += profile + "=" + std::to_string(serial) + ";";
        return text;
    }
    label = file;
    std::string text;
    // A failed read may leave part of the file in the text, so it is cleared. The reason is not
    // reported here; loadConfiguredDescription gives it when it reads the same file.
    if (!readDescriptionFile(file, text, nullptr)) text.clear();
    return text;
}

std::optional<BusDescription> loadConfiguredDescription(std::string* error) {
    const char* file = std::getenv(kBusEnvironmentVariable);
    if (file == nullptr || *file == 0) {
        BusDescription description;
        for (const auto& [profile, serial] : defaultBus()) {
            CameraSpec setup;
            setup.profile = profile;
            // The serial is set explicitly, so buildCameras does not add its offset for the list
            // position and the cameras match the numbers in configuredBusText.
            setup.serial = serial;
            description.cameras.push_back(setup);
        }
        return description;
    }
    std::string text;
    if (!readDescriptionFile(file, text, error)) return std::nullopt;
    return parseBusDescription(text, file, error);
}

std::vector<std::unique_ptr<SimCamera>> loadConfiguredCameras(std::string* error) {
    // Errors from this step already begin with the file name, so they go to the caller as they
    // are.
    auto description = loadConfiguredDescription(error);
    if (!description) return {};
    std::string why;
    auto cameras = buildCameras(*description, &why);
    // An empty result with no reason comes from a description without cameras, which is valid and
    // returned as such.
    if (cameras.empty() && !why.empty()) {
        const char* file = std::getenv(kBusEnvironmentVariable);
        // The messages of buildCameras start at "cameras[...]", so the file name is added here;
        // the default bus has no file to name.
        if (error != nullptr) *error = (file && *file ? std::string(file) + ": " : std::string()) + why;
        return {};
    }
    return cameras;
}

}  // namespace sim
