// zyncam's property, mode and look-up table commands, run as a separate process over a bus file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/peerprocess.h"

namespace {

namespace fs = std::filesystem;

struct Zyncam : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        dir = fs::path(tmp ? tmp : "/tmp") / ("zyncam-model-" + std::to_string(getpid()));
        fs::create_directories(dir / "runtime");
        fs::permissions(dir / "runtime", fs::perms::owner_all);
        // A runtime directory, and so a shared bus, of each test's own: the tests of one process
        // leave no camera state to the next.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        savedRuntime = runtime ? runtime : "";
        setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
        std::ofstream(dir / "bus.json") << R"({"cameras": [{"profile": "colour-f7", "serial": 760001,
            "registers": {"0x800": "0x82000021"}}, {"profile": "mono-fixed", "serial": 760002}]})";
        setenv("ZYN_SIM_BUS", (dir / "bus.json").c_str(), 1);
    }
    std::string savedRuntime;
    void TearDown() override {
        unsetenv("ZYN_SIM_BUS");
        if (savedRuntime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
        fs::remove_all(dir);
    }
    // The exit status and the standard output's lines.
    int run(const std::vector<std::string>& args, std::vector<std::string>* out = nullptr) {
        std::vector<std::string> all{ZYNCAM};
        all.insert(all.end(), args.begin(), args.end());
        coretest::PeerProcess p(all);
        EXPECT_TRUE(p.started());
        while (auto l = p.line()) {
            if (out) out->push_back(*l);
        }
        return p.wait();
    }
    // The same with the standard error's lines among the output.
    int runWithErrors(const std::vector<std::string>& args, std::vector<std::string>& out) {
        std::vector<std::string> all{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", ZYNCAM};
        all.insert(all.end(), args.begin(), args.end());
        coretest::PeerProcess p(all);
        EXPECT_TRUE(p.started());
        while (auto l = p.line()) out.push_back(*l);
        return p.wait();
    }
};

TEST_F(Zyncam, PropertiesAreShownAndRangeChecked) {
    std::vector<std::string> out;
    ASSERT_EQ(run({"get", "760001", "brightness"}, &out), 0);
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], "property   Brightness (0)");
    EXPECT_EQ(out[3], "value      33");
    EXPECT_NE(out[5].find("(0 .. 6.25 %, Percent)"), std::string::npos) << out[5];
    out.clear();
    ASSERT_EQ(run({"get", "760001", "White Balance"}, &out), 0);
    EXPECT_EQ(out[3], "value      512 640");
    EXPECT_EQ(run({"set", "760001", "gain", "1024"}), 1);
    EXPECT_EQ(run({"set", "760001", "gain", "1023"}), 0);
    EXPECT_EQ(run({"set", "760001", "shutter", "--abs", "20"}), 0);
    EXPECT_EQ(run({"set", "760001", "shutter", "--abs", "90"}), 1);
    // The absolute value's unit and range are told with the refusal.
    std::vector<std::string> said;
    EXPECT_EQ(runWithErrors({"set", "760001", "shutter", "--abs", "0.001"}, said), 1);
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said.back().find("0.001 ms is outside Shutter's range"), std::string::npos) << said.back();
    EXPECT_EQ(run({"get", "760001", "14"}), 2);
    // A serial number the bus does not have is named as such, not as a failed binding.
    said.clear();
    EXPECT_EQ(runWithErrors({"get", "0", "brightness"}, said), 1);
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "zyncam: SERIAL: no camera with serial number 0 ('zyncam list' shows them)");
}

TEST_F(Zyncam, ModesAreShownAndSet) {
    std::vector<std::string> out;
    ASSERT_EQ(run({"mode", "760002"}, &out), 0);
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[0], "current    640 x 480 Y8 (10005, Format 0 Mode 5) at 30 fps (rate index 4)");
    EXPECT_EQ(out[1], "image      640 x 480, 307200 bytes per frame");
    out.clear();
    EXPECT_EQ(run({"mode", "760002", "640 x 480 Y16", "15"}, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "640 x 480 Y16 := 15 fps");
    std::vector<std::string> said;
    EXPECT_EQ(runWithErrors({"mode", "760002", "10003", "30"}, said), 1);  // not offered by this camera
    // Failures say the code in words, then its number.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "zyncam: video mode write failed: UnknownMode (the video mode, frame rate or pixel "
                           "format is unknown or not offered), error code 24");
    // Rates are frames per second only: "4" is no rate, not the index of 30 fps.
    EXPECT_EQ(run({"mode", "760002", "10005", "4"}), 2);
    EXPECT_EQ(run({"mode", "760002", "10005", "31"}), 2);
}

