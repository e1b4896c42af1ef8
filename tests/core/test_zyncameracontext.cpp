// The camera context and the operations it answers: guard, initialisation by serial number and index,
// camera-kind check, speeds, tile order, software white balance tables, memory channels, firmware
// and driver texts, camera power, topology map and the camera enumeration.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

#include <zyn/vistrel.h>

#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "sim/driver/testbus.h"

namespace {

// Packs four characters with the first in the highest byte, so "RGGB" gives 0x52474742. The
// parameter takes exactly four characters and the terminator, so a literal of another length does
// not compile. The casts to an unsigned byte keep a negative char from spreading its sign into the
// upper bits.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

// A context whose bus has been enumerated but which has no camera bound yet; each test binds the
// one it needs. The bus comes first so that it outlives the context and its reference to the
// master.
struct Bound : ::testing::Test {
    sim::TestBus bus{{"colour-f7", 1234}, {"mono-fixed", 77}, {"usb", 88}};
    ZYNCameraContext ctx;
    void SetUp() override { ASSERT_EQ(ctx.busMaster->Refresh(), 0u); }
};

TEST_F(Bound, GuardedOperationsOnAnUninitialisedContextReturn20AndTouchNoRegister) {
    // The enumeration in SetUp may already have read from the camera, so the log is emptied before
    // the guarded calls.
    bus.camera(0).clearAccessLog();
    CameraInfo info;
    std::uint32_t a = 0, b = 0;
    bool flag = false;
    EXPECT_EQ(vistrelGetCameraInfo(&ctx, &info), 20u);
    EXPECT_EQ(vistrelGetMemoryChannel(&ctx, &a, &b), 20u);
    EXPECT_EQ(vistrelSaveToMemoryChannel(&ctx, 0), 20u);
    EXPECT_EQ(vistrelRestoreFromMemoryChannel(&ctx, 0), 20u);
    EXPECT_EQ(vistrelQueryCameraPower(&ctx, &flag), 20u);
    EXPECT_EQ(vistrelSetCameraPower(&ctx, true, false), 20u);
    EXPECT_EQ(vistrelFireSoftwareTrigger(&ctx, false), 20u);
    EXPECT_EQ(vistrelGetTopologyMap(&ctx, nullptr, &a), 20u);
    EXPECT_EQ(vistrelReadPhyRegister(&ctx, 0, 0, 0, 0, &a), 20u);
    // The firmware texts fall back to a printable word, while the driver texts return null; a
    // caller must check the latter before printing.
    EXPECT_STREQ(vistrelGetFirmwareVersionText(&ctx), "Unknown");
    EXPECT_STREQ(vistrelGetFirmwareBuildTimeText(&ctx), "Unknown");
    EXPECT_EQ(vistrelGetDriverName(&ctx), nullptr);
    EXPECT_EQ(vistrelGetDriverVersion(&ctx), nullptr);
    EXPECT_EQ(ctx.detectTileOrder(), 20u);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());
}

TEST_F(Bound, InitialisationBySerialBindsTheCamera) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    CameraInfo info;
    ASSERT_EQ(vistrelGetCameraInfo(&ctx, &info), 0u);
    EXPECT_EQ(info.serialNumber, 1234u);
    // Even with a camera bound, a null record is an argument error, 9, and not the guard's 20.
    EXPECT_EQ(vistrelGetCameraInfo(&ctx, nullptr), 9u);
    // Buffer counts and colour method as they stand after a first initialisation without any
    // choice by the caller.
    EXPECT_EQ(ctx.bufferCount, 10u);
    EXPECT_EQ(ctx.buffersWanted, 1u);
    std::uint32_t method = 0;
    EXPECT_EQ(vistrelGetColorProcessingMethod(&ctx, &method), 0u);
    EXPECT_EQ(method, 2u);
    EXPECT_STREQ(vistrelGetDriverName(&ctx), "zyn1394b.sys");
    EXPECT_STREQ(vistrelGetDriverVersion(&ctx), "2.6.3.41");
    // The camera's current speeds became the context's.
    std::uint32_t async = 0, isoch = 0;
    EXPECT_EQ(vistrelGetBusSpeeds(&ctx, &async, &isoch), 0u);
    EXPECT_EQ(async, 8u);
    EXPECT_EQ(isoch, 8u);
}

