// The zyncam tool's camera list and ROM dump over the simulated driver.
#include <gtest/gtest.h>

#include <cstdio>

#include "cameralist.h"
#include "romdump.h"
#include "sim/camera/simcamera.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

using sim::DeviceKind;
using simtest::FakeCamera;

TEST(ZyncamTool, ListsTheCamerasAndLeavesTheDecoysOut) {
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 21),
                                      FakeCamera::make(DeviceKind::Adapter, 22, 1, "Orna OR-2"),
                                      FakeCamera::make(DeviceKind::Adapter, 23, 1, "Karvodan"),
                                      FakeCamera::make(DeviceKind::Usb, 24),
                                      FakeCamera::make(DeviceKind::InterfaceGuid, 25)));
    const auto cams = CameraList::find();
    // Five made, five listed: an extra entry would be a decoy let through. The two adapter cameras
    // must appear as separate entries although they sit behind one adapter.
    ASSERT_EQ(cams.size(), 5u);
    std::vector<std::uint32_t> serials;
    for (const auto& c : cams) {
        EXPECT_EQ(c.status, 0u) << c.path;
        EXPECT_EQ(c.vendor, "Zynetra");
        serials.push_back(c.serial);
    }
    // Probing order: kind 1, then the adapter's cameras by node, USB, interface GUID.
    EXPECT_EQ(serials, (std::vector<std::uint32_t>{21, 22, 23, 24, 25}));
    EXPECT_EQ(cams[1].model, "Orna OR-2");
    EXPECT_EQ(cams[1].busIndex, 1);
    // Entry 1 of the list and camera 1 of the bus are both serial 22, so the node id found by
    // probing can be compared with the one the bus assigned.
    EXPECT_EQ(cams[1].nodeId, bus.nodeId(1));
    EXPECT_EQ(CameraList::commandBase(cams[0]), 0xF0F00000u);
    // Both paths are plain text that belongs to no camera on this bus.
    EXPECT_FALSE(CameraList::usablePath("\\\\?\\1394#ZYNETRA&CAMERA_SYNCHRONIZER#1"));
    EXPECT_TRUE(CameraList::usablePath("\\\\?\\usb#vid_1e7b&pid_0001#1"));
}

TEST(ZyncamTool, RomDumpDecodesEveryBlockAndChecksCrcs) {
    simtest::RomShape broken;
    broken.vendorLeafLength = 5;  // one quadlet longer than written: its CRC no longer matches
    sim::TestBus bus(
        simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 31),
                         FakeCamera::make(DeviceKind::ImageClass, 32, 0, "Lumetra LM-1394", broken)));
    const auto cams = CameraList::find();
    ASSERT_EQ(cams.size(), 2u);
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    // The return value tells the ROMs apart: 0 for the intact one, 1 for the one with the wrong
    // leaf length. Both dumps go into the same stream, so the text searches below cannot show
    // which camera a line came from.
    EXPECT_EQ(RomDump::print(cams[0], out), 0);
    EXPECT_EQ(RomDump::print(cams[1], out), 1);
    // open_memstream guarantees the buffer and its size only after a flush or close, so the close
    // comes before the copy. The buffer belongs to the caller and is freed once the string holds
    // its own copy.
    std::fclose(out);
    const std::string dump(text, size);
    std::free(text);
    EXPECT_NE(dump.find("unit dependent directory at F0000438"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text \"Lumetra LM-1394\""), std::string::npos);
    EXPECT_NE(dump.find("command base"), std::string::npos);
    EXPECT_NE(dump.find("BAD"), std::string::npos);
}

TEST(ZyncamTool, RomDumpRefusesRomsWhoseCrcsMatchOnlyBecauseTheyAreEmpty) {
    // Puts a header quadlet before the body: the lengths in the upper 16 bits, the CRC of the body
    // in the lower 16. block(1, {0x0C0083C0}) thus gives two quadlets, the first starting with
    // 0x0001.
    auto block = [](std::uint32_t lengths, std::vector<std::uint32_t> body) {
        body.insert(body.begin(), lengths << 16 | RomDump::crc(body.data(), body.size()));
        return body;
    };
    auto join = [](std::vector<std::uint32_t> a, const std::vector<std::uint32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::uint32_t> root = block(1, {0x0C0083C0});
    // A CRC over no data is 0, so a zero header quadlet agrees with itself. The first and last
    // rows rest on that; the middle row has correct CRCs but spells "ABCD" where 0x31333934 spells
    // "1394".
    const struct {
        const char* what;
        std::vector<std::uint32_t> rom;
        const char* reason;
    } cases[] = {
        {"all zero", std::vector<std::uint32_t>(16, 0), "info_length 0"},
        {"not a 1394 bus name", join(block(0x0404, {0x41424344, 0, 0, 0}), root), "bus name"},
        {"empty root directory", join(block(0x0404, {0x31333934, 0, 0, 0}), {0}), "root directory is empty"},
    };
    for (const auto& c : cases) {
        sim::BusDescription d;
        sim::CameraSpec setup;
        setup.profile = "mono-fixed";
        // Without a serial number of its own the image is served exactly as written.
        setup.configRom = c.rom;
        d.cameras.push_back(setup);
        std::string error;
        sim::TestBus bus(sim::buildCameras(d, &error));
        const auto cams = CameraList::find();
        // The camera must still be listed despite its ROM, since the dump needs its entry.
        ASSERT_EQ(cams.size(), 1u) << c.what << error;
        char* text = nullptr;
        std::size_t size = 0;
        std::FILE* out = open_memstream(&text, &size);
        // At least 1, not exactly 1: the row fixes only the reason searched for below, not how
        // many problems are counted.
        EXPECT_GE(RomDump::print(cams[0], out), 1) << c.what;
        std::fclose(out);
        const std::string dump(text, size);
        std::free(text);
        EXPECT_NE(dump.find(c.reason), std::string::npos) << c.what << "\n" << dump;
    }
}
