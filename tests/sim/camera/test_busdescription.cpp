/*
 * Follows a bus description from JSON text to simulated cameras: the text is parsed, cameras are
 * built from the result, and their identity, registers and configuration ROM are compared with
 * what the text asked for. Failures come back as an empty result plus a message in a string, and
 * the tests compare whole messages, so a change of wording breaks them. The last group loads
 * through an environment variable that names the file; its tests set or clear that variable before
 * they load, and their fixture clears it afterwards.
 */
#include <sys/stat.h>
#include <unistd.h>

// The bus description file: valid files, the errors of malformed ones, raw configuration ROMs, and the
// default bus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "camerafixture.h"
#include "sim/camera/busdescription.h"
#include "sim/camera/romcrc.h"

namespace {

// Runs both stages, and a failure in either gives an empty list with the reason in error. Parse
// messages begin with the file name passed here; those of buildCameras begin at the camera.
std::vector<std::unique_ptr<sim::SimCamera>> build(const std::string& json, std::string* error) {
    auto description = sim::parseBusDescription(json, "bus.json", error);
    if (!description) return {};
    return sim::buildCameras(*description, error);
}

TEST(BusDescription, ValidFileChoosesCamerasWithOverridesAndFaults) {
    // Numbers may be JSON numbers or hexadecimal strings: 2181038180 is 0x82000064, the same kind
    // of register value as the strings beside it.
    const std::string json = R"({"cameras": [
        {"profile": "colour-f7", "serial": 1234, "bus": 1, "registers": {"0x1F28": "0x00100000", "0x820": 2181038180},
         "faults": {"data_error_reads": 2, "block_timeouts": true, "refuse_writes": 5, "bus_info_status": 7,
                    "missing_friendly_name": true}},
        {"profile": "adapter", "serial": "0x100"},
        {"profile": "mono-fixed", "faults": {"rom_missing_command_base": true}}
    ]})";
    std::string error;
    auto cameras = build(json, &error);
    // Three entries make five cameras, because the adapter profile stands for three: colour-f7 is
    // at 0, the adapter's cameras at 1 to 3 and mono-fixed at 4.
    ASSERT_EQ(cameras.size(), 5u) << error;
    EXPECT_TRUE(error.empty());
    auto& colour = *cameras[0];
    EXPECT_EQ(colour.identity().serial, 1234u);
    EXPECT_EQ(colour.identity().bus, 1u);
    EXPECT_EQ(colour.registerValue(0x1F28), 0x00100000u);
    EXPECT_EQ(colour.registerValue(0x820), 2181038180u);
    const auto f = colour.faults();
    EXPECT_EQ(f.dataErrorReads, 2u);
    EXPECT_TRUE(f.blockTimeouts);
    EXPECT_EQ(f.refuseWrites, 5u);
    // The file does not mention this fault, so it must stay unset and not become zero.
    EXPECT_FALSE(f.refuseAll.has_value());
    EXPECT_EQ(f.busInfoStatus, 7u);
    EXPECT_TRUE(f.missingFriendlyName);
    // The override is a factory setting: loading channel 0 keeps it.
    colour.writeQuadlet(sim::kCsrHigh, 0xF0F00820, 0x82000001);
    // The write just above put 0x82000001 in the register. Without that change the check below
    // would pass even if loading the channel restored nothing.
    colour.writeQuadlet(sim::kCsrHigh, 0xF0F00624, 0);
    EXPECT_EQ(colour.registerValue(0x820), 2181038180u);

    EXPECT_EQ(cameras[1]->identity().serial, 0x100u);
    // The adapter's cameras count up from the given serial: 0x100, 0x101 and 0x102.
    EXPECT_EQ(cameras[3]->identity().serial, 0x102u);
    EXPECT_EQ(cameras[3]->identity().kind, sim::DeviceKind::Adapter);
    const auto rom = cameras[4]->configRom();
    // The top byte of a directory entry is its key, and 0x40 marks the command base. The fault
    // must leave some other key in this place.
    EXPECT_NE(rom[21] >> 24, 0x40u);
}

