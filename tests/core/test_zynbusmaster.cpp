// Bus enumeration over the simulated system: device kinds, decoys, adapters, bus indices, refreshes
// that keep camera objects, hot-plug, and a raw configuration ROM image served by the simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <map>
#include <thread>

#include "core/zynbusmaster.h"
#include "sim/driver/testbus.h"

namespace {

// The adapter entry expands to three cameras, so the six entries give 5 + 3 = 8 records. Record
// list and camera count are checked separately because they come from different calls.
TEST(Enumeration, EveryKindFoundAndEveryDecoyLeftOut) {
    sim::TestBus bus{{"colour-f7", 11}, {"mono-fixed", 12},  {"stereo3", 13},
                     {"adapter", 21},   {"guid-device", 14}, {"usb", 15}};
    // Declared after the bus, so it is destroyed first and the master never outlives the simulated
    // system it enumerated.
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    const auto records = master->deviceRecords();
    EXPECT_EQ(records.size(), 8u);
    EXPECT_EQ(master->GetCameraCount(), 8u);
    std::map<std::uint32_t, int> perKind;
    for (const auto& r : records) {
        ++perKind[r.deviceKind];
        // Lower-casing a copy makes the path searches independent of case. The inner cast matters
        // because tolower is undefined for negative char values.
        std::string lower = r.devicePath;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(lower.find("camera_synchronizer"), std::string::npos);
        EXPECT_EQ(lower.find("vid_046d"), std::string::npos);
        EXPECT_EQ(r.deviceId.find("ORPHAN"), std::string::npos);
    }
    // Keys are device kinds and values are counts: 1+1+1+3+1+1 = 8, with the adapter's cameras as
    // the three of kind 3. Comparing whole maps also fails on an unexpected kind.
    EXPECT_EQ(perKind, (std::map<std::uint32_t, int>{{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 1}, {5, 1}}));
}

TEST(Enumeration, AdapterGivesOneAdapterRecordAndComposedCameraIdentifiers) {
    sim::TestBus bus{{"adapter", 31}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    const auto adapters = master->adapterRecords();
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].getDriverName(), "ZYN1394.sys");
    const auto records = master->deviceRecords();
    ASSERT_EQ(records.size(), 3u);
    // VENDOR&MODEL&<16 hexadecimal digits>, upper case, no spaces.
    auto composed = [](const std::string& id) {
        // Finding the same position from both ends means there is only one ampersand, so the model
        // part would be missing. The part after the last one must be exactly 16 characters long.
        const auto first = id.find('&'), last = id.rfind('&');
        if (first == std::string::npos || first == last || id.size() - last - 1 != 16) return false;
        for (std::size_t i = last + 1; i < id.size(); ++i)
            if (!std::isxdigit(static_cast<unsigned char>(id[i])) ||
                std::islower(static_cast<unsigned char>(id[i])))
                return false;
        // Runs over the whole identifier, so the vendor and model parts are held to upper case
        // too, not only the digits.
        for (char c : id)
            if (c == ' ' || std::islower(static_cast<unsigned char>(c))) return false;
        return true;
    };
    for (const auto& r : records) {
        EXPECT_TRUE(composed(r.deviceId)) << r.deviceId;
        // All three cameras share the adapter's path, so the path cannot tell them apart; the
        // composed identifier and the node number have to.
        EXPECT_EQ(r.devicePath, adapters[0].devicePath);
        EXPECT_EQ(r.getDriverName(), "ZYN1394b.sys");
        EXPECT_EQ(r.busIndex, 0u);
        EXPECT_NE(r.nodeId, 0u);
    }
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(records[0].deviceId.rfind("ZYNETRA_INC.&KARVODAN_KV-13M&", 0), 0u);
    EXPECT_NE(records[0].deviceId, records[1].deviceId);
}

