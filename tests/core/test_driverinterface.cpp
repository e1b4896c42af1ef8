// The driver interface against the simulated driver: the exact bytes of every request, the retry on
// data errors, the two-call ROM protocol and the failure paths.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/abi.h"
#include "driver/interface.h"
#include "os/device.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"

namespace drv = zyn::abi;
using sim::DeviceKind;
using simtest::FakeCamera;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Six fake cameras sit behind a simulated driver that logs each request, and the tests call the
// interface functions on them and compare results, log entries and camera registers. Expected
// requests are built as zeroed buffers with a few fields laid in at byte offsets, so a stray byte
// anywhere in a request fails the comparison. The log grows with every call, which is why a test
// clears it just before the calls it wants to count. Injected faults stay on a fake until they are
// replaced, so they are reset before unrelated checks in the same test.
Bytes bytes(std::initializer_list<std::pair<std::size_t, std::vector<std::uint8_t>>> fields,
            std::size_t size) {
    Bytes b(size, 0);
    for (const auto& [at, v] : fields) std::copy(v.begin(), v.end(), b.begin() + static_cast<long>(at));
    return b;
}
// Request header fields are little-endian: 0xF0F00800 becomes 00 08 F0 F0.
std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}
std::vector<std::uint8_t> le16(std::uint16_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8)};
}
// Register data travels in bus order, most significant byte first: 0x82000123 becomes 82 00 01 23.
// Using le32 for a payload, or this for a header field, would make the expected request wrong.
std::vector<std::uint8_t> be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// The tests address cameras by their position in this list, so the order must not change: 0 to 2
// share bus 0, 3 and 4 hang on one adapter on bus 1, and 5 is the USB camera. The fourth argument,
// where given, is the bus number and the second is the serial that comes back as chip id.
class DriverInterface : public ::testing::Test {
  protected:
    DriverInterface()
        : bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 1001),
                               FakeCamera::make(DeviceKind::MakerFirst, 1002),
                               FakeCamera::make(DeviceKind::InterfaceGuid, 1003),
                               FakeCamera::make(DeviceKind::Adapter, 2001, 1, "Karvodan KV-1"),
                               FakeCamera::make(DeviceKind::Adapter, 2002, 1, "Orbinax OX-1"),
                               FakeCamera::make(DeviceKind::Usb, 3001, 0, "Lumetra MV USB"))) {}

    // Returns the log by value, so a test can keep it while later calls add further requests.
    std::vector<sim::LoggedRequest> sent() { return bus.driver().requests(); }
    void clear() { bus.driver().clearRequests(); }
    // The unchecked cast holds because the constructor fills the bus with FakeCamera objects only;
    // a camera of another class added there would break it.
    FakeCamera& fake(std::size_t i) { return static_cast<FakeCamera&>(bus.camera(i)); }
    std::string path(std::size_t i) { return bus.path(i); }

    sim::TestBus bus;
};

