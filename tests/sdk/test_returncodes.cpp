// The codes the public header promises, called through the exports over the default bus (colour-f7
// 7100001, stereo2 7400001, mono-fixed 7200001): one table of calls and the code each must give.
#include <gtest/gtest.h>

#include <zyn/vistrel.h>

#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// The first word of each test's camera setup is a lookup by these serial numbers, so the tests do
// not depend on the order in which the bus lists its cameras.
constexpr std::uint32_t kColour = 7100001, kStereo = 7400001;
constexpr std::uint32_t kWhiteBalance = 0x80C;  // IIDC WHITE_BALANCE: U/B in bits 12..23, V/R in 0..11

// Three contexts for each test. Two are bound to cameras by serial number; the third must stay
// without a camera, since the cases marked "unbound" expect the codes of a context that was never
// initialised.
struct Contexts : ::testing::Test {
    ZYNCameraContext* unbound = nullptr;
    ZYNCameraContext* colour = nullptr;
    ZYNCameraContext* stereo = nullptr;
    // These are ASSERTs because a test body cannot work with a missing context: a fatal failure
    // here makes gtest skip the body.
    void SetUp() override {
        ASSERT_EQ(vistrelCreateContext(&unbound), 0u);
        ASSERT_EQ(vistrelCreateContext(&colour), 0u);
        ASSERT_EQ(vistrelCreateContextOfKind(&stereo, 99), 0u);  // a kind that accepts every camera
        ASSERT_EQ(vistrelInitializeFromSerialNumber(colour, kColour), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(stereo, kStereo), 0u);
    }
    // This also runs when SetUp stopped halfway, so a pointer may still be null. Destroying null
    // would only give VistrelInvalidArgument, and the check leaves that call out.
    void TearDown() override {
        for (ZYNCameraContext* c : {unbound, colour, stereo})
            if (c) vistrelDestroyContext(c);
    }
};

// White balance: valueA is red (V, the register's low 12 bits), valueB blue (U), both ways.
TEST_F(Contexts, WhiteBalanceValueAIsRedAndValueBIsBlue) {
    bool present = false, onePush = false, readOut = false, onOff = false, autoMode = false, manual = false;
    std::uint32_t min = 0, max = 0, def = 0;
    // The range comes from the camera itself, so the values written below follow from its limits
    // and not from numbers fixed in the test.
    ASSERT_EQ(vistrelQueryProperty(colour, CameraPropertyWhiteBalance, &present, &onePush, &readOut, &onOff,
                                   &autoMode, &manual, &min, &max, &def),
              0u);
    ASSERT_TRUE(present && manual);
    // One step inside either end of the range, so that both values are acceptable. They differ
    // unless max is min + 2, and only differing values can show the two halves swapped.
    const std::uint32_t red = min + 1, blue = max - 1;
    ASSERT_EQ(vistrelSetProperty(colour, CameraPropertyWhiteBalance, false, true, false, red, blue, false),
              0u);
    // The raw register is read as well as the property, because a swap made both in setting and in
    // getting would cancel out and go unseen in the property calls alone.
    std::uint32_t reg = 0;
    ASSERT_EQ(vistrelReadRegister(colour, kWhiteBalance, &reg), 0u);
    // With a range of 0 to 1023, for example, red is 1 and blue 1022 (0x3FE), so the low 24 bits
    // read 0x3FE001: the mask gives 0x001, and the shift by 12 gives 0x3FE. The masks also drop
    // the bits above 23, which are not part of either value.
    EXPECT_EQ(reg & 0xFFFu, red);
    EXPECT_EQ(reg >> 12 & 0xFFFu, blue);
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(vistrelGetProperty(colour, CameraPropertyWhiteBalance, &onePush, &onOff, &autoMode, &a, &b),
              0u);
    EXPECT_EQ(a, red);
    EXPECT_EQ(b, blue);
}

// The firmware texts live in a buffer per calling thread: a call on another thread leaves the text this
// thread holds as it was (it stays valid until this thread's next call).
TEST_F(Contexts, FirmwareTextsAreKeptPerThread) {
    // Both texts are copied into strings at once, since the second call on this thread ends the
    // validity of the pointer the first one returned.
    const std::string colourText = vistrelGetFirmwareVersionText(colour);
    const std::string stereoText = vistrelGetFirmwareVersionText(stereo);
    // If the two texts were equal, an overwritten buffer would look the same as an untouched one
    // and the last check would prove nothing.
    ASSERT_NE(colourText, stereoText);
    // This time the bare pointer is kept, as the buffer behind it is what the test watches.
    const char* mine = vistrelGetFirmwareVersionText(colour);
    std::string theirs;
    // The text is copied inside the new thread, while that thread and its buffer still exist. The
    // join makes sure the other call is over before anything is compared.
    std::thread([&] { theirs = vistrelGetFirmwareVersionText(stereo); }).join();
    EXPECT_EQ(theirs, stereoText);
    // A pointer compared with a std::string compares the characters, so this reads the buffer
    // again after the other thread's call.
    EXPECT_EQ(mine, colourText);
}