TEST_F(Zyncam, LookUpTablesGoToAndComeFromFiles) {
    const std::string file = (dir / "lut.txt").string();
    ASSERT_EQ(run({"lut", "get", "760001", "2", file}), 0);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1024u);
    EXPECT_EQ(lines[0], "0,0");
    EXPECT_EQ(lines[1023], "1023,1023");
    EXPECT_EQ(run({"lut", "set", "760001", "2", file}), 0);

    std::ofstream(dir / "bad.txt") << "0,0\n2,5\n";
    std::vector<std::string> told;
    EXPECT_EQ(runWithErrors({"lut", "set", "760001", "0", (dir / "bad.txt").string()}, told), 1);
    ASSERT_FALSE(told.empty());
    // The file's own line number, not the count of entries read before it.
    EXPECT_EQ(told.back(), "zyncam: invalid entry at line 2 ('2,5'): inputs run from 0 to 1023 in order");
    std::ofstream(dir / "big.txt") << "0,1024\n";
    EXPECT_EQ(run({"lut", "set", "760001", "0", (dir / "big.txt").string()}), 1);
    EXPECT_EQ(run({"lut", "get", "760001", "3", file}), 1);  // three channels: 0..2

    // Numbers out of 32 bits, or negative, are refused, never wrapped into range.
    for (const char* wrapping : {"4294967296,5\n", "0,4294967296\n", "0,-4294967295\n", "-4294967296,0\n"}) {
        std::string table = wrapping;
        for (int i = 1; i < 1024; ++i) table += std::to_string(i) + "," + std::to_string(i) + "\n";
        std::ofstream(dir / "wrap.txt") << table;
        EXPECT_EQ(run({"lut", "set", "760001", "0", (dir / "wrap.txt").string()}), 1) << wrapping;
    }
    // A file that cannot be written is an error with a message.
    std::vector<std::string> out;
    EXPECT_EQ(runWithErrors({"lut", "get", "760001", "0", "/dev/full"}, out), 1);
    ASSERT_FALSE(out.empty());
    EXPECT_NE(out.back().find("could not be written"), std::string::npos) << out.back();
}

// Each command line with its exit status and a line its output (standard output and error) must hold.
struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
};

