// The core's register operations, bus callback operations and bus error texts, on a context bound
// to a simulated camera.
#include <gtest/gtest.h>

#include <zyn/vistrel.h>

#include "core/events/zynmessagequeue.h"
#include "core/zynbusmaster.h"
#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "core/zyncamerareg.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

using simtest::FakeCamera;

namespace {

// Block operations take full addresses, so tests add this base to the offset. Quadlet operations
// take the bare offset: kBase + 0x800 and 0x800 mean the same register.
constexpr std::uint32_t kBase = 0xF0F00000;

// Binds a real ZYNCamera to a simulated device and fills the context by hand, with the camera
// pointer and the flag that the register operations check before using it.
class RegisterOperations : public ::testing::Test {
protected:
    // The device kind is set before Initialize. The result is only stored, because a gtest ASSERT
    // cannot be used in a constructor.
    RegisterOperations() : bus(simtest::cameras(FakeCamera::make(sim::DeviceKind::ImageClass, 5001))) {
        camera.setDeviceKind(VistrelDeviceKindImageDevice);
        bound = camera.Initialize(bus.path(0).c_str(), 0);
        ctx.shared.camera = &camera;
        ctx.initialized = 1;
    }
    // Stops a test before its body runs if binding failed or gave another command base, since the
    // addresses built from kBase would then be wrong.
    void SetUp() override {
        ASSERT_EQ(bound, 0u);
        ASSERT_EQ(camera.reg().commandBase(), kBase);
    }

    // Members are destroyed in reverse order: the context first, then the camera it points to, and
    // the bus last. Keep the bus in front of whatever uses it.
    sim::TestBus bus;
    ZYNCamera camera;
    // Starts as a failure code, so SetUp passes only if Initialize returned 0.
    std::uint32_t bound = 8;
    ZYNCameraContext ctx;
};

// The empty access log matters as much as the code 20: the refusal must come before any access to
// the device. A null context is treated the same way.
TEST_F(RegisterOperations, ContextWithoutCameraGives20AndTouchesNoRegister) {
    ZYNCameraContext unbound;
    unbound.shared.camera = &camera;  // a camera left from before, but the guard flag is clear
    std::uint32_t value = 0, block[1] = {};
    bus.camera(0).clearAccessLog();
    EXPECT_EQ(vistrelReadRegister(&unbound, 0x400, &value), 20u);
    EXPECT_EQ(vistrelWriteRegister(&unbound, 0x800, 1, false), 20u);
    EXPECT_EQ(vistrelReadRegisterBlock(&unbound, kBase + 0x800, 0xFFFF, block, 1), 20u);
    EXPECT_EQ(vistrelWriteRegisterBlock(&unbound, kBase + 0x800, 0xFFFF, block, 1), 20u);
    EXPECT_EQ(vistrelReadRegister(nullptr, 0x400, &value), 20u);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());
}

// Quadlet operations reduce driver failures to 8, so the caller cannot see the cause. The null
// check gives its own code, 9.
TEST_F(RegisterOperations, QuadletResultsAre0Or8AndNullIs9) {
    std::uint32_t value = 0;
    EXPECT_EQ(vistrelReadRegister(&ctx, 0x400, nullptr), 9u);
    EXPECT_EQ(vistrelReadRegister(&ctx, 0x400, &value), 0u);
    EXPECT_EQ(value, 0x80000400u);
    EXPECT_EQ(vistrelReadRegister(&ctx, 0x7FC, &value), 8u);  // unmapped
    EXPECT_EQ(vistrelWriteRegister(&ctx, 0x800, 0x82000010, false), 0u);
    EXPECT_EQ(bus.camera(0).registerValue(0x800), 0x82000010u);
    EXPECT_EQ(vistrelWriteRegister(&ctx, 0x7FC, 1, false), 8u);
}

// Only the kind stored in the camera object changes; the simulated device stays the same. The
// refusal therefore comes from the core's own check, and the same write without broadcast
// succeeds.
TEST_F(RegisterOperations, BroadcastOnAUsbDeviceIsRefusedWithoutWriting) {
    camera.setDeviceKind(VistrelDeviceKindUsb);
    bus.camera(0).clearAccessLog();
    EXPECT_EQ(vistrelWriteRegister(&ctx, 0x800, 7, true), 19u);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());
    EXPECT_EQ(vistrelWriteRegister(&ctx, 0x800, 7, false), 0u);
    camera.setDeviceKind(VistrelDeviceKindCamera1394);
    EXPECT_EQ(vistrelWriteRegister(&ctx, 0x800, 8, true), 0u);
}

