// The core operations that forward to the model parts: the guard, the broadcast refusal of USB
// devices, the routing of the software white balance, and the broadcast of all properties.
#include <gtest/gtest.h>

#include <vector>

#include <zyn/vistrel.h>

#include "modelcontext.h"

using modeltest::ModelContext;

namespace {

// The context is created but no camera is bound to it, although the bus has one. Each operation
// must answer 20 before it looks at its other arguments, and the access log shows that the camera
// was not reached.
TEST(ModelOperations, AnUnboundContextAnswers20AndTouchesNoRegister) {
    sim::TestBus bus{{"colour-f7", 750001}};
    ZYNCameraContext ctx{modeltest::kAnyCamera};
    bus.camera(0).clearAccessLog();
    bool b = false;
    std::uint32_t v = 0;
    float f = 0;
    CustomImageSettings s{0, 0, 640, 480, 0, 50, PixelFormatMono8};
    CustomImageInfo info{};
    std::uint32_t packet[3];
    EXPECT_EQ(vistrelQueryProperty(&ctx, 0, &b, &b, &b, &b, &b, &b, &v, &v, &v), 20u);
    // Property 25 is the software white balance, which needs no register, yet the guard applies to
    // it as well.
    EXPECT_EQ(vistrelGetProperty(&ctx, 25, &b, &b, &b, &v, &v), 20u);
    EXPECT_EQ(vistrelSetProperty(&ctx, 0, false, false, false, 1, 0, false), 20u);
    EXPECT_EQ(vistrelQueryPropertyAbs(&ctx, 7, &b, &f, &f, nullptr, nullptr), 20u);
    EXPECT_EQ(vistrelGetPropertyAbs(&ctx, 7, &f), 20u);
    EXPECT_EQ(vistrelSetPropertyAbs(&ctx, 7, 1, false), 20u);
    EXPECT_EQ(vistrelBroadcastAllProperties(&ctx), 20u);
    EXPECT_EQ(vistrelQueryTrigger(&ctx, &b, &b, &b, &b, &b, &v, &b, &v), 20u);
    EXPECT_EQ(vistrelGetTrigger(&ctx, &b, &v, &v, &v, &v, &v), 20u);
    EXPECT_EQ(vistrelSetTrigger(&ctx, true, 0, 0, 0, 0, false), 20u);
    EXPECT_EQ(vistrelQueryLookUpTable(&ctx, &b, &v, &b, &v, &v), 20u);
    EXPECT_EQ(vistrelEnableLookUpTable(&ctx, true), 20u);
    EXPECT_EQ(vistrelGetLookUpTableChannel(&ctx, 0, &v), 20u);
    EXPECT_EQ(vistrelSetLookUpTableChannel(&ctx, 0, &v), 20u);
    EXPECT_EQ(vistrelIsVideoModeSupported(&ctx, 10005, 4, &b, true), 20u);
    EXPECT_EQ(vistrelCheckVideoModeBandwidth(&ctx, 10005, 4, &b), 20u);
    EXPECT_EQ(vistrelGetVideoModeAndFrameRate(&ctx, &v, &v), 20u);
    EXPECT_EQ(vistrelSetVideoModeAndFrameRate(&ctx, 10005, 4), 20u);
    EXPECT_EQ(vistrelGetCustomImageInfo(&ctx, 0, &info), 20u);
    // This call returns a pointer and not a code, so null is its way to report the missing camera.
    EXPECT_EQ(vistrelGetCustomImageModeRecord(&ctx, 0), nullptr);
    EXPECT_EQ(vistrelSetCustomImageSettings(&ctx, 0, &s), 20u);
    EXPECT_EQ(vistrelGetCustomImageSettings(&ctx, &v, &s), 20u);
    EXPECT_EQ(vistrelQueryCustomImage(&ctx, 0, &s, packet), 20u);
    EXPECT_EQ(vistrelSetSensorFilters(&ctx, true), 20u);
    EXPECT_EQ(vistrelEnableSensorFilters(&ctx), 20u);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());
}

// Broadcast is the last argument of the three set calls, and each answers 19 when it is true. The
// same brightness write without broadcast then succeeds and gives one register write, so the
// refusal comes from the flag and not from the property.
TEST(ModelOperations, AUsbDeviceRefusesBroadcastWrites) {
    ModelContext c{"usb", 750010, VistrelSpeedS400};
    EXPECT_EQ(vistrelSetProperty(&c.ctx, 0, false, false, false, 10, 0, true), 19u);
    EXPECT_EQ(vistrelSetPropertyAbs(&c.ctx, 0, 1.0F, true), 19u);
    EXPECT_EQ(vistrelSetTrigger(&c.ctx, true, 0, 0, 0, 0, true), 19u);
    EXPECT_EQ(vistrelBroadcastAllProperties(&c.ctx), 19u);
    // Counted before the plain write below, so a refused broadcast that still reached a register
    // would be seen.
    EXPECT_EQ(c.writeCount(), 0u);
    EXPECT_EQ(vistrelSetProperty(&c.ctx, 0, false, false, false, 10, 0, false), 0u);
    EXPECT_EQ(c.sim().writesTo(0x800).size(), 1u);
}