TEST_F(Bound, FailedReinitialisationLeavesNoUsableCamera) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    // No camera has serial 999. The context does not fall back to camera 1234, which was bound
    // before: the next call answers 20.
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&ctx, 999), 8u);
    CameraInfo info;
    EXPECT_EQ(vistrelGetCameraInfo(&ctx, &info), 20u);
    // A refused camera is not kept either.
    ZYNCameraContext stereo(VistrelContextKindStereo);
    // Here the camera exists but does not suit a stereo context, so the result is 23 instead of
    // the 8 for a serial that is not found.
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&stereo, 1234), 23u);
    EXPECT_EQ(vistrelGetCameraInfo(&stereo, &info), 20u);
}

TEST_F(Bound, InitialisationWhileStartedIsRefused) {
    // The flag is set by hand, so the refusal can be tested without starting a transfer.
    ctx.started = 1;
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 2u);
    EXPECT_EQ(vistrelSetBusSpeeds(&ctx, 2, 2), 2u);
    std::uint32_t async = 0, isoch = 0;
    vistrelGetBusSpeeds(&ctx, &async, &isoch);
    // The refused call must not have stored its speeds either.
    EXPECT_NE(async, 2u);
    // Put back before the fixture destroys the context.
    ctx.started = 0;
}

TEST_F(Bound, ChosenSpeedsApplyAtTheNextInitialisation) {
    // No camera is bound yet, so the speeds are only stored; they reach the driver during the
    // initialisation that follows.
    ASSERT_EQ(vistrelSetBusSpeeds(&ctx, 2, 4), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    std::uint32_t async = 0, isoch = 0;
    ASSERT_TRUE(ctx.usableCamera()->GetSpeeds(&async, &isoch));
    EXPECT_EQ(async, 2u);
    EXPECT_EQ(isoch, 4u);
    EXPECT_EQ(bus.driver().asyncSpeed(0), 2u);
    // Above the camera's maximum: refused.
    ASSERT_EQ(vistrelSetBusSpeeds(&ctx, 16, 4), 0u);
    // Storing 16 succeeded, because the limit belongs to the camera. It shows only here, where the
    // speed is applied to a camera with a maximum of 8.
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 8u);
}

TEST_F(Bound, UsbDeviceWithoutChosenSpeedsEndsWith8AfterBinding) {
    // The result 8 does not mean an unbound context in this case: the camera information can be
    // read right after it, unlike after a serial that is not found.
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&ctx, 88), 8u);
    CameraInfo info;
    EXPECT_EQ(vistrelGetCameraInfo(&ctx, &info), 0u);
    // With a USB camera bound these operations get past the guard and end with 19, so 19 tells the
    // caller that the camera is there but the operation did not go through.
    EXPECT_EQ(vistrelWriteRegister(&ctx, 0x610, 0x80000000, true), 19u);
    EXPECT_EQ(vistrelSetCameraPower(&ctx, true, true), 19u);
    std::uint32_t n = 0;
    EXPECT_EQ(vistrelGetTopologyMap(&ctx, nullptr, &n), 19u);
    // With both speeds chosen by the caller, the same initialisation ends with 0.
    ASSERT_EQ(vistrelSetBusSpeeds(&ctx, 4, 4), 0u);
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&ctx, 88), 0u);
}

// One call of cameraSuitsContext and its expected answer. The IIDC flag is a separate input,
// because for some pairs of context and type it decides the outcome.
struct KindCase {
    std::uint32_t contextKind;
    std::int32_t type;
    bool iidc;
    bool accepted;
};

