// Contexts created, initialised and destroyed through the SDK's exports over the default bus
// (colour-f7, stereo2 and mono-fixed cameras).
#include <gtest/gtest.h>

#include <zyn/vistrel.h>

namespace {

TEST(Sdk, ContextLifecycleByCameraIndex) {
    // The numbers here are written out, so a renumbered code shows up even if the header's names
    // still match: 9 is VistrelInvalidArgument, 20 VistrelNotInitialized and 8 VistrelFailed.
    EXPECT_EQ(vistrelCreateContext(nullptr), 9u);
    ZYNCameraContext* ctx = nullptr;
    ASSERT_EQ(vistrelCreateContext(&ctx), 0u);
    ASSERT_NE(ctx, nullptr);
    CameraInfo info;
    EXPECT_EQ(vistrelGetCameraInfo(ctx, &info), 20u);
    ASSERT_EQ(vistrelInitialize(ctx, 1), 0u);
    ASSERT_EQ(vistrelGetCameraInfo(ctx, &info), 0u);
    EXPECT_GT(info.serialNumber, 0u);
    EXPECT_NE(info.modelName[0], '\0');
    EXPECT_EQ(vistrelInitialize(ctx, 3), 8u);  // no fourth camera
    // The failed attempt also dropped the camera bound before it: the same call gave 0 a moment
    // ago.
    EXPECT_EQ(vistrelGetCameraInfo(ctx, &info), 20u);
    EXPECT_EQ(vistrelDestroyContext(ctx), 0u);
    EXPECT_EQ(vistrelDestroyContext(nullptr), 9u);
}

TEST(Sdk, EnumerationMatchesInitialisationBySerial) {
    // Goes in as the room in the array and comes back as the number of cameras found.
    std::uint32_t count = 8;
    CameraInfo cams[8];
    ASSERT_EQ(vistrelEnumerateCameras(cams, &count), 0u);
    ASSERT_EQ(count, 3u);
    ZYNCameraContext* ctx = nullptr;
    ASSERT_EQ(vistrelCreateContext(&ctx), 0u);
    for (std::uint32_t i = 0; i < count; ++i) {
        // One context is bound to camera after camera without being destroyed in between.
        ASSERT_EQ(vistrelInitializeFromSerialNumber(ctx, cams[i].serialNumber), 0u);
        CameraInfo info;
        ASSERT_EQ(vistrelGetCameraInfo(ctx, &info), 0u);
        EXPECT_STREQ(info.modelName, cams[i].modelName);
        EXPECT_STREQ(info.sensorDescription, cams[i].sensorDescription);
    }
    vistrelDestroyContext(ctx);
}

TEST(Sdk, OtherContextKindsCheckTheirCameras) {
    ZYNCameraContext* spherical = nullptr;
    ASSERT_EQ(vistrelCreateContextOfKind(&spherical, VistrelContextKindSpherical), 0u);
    // The kind is checked when a camera is bound; creating the context succeeds with no camera of
    // that kind on the bus.
    EXPECT_EQ(vistrelInitialize(spherical, 0), 23u);  // none of the default cameras is spherical
    vistrelDestroyContext(spherical);
    ZYNCameraContext* any = nullptr;
    ASSERT_EQ(vistrelCreateContextOfKind(&any, 99), 0u);
    EXPECT_EQ(vistrelInitialize(any, 0), 0u);
    vistrelDestroyContext(any);
}

}  // namespace