TEST(BusDescription, RawConfigRomIsServedAndGivesTheIdentity) {
    // A ROM image: bus info block, root directory with the unit directory, unit directory, unit
    // dependent directory with base 0x3C0000 and a model leaf "Orna2".
    std::vector<std::uint32_t> rom = {0x04040000, 0x31333934, 0xE0FF8112, 0x0012AB01, 0x0000BEEF,
                                      0x00020000, 0x0C0083C0, 0xD1000001, 0x00030000, 0x1200A02D,
                                      0x13000102, 0xD4000001, 0x00020000, 0x403C0000, 0x82000001,
                                      0x00040000, 0x00000000, 0x00000000, 0x4F726E61, 0x32000000};
    // Fills in the CRC of one directory or leaf. The upper half of its header is the length in
    // quadlets and the lower half the CRC of what follows: at 5 the header 0x00020000 gives length
    // 2, so the CRC covers quadlets 6 and 7.
    auto seal = [&](std::size_t at) {
        const std::size_t length = rom[at] >> 16;
        rom[at] = (rom[at] & 0xFFFF0000) | sim::romCrc16(rom.data() + at + 1, length);
    };
    // The headers of the root directory, unit directory, unit dependent directory and model leaf.
    // Offsets count quadlets from the entry that holds them: entry 7 is 0xD1000001, one further
    // on, which is 8. Inserting a quadlet means adjusting these positions as well.
    for (std::size_t at : {5u, 8u, 12u, 15u}) seal(at);
    // The bus info block cannot go through seal: its upper half is 0x0404, two separate byte
    // fields, which seal would take for a length of 1028 and read far past the array.
    rom[0] = (rom[0] & 0xFFFF0000) | sim::romCrc16(rom.data() + 1, 4);
    std::string json = R"({"cameras": [{"profile": "mono-fixed", "config_rom": [)";
    for (std::size_t i = 0; i < rom.size(); ++i) {
        // The quoted number takes 12 characters and a terminating zero, so 16 bytes are enough.
        char text[16];
        std::snprintf(text, sizeof text, "\"0x%08X\"", rom[i]);
        json += (i ? ", " : "") + std::string(text);
    }
    // The second camera's ROM is a bus info block alone, with a CRC field of zero, so the CRC
    // found in it later must have been computed when the serial number was put in.
    json +=
        "]}, {\"profile\": \"mono-fixed\", \"serial\": 55, \"config_rom\": [\"0x04040000\", \"0x31333934\", "
        "\"0xE0FF8112\", \"0x0012AB01\", \"0x0000BEEF\"]}]}";
    std::string error;
    auto cameras = build(json, &error);
    ASSERT_EQ(cameras.size(), 2u) << error;
    const auto& id = cameras[0]->identity();
    EXPECT_EQ(id.serial, 0xBEEFu);  // follows the chip id
    // Quadlet 3 is 0x0012AB01: its upper 24 bits are the vendor and its low byte the high part of
    // the chip id.
    EXPECT_EQ(id.vendorId, 0x0012ABu);
    EXPECT_EQ(id.chipIdHigh, 1u);
    EXPECT_EQ(id.modelName, "Orna2");
    // The entry 0x403C0000 holds the base in quadlets, and 0x3C0000 times 4 is 0xF00000 in bytes.
    EXPECT_EQ(id.commandBase, 0xF00000u);
    EXPECT_EQ(cameras[0]->configRom(), rom);
    std::uint32_t v = 0;
    // The same ROM must also come out through bus reads, one quadlet at a time, with addresses
    // that advance by 4 bytes.
    for (std::size_t i = 0; i < rom.size(); ++i) {
        ASSERT_EQ(cameras[0]->readQuadlet(sim::kCsrHigh,
                                          sim::kConfigRomBase + 4 * static_cast<std::uint32_t>(i), v),
                  0u);
        EXPECT_EQ(v, rom[i]);
    }
    // A given serial number becomes the chip id, with the bus information CRC kept valid.
    const auto patched = cameras[1]->configRom();
    EXPECT_EQ(cameras[1]->identity().serial, 55u);
    EXPECT_EQ(patched[4], 55u);
    EXPECT_EQ(patched[0] & 0xFFFF, sim::romCrc16(patched.data() + 1, 4));
}

