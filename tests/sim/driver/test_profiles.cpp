// The built-in camera profiles behind the simulated driver, end to end through the driver interface.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "cameralist.h"
#include "driver/interface.h"
#include "sim/driver/testbus.h"

namespace {

// A bus built from a JSON description instead of a list of profiles. Parsing and building report
// through the same error string, which is attached to the failed expectation. The cameras are
// moved into the bus, and the caller owns the result, so the simulated bus lasts as long as the
// returned pointer.
std::unique_ptr<sim::TestBus> busFromJson(const std::string& json) {
    std::string error;
    auto description = sim::parseBusDescription(json, "test.json", &error);
    EXPECT_TRUE(description) << error;
    auto cameras = sim::buildCameras(*description, &error);
    EXPECT_TRUE(error.empty()) << error;
    return std::make_unique<sim::TestBus>(std::move(cameras));
}

TEST(Profiles, EveryProfileAnswersItsIdentityThroughTheDriver) {
    // The optional third value is the bus number, so these seven entries are spread over buses 0,
    // 1 and 2.
    sim::TestBus bus{{"colour-f7", 100},  {"mono-fixed", 200},  {"stereo3", 300}, {"stereo2", 400, 1},
                     {"adapter", 500, 2}, {"guid-device", 600}, {"usb", 700}};
    const auto cams = CameraList::find();
    // Seven entries give nine cameras because the adapter entry is listed as three, with the
    // consecutive serials 500, 501 and 502.
    ASSERT_EQ(cams.size(), 9u);
    // A multiset, so a camera listed twice would fail the comparison at the end instead of
    // vanishing as a duplicate.
    std::multiset<std::uint32_t> serials;
    for (const ListedCamera& c : cams) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.status, 0u);
        EXPECT_FALSE(c.model.empty());
        EXPECT_NE(c.commandOffset, 0u);
        serials.insert(c.serial);
        // A register read at the command base answers (V_FORMAT_INQ at 0x100).
        std::uint32_t v = 0;
        EXPECT_EQ(DriverReadQuadlet(c.path.c_str(), c.nodeId, CameraList::commandBase(c) + 0x100, 0xFFFF, &v,
                                    false),
                  0u);
    }
    EXPECT_EQ(serials, (std::multiset<std::uint32_t>{100, 200, 300, 400, 500, 501, 502, 600, 700}));
}

TEST(Profiles, BroadcastReachesEveryCameraOnTheBusOnly) {
    sim::TestBus bus{{"colour-f7", 100}, {"mono-fixed", 200}, {"stereo3", 300, 1}};
    const std::uint32_t base = 0xF0F00000;
    // The write names camera 0's node, but the last argument makes it a broadcast. Camera 1 on the
    // same bus must record it too, exactly once, while camera 2 on bus 1 records nothing.
    ASSERT_EQ(DriverWriteQuadlet(bus.path(0).c_str(), bus.nodeId(0), base + 0x800, 0xFFFF, 0x82000040, true),
              0u);
    EXPECT_EQ(bus.camera(0).writesTo(0x800), std::vector<std::uint32_t>{0x82000040});
    EXPECT_EQ(bus.camera(1).writesTo(0x800), std::vector<std::uint32_t>{0x82000040});
    EXPECT_TRUE(bus.camera(2).writesTo(0x800).empty());
}

TEST(Profiles, RomFaultsFromTheBusFileGiveTheirStatus) {
    auto bus = busFromJson(R"({"cameras": [
        {"profile": "colour-f7", "serial": 1, "faults": {"rom_missing_command_base": true}},
        {"profile": "colour-f7", "serial": 2, "faults": {"rom_missing_unit_directory": true}},
        {"profile": "colour-f7", "serial": 3, "faults": {"rom_short_leaf": "model"}},
        {"profile": "colour-f7", "serial": 4, "faults": {"data_error_reads": 3}}]})");
    std::uint32_t vs = 0, ms = 0;
    // The first call passes no buffers and only asks for the two text sizes. It succeeds despite
    // the missing command base, which shows up only in the second call, once the buffers are
    // supplied.
    ASSERT_EQ(DriverGetConfigRomParts(bus->path(0).c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &vs, &ms),
              0u);
    std::vector<char> v(vs), m(ms);
    EXPECT_EQ(DriverGetConfigRomParts(bus->path(0).c_str(), 0, nullptr, nullptr, nullptr, v.data(), m.data(),
                                      &vs, &ms),
              os::status::IoDevice);

    double chip = 0;
    std::uint32_t vl = 0, ml = 0;
    // The mask keeps the low six bits of the 16-bit node ID, the node's number on its bus: 0xFFC1
    // would give 1.
    EXPECT_EQ(DriverReadNodeDescription(bus->path(1).c_str(), bus->nodeId(1) & 0x3F, &chip, nullptr, &vl,
                                        nullptr, &ml),
              os::status::InvalidData);
    // Unlike the first camera, a short leaf already fails the size query.
    EXPECT_EQ(DriverGetConfigRomParts(bus->path(2).c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &vs, &ms),
              os::status::InvalidData);

    // Forget the requests made so far, so that the count below covers this one read.
    bus->driver().clearRequests();
    std::uint32_t value = 0;
    EXPECT_EQ(DriverReadQuadlet(bus->path(3).c_str(), bus->nodeId(3), 0xF0F00100, 0xFFFF, &value, false), 0u);
    // Three reads fail with a data error and the fourth succeeds, 3 + 1 = 4. The caller sees only
    // the success, so the retries happen inside the driver call.
    EXPECT_EQ(bus->driver().requests().size(), 4u);
}

}  // namespace

namespace {

TEST(DefaultBus, IsLoadedOnFirstUseAndComesBackAfterATestBus) {
    // With a bus file named in the environment the default cameras, and so the count of three,
    // would not apply.
    if (std::getenv("ZYN_SIM_BUS")) GTEST_SKIP() << "a bus file is named";
    auto models = [] {
        std::vector<std::string> out;
        for (const ListedCamera& c : CameraList::find()) out.push_back(c.model);
        return out;
    };
    const auto first = models();
    ASSERT_EQ(first.size(), 3u);  // colour-f7, mono-fixed, stereo3
    {
        // The block ends the test bus's life before the models are listed again. The vectors are
        // compared whole, so the order must come back as well.
        sim::TestBus bus{{"usb", 9}};
        EXPECT_EQ(models().size(), 1u);
    }
    EXPECT_EQ(models(), first);
}

}  // namespace