TEST(CameraKind, EachContextKindAcceptsItsFamilies) {
    // In context kind 1, type 17 is accepted only with the IIDC flag, while 15 and 16 pass without
    // it and type 4 is refused despite it. A context kind outside the known ones, such as 7,
    // accepts even type -1 without the flag.
    const KindCase cases[] = {
        {0, 0, true, true},   {0, 5, false, true},  {0, 11, true, true},   {0, 15, true, true},
        {0, 16, true, true},  {0, 17, true, false}, {0, 4, true, false},   {1, 15, false, true},
        {1, 16, false, true}, {1, 17, true, true},  {1, 17, false, false}, {1, 4, true, false},
        {1, -1, true, true},  {2, 4, true, true},   {2, 10, false, true},  {2, 18, true, true},
        {2, 16, true, false}, {7, 4, false, true},  {7, -1, false, true},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(ZYNCameraContext::cameraSuitsContext(c.contextKind, c.type, c.iidc), c.accepted)
            << "context " << c.contextKind << " type " << c.type;
}

TEST(CameraKind, ContextKindsOverTheBus) {
    sim::TestBus bus{{"adapter", 500}, {"stereo3", 600}};
    ZYNCameraContext vistrel(VistrelContextKindVistrel), spherical(VistrelContextKindSpherical),
        stereo(VistrelContextKindStereo), any(9);
    // One Refresh serves the four contexts, since each busMaster refers to the same shared master.
    ASSERT_EQ(vistrel.busMaster->Refresh(), 0u);
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&vistrel, 500), 0u);   // Karvodan, an IIDC camera
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&vistrel, 501), 23u);  // Orbinax: type 4
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&spherical, 501), 0u);
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&spherical, 600), 23u);
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&stereo, 600), 0u);
    // Kind 9 is none of the named context kinds, so no family check stops it, and the camera can
    // be bound although the spherical context holds it too.
    EXPECT_EQ(vistrelInitializeFromSerialNumber(&any, 501), 0u);
}

TEST_F(Bound, TileOrderFromTheTileRegisterOrTheRomQuadlet) {
    // Order 3 is both the code for BGGR and the result for texts that name no colour pattern, such
    // as YYYY.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {fourcc("RGGB"), 0}, {fourcc("GRBG"), 1}, {fourcc("GBRG"), 2},
        {fourcc("BGGR"), 3}, {fourcc("YYYY"), 3}, {fourcc("Y800"), 3},
    };
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    for (const auto& [code, order] : cases) {
        // The register is changed under a bound camera and detection is run again, so no new
        // initialisation is needed for each code.
        bus.camera(0).setRegister(0x1040, code);
        ASSERT_EQ(ctx.detectTileOrder(), 0u);
        EXPECT_EQ(ctx.shared.tileOrder, order) << std::hex << code;
    }
    // The USB camera's own pattern.
    ASSERT_EQ(vistrelSetBusSpeeds(&ctx, 4, 4), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 88), 0u);
    EXPECT_EQ(ctx.shared.tileOrder, 1u);
}

TEST(TileOrder, RomQuadletDecidesWhenTheRegisterHoldsNoCode) {
    sim::TestBus bus{{"adapter", 700}};
    // The camera used is the adapter's second one, serial 700 + 1. It is of type 4, which the
    // spherical context accepts and the Vistrel context refuses.
    ZYNCameraContext ctx(VistrelContextKindSpherical);
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 701), 0u);  // ROM 0x484 says BGGR
    EXPECT_EQ(ctx.shared.tileOrder, 3u);
}

TEST(SoftwareWhiteBalance, GainTable) {
    // An entry is index times gain divided by 100, cut to a whole number and limited to 255. At
    // gain 150, 169 gives 253.5 and so 253, while 170 gives exactly 255 and everything above stays
    // there.
    const auto t = ZYNCameraContext::gainTable(150);
    EXPECT_EQ(t[1], 1u);
    EXPECT_EQ(t[100], 150u);
    EXPECT_EQ(t[169], 253u);
    EXPECT_EQ(t[170], 255u);
    EXPECT_EQ(t[255], 255u);
    // Gain 100 is neutral: each value maps to itself.
    const auto identity = ZYNCameraContext::gainTable(100);
    for (std::uint32_t i = 0; i < 256; ++i) EXPECT_EQ(identity[i], i);
}