TEST_F(DriverInterface, EveryRequestCarriesItsFieldsAtTheirOffsets) {
    const std::string p = path(0);
    const std::uint16_t node = bus.nodeId(0);
    std::uint32_t value = 0;
    std::uint32_t block[2] = {0x11223344, 0x55667788};
    std::uint16_t id = 0;
    // An in and out parameter: the node id goes in, and the speed replaces it. The expected
    // request therefore has the node at offset 264.
    std::uint32_t speed = node;
    std::uint8_t cpuReq[44] = {};
    // The register number goes in the first four bytes, and the caller's 44-byte buffer is
    // expected in the log as it stands.
    drv::putU32(cpuReq, 0, 416);

    // The calls capture their variables by reference and run later, in table order. The block read
    // overwrites the block array, so it has to stay behind the block write, whose expected payload
    // is the array's initial content.
    struct Case {
        const char* what;
        std::function<os::Status()> call;
        std::uint32_t code;
        Bytes input;
        os::Status expect = os::status::Success;
    };
    // In the asynchronous requests the payload starts at offset 36 and the total size is 40 plus
    // the payload length: 44 bytes for one quadlet, 48 for two. A read has the same size as a
    // write of that length but leaves the payload zero. Addressing by node puts 1 at offset 0, and
    // a broadcast puts 8 at offset 28 while the node id stays in place. A speed of -3 goes out as
    // 32, which the driver then refuses.
    const Case cases[] = {
        {"quadlet read",
         [&] { return DriverReadQuadlet(p.c_str(), node, 0xF0F00800, 0xFFFF, &value, false); },
         drv::kAsyncRead,
         bytes({{4, le32(1)}, {8, le16(node)}, {12, le16(0xFFFF)}, {16, le32(0xF0F00800)}, {20, le32(4)}},
               44)},
        {"node-addressed read",
         [&] { return DriverReadQuadlet(p.c_str(), 0xFFC2, 0xF0000410, 0xFFFF, &value, true); },
         drv::kAsyncRead,
         bytes({{0, le32(1)},
                {4, le32(1)},
                {8, le16(0xFFC2)},
                {12, le16(0xFFFF)},
                {16, le32(0xF0000410)},
                {20, le32(4)}},
               44)},
        {"quadlet write",
         [&] { return DriverWriteQuadlet(p.c_str(), node, 0xF0F00800, 0xFFFF, 0x82000123, false); },
         drv::kAsyncWrite,
         bytes({{4, le32(1)},
                {8, le16(node)},
                {12, le16(0xFFFF)},
                {16, le32(0xF0F00800)},
                {20, le32(4)},
                {36, be32(0x82000123)}},
               44)},
        {"broadcast write", [&] { return DriverWriteQuadlet(p.c_str(), node, 0xF0F00800, 0xFFFF, 7, true); },
         drv::kAsyncWrite,
         bytes({{4, le32(1)},
                {8, le16(node)},
                {12, le16(0xFFFF)},
                {16, le32(0xF0F00800)},
                {20, le32(4)},
                {28, le32(8)},
                {36, be32(7)}},
               44)},
        {"block write", [&] { return DriverWriteBlock(p.c_str(), node, 0xF0F00800, 0xFFFF, block, 2); },
         drv::kAsyncWrite,
         bytes({{4, le32(1)},
                {8, le16(node)},
                {12, le16(0xFFFF)},
                {16, le32(0xF0F00800)},
                {20, le32(8)},
                {36, be32(0x11223344)},
                {40, be32(0x55667788)}},
               48)},
        {"block read", [&] { return DriverReadBlock(p.c_str(), node, 0xF0F00800, 0xFFFF, block, 2); },
         drv::kAsyncRead,
         bytes({{4, le32(1)}, {8, le16(node)}, {12, le16(0xFFFF)}, {16, le32(0xF0F00800)}, {20, le32(8)}},
               48)},
        {"node id", [&] { return DriverGetNodeId(p.c_str(), &id); }, drv::kGetNodeId, Bytes(8, 0)},
        {"max speed", [&] { return DriverGetMaxSpeed(p.c_str(), &speed); }, drv::kGetMaxSpeed,
         bytes({{0, le32(1)}, {264, le32(node)}}, 268)},
        {"async speed", [&] { return DriverSetAsyncSpeed(p.c_str(), 4); }, drv::kSetAsyncSpeed,
         bytes({{0, le32(4)}}, 8)},
        {"async speed out of range", [&] { return DriverSetAsyncSpeed(p.c_str(), -3); }, drv::kSetAsyncSpeed,
         bytes({{0, le32(32)}}, 8), os::status::InvalidParameter},  // S3200: above this camera's S800
        {"phy register", [&] { return DriverReadPhyRegister(p.c_str(), 0xFFC1, 1, 2, 12, &value); },
         drv::kReadPhyRegister, bytes({{0, le32(12)}, {4, le32(1)}, {8, le32(2)}, {16, le16(0xFFC1)}}, 20)},
        {"processor register", [&] { return DriverReadProcessorRegister(p.c_str(), cpuReq); },
         drv::kReadProcessorRegister, bytes({{0, le32(416)}}, 44)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        ASSERT_EQ(c.call(), c.expect);
        const auto log = sent();
        // Exactly one entry also shows that a call sends no preparatory request of its own, and
        // that a refused request is not sent again.
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].code, c.code);
        EXPECT_EQ(log[0].input, c.input);
    }
}