// For a camera without white balance registers, property 25 is kept in the context. Set and get
// must agree with each other while the camera sees no write.
TEST(ModelOperations, TheSoftwareWhiteBalanceStaysInTheContext) {
    ModelContext c{"stereo2", 750020};  // colour, no hardware white balance
    bool present = false;
    std::uint32_t max = 0;
    ASSERT_EQ(vistrelQueryProperty(&c.ctx, 25, &present, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &max, nullptr),
              0u);
    EXPECT_TRUE(present);
    EXPECT_EQ(max, 200u);
    ASSERT_EQ(vistrelSetProperty(&c.ctx, 25, false, true, false, 150, 90, false), 0u);
    std::uint32_t red = 0, blue = 0;
    ASSERT_EQ(vistrelGetProperty(&c.ctx, 25, nullptr, nullptr, nullptr, &red, &blue), 0u);
    EXPECT_EQ(red, 150u);
    EXPECT_EQ(blue, 90u);
    // A red value of 150 takes table entry 100 to 150, so setting the property also rebuilds the
    // table and does not just store the number.
    EXPECT_EQ(c.ctx.shared.redTable[100], 150);
    EXPECT_EQ(c.writeCount(), 0u);
    bool hasAbs = true;
    // The absolute query succeeds and reports that there is no absolute control, whereas the
    // absolute get below is refused with 19.
    ASSERT_EQ(vistrelQueryPropertyAbs(&c.ctx, 25, &hasAbs, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_FALSE(hasAbs);
    float f = 0;
    EXPECT_EQ(vistrelGetPropertyAbs(&c.ctx, 25, &f), 19u);
}

TEST(ModelOperations, BroadcastAllPropertiesWritesBackWhatItReads) {
    ModelContext c{"colour-f7", 750030};
    // Both registers are read before the broadcast, so the writes can be compared with what the
    // camera held at that time.
    const std::uint32_t brightness = c.sim().registerValue(0x800);
    const std::uint32_t gain = c.sim().registerValue(0x820);
    ASSERT_EQ(vistrelBroadcastAllProperties(&c.ctx), 0u);
    ASSERT_EQ(c.sim().writesTo(0x800).size(), 1u);
    // The comparison covers the low 12 bits, where the value lies; the flag bits above may differ
    // in the write.
    EXPECT_EQ(c.sim().writesTo(0x800)[0] & 0xFFF, brightness & 0xFFF);
    ASSERT_EQ(c.sim().writesTo(0x820).size(), 1u);
    EXPECT_EQ(c.sim().writesTo(0x820)[0] & 0xFFF, gain & 0xFFF);
    // An absent property is skipped without making the whole broadcast fail, as the 0 returned
    // above shows.
    EXPECT_TRUE(c.sim().writesTo(0x824).empty());  // Iris is absent: its set is refused
}

TEST(ModelOperations, TriggerAndTablesReachTheFeaturePart) {
    // One pass through the public calls for the trigger and the look-up table, reading back what
    // was set to show that the arguments arrive in the right places.
    ModelContext c{"colour-f7", 750040};
    std::uint32_t modes = 0;
    bool software = false;
    ASSERT_EQ(
        vistrelQueryTrigger(&c.ctx, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &software, &modes),
        0u);
    EXPECT_TRUE(software);
    // The lowest two bits stand for trigger modes 0 and 1, and mode 1 is the one set below.
    EXPECT_EQ(modes & 0x3, 0x3u);
    ASSERT_EQ(vistrelSetTrigger(&c.ctx, true, 1, 0, 1, 7, false), 0u);
    std::uint32_t mode = 0, parameter = 0;
    ASSERT_EQ(vistrelGetTrigger(&c.ctx, nullptr, nullptr, nullptr, nullptr, &mode, &parameter), 0u);
    EXPECT_EQ(mode, 1u);
    EXPECT_EQ(parameter, 7u);

    std::uint32_t entries = 0;
    // The entry count comes from the camera and sizes both vectors, because the channel calls
    // receive a bare pointer and no length.
    ASSERT_EQ(vistrelQueryLookUpTable(&c.ctx, nullptr, nullptr, nullptr, nullptr, &entries), 0u);
    std::vector<std::uint32_t> table(entries), back(entries);
    // A falling table cannot be mistaken for a rising curve already in the camera: entry 0 gets
    // 1023 and entry 1 gets 1022.
    for (std::uint32_t i = 0; i < entries; ++i) table[i] = 1023 - i;
    ASSERT_EQ(vistrelSetLookUpTableChannel(&c.ctx, 2, table.data()), 0u);
    ASSERT_EQ(vistrelGetLookUpTableChannel(&c.ctx, 2, back.data()), 0u);
    EXPECT_EQ(back, table);
    EXPECT_EQ(vistrelEnableLookUpTable(&c.ctx, true), 0u);
}

}  // namespace