TEST_F(Bound, SoftwareWhiteBalanceIsUnavailableWithHardwareBalanceOrAMonochromeSensor) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);  // has a hardware white balance
    EXPECT_EQ(ctx.shared.softwareWhiteBalanceUnavailable, 1u);
    // The same context is bound again, so the flag is worked out anew for each camera; either
    // cause alone is enough to set it.
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 77), 0u);  // monochrome
    EXPECT_EQ(ctx.shared.softwareWhiteBalanceUnavailable, 1u);
}

TEST(SoftwareWhiteBalance, ColourCameraWithoutHardwareBalanceUsesTheTables) {
    sim::TestBus bus{{"stereo2", 800}};
    ZYNCameraContext ctx;
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    // Set before the initialisation, which builds the tables from the gains it finds in the
    // context. The blue gain is left alone, and its entry 100 stays 100.
    ctx.redGain = 150;
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 800), 0u);
    EXPECT_EQ(ctx.shared.softwareWhiteBalanceUnavailable, 0u);
    EXPECT_EQ(ctx.shared.redTable[100], 150u);
    EXPECT_EQ(ctx.shared.blueTable[100], 100u);
}

TEST(SoftwareWhiteBalance, GainsAreKeptRangeCheckedAndRebuildTheTables) {
    sim::TestBus bus{{"stereo2", 810}, {"mono-fixed", 811}};
    ZYNCameraContext ctx;
    ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 810), 0u);
    // The starting values are the opposite of the expected ones, so a call that writes nothing
    // cannot pass.
    bool present = false, onOff = false, autoMode = true;
    std::uint32_t max = 0, def = 0, red = 0, blue = 0;
    // Each output may be null and is then left out, so a caller can ask for just the values it
    // wants.
    ctx.querySoftwareWhiteBalance(&present, nullptr, nullptr, &onOff, nullptr, nullptr, nullptr, &max, &def);
    EXPECT_TRUE(present);
    EXPECT_EQ(max, 200u);
    EXPECT_EQ(def, 200u);
    EXPECT_EQ(ctx.setSoftwareWhiteBalance(false, 150, 80), 0u);
    ctx.getSoftwareWhiteBalance(nullptr, &onOff, &autoMode, &red, &blue);
    EXPECT_EQ(red, 150u);
    EXPECT_EQ(blue, 80u);
    EXPECT_TRUE(onOff);
    EXPECT_FALSE(autoMode);
    EXPECT_EQ(ctx.shared.redTable[100], 150u);
    EXPECT_EQ(ctx.shared.blueTable[100], 80u);
    // Above 200 a gain is refused, also where it would fit in the byte it is kept in (201 to 255):
    // storing it would give a table beyond the page's range. Nothing changes.
    for (const auto& [r, b] : {std::pair{201u, 80u}, {255u, 80u}, {100u, 255u}, {256u, 80u}, {100u, 300u}}) {
        // The range must be checked on the full 32-bit value: cut to a byte, 256 would become 0
        // and 300 would become 44, and both would look valid.
        EXPECT_EQ(vistrelSetProperty(&ctx, CameraPropertySoftwareWhiteBalance, false, true, false, r, b, false), 9u)
            << r << "/" << b;
        // Both gains are compared because a refusal covers the pair: with 100/255 the valid red
        // value must not be stored either.
        EXPECT_EQ(ctx.softwareGains(), (ZYNCameraContext::SoftwareGains{150, 80})) << r << "/" << b;
    }
    EXPECT_EQ(ctx.shared.redTable[100], 150u);
    // 200 itself is still allowed; the limit is inclusive.
    EXPECT_EQ(vistrelSetProperty(&ctx, CameraPropertySoftwareWhiteBalance, false, true, false, 200, 200, false), 0u);
    EXPECT_EQ(ctx.softwareGains(), (ZYNCameraContext::SoftwareGains{200, 200}));
    // Returns to 150/80, so the monochrome check at the end has a known red gain to compare with.
    EXPECT_EQ(ctx.setSoftwareWhiteBalance(false, 150, 80), 0u);
    // A monochrome camera: not present, and setting it changes nothing.
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 811), 0u);
    ctx.querySoftwareWhiteBalance(&present, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
    EXPECT_FALSE(present);
    // The call reports success although it does nothing; the unchanged red gain below is the only
    // sign of it.
    EXPECT_EQ(ctx.setSoftwareWhiteBalance(false, 10, 10), 0u);
    EXPECT_EQ(ctx.redGain, 150u);
}

