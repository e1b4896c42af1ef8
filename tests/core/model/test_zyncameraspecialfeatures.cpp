// The stereo cameras' special properties and the sensor filters, through the core operations where
// the pages use them, over the simulated cameras.
#include <gtest/gtest.h>

#include <zyn/vistrel.h>

#include "modelcontext.h"

using modeltest::ModelContext;

namespace {

// Each test builds a ModelContext over a simulated camera from a profile name and serial number,
// makes vistrel calls on its context, and compares return codes, outputs and register writes with
// what that profile should give. SpecialQuery gathers the many outputs of one property query; its
// fields survive between runs, so a test can preset them to see which ones a query really writes.
// The filter tests also reach through the context to the camera's filter object, whose state
// follows both the on/off switch and the current video mode.
struct SpecialQuery {
    bool present = false, onePush = false, readOut = false, onOff = false, autoMode = true, manual = false;
    std::uint32_t min = 0, max = 0, def = 0;
    std::uint32_t run(ZYNCameraContext& ctx, std::uint32_t id) {
        return vistrelQueryProperty(&ctx, id, &present, &onePush, &readOut, &onOff, &autoMode, &manual, &min,
                                    &max, &def);
    }
};

TEST(SpecialFeatures, PresenceFollowsTheModel) {
    ModelContext two{"stereo2", 740001};  // "Zentorbal2"
    SpecialQuery q;
    ASSERT_EQ(q.run(two.ctx, 19), 0u);
    EXPECT_FALSE(q.present);  // no top sensor
    ASSERT_EQ(q.run(two.ctx, 20), 0u);
    EXPECT_TRUE(q.present);
    EXPECT_EQ(static_cast<std::int32_t>(q.min), -1024);
    EXPECT_EQ(q.max, 1023u);
    EXPECT_FALSE(q.autoMode);
    EXPECT_TRUE(q.manual);

    ModelContext three{"stereo3", 740002};  // "Trivantel"
    // Unlike the two-sensor model, which lacks 19, this one has the whole run of ids.
    for (std::uint32_t id = 19; id <= 24; ++id) {
        SpecialQuery t;
        ASSERT_EQ(t.run(three.ctx, id), 0u);
        EXPECT_TRUE(t.present) << id;
        EXPECT_EQ(t.max, 1023u) << id;
    }

    ModelContext other{"colour-f7", 740003};
    SpecialQuery o;
    // Presets that differ from the expected answer: the query must clear present itself, yet leave
    // max alone when the property is absent.
    o.present = true;
    o.max = 77;
    ASSERT_EQ(o.run(other.ctx, 22), 0u);
    EXPECT_FALSE(o.present);
    EXPECT_EQ(o.max, 77u);  // left as it was
    EXPECT_EQ(vistrelSetProperty(&other.ctx, 22, false, false, false, 5, 0, false), 19u);
    EXPECT_EQ(other.writeCount(), 0u);
}

TEST(SpecialFeatures, ManualValuesAreRangeCheckedAsSignedNumbers) {
    ModelContext c{"stereo2", 740010};
    // Values travel as unsigned words but are compared as signed: -1025 arrives as 0xFFFFFBFF and
    // is refused for being one below -1024, not for being huge.
    EXPECT_EQ(
        vistrelSetProperty(&c.ctx, 20, false, false, false, static_cast<std::uint32_t>(-1025), 0, false), 9u);
    EXPECT_EQ(vistrelSetProperty(&c.ctx, 21, false, false, false, 1024, 0, false), 9u);
    // Id 20 goes down to -1024, but id 21 already refuses -1, so the lower limit depends on the
    // property.
    EXPECT_EQ(vistrelSetProperty(&c.ctx, 21, false, false, false, static_cast<std::uint32_t>(-1), 0, false),
              9u);
    // The range check comes before the register access, so none of the three refusals reaches the
    // camera.
    EXPECT_EQ(c.writeCount(), 0u);
    ASSERT_EQ(
        vistrelSetProperty(&c.ctx, 20, false, false, false, static_cast<std::uint32_t>(-1024), 0, false), 0u);
    // -1024 goes out sign-extended over all 32 bits, not cut to a narrower field.
    EXPECT_EQ(c.sim().writesTo(0x1030), std::vector<std::uint32_t>{0xFFFFFC00u});
    std::uint32_t value = 0, b = 5;
    bool onePush = true, onOff = true, autoMode = true;
    ASSERT_EQ(vistrelGetProperty(&c.ctx, 20, &onePush, &onOff, &autoMode, &value, &b), 0u);
    EXPECT_EQ(value, 0xFFFFFC00u);  // the whole register
    EXPECT_EQ(b, 0u);
    EXPECT_FALSE(onePush || onOff || autoMode);
    // 10 is no range error, which would give 9; the true flag is what gets 19 here. Id 19 is
    // absent on this model and gives the same code.
    for (std::uint32_t id = 19; id <= 24; ++id)
        EXPECT_EQ(vistrelSetProperty(&c.ctx, id, false, false, true, 10, 0, false), 19u) << id;
}

TEST(SpecialFeatures, HaveNoAbsoluteMode) {
    ModelContext c{"stereo3", 740020};
    bool hasAbs = true;
    float value = 0;
    // The query accepts null for the outputs the caller does not want, and succeeds even though
    // the answer is no.
    EXPECT_EQ(vistrelQueryPropertyAbs(&c.ctx, 22, &hasAbs, nullptr, nullptr, nullptr, nullptr), 0u);
    EXPECT_FALSE(hasAbs);
    EXPECT_EQ(vistrelGetPropertyAbs(&c.ctx, 22, &value), 19u);
    EXPECT_EQ(vistrelSetPropertyAbs(&c.ctx, 22, 1.0F, false), 19u);
}

TEST(SpecialFeatures, TheThreeSensorCameraGetsDefaultsByImageWidth) {
    struct Case {
        std::uint32_t mainBoard, width, gainHigh, shutterHigh;
    };
    const Case cases[] = {{0x00300028, 1024, 600, 818}, {0x00300018, 640, 685, 530}};
    std::uint32_t serial = 740030;
    for (const auto& k : cases) {
        auto p = modeltest::profile("stereo3");
        p.mainBoardInfo = k.mainBoard;
        ModelContext c{modeltest::cameraOf(p, ++serial)};
        // Checks the premise first: the board word alone decides the width, and the defaults below
        // are expected to follow from it.
        EXPECT_EQ(c.camera().modes().getImageWidth(), k.width);
        SpecialQuery q;
        ASSERT_EQ(q.run(c.ctx, 22), 0u);
        EXPECT_EQ(q.def, k.gainHigh) << k.width;
        ASSERT_EQ(q.run(c.ctx, 24), 0u);
        EXPECT_EQ(q.def, k.shutterHigh) << k.width;
        // q still holds 818 or 530 from the query before, so a 0 here was really written.
        ASSERT_EQ(q.run(c.ctx, 21), 0u);
        EXPECT_EQ(q.def, 0u);
    }
}

TEST(SensorFilters, DetectionNeedsBothBoardWords) {
    struct Case {
        std::uint32_t mainBoard, sensorBoard;
        bool on;
    };
    // The rows that switch on share 0x00A1 in the main word's upper half and 0x001 in the sensor
    // word's top 12 bits, whatever the lower bits are. Changing either part alone is enough to
    // fail.
    const Case cases[] = {
        {0x00A10005, 0x00100001, true},  {0x00A1FFFF, 0x001FFFFF, true},  {0x00A20005, 0x00100001, false},
        {0x00A10005, 0x00200001, false}, {0x00700002, 0x0000000B, false},
    };
    std::uint32_t serial = 740040;
    for (const auto& k : cases) {
        auto p = modeltest::profile("adapter");
        p.kind = sim::DeviceKind::ImageClass;
        p.mainBoardInfo = k.mainBoard;
        p.sensorBoardInfo = k.sensorBoard;
        ModelContext c{modeltest::cameraOf(p, ++serial)};
        // Success does not mean the filters are on: the call also returns 0 for boards that do not
        // match, so the outcome has to be read from filtersOn().
        ASSERT_EQ(vistrelEnableSensorFilters(&c.ctx), 0u);
        EXPECT_EQ(c.camera().filters().filtersOn(), k.on) << std::hex << k.mainBoard << " " << k.sensorBoard;
    }
}

TEST(SensorFilters, TheBufferGrowsButNeverShrinks) {
    ModelContext c{"colour-f7", 740050};
    ZYNCameraFilters& filters = c.camera().filters();
    EXPECT_EQ(filters.PrepareFilterBuffer(), 0u);  // off: nothing to do
    EXPECT_EQ(filters.buffer(), nullptr);
    // No image size yet: switching on prepares nothing, preparing refuses.
    EXPECT_EQ(vistrelSetSensorFilters(&c.ctx, true), 0u);
    EXPECT_TRUE(filters.filtersOn());
    EXPECT_EQ(filters.buffer(), nullptr);
    EXPECT_EQ(filters.PrepareFilterBuffer(), 9u);

    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10013, 2), 0u);  // 1024 x 768
    ASSERT_EQ(filters.PrepareFilterBuffer(), 0u);
    // One byte per pixel: 1024 * 768 = 786432.
    EXPECT_EQ(filters.bufferSize(), 786432);
    EXPECT_EQ(filters.bufferCapacity(), 786432u);
    const std::uint8_t* first = filters.buffer();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 4), 0u);  // 640 x 480
    ASSERT_EQ(filters.PrepareFilterBuffer(), 0u);
    // The size follows the new mode, 640 * 480 = 307200, while the larger allocation stays and
    // keeps its address.
    EXPECT_EQ(filters.bufferSize(), 307200);
    EXPECT_EQ(filters.bufferCapacity(), 786432u);
    EXPECT_EQ(filters.buffer(), first);
    EXPECT_EQ(filters.bufferWidth(), 640u);
    EXPECT_EQ(filters.bitsPerPixel(), 8u);

    EXPECT_EQ(vistrelSetSensorFilters(&c.ctx, false), 0u);
    EXPECT_FALSE(filters.filtersOn());
}

TEST(SensorFilters, SwitchingOnWithAnImageSizePreparesTheBuffer) {
    ModelContext c{"colour-f7", 740060};
    // With the mode set first, switching on allocates by itself; no separate prepare call is
    // needed.
    ASSERT_EQ(vistrelSetVideoModeAndFrameRate(&c.ctx, 10005, 4), 0u);
    ASSERT_EQ(vistrelSetSensorFilters(&c.ctx, true), 0u);
    EXPECT_NE(c.camera().filters().buffer(), nullptr);
    EXPECT_EQ(c.camera().filters().bufferSize(), 307200);
}

}  // namespace