TEST_F(DriverInterface, RepliesAreConvertedFromBusOrder) {
    // The fake takes an offset from the command base, the interface a full address: 0x804 here is
    // 0xF0F00804 in the read below. Four different bytes make a wrong byte order visible.
    fake(0).setRegister(0x804, 0xA1B2C3D4);
    std::uint32_t value = 0;
    ASSERT_EQ(DriverReadQuadlet(path(0).c_str(), bus.nodeId(0), 0xF0F00804, 0xFFFF, &value, false), 0u);
    EXPECT_EQ(value, 0xA1B2C3D4u);

    // Three words but a count of 2: the count, not the array, decides what is written.
    const std::uint32_t out[3] = {1, 0xFFEEDDCC, 3};
    ASSERT_EQ(DriverWriteBlock(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, out, 2), 0u);
    std::uint32_t back[2] = {};
    ASSERT_EQ(DriverReadBlock(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, back, 2), 0u);
    EXPECT_EQ(back[0], 1u);
    EXPECT_EQ(back[1], 0xFFEEDDCCu);

    std::uint16_t id = 0;
    ASSERT_EQ(DriverGetNodeId(path(0).c_str(), &id), 0u);
    EXPECT_EQ(id, bus.nodeId(0));
    // The node id has to be in the variable before the call, since the same variable brings the
    // speed back.
    std::uint32_t speed = id;
    ASSERT_EQ(DriverGetMaxSpeed(path(0).c_str(), &speed), 0u);
    // Speeds are powers of two, and 8 stands for S800. That is why 2 is accepted below and 16 is
    // refused.
    EXPECT_EQ(speed, 8u);
    EXPECT_EQ(DriverSetAsyncSpeed(path(0).c_str(), 2), 0u);
    EXPECT_EQ(bus.driver().asyncSpeed(0), 2u);
    EXPECT_EQ(DriverSetAsyncSpeed(path(0).c_str(), 16),
              os::status::InvalidParameter);  // above the camera's S800
}

TEST_F(DriverInterface, DataErrorsAreRetriedTenMoreTimesAtMost) {
    struct Case {
        std::uint32_t errors;
        os::Status result;
        std::size_t sends;
    };
    // The first send is not a retry, so eleven sends are the limit. Two errors cost 3 sends and
    // succeed, ten errors use up all the retries and succeed on the 11th send, and eleven errors
    // leave no attempt over, so the data error reaches the caller.
    for (const Case c : {Case{2, 0, 3}, Case{10, 0, 11}, Case{11, os::status::DataError, 11}}) {
        SCOPED_TRACE(c.errors);
        sim::RequestFaults f;
        // Each round installs a new fault record, so errors left from the previous case cannot
        // carry over into this one's count.
        f.dataErrorReads = c.errors;
        fake(0).setFaults(f);
        clear();
        std::uint32_t value = 0;
        EXPECT_EQ(DriverReadQuadlet(path(0).c_str(), bus.nodeId(0), 0xF0F00804, 0xFFFF, &value, false),
                  c.result);
        EXPECT_EQ(sent().size(), c.sends);
        if (c.result == 0) {
            // Nothing in this test sets register 0x804, so this is the value the fake gives it by
            // itself. Checking it shows that the last attempt delivered data, not just a success
            // status.
            EXPECT_EQ(value, 0x80000804u);
        }
    }
    fake(0).setFaults({});
}

