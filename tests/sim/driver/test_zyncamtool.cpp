// The zyncam tool's camera list and ROM dump over the simulated driver.
#include <gtest/gtest.h>

#include <cstdio>

#include "cameralist.h"
#include "romdump.h"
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
    EXPECT_EQ(cams[1].nodeId, bus.nodeId(1));
    EXPECT_EQ(CameraList::commandBase(cams[0]), 0xF0F00000u);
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
    EXPECT_EQ(RomDump::print(cams[0], out), 0);
    EXPECT_EQ(RomDump::print(cams[1], out), 1);
    std::fclose(out);
    const std::string dump(text, size);
    std::free(text);
    EXPECT_NE(dump.find("unit dependent directory at F0000438"), std::string::npos) << dump;
    EXPECT_NE(dump.find("text \"Lumetra LM-1394\""), std::string::npos);
    EXPECT_NE(dump.find("command base"), std::string::npos);
    EXPECT_NE(dump.find("BAD"), std::string::npos);
}