TEST(BusDescription, MalformedFilesNameTheFileThePlaceAndTheField) {
    // Pairs of input and full message. Columns count from 1: in the first text 37 characters come
    // before the stray brace, so it is reported at column 38.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"cameras": [{"profile": "colour-f7",}]})",
         "bus.json: line 1, column 38: not valid JSON: syntax error while parsing object key - unexpected "
         "'}'; "
         "expected string literal"},
        {R"([1, 2])", "bus.json: top level: expected an object with a \"cameras\" array, got an array"},
        // Found by fuzzing: a number beyond a double's range was thrown past the parser's catch.
        {R"({"cameras": [81e038188]})", "bus.json: not valid JSON: number overflow parsing '81e038188'"},
        {R"({})", "bus.json: cameras: missing: the file lists its cameras under \"cameras\""},
        {R"({"camera": []})", "bus.json: camera: unknown key (known: cameras)"},
        {R"({"cameras": {}})", "bus.json: cameras: expected an array of cameras, got an object"},
        {R"({"cameras": [{"serial": 4}]})",
         "bus.json: cameras[0].profile: missing: every camera names its profile"},
        {R"({"cameras": [{"profile": "colour-f8"}]})",
         "bus.json: cameras[0].profile: unknown profile \"colour-f8\" (known: colour-f7, mono-fixed, "
         "stereo3, "
         "stereo2, adapter, guid-device, usb, mono-5mp, iidc)"},
        {R"({"cameras": [{"profile": "usb"}, {"profile": "usb", "serial": "12x"}]})",
         "bus.json: cameras[1].serial: expected a number such as 4660 or \"0x1234\", got \"12x\""},
        {R"({"cameras": [{"profile": "usb", "serial": -3}]})",
         "bus.json: cameras[0].serial: expected a number such as 4660 or \"0x1234\", got -3"},
        {R"({"cameras": [{"profile": "usb", "serial": " 12"}]})",
         "bus.json: cameras[0].serial: expected a number such as 4660 or \"0x1234\", got \" 12\""},
        {R"({"cameras": [{"profile": "usb", "serial": "+12"}]})",
         "bus.json: cameras[0].serial: expected a number such as 4660 or \"0x1234\", got \"+12\""},
        {R"({"cameras": [{"profile": "usb", "serial": 5, "serial": 6}]})",
         "bus.json: key \"serial\" appears twice in one object; give each key once"},
        {R"({"cameras": [], "cameras": [{"profile": "usb"}]})",
         "bus.json: key \"cameras\" appears twice in one object; give each key once"},
        {R"({"cameras": [{"profile": "usb", "bus": 4294967296}]})",
         "bus.json: cameras[0].bus: number 4294967296 does not fit 32 bits"},
        {R"({"cameras": [{"profile": "usb", "bus": 1023}]})",
         "bus.json: cameras[0].bus: bus 1023 is out of range: a 1394 network has buses 0 to 1022"},
        {R"({"cameras": [{"profile": "usb", "bus": 4294967295}]})",
         "bus.json: cameras[0].bus: bus 4294967295 is out of range: a 1394 network has buses 0 to 1022"},
        {R"({"cameras": [{"profile": "usb", "registers": {"0x1F2A": 1}}]})",
         "bus.json: cameras[0].registers.0x1F2A: register offset is not a multiple of 4"},
        {R"({"cameras": [{"profile": "usb", "registers": {"0x1F28": true}}]})",
         "bus.json: cameras[0].registers.0x1F28: expected a number such as 4660 or \"0x1234\", got true"},
        {R"({"cameras": [{"profile": "usb", "config_rom": ["0x04219947", "zz"]}]})",
         "bus.json: cameras[0].config_rom[1]: expected a number such as 4660 or \"0x1234\", got \"zz\""},
        {R"({"cameras": [{"profile": "usb", "config_rom": []}]})",
         "bus.json: cameras[0].config_rom: the configuration ROM is empty"},
        {R"({"cameras": [{"profile": "usb", "faults": {"block_timeouts": 1}}]})",
         "bus.json: cameras[0].faults.block_timeouts: expected true or false, got 1"},
        {R"({"cameras": [{"profile": "usb", "faults": {"rom_short_leaf": "serial"}}]})",
         "bus.json: cameras[0].faults.rom_short_leaf: expected \"vendor\", \"model\" or \"none\", got "
         "\"serial\""},
        {R"({"cameras": [{"profile": "usb", "fault": {}}]})",
         "bus.json: cameras[0].fault: unknown key (known: profile, serial, bus, registers, config_rom, "
         "faults, device, kept)"},
    };
    // Parsing alone must refuse these texts; no camera is built. The string is new for each case,
    // so a message left from the one before cannot pass for this one.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::parseBusDescription(c.json, "bus.json", &error).has_value()) << c.json;
        EXPECT_EQ(error, c.error) << c.json;
    }
}