TEST_F(DriverInterface, FailuresCarryTheDriversStatus) {
    std::uint32_t value = 0;
    // A path that no driver handles fails at opening, before there is a device to send to.
    EXPECT_EQ(DriverReadQuadlet("\\\\?\\nowhere", 0, 0, 0, &value, false), os::status::FileNotFound);
    EXPECT_EQ(DriverReadQuadlet(nullptr, 0, 0, 0, &value, false), os::status::InvalidParameter);
    // The result pointer is checked as well as the path: either one being null gives the same
    // parameter error.
    EXPECT_EQ(DriverReadQuadlet(path(0).c_str(), 0, 0, 0, nullptr, false), os::status::InvalidParameter);
    // The fake refuses this register, and its own status comes through unchanged instead of being
    // mapped to a general error.
    EXPECT_EQ(DriverReadQuadlet(path(0).c_str(), bus.nodeId(0), 0xF0F00FF0, 0xFFFF, &value, false),
              FakeCamera::kAddressError);

    sim::RequestFaults f;
    f.blockTimeouts = true;
    fake(0).setFaults(f);
    std::uint32_t block[4] = {};
    EXPECT_EQ(DriverReadBlock(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, block, 2),
              os::status::SemTimeout);
    // The fault hits block transfers alone; the quadlet read of the same address still works, so
    // the timeout above comes from the kind of transfer and not from the address.
    EXPECT_EQ(DriverReadQuadlet(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, &value, false), 0u);
    f = {};
    f.refuseWrites = os::status::AccessDenied;
    fake(0).setFaults(f);
    EXPECT_EQ(DriverWriteQuadlet(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, 1, false),
              os::status::AccessDenied);
    // The faults must be gone here: with writes still refused, the block write below could fail
    // for the wrong reason.
    fake(0).setFaults({});

    // Sizes are computed in 64 bits and capped: nothing is sent for an absurd block.
    clear();
    // 0x40000000 quadlets are 2^32 bytes, which wraps to 0 in 32 bits and would look like an empty
    // transfer. The array holds four quadlets, so the refusal has to come before the buffer is
    // touched.
    EXPECT_EQ(DriverReadBlock(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, block, 0x40000000u),
              os::status::InvalidParameter);
    // One quadlet above the limit, the smallest count that must be refused for its size.
    EXPECT_EQ(DriverWriteBlock(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, block,
                               kDriverMaxBlockQuadlets + 1),
              os::status::InvalidParameter);
    EXPECT_TRUE(sent().empty());
}

TEST_F(DriverInterface, BroadcastWriteReachesEveryCameraOfTheBusWithTheCallersNodeId) {
    // The call names camera 0 only; that cameras 1 and 2 also see the write is the effect of the
    // broadcast flag.
    ASSERT_EQ(DriverWriteQuadlet(path(0).c_str(), bus.nodeId(0), 0xF0F00800, 0xFFFF, 0x820000AA, true), 0u);
    EXPECT_EQ(fake(0).writesTo(0x800), std::vector<std::uint32_t>{0x820000AA});
    EXPECT_EQ(fake(1).writesTo(0x800), std::vector<std::uint32_t>{0x820000AA});
    EXPECT_EQ(fake(2).writesTo(0x800), std::vector<std::uint32_t>{0x820000AA});
    EXPECT_TRUE(fake(3).writesTo(0x800).empty());  // bus 1
    EXPECT_TRUE(fake(5).writesTo(0x800).empty());  // USB
    const auto log = sent();
    // One request goes out and the simulated bus spreads it. A loop over the cameras in the
    // interface would show up as several entries.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(drv::getU32(log[0].input.data(), drv::async::kFlags), 8u);
    // The node field is not replaced by a broadcast address; the flag alone turns the write into a
    // broadcast.
    EXPECT_EQ(drv::getU16(log[0].input.data(), drv::async::kNodeId), bus.nodeId(0));
}