TEST_F(Bound, MemoryChannelsAboveTheCountAreRefusedAndNothingIsWritten) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    std::uint32_t current = 9, count = 0;
    ASSERT_EQ(vistrelGetMemoryChannel(&ctx, &current, &count), 0u);
    EXPECT_EQ(count, 2u);
    // Asking for neither value is an error, unlike the query above, which asks for both.
    EXPECT_EQ(vistrelGetMemoryChannel(&ctx, nullptr, nullptr), 9u);
    bus.camera(0).clearAccessLog();
    // The camera reports two channels, so 3 is the first number above the count. It is refused
    // before the channel registers are touched, as the empty write lists show.
    EXPECT_EQ(vistrelSaveToMemoryChannel(&ctx, 3), 9u);
    EXPECT_EQ(vistrelRestoreFromMemoryChannel(&ctx, 3), 9u);
    EXPECT_TRUE(bus.camera(0).writesTo(0x620).empty());
    EXPECT_TRUE(bus.camera(0).writesTo(0x624).empty());
    EXPECT_EQ(vistrelSaveToMemoryChannel(&ctx, 1), 0u);
    // The channel number goes into the top four bits, so channel 1 is written as 0x10000000.
    // Saving also needs the write of the top bit to 0x618; restoring takes just the channel write
    // to 0x624.
    EXPECT_EQ(bus.camera(0).writesTo(0x620), (std::vector<std::uint32_t>{0x10000000}));
    EXPECT_EQ(bus.camera(0).writesTo(0x618), (std::vector<std::uint32_t>{0x80000000}));
    EXPECT_EQ(vistrelRestoreFromMemoryChannel(&ctx, 1), 0u);
    EXPECT_EQ(bus.camera(0).writesTo(0x624), (std::vector<std::uint32_t>{0x10000000}));
}

TEST_F(Bound, FirmwareTexts) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    EXPECT_STREQ(vistrelGetFirmwareVersionText(&ctx), "1.2.0.3");
    EXPECT_STREQ(vistrelGetFirmwareBuildTimeText(&ctx), "Fri Mar 14 17:27:01 2008");
    // With all bits set, each part shows its largest value: 255, 255, 15 and 4095 are fields of 8,
    // 8, 4 and 12 bits, 32 together. The text follows the register at once, so it is read again on
    // each call.
    bus.camera(0).setRegister(0x1F60, 0xFFFFFFFF);
    EXPECT_STREQ(vistrelGetFirmwareVersionText(&ctx), "255.255.15.4095");
}

TEST_F(Bound, CameraPowerAndSoftwareTrigger) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    bool available = false, on = false;
    ASSERT_EQ(vistrelQueryCameraPower(&ctx, &available), 0u);
    EXPECT_TRUE(available);
    ASSERT_EQ(vistrelSetCameraPower(&ctx, true, false), 0u);
    // The whole list of writes is compared, so this also proves that the register was written once
    // and not already during initialisation.
    EXPECT_EQ(bus.camera(0).writesTo(0x610), (std::vector<std::uint32_t>{0x80000000}));
    ASSERT_EQ(vistrelGetCameraPower(&ctx, &on), 0u);
    EXPECT_TRUE(on);
    EXPECT_EQ(vistrelFireSoftwareTrigger(&ctx, false), 0u);
    // The trigger uses the top bit as well, in its own register, and is likewise written once.
    EXPECT_EQ(bus.camera(0).writesTo(0x62C), (std::vector<std::uint32_t>{0x80000000}));
}

