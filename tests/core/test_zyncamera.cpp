// Camera objects over the simulated bus: the identity of every built-in profile as the enumeration
// finds it, speeds, topology map, node details, the enhanced halt state switch-off.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "driver/abi.h"
#include "os/registry.h"
#include "sim/driver/processorregisters.h"
#include "sim/driver/testbus.h"

namespace {

// One expected identity. The texts are compared with EXPECT_STREQ, which tells a null pointer from
// an empty string, so a profile without a sensor text needs "" here.
struct IdentityRow {
    std::uint32_t serial;
    std::uint32_t kind;
    std::int32_t type;
    bool colour;
    const char* longForm;
    const char* resolution;
    std::uint32_t dcam;
    const char* model;
};

// Every profile once; the adapter's three cameras count up from 2001.
struct AllProfiles : ::testing::Test {
    // Eight profiles give ten cameras, because the adapter brings three. The bus is declared
    // before the master, so it exists when the master is obtained and outlives the reference to
    // it.
    sim::TestBus bus{{"colour-f7", 1001}, {"mono-fixed", 1002},  {"stereo3", 1003}, {"stereo2", 1004},
                     {"adapter", 2001},   {"guid-device", 1005}, {"usb", 1006},
                     {"mono-5mp", 1007}};
    ZYNSingletonRef<ZYNBusMaster> master;
};

TEST_F(AllProfiles, EveryCameraTypeIsDetectedWithItsColourSensorTextsAndVersion) {
    ASSERT_EQ(master->Refresh(), 0u);
    const IdentityRow rows[] = {
        {1001, 1, 17, true, "Sony ICX274AQ (1/1.8\" 1624x1224 CCD)", "1624x1224", 131,
         "Brevanthium BRV-20S4C"},
        {1002, 2, 2, false, "Sony ICX084AL/ICX424AL (1/3\" 640x480 CCD)", "640x480", 130,
         "Tessaline TSL-03S2M"},
        {1003, 0, 0, true, "1024x768", "1024x768", 120, "Trivantel TRV-3C"},
        {1004, 1, 15, true, "1024x768", "1024x768", 130, "Zentorbal2 ZB2-C"},
        {2001, 3, 6, false, "Symagery VCA1281M", "Symagery VCA1281M", 130, "Karvodan KV-13M"},
        {2002, 3, 4, true, "", "", 130, "Orbinax OBX-6C"},
        {2003, 3, 8, false, "Sony ICX424AL (1/3\" 640x480 CCD)", "640x480", 130, "Orna OR-03S2M"},
        {1005, 5, 16, true, "1280x960", "1280x960", 130, "Zentorbal3 ZB3-C"},
        {1006, 4, 14, true, "Micron MT9V022177ATC (1/3\" 640x480 CMOS)", "640x480", 131,
         "Lumetra MV LMV-03C"},
        {1007, 1, 17, false, "Sony ICX625AL (2/3\" 2448x2048 CCD)", "2448x2048", 131, "Brevanthium BRV-50S5M"},
    };
    // The loop below looks up listed serials only, so this count is what catches a camera that
    // should not be there.
    EXPECT_EQ(master->GetCameraCount(), std::size(rows));
    for (const IdentityRow& r : rows) {
        // Adds the model to each failure message of this round; the checks below carry no text of
        // their own.
        SCOPED_TRACE(r.model);
        ZYNCamera* cam = master->GetCameraBySerial(r.serial);
        ASSERT_NE(cam, nullptr);
        EXPECT_EQ(cam->deviceKind(), r.kind);
        // The kind is held by the camera object and also by its info part, and the two must agree.
        EXPECT_EQ(cam->info().getDeviceKind(), r.kind);
        CameraInfo info;
        ASSERT_EQ(cam->GetCameraInfo(&info), 0u);
        EXPECT_EQ(info.serialNumber, r.serial);
        EXPECT_EQ(info.cameraType, r.type);
        EXPECT_EQ(info.isColor, r.colour);
        EXPECT_STREQ(info.sensorDescription, r.longForm);
        EXPECT_STREQ(info.sensorResolution, r.resolution);
        EXPECT_EQ(info.dcamVersion, r.dcam);
        EXPECT_STREQ(info.modelName, r.model);
        // The two-sensor models' older firmware names the maker in short.
        EXPECT_STREQ(info.vendorName, std::string(r.model).rfind("Zentorbal", 0) == 0 ? "ZYN" : "Zynetra Inc.");
        EXPECT_TRUE(cam->info().isIidcCamera());
        EXPECT_EQ(cam->reg().commandBase(), 0xF0F00000u);
        // Zero-filled past the text.
        EXPECT_EQ(info.modelName[sizeof info.modelName - 1], '\0');
        // After a plain enumeration both current speeds stand at the camera's maximum.
        EXPECT_EQ(info.maximumSpeed, info.asynchronousSpeed);
        EXPECT_EQ(info.maximumSpeed, info.isochronousSpeed);
    }
}

TEST_F(AllProfiles, IdentityRecordCarriesBusNodeAndSpeeds) {
    ASSERT_EQ(master->Refresh(), 0u);
    CameraInfo info;
    ASSERT_EQ(master->GetCameraBySerial(1001)->GetCameraInfo(&info), 0u);
    EXPECT_EQ(info.maximumSpeed, 8u);
    EXPECT_EQ(info.busIndex, 0);
    // The low six bits of a 1394 node ID are the node number and the upper ten the bus number, so
    // 0xFFC1 would give node 1.
    EXPECT_EQ(info.nodeNumber, bus.nodeId(0) & 0x3Fu);
    // Behind the adapter: A x 100 + B of the adapter's bus information.
    ASSERT_EQ(master->GetCameraBySerial(2002)->GetCameraInfo(&info), 0u);
    EXPECT_EQ(info.busIndex, 0);
    // Interface-GUID devices: node 0 and maximum speed 4.
    ASSERT_EQ(master->GetCameraBySerial(1005)->GetCameraInfo(&info), 0u);
    EXPECT_EQ(info.nodeNumber, 0u);
    EXPECT_EQ(info.maximumSpeed, 4u);
}

TEST(CameraObject, InterfaceGuidDeviceReadsItsRomQuadletByQuadlet) {
    sim::TestBus bus{{"guid-device", 4001}};
    // Logging starts before the first Refresh, so the requests made while the camera is found and
    // identified are in the log.
    bus.driver().setRequestLogging(true);
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    ZYNCamera* cam = master->GetCameraBySerial(4001);
    ASSERT_NE(cam, nullptr);
    EXPECT_STREQ(cam->reg().GetCameraName(), "Zentorbal3 ZB3-C");
    EXPECT_EQ(cam->reg().commandBase(), 0xF0F00000u);
    std::size_t registerReads = 0;
    for (const auto& r : bus.driver().requests()) {
        // Neither the block read of the ROM nor the asynchronous read may appear; the name and
        // command base checked above must have come through single register reads.
        EXPECT_NE(r.code, zyn::abi::kGetConfigRomParts);
        EXPECT_NE(r.code, zyn::abi::kAsyncRead);
        if (r.code == zyn::abi::kRegisterRead) ++registerReads;
    }
    // Without this lower bound the two checks in the loop would also pass on an empty log.
    EXPECT_GT(registerReads, 10u);
}

TEST(CameraObject, UninitialisedCameraHasNoIdentityRecord) {
    ZYNCamera cam;
    CameraInfo info;
    EXPECT_EQ(cam.GetCameraInfo(&info), 20u);
    // The null check comes before the state check: the same uninitialised camera answers 20 for a
    // valid record and 9 for a null one.
    EXPECT_EQ(cam.GetCameraInfo(nullptr), 9u);
    EXPECT_EQ(cam.Initialize(nullptr, 0), 9u);
    // The profiles use kinds 0 to 5, so 6 is the first value past them.
    EXPECT_EQ(cam.setDeviceKind(6), 8u);
}

TEST(CameraObject, TooLongPathIsRefusedNotCut) {
    ZYNCamera cam;
    const std::string path(600, 'a');
    // The answer is 9, as for a null path, and not an error from trying to open a shortened name.
    EXPECT_EQ(cam.Initialize(path.c_str(), 0), 9u);
}

// A fatal failure in SetUp makes googletest skip the test body, so the tests can use cam without
// checking it for null. The fixture looks the pointer up after Refresh and does not delete it.
struct OneCamera : ::testing::Test {
    sim::TestBus bus{{"colour-f7", 1234}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ZYNCamera* cam = nullptr;
    void SetUp() override {
        ASSERT_EQ(master->Refresh(), 0u);
        cam = master->GetCameraBySerial(1234);
        ASSERT_NE(cam, nullptr);
    }
};

TEST_F(OneCamera, SpeedsAboveTheMaximumAreRefusedWithoutARequest) {
    bus.driver().setRequestLogging(true);
    // Starts from an empty log, so the check below speaks only about the two refused calls.
    bus.driver().clearRequests();
    // This camera's maximum is 8, so 16 has to be turned down before anything reaches the driver.
    EXPECT_FALSE(cam->SetAsyncSpeed(16));
    EXPECT_FALSE(cam->SetIsochSpeed(16));
    EXPECT_TRUE(bus.driver().requests().empty());
    EXPECT_TRUE(cam->SetAsyncSpeed(2));
    // Asked of the driver too, which shows that the speed was really sent and not just remembered
    // by the camera object. The two speeds differ (2 and 4) so that a mix-up between them would
    // show.
    EXPECT_EQ(bus.driver().asyncSpeed(0), 2u);
    EXPECT_TRUE(cam->SetIsochSpeed(4));
    std::uint32_t async = 0, isoch = 0, max = 0;
    EXPECT_TRUE(cam->GetSpeeds(&async, &isoch));
    EXPECT_TRUE(cam->GetMaxSpeed(&max));
    EXPECT_EQ(async, 2u);
    EXPECT_EQ(isoch, 4u);
    EXPECT_EQ(max, 8u);
}

TEST_F(OneCamera, TopologyMapLengthAndTooSmallBuffer) {
    std::uint32_t length = 0;
    // A null buffer asks for the length alone. The length counts 32-bit words, not bytes, as the
    // buffer below is made with that many elements.
    ASSERT_TRUE(cam->GetTopologyMap(nullptr, &length));
    ASSERT_GT(length, 0u);
    std::uint32_t small = length - 1;
    std::vector<std::uint32_t> buffer(length);
    // One word short: the call fails but writes the needed length back into small, which is why
    // the same variable works in the next call.
    EXPECT_FALSE(cam->GetTopologyMap(buffer.data(), &small));
    EXPECT_EQ(small, length);
    EXPECT_TRUE(cam->GetTopologyMap(buffer.data(), &small));
    EXPECT_FALSE(cam->GetTopologyMap(buffer.data(), nullptr));
}

TEST_F(OneCamera, NodeDetailsAllocateTheVoltageTableOnlyWhenTheCountChanges) {
    const std::uint16_t node = bus.nodeId(0) & 0x3F;
    std::uint32_t vendorSize = 0, modelSize = 0;
    double chip = 0;
    // First call of two: null text buffers and a null voltage table ask for the sizes, and the
    // second call fills buffers made to fit.
    ASSERT_TRUE(
        cam->GetNodeDetails(node, &vendorSize, nullptr, &modelSize, nullptr, &chip, nullptr, nullptr));
    std::vector<char> vendor(vendorSize), model(modelSize);
    // Starts as null with a count of 0, so the call has to allocate the table and hand it over to
    // the caller.
    double* volts = nullptr;
    std::uint32_t count = 0;
    ASSERT_TRUE(cam->GetNodeDetails(node, &vendorSize, vendor.data(), &modelSize, model.data(), &chip, &volts,
                                    &count));
    EXPECT_STREQ(model.data(), "Brevanthium BRV-20S4C");
    // The chip number is returned as a double and equals the serial number the fixture gave the
    // camera.
    EXPECT_EQ(chip, 1234.0);
    ASSERT_EQ(count, 3u);
    ASSERT_NE(volts, nullptr);
    EXPECT_NEAR(volts[0], 3.3, 1e-6);
    EXPECT_NEAR(volts[2], 12.0, 1e-6);
    double* again = volts;
    // The sizes are passed by pointer and can be written by the call, so they are set back to the
    // real buffer capacities before the next one.
    vendorSize = static_cast<std::uint32_t>(vendor.size());
    modelSize = static_cast<std::uint32_t>(model.size());
    // count still holds 3 from the call before and again points to the existing table, which is
    // the case where nothing new may be allocated.
    ASSERT_TRUE(cam->GetNodeDetails(node, &vendorSize, vendor.data(), &modelSize, model.data(), &chip, &again,
                                    &count));
    EXPECT_EQ(again, volts);  // same count: the caller's table is reused
    // One free is enough, since again and volts are the same pointer. The table belongs to the
    // caller and is released with free, not delete.
    std::free(volts);
}

TEST_F(OneCamera, PhyRegisterOfTheHostNode) {
    std::uint32_t value = 0;
    // The register is read from the host's own node, not the camera's; the mask leaves the six-bit
    // node number.
    EXPECT_TRUE(cam->ReadPhyRegister(bus.driver().buses()[0]->hostNodeId() & 0x3F, 0, 0, 0, &value));
    EXPECT_FALSE(cam->ReadPhyRegister(0, 0, 0, 0, nullptr));
}

TEST_F(OneCamera, EnhancedHaltBitIsClearedOnEveryProcessorAndTheHostKeepsItsAffinity) {
    cpu_set_t before;
    // The mask is taken before the call and compared afterwards, so a thread left tied to one
    // processor would be noticed.
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    ASSERT_TRUE(cam->clearEnhancedHaltState());
    cpu_set_t after;
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
    const int cpus = CPU_COUNT(&before);
    for (int cpu = 0; cpu < cpus && cpu < 64; ++cpu) {
        std::uint64_t v = 0;
        ASSERT_EQ(bus.driver().processorRegisters().read(cpu, zyn::abi::kProcessorMiscEnable, v), 0u);
        EXPECT_EQ(v & sim::ProcessorRegisters::kEnhancedHaltBit, 0u) << "processor " << cpu;
        // Putting the bit back must give the default value exactly, which proves that this bit was
        // cleared and no other bit was touched.
        EXPECT_EQ(v | sim::ProcessorRegisters::kEnhancedHaltBit, sim::ProcessorRegisters::kMiscEnableDefault);
    }
    // Zero-initialised, with only the register number filled in; the answer comes back in the same
    // structure.
    ProcessorRegisterRequest request{};
    request.registerNumber = zyn::abi::kProcessorMiscEnable;
    EXPECT_TRUE(cam->GetC1EStatus(&request));
    EXPECT_EQ(request.valueLow & (1u << 25), 0u);
}

// A machine configuration of the test's own, so the switch-off setting can be chosen.
class MachineSetting {
  public:
    // Points the machine-wide registry at a private file and stores the setting if there is one.
    // With no value nothing is written, which is the case of a missing setting. The environment
    // variable and the file name are common to the whole process, so two of these objects must not
    // be alive at once.
    explicit MachineSetting(std::optional<std::uint32_t> value) {
        const char* tmp = std::getenv("ZYN_TEST_TMP");
        const std::filesystem::path dir = tmp && *tmp ? tmp : std::filesystem::temp_directory_path();
        std::filesystem::create_directories(dir);
        // The process number keeps test processes that run side by side from sharing a file.
        path_ = (dir / ("halt-" + std::to_string(getpid()) + ".reg")).string();
        // A file left by an earlier process with the same number would otherwise supply a setting
        // that the test did not choose.
        std::filesystem::remove(path_);
        // Must come before setDword, so that the value goes into the private file.
        setenv("ZYN_REGISTRY_SYSTEM", path_.c_str(), 1);
        if (value)
            os::Registry::setDword(os::Hive::LocalMachine, ZYNCamera::kHaltKey, ZYNCamera::kHaltValue,
                                   *value);
    }
    ~MachineSetting() {
        unsetenv("ZYN_REGISTRY_SYSTEM");
        std::filesystem::remove(path_);
    }