TEST_F(DriverInterface, InterfaceGuidDevicesUseRegisterRequestsAndNoNodeOrSpeedRequests) {
    const std::string p = path(2);
    ASSERT_TRUE(DriverIsInterfaceGuidPath(p.c_str()));
    EXPECT_FALSE(DriverIsInterfaceGuidPath(path(0).c_str()));
    clear();
    // Starts as a value the call cannot leave behind unnoticed: success with an untouched variable
    // would fail the next check.
    std::uint16_t id = 0xABCD;
    EXPECT_EQ(DriverGetNodeId(p.c_str(), &id), 0u);
    EXPECT_EQ(id, 0u);
    std::uint32_t speed = 0;
    EXPECT_EQ(DriverGetMaxSpeed(p.c_str(), &speed), 0u);
    // A fixed answer of 4, given without asking the driver, as the empty log below confirms.
    // Setting the speed likewise succeeds without a request.
    EXPECT_EQ(speed, 4u);
    EXPECT_EQ(DriverSetAsyncSpeed(p.c_str(), 8), 0u);
    EXPECT_TRUE(sent().empty());

    fake(2).setRegister(0x804, 0x01020304);
    std::uint32_t value = 0;
    // The node id 0x1234 and the node-addressing flag have no place in a register request, so they
    // must not change the result or the bytes sent.
    ASSERT_EQ(DriverReadQuadlet(p.c_str(), 0x1234, 0xF0F00804, 0xFFFF, &value, true), 0u);
    EXPECT_EQ(value, 0x01020304u);
    ASSERT_EQ(DriverWriteQuadlet(p.c_str(), 0, 0xF0F00800, 0xFFFF, 0xCAFEF00D, false), 0u);
    EXPECT_EQ(fake(2).writesTo(0x800), std::vector<std::uint32_t>{0xCAFEF00D});
    const auto log = sent();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, drv::kRegisterRead);
    // The low address half comes first, then the high half, then four bytes for the value. They
    // stay zero in a read, while the write carries its data there in bus order.
    Bytes address = bytes({{0, le32(0xF0F00804)}, {4, le32(0xFFFF)}}, 16);
    EXPECT_EQ(log[0].input, address);
    EXPECT_EQ(log[1].code, drv::kRegisterWrite);
    EXPECT_EQ(log[1].input, bytes({{0, le32(0xF0F00800)}, {4, le32(0xFFFF)}, {8, be32(0xCAFEF00D)}}, 16));

    // A failed register write is reported as 31, whatever the driver said.
    sim::RequestFaults f;
    f.refuseWrites = os::status::AccessDenied;
    fake(2).setFaults(f);
    EXPECT_EQ(DriverWriteQuadlet(p.c_str(), 0, 0xF0F00800, 0xFFFF, 1, false), os::status::GenFailure);
}

TEST_F(DriverInterface, ConfigRomPartsComeInTwoCalls) {
    std::uint32_t vendorSize = 0, modelSize = 0;
    clear();
    // With null buffers the call only asks for sizes. The caller allocates by them and calls
    // again, and the second call fills the buffers and decodes the numbers.
    ASSERT_EQ(DriverGetConfigRomParts(path(0).c_str(), bus.nodeId(0), nullptr, nullptr, nullptr, nullptr,
                                      nullptr, &vendorSize, &modelSize),
              0u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].input, bytes({{24, le16(bus.nodeId(0))}}, 88));  // all sizes 0, no pointers
    EXPECT_GE(vendorSize, 8u);                                           // "Zynetra" and its terminator
    EXPECT_GE(modelSize, 16u);                                           // "Lumetra LM-1394"

    std::vector<char> vendor(vendorSize), model(modelSize);
    std::uint32_t offset = 0, vendorId = 0, chip = 0;
    ASSERT_EQ(DriverGetConfigRomParts(path(0).c_str(), bus.nodeId(0), &offset, &vendorId, &chip,
                                      vendor.data(), model.data(), &vendorSize, &modelSize),
              0u);
    // The offset is relative: added to 0xF0000000 it gives the command base 0xF0F00000 that the
    // other tests address.
    EXPECT_EQ(offset, 0xF00000u);
    EXPECT_EQ(vendorId, 0x00A5F3u);
    // The chip id is the serial that the fixture gave camera 0.
    EXPECT_EQ(chip, 1001u);
    EXPECT_STREQ(vendor.data(), "Zynetra");
    EXPECT_STREQ(model.data(), "Lumetra LM-1394");

    // The caller's buffer bounds the copy.
    char small[5];
    // Here the size is the capacity of the buffer, not the length asked for by the first call.
    // Five bytes take "Zyne" and a terminator, so a short buffer truncates the name and the call
    // still succeeds.
    std::uint32_t smallSize = sizeof small;
    ASSERT_EQ(DriverGetConfigRomParts(path(0).c_str(), bus.nodeId(0), &offset, &vendorId, &chip, small,
                                      model.data(), &smallSize, &modelSize),
              0u);
    EXPECT_STREQ(small, "Zyne");
}