TEST(Enumeration, BusIndexFollowsTheHostController) {
    // The third value of an entry is the bus it hangs on. Cameras 42 and 43 share bus 1, so the
    // index must follow the bus and not the position in the list.
    sim::TestBus bus{{"colour-f7", 41, 0}, {"colour-f7", 42, 1}, {"mono-fixed", 43, 1}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    CameraInfo info;
    ASSERT_EQ(master->GetCameraBySerial(41)->GetCameraInfo(&info), 0u);
    EXPECT_EQ(info.busIndex, 0);
    ASSERT_EQ(master->GetCameraBySerial(42)->GetCameraInfo(&info), 0u);
    EXPECT_EQ(info.busIndex, 1);
    ASSERT_EQ(master->GetCameraBySerial(43)->GetCameraInfo(&info), 0u);
    EXPECT_EQ(info.busIndex, 1);
    // The register access object holds its own bus index, which must agree with the one in the
    // identity record.
    EXPECT_EQ(master->GetCameraBySerial(43)->reg().busIndex(), 1u);
}

TEST(Enumeration, RefreshesKeepTheSameObjects) {
    sim::TestBus bus{{"colour-f7", 51}, {"adapter", 61}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    std::vector<ZYNCamera*> first;
    // Raw pointers are kept so that the second refresh is compared by object identity. A camera
    // rebuilt with the same serial number would fail here.
    for (std::uint32_t i = 0; i < master->GetCameraCount(); ++i) first.push_back(master->GetCamera(i));
    ASSERT_EQ(master->Refresh(), 0u);
    ASSERT_EQ(master->GetCameraCount(), first.size());
    for (std::uint32_t i = 0; i < master->GetCameraCount(); ++i) EXPECT_EQ(master->GetCamera(i), first[i]);
    EXPECT_EQ(master->previousCameraCount(), 0u);
}

TEST(Enumeration, UnpluggedCameraMovesToThePreviousListAndComesBackAsTheSameObject) {
    sim::TestBus bus{{"colour-f7", 71}, {"mono-fixed", 72}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    ZYNCamera* mono = master->GetCameraBySerial(72);
    ASSERT_NE(mono, nullptr);
    // Unplugging alone changes nothing in the master's lists; the next Refresh picks it up, and
    // the same goes for plugging back in.
    ASSERT_TRUE(bus.unplug(72));
    ASSERT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(master->GetCameraCount(), 1u);
    EXPECT_EQ(master->GetCameraBySerial(72), nullptr);
    // The object lives on in the previous list although lookups by serial number no longer find
    // it. That is what lets the same pointer come back below.
    EXPECT_EQ(master->previousCameraCount(), 1u);
    ASSERT_TRUE(bus.replug(72));
    ASSERT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(master->GetCameraBySerial(72), mono);
    EXPECT_EQ(master->previousCameraCount(), 0u);
}

TEST(Enumeration, AdapterCameraUnpluggedAndBackIsReachedAtItsNewNode) {
    sim::TestBus bus{{"adapter", 81}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    // The adapter entry starts at 81 and counts up, so its cameras are 81, 82 and 83. The last one
    // is followed while the first is removed.
    ZYNCamera* third = master->GetCameraBySerial(83);
    ASSERT_NE(third, nullptr);
    ASSERT_TRUE(bus.unplug(81));
    ASSERT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(master->GetCameraCount(), 2u);
    ASSERT_EQ(master->GetCameraBySerial(83), third);
    // The object is kept, but its node number must be brought up to date with the simulator's. The
    // register read below shows that the new number really reaches the camera.
    EXPECT_EQ(third->reg().nodeId(), bus.nodeId(2));
    std::uint32_t v = 0;
    EXPECT_TRUE(third->reg().ReadQuadlet(0x400, &v));
    ASSERT_TRUE(bus.replug(81));
    ASSERT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(master->GetCameraCount(), 3u);
    EXPECT_EQ(third->reg().nodeId(), bus.nodeId(2));
}

TEST(Enumeration, CameraThatCannotBeInitialisedMakesTheRefreshFailButTheOthersStay) {
    sim::TestBus bus{{"colour-f7", 91}, {"mono-fixed", 92}};
    sim::RequestFaults f;
    f.refuseAll = os::status::GenFailure;
    // Faults are set before the first Refresh, so the second entry fails during its initialisation
    // and not later.
    bus.camera(1).setFaults(f);
    ZYNSingletonRef<ZYNBusMaster> master;
    // The failure code and a filled list go together: a non-zero result does not mean that there
    // are no cameras.
    EXPECT_EQ(master->Refresh(), 8u);
    EXPECT_EQ(master->GetCameraCount(), 1u);
    EXPECT_NE(master->GetCameraBySerial(91), nullptr);
}

TEST(Enumeration, CameraLookupsByIndexAndSerial) {
    sim::TestBus bus{{"colour-f7", 101}, {"mono-fixed", 102}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    // The first argument is the bus and the second the position on that bus. Both cameras are on
    // bus 0, so position 1 there is also overall index 1.
    EXPECT_EQ(master->GetCameraByIndex(0, 1), master->GetCamera(1));
    EXPECT_EQ(master->GetCameraByIndex(1, 1), nullptr);
    EXPECT_EQ(master->GetCameraByIndex(2, 0), nullptr);
    // The largest 32-bit value must not wrap round to a valid position.
    EXPECT_EQ(master->GetCameraByIndex(0, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(master->GetCamera(2), nullptr);
    EXPECT_EQ(master->GetCameraBySerial(103), nullptr);
}

TEST(Enumeration, LookupsOnAnotherThreadDuringRefreshesAlwaysFindTheCamera) {
    sim::TestBus bus{{"colour-f7", 121}, {"mono-fixed", 122}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    ZYNCamera* mono = master->GetCameraBySerial(122);
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        // Both a null result and a different object count as a miss, so a list that is briefly
        // empty during a refresh would be noticed.
        while (!done.load())
            if (master->GetCameraBySerial(122) != mono) ++misses;
    });
    for (int i = 0; i < 20; ++i) master->Refresh();
    // Has to be set before the join, otherwise the reader would never leave its loop.
    done = true;
    reader.join();
    EXPECT_EQ(misses.load(), 0);
}

TEST(Enumeration, SingletonIsSharedAndGoesWithItsLastUser) {
    sim::TestBus bus{{"colour-f7", 111}};
    {
        // The inner block ends the life of both references, so that the check after it sees the
        // singleton with no user left.
        ZYNSingletonRef<ZYNBusMaster> a;
        ZYNSingletonRef<ZYNBusMaster> b;
        EXPECT_EQ(a.get(), b.get());
        EXPECT_EQ(ZYNSingleton<ZYNBusMaster>::users(), 2);
    }
    EXPECT_EQ(ZYNSingleton<ZYNBusMaster>::current(), nullptr);
}

// A configuration ROM written out quadlet by quadlet, as a bus description file carries it.
std::vector<std::uint32_t> rawRom() {
    // The upper 16 bits of each directory's first quadlet give its entry count. Offsets count from
    // the entry itself: 0xD1000001 at index 8 leads to 9, 0xD4000001 at 12 to 13, 0x81000004 at 15
    // to 19, and 0x82000009 at 16 to 25. Inserting a quadlet means correcting these offsets.
    std::vector<std::uint32_t> rom = {
        0x04040000, 0x31333934, 0xE0FF8000, 0x00C0FE07, 0x00012345,              // bus information block
        0x00030000, 0x0300C0FE, 0x0C0083C0, 0xD1000001,                          // root directory
        0x00030000, 0x1200A02D, 0x13000102, 0xD4000001,                          // unit directory
        0x00050000, 0x403C0000, 0x81000004, 0x82000009, 0x38000020, 0x3C000ABC,  // unit dependent
    };
    auto leaf = [&rom](const std::string& text) {
        // At least one zero byte follows the text. "Acme Optics" has 11 characters and takes 3
        // quadlets; the 16 characters of "Zentorbal3 RAW-1" take 5, the last one all zero.
        const std::size_t quadlets = text.size() / 4 + 1;
        rom.push_back(static_cast<std::uint32_t>(2 + quadlets) << 16);
        rom.push_back(0);
        rom.push_back(0);
        for (std::size_t q = 0; q < quadlets; ++q) {
            std::uint32_t w = 0;
            for (std::size_t b = 0; b < 4; ++b) {
                const std::size_t i = 4 * q + b;
                // The first character goes into the top byte, so "Acme" becomes 0x41636D65.
                // Positions past the end are filled with zero.
                w |= std::uint32_t(i < text.size() ? static_cast<unsigned char>(text[i]) : 0) << (24 - 8 * b);
            }
            rom.push_back(w);
        }
    };
    leaf("Acme Optics");       // at 19, 6 quadlets
    leaf("Zentorbal3 RAW-1");  // at 25
    return rom;
}

TEST(RawRom, ServedImageDecodesToTheValuesItHolds) {
    std::string json = "{\"cameras\": [{\"profile\": \"stereo2\", \"config_rom\": [";
    const auto rom = rawRom();
    for (std::size_t i = 0; i < rom.size(); ++i) json += (i ? ", " : "") + std::to_string(rom[i]);
    json += "]}]}";
    std::string error;
    const auto description = sim::parseBusDescription(json, "raw.json", &error);
    ASSERT_TRUE(description) << error;
    auto cameras = sim::buildCameras(*description, &error);
    ASSERT_EQ(cameras.size(), 1u) << error;
    sim::TestBus bus(std::move(cameras));
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    ASSERT_EQ(master->GetCameraCount(), 1u);
    ZYNCamera* cam = master->GetCamera(0);
    const auto& d = cam->info().romDirectories();
    // The quadlet 0x00C0FE07 splits into the vendor in its upper 24 bits and the high chip part,
    // 7, in its low byte.
    EXPECT_EQ(d.vendorId, 0x00C0FEu);
    EXPECT_EQ(d.chipIdHigh, 7u);
    EXPECT_EQ(d.chipIdLow, 0x12345u);
    EXPECT_EQ(d.unitSpecId, 0x00A02Du);
    EXPECT_EQ(d.unitSwVersion, 0x102u);
    EXPECT_EQ(d.unitSubSwVersion, 0x20u);
    EXPECT_EQ(d.vendorUniqueInfo[0], 0xABCu);
    CameraInfo info;
    ASSERT_EQ(cam->GetCameraInfo(&info), 0u);
    EXPECT_STREQ(info.vendorName, "Acme Optics");
    EXPECT_STREQ(info.modelName, "Zentorbal3 RAW-1");
    // The profile is stereo2, whose own camera is of type 15. Getting 16 shows that the served ROM
    // decides the identity.
    EXPECT_EQ(info.cameraType, 16);
    EXPECT_EQ(info.serialNumber, 0x12345u);
    EXPECT_EQ(info.dcamVersion, 132u);
    // The entry 0x403C0000 holds a quadlet offset: 0x3C0000 x 4 = 0xF00000, added to 0xF0000000.
    EXPECT_EQ(cam->reg().commandBase(), 0xF0F00000u);
}

}  // namespace