TEST_F(Bound, TopologyMapThroughTheContext) {
    ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 1234), 0u);
    std::uint32_t n = 0;
    // The length pointer is required even when no map is wanted, because the size is returned
    // through it.
    EXPECT_EQ(vistrelGetTopologyMap(&ctx, nullptr, nullptr), 9u);
    ASSERT_EQ(vistrelGetTopologyMap(&ctx, nullptr, &n), 0u);
    std::vector<std::uint32_t> map(n);
    std::uint32_t small = n - 1;
    // A buffer one word short gives 8 and the needed length, so the caller can enlarge it and ask
    // again.
    EXPECT_EQ(vistrelGetTopologyMap(&ctx, map.data(), &small), 8u);
    EXPECT_EQ(small, n);
    EXPECT_EQ(vistrelGetTopologyMap(&ctx, map.data(), &n), 0u);
}

TEST(Registry, SaveAndRestoreHaveNoEffect) {
    // A null context is enough here: both functions return false whatever they are given to work
    // on.
    EXPECT_FALSE(vistrelSaveToRegistry(nullptr));
    EXPECT_FALSE(vistrelRestoreFromRegistry(nullptr));
}

TEST(Speeds, CodesAndValues) {
    for (std::uint32_t code = 0; code <= 5; ++code) {
        // Codes 0 to 5 are powers of two, so code 3 is speed 8 and code 5 is speed 32; the second
        // line checks the way back.
        EXPECT_EQ(ZYNCameraContext::speedValueOfCode(code, 8), 1u << code);
        EXPECT_EQ(ZYNCameraContext::speedCodeOfValue(1u << code), code);
    }
    // Codes 7 and 8 do not follow the power rule; here they give the maximum passed as the second
    // argument.
    EXPECT_EQ(ZYNCameraContext::speedValueOfCode(7, 8), 8u);
    EXPECT_EQ(ZYNCameraContext::speedValueOfCode(8, 16), 16u);
    // The result is an optional, so "no such speed" differs from the valid code 0, which belongs
    // to speed 1.
    EXPECT_FALSE(ZYNCameraContext::speedValueOfCode(6, 8));
    EXPECT_FALSE(ZYNCameraContext::speedValueOfCode(9, 8));
    EXPECT_FALSE(ZYNCameraContext::speedCodeOfValue(3));
    // 3 is not a power of two, and 64 lies above 32, the highest speed that has a code.
    EXPECT_FALSE(ZYNCameraContext::speedCodeOfValue(64));
}