// The two defects show at different stages. Without the command base entry the size query still
// works and the second call fails, because only that one decodes the directory. A vendor leaf of
// length 2, too short to hold any text, already fails the size query.
TEST(DriverInterfaceRom, MissingCommandBaseGives1117AndAShortLeaf13) {
    simtest::RomShape noBase;
    noBase.commandBaseEntry = false;
    simtest::RomShape shortLeaf;
    shortLeaf.vendorLeafLength = 2;
    sim::TestBus bus(simtest::cameras(FakeCamera::make(DeviceKind::ImageClass, 1, 0, "Lumetra", noBase),
                                      FakeCamera::make(DeviceKind::ImageClass, 2, 0, "Lumetra", shortLeaf)));
    std::uint32_t vs = 0, ms = 0;
    ASSERT_EQ(DriverGetConfigRomParts(bus.path(0).c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &vs, &ms),
              0u);
    std::vector<char> v(vs), m(ms);
    // A marker value: after the failure it must still be there, so a caller never sees a
    // half-decoded offset.
    std::uint32_t offset = 0xDEAD;
    EXPECT_EQ(DriverGetConfigRomParts(bus.path(0).c_str(), 0, &offset, nullptr, nullptr, v.data(), m.data(),
                                      &vs, &ms),
              os::status::IoDevice);
    EXPECT_EQ(offset, 0xDEADu);

    EXPECT_EQ(DriverGetConfigRomParts(bus.path(1).c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &vs, &ms),
              os::status::InvalidData);
    double chip = 0;
    char vendor[64], model[64];
    // Both buffers have ample room. A buffer that is too small gives the same status, so small
    // ones would hide whether the leaf was the cause.
    std::uint32_t vl = sizeof vendor, ml = sizeof model;
    EXPECT_EQ(DriverReadNodeDescription(bus.path(1).c_str(), 1, &chip, vendor, &vl, model, &ml),
              os::status::InvalidData);
}

TEST_F(DriverInterface, NodeDescriptionReadsAnyNodeOfTheBus) {
    // The call wants the node number alone, the lower six bits of the id: 0xFFC1 gives 1. The path
    // is camera 0's while the node is camera 1's, so the answer must come from the addressed node.
    const std::uint32_t node = bus.nodeId(1) & 0x3F;
    double chip = 0;
    std::uint32_t vl = 0, ml = 0;
    ASSERT_EQ(DriverReadNodeDescription(path(0).c_str(), node, &chip, nullptr, &vl, nullptr, &ml), 0u);
    EXPECT_EQ(chip, 1002.0);
    // An upper bound from the leaf's length: 2 quadlets are 8 bytes, plus 1. The real text can be
    // shorter, since leaves are padded to whole quadlets.
    EXPECT_EQ(vl, 9u);   // two text quadlets and a terminator
    EXPECT_EQ(ml, 17u);  // four text quadlets and a terminator
    std::vector<char> vendor(vl), model(ml);
    std::uint32_t tooSmall = 4;
    EXPECT_EQ(
        DriverReadNodeDescription(path(0).c_str(), node, &chip, vendor.data(), &tooSmall, model.data(), &ml),
        os::status::InvalidData);
    // On failure the size variable is set to the room needed, so the caller can allocate and try
    // again.
    EXPECT_EQ(tooSmall, 9u);
    ASSERT_EQ(DriverReadNodeDescription(path(0).c_str(), node, &chip, vendor.data(), &vl, model.data(), &ml),
              0u);
    EXPECT_STREQ(vendor.data(), "Zynetra");
    // After a successful read the size is the text's length without its terminator, 7 for
    // "Zynetra", and no longer the 9 that the query returned.
    EXPECT_EQ(vl, 7u);
    EXPECT_STREQ(model.data(), "Lumetra LM-1394");
    EXPECT_EQ(ml, 15u);

    // The host's own node has a ROM without a unit directory.
    const std::uint32_t host = bus.driver().busOf(0)->hostNodeId() & 0x3F;
    EXPECT_EQ(DriverReadNodeDescription(path(0).c_str(), host, &chip, nullptr, &vl, nullptr, &ml),
              os::status::InvalidData);
    // Nobody answers at an absent node: the first read fails and the result is 87.
    EXPECT_EQ(DriverReadNodeDescription(path(0).c_str(), 40, &chip, nullptr, &vl, nullptr, &ml),
              os::status::InvalidParameter);
}