// The cases share the fixture's contexts and run from top to bottom, so their order counts: "start
// again" needs the "start" before it, and "stop again" needs the "stop". A new case that starts
// the camera has to stop it too, or later cases meet a started camera.
TEST_F(Contexts, EachOperationGivesTheCodesItsDocumentationNames) {
    CameraInfo info;
    std::uint32_t count = 0, value = 0;
    bool flag = false;
    // A NaN compares false with both limits, so a test for "below min or above max" would let it
    // pass; the call has to refuse it separately.
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    // It stays zeroed: the grabs that receive it are all expected to fail, and the release and
    // convert cases then use it as an image that was never grabbed.
    ImageRecord image{};
    std::uint32_t async = 0, isoch = 0, method = 0;
    std::uint32_t vendorSize = 0, modelSize = 0, voltageCount = 0;
    double chip = 0;
    double* voltages = nullptr;
    // std::function lets lambdas with and without captures stand in one table. The call text
    // serves only to name the case when it fails.
    struct Case {
        const char* call;
        std::function<VistrelResult()> run;
        VistrelResult code;
    };
    // Building the table calls nothing; the lambdas run in the loop at the end. They capture by
    // reference, so the variables above must outlive the table, and they hold whatever earlier
    // cases left in them.
    const std::vector<Case> cases = {
        {"create, out null", [] { return vistrelCreateContext(nullptr); }, VistrelInvalidArgument},
        {"enumerate, count null", [] { return vistrelEnumerateCameras(nullptr, nullptr); },
         VistrelInvalidArgument},
        {"enumerate, no room",
         [&] {
             // Zero tells the call that there is no room for any camera. The call puts the number
             // needed in its place, which is checked after the loop.
             count = 0;
             return vistrelEnumerateCameras(&info, &count);
         },
         VistrelBufferTooSmall},
        {"camera info, unbound", [&] { return vistrelGetCameraInfo(unbound, &info); }, VistrelNotInitialized},
        {"camera info, out null", [&] { return vistrelGetCameraInfo(colour, nullptr); },
         VistrelInvalidArgument},
        {"read register, unbound", [&] { return vistrelReadRegister(unbound, 0x614, &value); },
         VistrelNotInitialized},
        {"stop, unbound", [&] { return vistrelStop(unbound); }, VistrelNotInitialized},
        {"stop, not started", [&] { return vistrelStop(colour); }, VistrelNotStarted},
        {"start", [&] { return vistrelStartLockNext(colour); }, VistrelOk},
        {"start again", [&] { return vistrelStartLockLatest(colour); }, VistrelAlreadyStarted},
        {"stop", [&] { return vistrelStop(colour); }, VistrelOk},
        {"stop again", [&] { return vistrelStop(colour); }, VistrelNotStarted},
        {"property 14", [&] { return vistrelSetProperty(colour, 14, false, true, false, 0, 0, false); },
         VistrelInvalidArgument},
        {"software gains 200",
         [&] {
             // 200 is accepted and 201 in the next case is refused, which fixes the upper limit of
             // the first gain exactly.
             return vistrelSetProperty(stereo, CameraPropertySoftwareWhiteBalance, false, true, false, 200, 0,
                                       false);
         },
         VistrelOk},
        {"software gain 201",
         [&] {
             return vistrelSetProperty(stereo, CameraPropertySoftwareWhiteBalance, false, true, false, 201, 0,
                                       false);
         },
         VistrelInvalidArgument},
        {"software gain 255",
         [&] {
             // Here the first gain is 0 and the second too large, so the second must have a limit
             // check of its own.
             return vistrelSetProperty(stereo, CameraPropertySoftwareWhiteBalance, false, true, false, 0, 255,
                                       false);
         },
         VistrelInvalidArgument},
        {"mode not offered",
         [&] { return vistrelSetVideoModeAndFrameRate(colour, VideoMode1600x1200Rgb, FrameRate240); },
         VistrelUnknownMode},
        {"custom image info, mode 8",
         [&] {
             CustomImageInfo ci;
             return vistrelGetCustomImageInfo(colour, 8, &ci);
         },
         VistrelInvalidArgument},
        {"mode support, unbound",
         [&] { return vistrelIsVideoModeSupported(unbound, VideoMode640x480Y8, FrameRate30, &flag, false); },
         VistrelNotInitialized},
        {"initialise, ctx null", [] { return vistrelInitialize(nullptr, 0); }, VistrelInvalidArgument},
        {"initialise, no such camera", [&] { return vistrelInitialize(unbound, 7); }, VistrelFailed},
        {"destroy, ctx null", [] { return vistrelDestroyContext(nullptr); }, VistrelInvalidArgument},
        {"enumerate, cameras null", [&] { return vistrelEnumerateCameras(nullptr, &voltageCount); },
         VistrelInvalidArgument},
        {"grab, out null", [&] { return vistrelGrabImage(colour, nullptr, 10); }, VistrelInvalidArgument},
        {"grab, unbound", [&] { return vistrelGrabImage(unbound, &image, 10); }, VistrelNotInitialized},
        {"grab, not started", [&] { return vistrelGrabImage(colour, &image, 10); }, VistrelNotStarted},
        {"release, not grabbed", [&] { return vistrelReleaseImage(colour, &image); }, VistrelInvalidArgument},
        {"custom start, bytes per packet 0",
         [&] { return vistrelStartCustomImage(colour, 0, 0, 0, 640, 480, 0, PixelFormatMono8); },
         VistrelInvalidArgument},
        {"bus speeds, ctx null", [] { return vistrelSetBusSpeeds(nullptr, 4, 4); }, VistrelInvalidArgument},
        {"bus speeds read, ctx null", [&] { return vistrelGetBusSpeeds(nullptr, &async, &isoch); },
         VistrelInvalidArgument},
        {"colour method, out null", [&] { return vistrelGetColorProcessingMethod(colour, nullptr); },
         VistrelInvalidArgument},
        {"colour method", [&] { return vistrelGetColorProcessingMethod(colour, &method); }, VistrelOk},
        {"memory channel, both outputs null",
         [&] { return vistrelGetMemoryChannel(colour, nullptr, nullptr); }, VistrelInvalidArgument},
        {"memory channel above the count", [&] { return vistrelSaveToMemoryChannel(colour, 16); },
         VistrelInvalidArgument},
        {"bus callback null", [&] { return vistrelRegisterBusCallback(colour, nullptr, nullptr); },
         VistrelInvalidArgument},
        {"read register, value null", [&] { return vistrelReadRegister(colour, 0x614, nullptr); },
         VistrelInvalidArgument},
        {"absolute query, property 14",
         [&] { return vistrelQueryPropertyAbs(colour, 14, &flag, nullptr, nullptr, nullptr, nullptr); },
         VistrelFailed},
        {"absolute read, software gains",
         [&] {
             // A valid pointer is passed, so the code can only be about the property, which has no
             // absolute value to read.
             float v = 0;
             return vistrelGetPropertyAbs(colour, CameraPropertySoftwareWhiteBalance, &v);
         },
         VistrelNotSupported},
        {"absolute shutter, not a number",
         [&] { return vistrelSetPropertyAbs(colour, CameraPropertyShutter, notANumber, false); },
         VistrelInvalidArgument},
        {"property above 25",
         [&] { return vistrelGetProperty(colour, 30, nullptr, nullptr, nullptr, nullptr, nullptr); },
         VistrelInvalidArgument},
        {"broadcast of every property", [&] { return vistrelBroadcastAllProperties(colour); }, VistrelOk},
        {"topology map, both null", [&] { return vistrelGetTopologyMap(colour, nullptr, nullptr); },
         VistrelInvalidArgument},
        {"node details, unbound",
         [&] {
             // An unbound context gives VistrelFailed here, unlike the register, grab and stop
             // calls, which give VistrelNotInitialized.
             return vistrelGetNodeDetails(unbound, 0, &vendorSize, nullptr, &modelSize, nullptr, &chip,
                                          &voltages, &voltageCount);
         },
         VistrelFailed},
        {"software trigger", [&] { return vistrelFireSoftwareTrigger(colour, false); }, VistrelOk},
        {"trigger query, outputs null",
         [&] {
             // All outputs may be null here and the query still succeeds, whereas the memory
             // channel read refuses a call with both of its outputs null.
             return vistrelQueryTrigger(colour, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
         },
         VistrelOk},
        {"camera power, out null", [&] { return vistrelQueryCameraPower(colour, nullptr); },
         VistrelInvalidArgument},
        {"look-up table channel, entries null",
         [&] { return vistrelGetLookUpTableChannel(colour, 0, nullptr); }, VistrelInvalidArgument},
        {"look-up table channel above the count",
         [&] {
             // A real buffer is passed so that channel 99 is the only thing left to refuse.
             std::vector<std::uint32_t> entries(4096);
             return vistrelGetLookUpTableChannel(colour, 99, entries.data());
         },
         VistrelInvalidArgument},
        {"mode support, out null",
         [&] { return vistrelIsVideoModeSupported(colour, VideoMode640x480Y8, FrameRate30, nullptr, false); },
         VistrelInvalidArgument},
        {"mode support, the current mode",
         [&] { return vistrelIsVideoModeSupported(colour, VideoModeCurrent, FrameRate30, &flag, false); },
         VistrelUnknownMode},
        {"bandwidth, out null",
         [&] { return vistrelCheckVideoModeBandwidth(colour, VideoMode640x480Y8, FrameRate30, nullptr); },
         VistrelInvalidArgument},
        {"set the custom image mode as a fixed one",
         [&] { return vistrelSetVideoModeAndFrameRate(colour, VideoModeCustomImage, FrameRateCustom); },
         VistrelInvalidArgument},
        {"custom settings, settings null", [&] { return vistrelSetCustomImageSettings(colour, 0, nullptr); },
         VistrelInvalidArgument},
        {"custom query, width 0",
         [&] {
             // The height stays at 480 and the packet array is real, so that the zero width stands
             // out as the bad value.
             const CustomImageSettings zero{0, 0, 0, 480, 0, 50.0F, PixelFormatMono8};
             std::uint32_t packet[3] = {};
             return vistrelQueryCustomImage(colour, 0, &zero, packet);
         },
         VistrelInvalidArgument},
        {"custom settings read outside Format 7",
         [&] {
             std::uint32_t mode = 0;
             CustomImageSettings out{};
             // The fixed mode has to be set first, as the read fails only outside Format 7. No
             // later case sets another mode, so the starts and restarts below run in this one.
             EXPECT_EQ(vistrelSetVideoModeAndFrameRate(colour, VideoMode640x480Y8, FrameRate15), VistrelOk);
             return vistrelGetCustomImageSettings(colour, &mode, &out);
         },
         VistrelFailed},
        {"sensor filters", [&] { return vistrelEnableSensorFilters(colour); }, VistrelOk},
        {"start lock-latest", [&] { return vistrelStartLockLatest(colour); }, VistrelOk},
        {"restart while started", [&] { return vistrelRestart(colour); }, VistrelAlreadyStarted},
        {"stop before the restart", [&] { return vistrelStop(colour); }, VistrelOk},
        {"restart stopped", [&] { return vistrelRestart(colour); }, VistrelOk},
        {"stop after the restart", [&] { return vistrelStop(colour); }, VistrelOk},
        {"block read, buffer null",
         [&] { return vistrelReadRegisterBlock(colour, 0xF0F00800u, 0xFFFF, nullptr, 1); },
         VistrelInvalidArgument},
        {"convert, out null", [&] { return vistrelConvertImage(colour, &image, nullptr); },
         VistrelInvalidArgument},
        {"convert to another format than BGRU",
         [&] {
             // One row of four pixels: 4 bytes in, and 16 bytes out are more than the 12 that RGB
             // needs. Size is therefore no reason to refuse, and the null context is not what the
             // code reports either.
             std::uint8_t in[4] = {}, out[16] = {};
             const ImageRecord from{1, 4, 4, 0, {}, in, 0, PixelFormatMono8};
             ImageRecord to{1, 4, 4, 0, {}, out, 0, PixelFormatRgb8};
             return vistrelConvertImage(nullptr, &from, &to);
         },
         VistrelUnknownMode},
    };
    // EXPECT lets the loop go on after a wrong code. As later cases build on earlier ones, the
    // first failure listed is the one to look at first.
    for (const Case& c : cases) EXPECT_EQ(c.run(), c.code) << c.call;
    // The case with a null camera array passes voltageCount, so count still holds what the "no
    // room" case wrote.
    EXPECT_EQ(count, 3u) << "the room needed, after 31";
    // This call returns a pointer and no code, so it does not fit the table.
    EXPECT_EQ(vistrelGetCustomImageModeRecord(unbound, 0), nullptr);
}

}  // namespace