  private:
    std::string path_;
};

std::uint64_t miscEnable(sim::TestBus& bus, int cpu) {
    std::uint64_t v = 0;
    bus.driver().processorRegisters().read(cpu, zyn::abi::kProcessorMiscEnable, v);
    return v;
}

TEST(EnhancedHalt, SwitchedOffOnceAtTheFirstCameraWhenTheMachineAsksForIt) {
    // Declared first, so the setting is in place before the first Refresh and is removed only
    // after the master and the bus are gone.
    MachineSetting setting(1);
    sim::TestBus bus{{"colour-f7", 3001}, {"mono-fixed", 3002}};
    ZYNSingletonRef<ZYNBusMaster> master;
    ASSERT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(miscEnable(bus, 0) & sim::ProcessorRegisters::kEnhancedHaltBit, 0u);
    // A later refresh does not repeat it.
    ASSERT_EQ(bus.driver().processorRegisters().write(0, zyn::abi::kProcessorMiscEnable,
                                                      sim::ProcessorRegisters::kMiscEnableDefault),
              0u);
    // Processor 0 holds the default again by now, so a second switch-off during this Refresh would
    // show as a cleared bit.
    ASSERT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(miscEnable(bus, 0), sim::ProcessorRegisters::kMiscEnableDefault);
}

TEST(EnhancedHalt, ZeroOrMissingSettingChangesNothing) {
    for (const std::optional<std::uint32_t> value :
         {std::optional<std::uint32_t>(0), std::optional<std::uint32_t>()}) {
        MachineSetting setting(value);
        sim::TestBus bus{{"colour-f7", 3101}};
        ZYNSingletonRef<ZYNBusMaster> master;
        ASSERT_EQ(master->Refresh(), 0u);
        // A stored 0 and a missing value leave the register alone alike, but they differ in the
        // result: true when the setting could be read, false when there is none.
        EXPECT_EQ(master->GetCamera(0)->DisableEnhancedHaltState(), value.has_value());
        EXPECT_EQ(miscEnable(bus, 0), sim::ProcessorRegisters::kMiscEnableDefault);
    }
}

// The stereo camera keeps its board words in the ROM; bits 4..7 of the main board word at 0x44C
// give its image size.
std::vector<std::unique_ptr<sim::SimCamera>> stereoWithBoardWord(std::uint32_t mainBoard) {
    // Builds a stereo camera whose ROM differs from the profile's in one word: a first camera is
    // made only to copy its ROM, the word is replaced, and the camera is built again from the
    // changed copy.
    std::string error;
    auto original = sim::makeProfileCameras("stereo3", 55, &error);
    sim::CameraSpec setup;
    setup.profile = "stereo3";
    setup.serial = 55;
    setup.configRom = original.at(0)->configRom();
    // The ROM is an array of 32-bit words starting at 0xF0000400, so the byte distance 0x4C
    // divided by 4 gives index 19.
    setup.configRom.at((0xF000044C - 0xF0000400) / 4) = mainBoard;
    sim::BusDescription d;
    d.cameras.push_back(setup);
    return sim::buildCameras(d, &error);
}

TEST(CameraObject, TypeZeroImageSizeComesFromTheBoardWord) {
    // Each row holds the board word, the expected result of Initialize, the width and the height.
    // For 0x00300028, shifting right by 4 and keeping four bits gives 2, which stands for
    // 1024x768.
    const std::array<std::array<std::uint32_t, 4>, 4> cases = {{
        {0x00300018, 0, 640, 480},   // size 1, colour (bits 0..3 = 8)
        {0x00300028, 0, 1024, 768},  // size 2
        {0x00300038, 8, 0, 0},       // size 3: unknown
        {0x00300008, 8, 0, 0},       // size 0: unknown
    }};
    for (const auto& [board, result, width, height] : cases) {
        sim::TestBus bus(stereoWithBoardWord(board));
        ZYNCamera cam;
        // The kind is set before Initialize here, because this camera object is used directly and
        // no bus master has set it.
        ASSERT_EQ(cam.setDeviceKind(0), 0u);
        EXPECT_EQ(cam.Initialize(bus.path(0).c_str(), 0), result) << std::hex << board;
        // With an unknown size both dimensions stay 0.
        EXPECT_EQ(cam.imageWidth(), width);
        EXPECT_EQ(cam.imageHeight(), height);
        if (result == 0) {
            EXPECT_TRUE(cam.info().isColorCamera());
            // Of the two valid sizes only 1024x768 counts as high resolution; 640x480 does not.
            EXPECT_EQ(cam.info().isHighResolution(), width == 1024);
            EXPECT_EQ(cam.info().getSerialNumber(), 55u);
        } else {
            CameraInfo info;
            // A camera whose Initialize failed answers like one that was never initialised.
            EXPECT_EQ(cam.GetCameraInfo(&info), 20u);
        }
    }
}

}  // namespace