// Unlike the quadlet operations, these keep different failures apart: a block timeout gives 29 and
// a refused write 5, where a quadlet operation would return 8.
TEST_F(RegisterOperations, BlockCodesPassThroughUnchanged) {
    std::uint32_t block[2] = {};
    EXPECT_EQ(vistrelReadRegisterBlock(&ctx, kBase + 0x800, 0xFFFF, nullptr, 2), 9u);
    EXPECT_EQ(vistrelWriteRegisterBlock(&ctx, kBase + 0x800, 0xFFFF, nullptr, 2), 9u);
    EXPECT_EQ(vistrelReadRegisterBlock(&ctx, kBase + 0x800, 0xFFFF, block, 2), 0u);
    EXPECT_EQ(block[1], 0x80000804u);
    sim::RequestFaults faults;
    faults.blockTimeouts = true;
    bus.camera(0).setFaults(faults);
    EXPECT_EQ(vistrelReadRegisterBlock(&ctx, kBase + 0x800, 0xFFFF, block, 2), 29u);
    faults = {};
    faults.refuseWrites = os::status::GenFailure;
    bus.camera(0).setFaults(faults);
    EXPECT_EQ(vistrelWriteRegisterBlock(&ctx, kBase + 0x800, 0xFFFF, block, 2), 5u);
}

// Does nothing, since the tests only need an address to register and remove.
void ignore(void*, int32_t, uint32_t) {}

TEST(BusCallbackOperations, NullCallbackIs9AndNoQueueIs8) {
    ZYNCameraContext ctx;  // the bus callbacks are not guarded
    // The context comes with a bus master. It is kept here so the second half of the test can put
    // it back.
    ZYNBusMaster* master = ctx.busMaster;
    ctx.busMaster = nullptr;  // no bus master: no queue
    // With neither a callback nor a queue the answer is 9, so the callback is checked first.
    EXPECT_EQ(vistrelRegisterBusCallback(&ctx, nullptr, nullptr), 9u);
    EXPECT_EQ(vistrelUnregisterBusCallback(&ctx, nullptr), 9u);
    EXPECT_EQ(vistrelRegisterBusCallback(&ctx, ignore, nullptr), 8u);
    EXPECT_EQ(vistrelUnregisterBusCallback(&ctx, ignore), 8u);

    ctx.busMaster = master;
    ZYNMessageQueue& queue = *master->messageQueue();
    // The same function with a different parameter counts as a second subscription. Unregistering
    // takes only the function and removes one of them, so the count goes from 2 to 1.
    EXPECT_EQ(vistrelRegisterBusCallback(&ctx, ignore, nullptr), 0u);
    EXPECT_EQ(vistrelRegisterBusCallback(&ctx, ignore, &ctx), 0u);
    EXPECT_EQ(queue.subscriberCount(), 2u);
    EXPECT_EQ(vistrelUnregisterBusCallback(&ctx, ignore), 0u);
    EXPECT_EQ(queue.subscriberCount(), 1u);
}

// The rows pick the edges of the table: 32 is the last code it accepts, and from 33 up to the
// largest value the answer is "Invalid Error Code".
TEST(BusEventErrorText, CodesGiveTheEventCodeTableTexts) {
    struct Row {
        std::uint32_t code;
        const char* text;
    };
    const Row rows[] = {
        {0, "No event status."},
        {1, "reserved"},
        {2, "The received data length was greater than the buffer\u2019s data_length."},
        {12, "reserved"},
        {13, "reserved"},
        {16, "for definition by future 1394 standards."},
        {22, "The packet could not be accepted after max AT Retries (see section 5.4) attempts, and the last ack "
             "received was ack_busy_B."},
        {28, "for definition by future 1394 standards."},
        {31, "for definition by future 1394 standards."},
        {32, ""},
        {33, "Invalid Error Code"},
        {0xFFFFFFFF, "Invalid Error Code"},
    };
    for (const Row& r : rows) EXPECT_STREQ(vistrelGetBusEventErrorText(r.code), r.text) << "code " << r.code;
    // Every code below 32 must have some text, including those the rows leave out.
    for (std::uint32_t c = 0; c < 32; ++c) EXPECT_NE(std::string(vistrelGetBusEventErrorText(c)), "") << c;
}

}  // namespace