TEST(BusDescription, BusesHoldWhatA1394BusHoldsAndSerialNumbersAreUnique) {
    // Makes a bus of the given size where only the first camera's profile can differ. Serials are
    // 10 apart, so an adapter in front, which takes 500000 to 500002, does not collide with the
    // next camera at 500010.
    auto bus = [](std::size_t cameras, const char* first = "mono-fixed", std::uint32_t busNumber = 0) {
        sim::BusDescription d;
        for (std::size_t i = 0; i < cameras; ++i) {
            sim::CameraSpec c;
            c.profile = i == 0 ? first : "mono-fixed";
            c.serial = 500000 + 10 * static_cast<std::uint32_t>(i);
            c.bus = busNumber;
            d.cameras.push_back(c);
        }
        return d;
    };
    std::string error;
    // The host takes one of the 63 nodes.
    EXPECT_EQ(sim::buildCameras(bus(62), &error).size(), 62u) << error;
    // 1022 is the highest bus number allowed, and it has the same room as bus 0.
    EXPECT_EQ(sim::buildCameras(bus(62, "mono-fixed", 1022), &error).size(), 62u) << error;
    // 63 cameras and the host would be 64 nodes. The message names index 62, the first camera that
    // finds no place.
    EXPECT_TRUE(sim::buildCameras(bus(63), &error).empty());
    EXPECT_EQ(error, "cameras[62]: bus 0 is full: a 1394 bus has 63 nodes, the host among them, so 62 "
                     "cameras at most");
    // A second bus has nodes of its own.
    sim::BusDescription two = bus(62);
    // The last camera moves to bus 1 and is then copied there, which leaves 61 on bus 0 and two on
    // bus 1. The copy needs another serial number, or it would be refused as a duplicate.
    two.cameras.back().bus = 1;
    two.cameras.push_back(two.cameras.back());
    two.cameras.back().serial = 1;
    EXPECT_EQ(sim::buildCameras(two, &error).size(), 63u) << error;
    // Adapter cameras (the profile has three) hang under a repeater, which is a node too.
    EXPECT_EQ(sim::buildCameras(bus(59, "adapter"), &error).size(), 61u) << error;
    // Of 59 entries the adapter gives 3 cameras and the others 58, so 61; with host and repeater
    // that is exactly 63 nodes. One entry more makes 64.
    EXPECT_TRUE(sim::buildCameras(bus(60, "adapter"), &error).empty());
    EXPECT_EQ(error, "cameras[59]: bus 0 is full: a 1394 bus has 63 nodes, the host and a repeater among "
                     "them, so 61 cameras at most");

    // The adapter's three cameras are numbered from its serial up: the last must not wrap to 0 and 1.
    sim::BusDescription top = bus(1, "adapter");
    top.cameras[0].serial = 0xFFFFFFFEu;
    EXPECT_TRUE(sim::buildCameras(top, &error).empty());
    EXPECT_EQ(error, "cameras[0]: serial number 4294967294 is too large: the 3 cameras of profile \"adapter\" take "
                     "serial numbers 4294967294 to 4294967294 + 2, which do not fit 32 bits");
    // 0xFFFFFFFD + 2 is 0xFFFFFFFF, the largest 32-bit number, so this is the highest serial an
    // adapter can start from.
    top.cameras[0].serial = 0xFFFFFFFDu;
    EXPECT_EQ(sim::buildCameras(top, &error).size(), 3u) << error;

    sim::BusDescription twins = bus(3);
    // The helper gave cameras[1] this same number, 500000 + 10. The message is placed at the later
    // of the two and names the earlier.
    twins.cameras[2].serial = 500010;
    EXPECT_TRUE(sim::buildCameras(twins, &error).empty());
    EXPECT_EQ(error, "cameras[2].serial: serial number 500010 is also cameras[1]'s; every camera needs its own");
}