TEST_F(DriverInterface, TopologyMapAndBusInformationStatus) {
    std::vector<std::uint32_t> map;
    ASSERT_EQ(DriverReadTopologyMap(path(0).c_str(), map), 0u);
    EXPECT_EQ(map.size(), 4u);  // host and three cameras on bus 0, one self-ID packet each
    EXPECT_EQ(map, std::vector<std::uint32_t>(bus.driver().busOf(0)->selfIds()));
    const auto log = sent();
    ASSERT_FALSE(log.empty());
    // The sizes nest in steps of 16: the request is 1072 bytes, its length field says 1056, and
    // the field at offset 20 says 1040.
    EXPECT_EQ(log.back().input.size(), 1072u);
    EXPECT_EQ(
        Bytes(log.back().input.begin(), log.back().input.begin() + 24),
        bytes({{4, le32(6)}, {8, le32(1056)}, {12, le16(0xFFFF)}, {16, le32(0xF0001000)}, {20, le32(1040)}},
              24));

    sim::RequestFaults f;
    // The request itself goes through and the status stands inside the reply. The function has to
    // look there and turn it into an error of its own.
    f.busInfoStatus = 5;
    fake(0).setFaults(f);
    EXPECT_EQ(DriverReadTopologyMap(path(0).c_str(), map), os::status::InsufficientBuffer);
    fake(0).setFaults({});

    std::uint8_t tiny[16] = {};
    drv::putU32(tiny, drv::businfo::kLength, 1056);  // says more than it holds
    // The stated 1056 bytes do not fit a 16-byte buffer, so the call is refused on comparing the
    // two sizes.
    EXPECT_EQ(DriverReadBusInfo(path(0).c_str(), tiny, sizeof tiny), os::status::InvalidParameter);
}

TEST_F(DriverInterface, AdapterCamerasAreReachedByNode) {
    const std::string adapter = path(3);
    // Both cameras share the adapter's path, so from here on the node id alone tells them apart.
    EXPECT_EQ(adapter, path(4));
    std::uint16_t first = 0, second = 0, none = 0;
    // Made before the log is cleared, so that the count below covers the second enumeration only.
    ASSERT_EQ(DriverEnumerateAdapterNode(0, adapter.c_str(), &first), 0u);
    clear();
    ASSERT_EQ(DriverEnumerateAdapterNode(1, adapter.c_str(), &second), 0u);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].code, drv::kEnumerateAdapterNode);
    EXPECT_EQ(sent()[0].input, bytes({{4, le32(1)}}, 8));
    // Index 2 is past the last camera. A failing status is the end marker for a caller that counts
    // upward from 0.
    EXPECT_NE(DriverEnumerateAdapterNode(2, adapter.c_str(), &none), 0u);
    EXPECT_EQ(first, bus.nodeId(3));
    EXPECT_EQ(second, bus.nodeId(4));
    // None of the expected results is 9, so a value the call failed to write would be noticed.
    std::uint32_t a = 9, b = 9, c = 9;
    clear();
    ASSERT_EQ(DriverGetAdapterBusInfo(adapter.c_str(), &a, &b, &c), 0u);
    EXPECT_EQ(sent()[0].code, drv::kAdapterBusInfo);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    EXPECT_EQ(c, 4u);  // host, repeater and two cameras

    fake(4).setRegister(0x804, 0x4444);
    std::uint32_t value = 0;
    // The register was set on camera 4 alone, so reading 0x4444 through the shared path shows that
    // the node id chose the camera.
    ASSERT_EQ(DriverReadQuadlet(adapter.c_str(), second, 0xF0F00804, 0xFFFF, &value, false), 0u);
    EXPECT_EQ(value, 0x4444u);
    std::uint32_t vs = 0, ms = 0;
    ASSERT_EQ(DriverGetConfigRomParts(adapter.c_str(), second, nullptr, nullptr, nullptr, nullptr, nullptr,
                                      &vs, &ms),
              0u);
    std::vector<char> v(vs), m(ms);
    ASSERT_EQ(DriverGetConfigRomParts(adapter.c_str(), second, nullptr, nullptr, nullptr, v.data(), m.data(),
                                      &vs, &ms),
              0u);
    // The ROM call is steered by the node id too: it returns the second camera's name, not that of
    // the first one on the adapter.
    EXPECT_STREQ(m.data(), "Orbinax OX-1");
    // Adapter requests go only to adapters.
    EXPECT_EQ(DriverEnumerateAdapterNode(0, path(0).c_str(), &none), os::status::InvalidFunction);
}