TEST(EnumerateCameras, CountRulesAndRecords) {
    sim::TestBus bus{{"colour-f7", 901}, {"mono-fixed", 902}};
    std::uint32_t count = 1;
    CameraInfo infos[4];
    EXPECT_EQ(vistrelEnumerateCameras(nullptr, &count), 9u);
    EXPECT_EQ(vistrelEnumerateCameras(infos, nullptr), 9u);
    // The count goes in as the room in the array and comes out as the number of cameras. One slot
    // for two cameras gives 31, and the count then says how many are needed.
    EXPECT_EQ(vistrelEnumerateCameras(infos, &count), 31u);
    EXPECT_EQ(count, 2u);
    // Set again, because the call before overwrote it.
    count = 4;
    ASSERT_EQ(vistrelEnumerateCameras(infos, &count), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(infos[0].serialNumber, 901u);
    EXPECT_EQ(infos[1].serialNumber, 902u);
    EXPECT_EQ(ZYNSingleton<ZYNBusMaster>::current(), nullptr);  // the enumeration's reference is gone
}

TEST(EnumerateCameras, ACameraWithAMalformedRomIsLeftOutAndTheRestAreListed) {
    // Builds the camera list for either half of the test: the broken camera always, the good one
    // in front of it on request.
    auto bus = [](bool goodOneToo) {
        sim::BusDescription d;
        sim::CameraSpec broken;
        broken.profile = "mono-fixed";
        broken.serial = 905;
        broken.configRom.assign(16, 0);  // no bus info block, no root directory
        if (goodOneToo) {
            sim::CameraSpec good;
            good.profile = "colour-f7";
            good.serial = 903;
            d.cameras.push_back(good);
        }
        d.cameras.push_back(broken);
        std::string error;
        auto cameras = sim::buildCameras(d, &error);
        // A non-fatal check, since an ASSERT cannot be used in a function that returns a value.
        // The builder must accept the bad ROM, or the test would run without the broken camera.
        EXPECT_EQ(cameras.size(), d.cameras.size()) << error;
        return cameras;
    };
    CameraInfo infos[4];
    std::uint32_t count = 4;
    {
        // The inner block ends this bus and the context bound to it before the second bus is
        // created.
        sim::TestBus mixed(bus(true));
        ASSERT_EQ(vistrelEnumerateCameras(infos, &count), 0u);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(infos[0].serialNumber, 903u);
        ZYNCameraContext ctx;
        // Binding must also get past the broken neighbour, and without a Refresh called here
        // first.
        EXPECT_EQ(vistrelInitializeFromSerialNumber(&ctx, 903), 0u);
    }
    // With no camera left it is the failure it was.
    sim::TestBus broken(bus(false));
    count = 4;
    EXPECT_EQ(vistrelEnumerateCameras(infos, &count), 8u);
    // On failure the count is set to 0, so a caller that goes by the count alone reads no records.
    EXPECT_EQ(count, 0u);
}

}  // namespace

// A camera hot-plugged again and again beside one that stays: every enumeration lists the one that
// stays, and binding it by serial never fails, whatever moment the other's plug change falls on.
TEST(HotPlugBeside, EnumerationAndBindingOfACameraThatStaysNeverFail) {
    // 2101 stays plugged in for the whole test; 2102 is the one that comes and goes.
    sim::TestBus bus{{"colour-f7", 2101}, {"mono-fixed", 2102}};
    std::atomic<bool> done{false};
    // Ends after 150 rounds, or earlier if the main thread sets done; setting done itself is what
    // stops the main loop.
    std::thread plugger([&] {
        for (int i = 0; i < 150 && !done; ++i) {
            bus.unplug(2102);
            bus.replug(2102);
        }
        done = true;
    });
    // Stops and joins the thread on every way out, including the return from a failed ASSERT;
    // destroying a thread that can still be joined would end the program. It is declared after the
    // bus and the thread, so it runs before either is destroyed.
    struct Join {
        std::atomic<bool>& done;
        std::thread& t;
        ~Join() {
            done = true;
            t.join();
        }
    } join{done, plugger};
    int rounds = 0;
    while (!done) {
        CameraInfo cameras[4];
        std::uint32_t count = 4;
        const VistrelResult r = vistrelEnumerateCameras(cameras, &count);
        ASSERT_EQ(r, VistrelOk) << "round " << rounds;
        // The count is 1 or 2, depending on whether 2102 is plugged in at that moment, so only the
        // lower limit can be checked.
        ASSERT_GE(count, 1u) << "round " << rounds;
        bool listed = false;
        for (std::uint32_t i = 0; i < count; ++i) listed = listed || cameras[i].serialNumber == 2101;
        ASSERT_TRUE(listed) << "round " << rounds;
        // A new context in each round, destroyed at its end, so every binding starts afresh while
        // the plug state changes.
        ZYNCameraContext ctx;
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, 2101), 0u) << "round " << rounds;
        ++rounds;
    }
    // Fails if the loop never ran, as the checks inside it would then have proved nothing.
    EXPECT_GT(rounds, 0);
}