class BusEnvironment : public ::testing::Test {
protected:
    // The environment belongs to the whole process, so a variable left set would change the bus
    // for tests that run afterwards. TearDown clears it even when an assertion ended the test
    // early.
    void TearDown() override { unsetenv(sim::kBusEnvironmentVariable); }
    std::string writeFile(const std::string& name, const std::string& text) {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        const auto dir = std::filesystem::path(tmp ? tmp : "/tmp") / "simcamera-bus";
        std::filesystem::create_directories(dir);
        const auto path = dir / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a caller gets the path.
        std::ofstream(path) << text;
        return path.string();
    }
};

TEST_F(BusEnvironment, WithoutAFileTheDefaultBusHoldsThreeCameras) {
    // The variable may have been set by whoever started the test program.
    unsetenv(sim::kBusEnvironmentVariable);
    std::string error;
    auto cameras = sim::loadConfiguredCameras(&error);
    ASSERT_EQ(cameras.size(), 3u) << error;
    EXPECT_EQ(cameras[0]->identity().profile, "colour-f7");
    EXPECT_EQ(cameras[1]->identity().profile, "stereo2");
    EXPECT_EQ(cameras[2]->identity().profile, "mono-fixed");
    EXPECT_NE(cameras[0]->identity().serial, cameras[1]->identity().serial);
}

TEST_F(BusEnvironment, TheNamedFileChoosesTheCameras) {
    // setenv copies the text, so the temporary string from writeFile may go at the end of the
    // statement.
    setenv(sim::kBusEnvironmentVariable,
           writeFile("good.json", R"({"cameras": [{"profile": "guid-device"}]})").c_str(), 1);
    std::string error;
    auto cameras = sim::loadConfiguredCameras(&error);
    ASSERT_EQ(cameras.size(), 1u) << error;
    EXPECT_EQ(cameras[0]->identity().kind, sim::DeviceKind::InterfaceGuid);
}

TEST_F(BusEnvironment, AMalformedOrMissingFileGivesNoCameras) {
    const std::string bad = writeFile("bad.json", "{\"cameras\": [{\"profile\": 3}]}");
    setenv(sim::kBusEnvironmentVariable, bad.c_str(), 1);
    std::string error;
    EXPECT_TRUE(sim::loadConfiguredCameras(&error).empty());
    // Through the environment, messages begin with the path exactly as the variable gave it.
    EXPECT_EQ(error, bad + ": cameras[0].profile: expected a profile name, got 3");
    setenv(sim::kBusEnvironmentVariable, "/nonexistent/bus.json", 1);
    EXPECT_TRUE(sim::loadConfiguredCameras(&error).empty());
    EXPECT_EQ(error, "/nonexistent/bus.json: cannot be read (No such file or directory)");
    // Not a regular file, or larger than a description can be (a sparse file of 2 GB): refused at
    // once, without waiting for a writer or reading gigabytes.
    const std::string directory = std::filesystem::path(bad).parent_path().string();
    const std::string fifo = directory + "/fifo.json";
    ::unlink(fifo.c_str());
    // mkfifo fails if the name exists, so a pipe left by an interrupted run is removed first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = writeFile("huge.json", "{\"cameras\": []}");
    // The file begins with a valid description, so only its size can be the reason to refuse it.
    // The shift is done in off_t because 2 << 30 does not fit a 32-bit int.
    ASSERT_EQ(::truncate(huge.c_str(), off_t{2} << 30), 0);
    const std::pair<std::string, const char*> refused[] = {
        {directory, ": cannot be read (not a regular file)"},
        {fifo, ": cannot be read (not a regular file)"},
        {huge, ": cannot be read (larger than the limit of 4 MiB for a bus description)"},
    };
    for (const auto& [file, why] : refused) {
        setenv(sim::kBusEnvironmentVariable, file.c_str(), 1);
        EXPECT_TRUE(sim::loadConfiguredCameras(&error).empty());
        EXPECT_EQ(error, file + why);
    }
    ::unlink(huge.c_str());
    ::unlink(fifo.c_str());
}

}  // namespace
