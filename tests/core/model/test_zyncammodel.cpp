// zyncam's property, mode and look-up table commands, run as a separate process over a bus file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/peerprocess.h"

namespace {

namespace fs = std::filesystem;

struct Zyncam : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        dir = fs::path(tmp ? tmp : "/tmp") / ("zyncam-model-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "bus.json") << R"({"cameras": [{"profile": "colour-f7", "serial": 760001,
            "registers": {"0x800": "0x82000021"}}, {"profile": "mono-fixed", "serial": 760002}]})";
        setenv("ZYN_SIM_BUS", (dir / "bus.json").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZYN_SIM_BUS");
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
    EXPECT_EQ(out[0], "current    640 x 480 Y8 (10005) at 30 fps (rate index 4)");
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
    EXPECT_EQ(run({"lut", "set", "760001", "0", (dir / "bad.txt").string()}), 1);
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

}  // namespace