TEST_F(DriverInterface, ProcessorRegisterWritesStayInTheSimulation) {
    cpu_set_t one;
    // A processor register belongs to the processor that the thread runs on. Pinned to processor
    // 0, the reads and the write below all reach the same register; if the thread moved in
    // between, the second read could show another processor's value.
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    std::uint8_t req[44] = {};
    drv::putU32(req, 0, drv::kProcessorMiscEnable);
    ASSERT_EQ(DriverReadProcessorRegister(path(0).c_str(), req), 0u);
    const std::uint64_t before = drv::getU64(req, 8);
    // The bit has to be set at the start, or clearing it would change nothing and the write could
    // not be told from one that was ignored.
    EXPECT_NE(before & (1ull << 25), 0u);
    drv::putU64(req, 8, before & ~(1ull << 25));
    ASSERT_EQ(DriverWriteProcessorRegister(path(0).c_str(), req), 0u);
    std::uint8_t again[44] = {};
    drv::putU32(again, 0, drv::kProcessorMiscEnable);
    ASSERT_EQ(DriverReadProcessorRegister(path(0).c_str(), again), 0u);
    // Read back with a fresh buffer, so the value comes from the register and not from the request
    // that wrote it.
    EXPECT_EQ(drv::getU64(again, 8), before & ~(1ull << 25));
    std::uint64_t other = 0;
    // Processor 1 must still hold the first value: the write changed processor 0 and not a
    // register shared by both.
    EXPECT_EQ(bus.driver().processorRegisters().read(1, drv::kProcessorMiscEnable, other), 0u);
    EXPECT_EQ(other, before);
    // Gives the test thread its earlier processors back; otherwise the tests after this one would
    // stay confined to processor 0.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    // A register number that the simulation does not offer is refused, not answered with zero.
    drv::putU32(again, 0, 0x1FC);
    EXPECT_EQ(DriverReadProcessorRegister(path(0).c_str(), again), os::status::InvalidParameter);
}

TEST_F(DriverInterface, PhyRegistersOfEveryNode) {
    const std::uint16_t host = bus.driver().busOf(0)->hostNodeId();
    std::uint32_t v = 0;
    ASSERT_EQ(DriverReadPhyRegister(path(0).c_str(), host, 0, 0, 2, &v), 0u);
    // The upper three bits, all ones, mark the extended map and the lower bits hold the port
    // count: 0xE3 is 111 00011.
    EXPECT_EQ(v, 0xE3u);  // extended map, three ports
    std::uint32_t vendor = 0;
    for (std::uint32_t r = 10; r <= 12; ++r) {
        ASSERT_EQ(DriverReadPhyRegister(path(0).c_str(), host, 1, 0, r, &v), 0u);
        // The three registers hold one byte each, highest first: 0x08, 0x00 and 0x28 join to
        // 0x080028.
        vendor = vendor << 8 | v;
    }
    EXPECT_EQ(vendor, 0x080028u);
    // Node 50 is not on this bus, so nobody answers and the request times out.
    EXPECT_EQ(DriverReadPhyRegister(path(0).c_str(), 0xFFC0 | 50, 0, 0, 2, &v), os::status::SemTimeout);
    EXPECT_EQ(DriverReadPhyRegister(path(5).c_str(), 0xFFC0, 0, 0, 2, &v),
              os::status::InvalidFunction);  // USB
}

}  // namespace