TEST_F(Zyncam, CommandsSayWhatTheyDidOrWhichRuleTheyBroke) {
    const Case cases[] = {
        // Values are checked against the camera's range, and the range is told.
        {{"set", "760001", "brightness", "300"}, 1, "zyncam set: VALUE: 300 is outside Brightness's range, 0 to 255"},
        // A mode the feature lacks is named as such, not as a missing feature.
        {{"set", "760001", "brightness", "auto"}, 1,
         "zyncam set: Brightness offers no auto mode on this camera (it offers manual, read-out)"},
        {{"set", "760001", "gamma", "on"}, 0, "Gamma := on"},
        {{"set", "760001", "gamma", "off"}, 0, "Gamma := off"},
        {{"set", "760001", "whitebalance", "one-push"}, 0, "White Balance := one-push"},
        {{"set", "760001", "gain", "manual"}, 0, "Gain := manual"},
        // Hue starts switched off: a value switches it on.
        {{"get", "760001", "hue"}, 0, "mode       manual, off"},
        {{"set", "760001", "hue", "2000"}, 0, "Hue := 2000"},
        {{"get", "760001", "hue"}, 0, "mode       manual, on"},
        {{"set", "760001", "temperature", "on"}, 1,
         "zyncam set: Temperature offers no on/off switch on this camera (it offers read-out)"},
        {{"set", "760001", "gamma", "sideways"}, 2,
         "zyncam set: VALUE: 'sideways' is not a value: a whole number from 0 to 4294967295, or one of on, off, auto, "
         "manual, one-push (alone)"},
        // An absolute value is told in its unit, not as a register value would be.
        {{"set", "760001", "shutter", "--abs", "20"}, 0, "Shutter := 20 ms"},
        {{"set", "760001", "shutter", "--abs", "fast"}, 2,
         "zyncam set: --abs: 'fast' is not a number: an absolute value in the property's unit, such as 2.5"},
        {{"set", "760001", "gain", "5", "6"}, 2, "zyncam set: VALUE_B: only white balance takes a second value"},
        {{"get", "760001", "14"}, 2,
         "zyncam get: PROPERTY: '14' is no property; properties are 0 to 13, 15 to 25 or their names: brightness, "
         "autoexposure, sharpness, whitebalance, hue, saturation, gamma, shutter, gain, iris, focus, temperature, "
         "triggermode, triggerdelay, framerate, zoom, pan, tilt, deltagaintop, deltagainleft, autogainlow, "
         "autogainhigh, autoshutterlow, autoshutterhigh, softwarewhitebalance"},
        {{"get", "760001", "temperature"}, 0, "offers     read-out"},
        {{"get", "760001", "triggerdelay"}, 0, "absolute   0 s (0 .. 0.1 s, Seconds)"},
        // The trigger is shown from its own inquiry: sources and modes, not a range.
        {{"get", "760001", "triggermode"}, 0, "modes      0 1 3 14 15"},
        {{"set", "760001", "triggermode", "2"}, 1,
         "zyncam set: VALUE: 2 is no trigger mode of this camera; it offers 0 1 3 14 15"},
        {{"set", "760001", "triggermode", "on"}, 0, "Trigger Mode := on, mode 0, parameter 0"},
        {{"read", "0", "0x801"}, 2,
         "zyncam read: REGISTER: '0x801' is not quadlet-aligned: registers lie at multiples of 4 (0x800, 0x804, ...)"},
        // Custom image settings break a named unit or limit.
        {{"mode", "760001", "custom image mode 0", "current", "--width", "801"}, 1,
         "zyncam mode: --width: 801 is not a multiple of the mode's width unit, 8"},
        {{"mode", "760001", "custom image mode 0", "current", "--top", "3"}, 1,
         "zyncam mode: --top: 3 is not a multiple of the mode's position unit, 2"},
        {{"mode", "760001", "custom image mode 0", "current", "--left", "1000", "--width", "800"}, 1,
         "zyncam mode: --left 1000 and --width 800 reach past the mode's width, 1624"},
        {{"mode", "760001", "custom image mode 0", "current", "--height", "0"}, 1,
         "zyncam mode: --height: the image cannot be 0 pixels"},
        {{"mode", "760001", "custom image mode 0", "current", "--pixel-format", "YUV"}, 1,
         "zyncam mode: --pixel-format: 'YUV' is not offered by custom image mode 0: Mono8, Mono16, Raw8, Raw16, "
         "4:2:2YUV8, RGB8"},
        {{"mode", "760001", "custom image mode 0", "current", "--packet-size", "3"}, 1,
         "zyncam mode: --packet-size: 3 is not a multiple of the packet unit, 8"},
        {{"mode", "760001", "custom image mode 0", "current", "--packet-size", "8200"}, 1,
         "zyncam mode: --packet-size: 8200 is above the largest packet for this image, 8192"},
        {{"mode", "760001", "custom image mode 5", "current"}, 1,
         "zyncam mode: MODE: the camera offers no custom image mode 5 (it offers 0, 1)"},
        {{"mode", "760002", "custom image mode 0", "current"}, 1,
         "zyncam mode: MODE: the camera offers no custom image mode 0 (it has no custom image modes)"},
        {{"mode", "760001", "custom image mode 0", "15"}, 2,
         "zyncam mode: RATE: a custom image mode's rate follows from its packet size: give current"},
        {{"mode", "760002", "640 x 480 Y8", "15", "--width", "8"}, 2,
         "zyncam mode: --left, --top, --width, --height, --pixel-format and --packet-size go with a custom image mode"},
        // A serial number the bus lacks is said alike by every command that binds a camera.
        {{"grab", "999"}, 1, "zyncam: SERIAL: no camera with serial number 999 ('zyncam list' shows them)"},
        {{"lut", "get", "999", "0", "-"}, 1, "zyncam: SERIAL: no camera with serial number 999 ('zyncam list' shows them)"},
        {{"lut", "get", "760001", "9", "-"}, 1,
         "zyncam lut: CHANNEL: 9 is no channel of the camera's look-up table: it has 3 (0 to 2)"},
        {{"lut", "set", "760001", "3", "-"}, 1,
         "zyncam lut: CHANNEL: 3 is no channel of the camera's look-up table: it has 3 (0 to 2)"},
        // A log of a serial number with no camera says so beside it, on standard error only.
        {{"log", "123", "--json", "--seconds", "0.2"}, 0,
         "zyncam log: no camera with serial number 123 is on the bus now ('zyncam list' shows them); its records are "
         "printed once it arrives"},
        // A fixed mode also by its IIDC name.
        {{"mode", "760002", "format 0 mode 6", "15"}, 0, "640 x 480 Y16 := 15 fps"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(runWithErrors(c.args, out), c.status) << shown;
        bool found = false;
        for (const std::string& l : out) found = found || l == c.line;
        EXPECT_TRUE(found) << shown << "\nwanted: " << c.line << "\ngot:\n" << [&] {
            std::string all;
            for (const std::string& l : out) all += l + "\n";
            return all;
        }();
    }
}

TEST_F(Zyncam, CustomImageModesAreSetAndShown) {
    std::vector<std::string> out;
    ASSERT_EQ(run({"mode", "760001", "custom image mode 0", "current", "--left", "8", "--top", "4", "--width", "800",
                   "--height", "600", "--pixel-format", "mono8", "--packet-size", "4096"},
                  &out),
              0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "custom image mode 0 (Format 7 Mode 0): 800 x 600 at (8, 4), Mono8, 4096 bytes per packet");
    // Another process reads it back; options left out keep what the mode holds.
    out.clear();
    ASSERT_EQ(run({"mode", "760001", "custom image mode 0", "current", "--pixel-format", "Raw8"}, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "custom image mode 0 (Format 7 Mode 0): 800 x 600 at (8, 4), Raw8, 4096 bytes per packet");
    out.clear();
    ASSERT_EQ(run({"mode", "760001", "--json"}, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    const auto j = nlohmann::json::parse(out[0]);
    EXPECT_EQ(j["current"].dump(), R"({"bytesPerPacket":4096,"customMode":0,"height":600,"id":10100,)"
                                   R"("iidc":"Format 7 Mode 0","left":8,"pixelFormat":"Raw8","top":4,"width":800})");
    EXPECT_EQ(j["image"]["width"], 800);
    ASSERT_EQ(j["custom"].size(), 2u);
    EXPECT_EQ(j["custom"][1].dump(),
              R"({"customMode":1,"iidc":"Format 7 Mode 1","maxHeight":612,"maxWidth":812,"packetMax":8192,)"
              R"("packetUnit":4,"pixelFormats":["Mono8","Mono16"],"positionUnitHeight":2,"positionUnitWidth":4,)"
              R"("unitHeight":2,"unitWidth":4})");
    EXPECT_EQ(j["offered"][0]["iidc"], "Format 0 Mode 3");
}

TEST_F(Zyncam, JsonOutputHasItsDocumentedKeys) {
    std::vector<std::string> out;
    ASSERT_EQ(run({"get", "760001", "brightness", "--json"}, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    auto j = nlohmann::json::parse(out[0]);
    EXPECT_EQ(j["value"], 33);
    EXPECT_EQ(j["range"].dump(), R"({"max":255,"min":0})");
    EXPECT_EQ(j["offers"].dump(), R"(["manual","read-out"])");
    EXPECT_EQ(j["absolute"]["unitName"], "Percent");
    out.clear();
    ASSERT_EQ(run({"get", "760001", "white balance", "--json"}, &out), 0);
    EXPECT_EQ(nlohmann::json::parse(out.at(0))["value"].dump(), "[512,640]");
    out.clear();
    ASSERT_EQ(run({"get", "760001", "triggermode", "--json"}, &out), 0);
    EXPECT_EQ(out.at(0), R"({"serial":760001,"property":"Trigger Mode","id":12,"present":true,)"
                         R"("offers":["on/off","polarity","input-read","software-trigger","read-out"],)"
                         R"("sources":[0,1,2,3],"modes":[0,1,3,14,15],"on":false,"polarity":"high","source":0,)"
                         R"("mode":0,"parameter":0,"input":0})");
    out.clear();
    ASSERT_EQ(run({"list", "--json"}, &out), 0);
    ASSERT_EQ(out.size(), 1u);
    j = nlohmann::json::parse(out[0]);
    ASSERT_EQ(j["cameras"].size(), 2u);
    EXPECT_EQ(j["cameras"][1]["serial"], 760002);
    EXPECT_EQ(j["cameras"][1]["typeName"], "Tessaline");
    EXPECT_EQ(j["cameras"][1]["guid"].get<std::string>().size(), 16u);
    out.clear();
    ASSERT_EQ(run({"info", "760001", "--json"}, &out), 0);
    EXPECT_EQ(nlohmann::json::parse(out.at(0))["typeName"], "Brevanthium");
    // The simulated bus itself and the driver's device list, where the simulated driver answers.
    const char* driver = std::getenv("ZYN_DRIVER");
    if (driver && std::string(driver) == "linux") return;
    out.clear();
    ASSERT_EQ(run({"sim", "status", "--json"}, &out), 0);
    j = nlohmann::json::parse(out.at(0));
    EXPECT_EQ(j["cameras"][0]["serial"], 760001);
    EXPECT_EQ(j["cameras"][0]["plugged"], true);
    out.clear();
    ASSERT_EQ(run({"rom", "0", "--json"}, &out), 0);
    j = nlohmann::json::parse(out.at(0));
    EXPECT_EQ(j["problems"], 0);
    EXPECT_EQ(j["lines"][1], "  31333934  bus name 1394");
}

}  // namespace
