// The register part against the simulated driver: addresses as the camera sees them, the results of
// each kind of transfer, one bus event per transfer with its fields, the access lock's bound, and one
// request at a time per camera while different cameras run in parallel.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/zyncamerareg.h"
#include "driver/abi.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"
#include "support/slotreader.h"

using namespace std::chrono_literals;
using simtest::FakeCamera;

namespace {

// Every register part in the fixture gets this as its command base, so a relative offset of 0x800
// lands at 0xF0F00800.
constexpr std::uint32_t kBase = 0xF0F00000;
// The upper half of a full bus address: 0xFFFF in bits 32 to 47, to be ORed with a 32-bit low
// address. The block calls take the same 0xFFFF as an argument of its own.
constexpr std::uint64_t kCsr = 0xFFFFull << 32;

// A camera whose reads of one address wait until the test lets them go, so a test can hold a
// request in flight for as long as it needs.
class StallingCamera : public FakeCamera {
  public:
    static constexpr std::uint32_t kStallAddress = kBase + 0x804;

    using FakeCamera::FakeCamera;
    // A plain camera is built first just for its identity, which the inherited constructor then
    // takes.
    static std::unique_ptr<StallingCamera> make(std::uint32_t serial, std::string model) {
        auto base = FakeCamera::make(sim::DeviceKind::ImageClass, serial, 0, std::move(model));
        return std::make_unique<StallingCamera>(base->identity());
    }

    os::Status readQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t& value) override {
        if (low == kStallAddress) {
            std::unique_lock lock(mutex_);
            // Until arm() is called the stall address reads like any other, so tests that never
            // arm can use 0x804 freely.
            if (!armed_) return FakeCamera::readQuadlet(high, low, value);
            // Counted under the mutex before the wait begins, so waitUntilStalled() returns only
            // once a read really is inside the camera.
            ++stalled_;
            changed_.notify_all();
            // The wait gives up the mutex, without which release() could never get in. Since
            // released_ stays true, a release that comes before the wait is not lost.
            changed_.wait(lock, [&] { return released_; });
        }
        return FakeCamera::readQuadlet(high, low, value);
    }
    // Reads of the stall address wait from now on, until release().
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // n counts the reads stalled since the camera was built; release() does not lower the count.
    void waitUntilStalled(int n = 1) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stalled_ >= n; });
    }
    // One-way: nothing sets released_ back to false, so a camera stalls for one hold per test.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int stalled_ = 0;
    bool armed_ = false;
    bool released_ = false;
};

// Tests run in parallel processes that share the machine's slots: each test's cameras get serial
// numbers of their own, so no test hears another's traffic.
std::uint32_t serialBase() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Gives 410000 to 499990 in steps of ten. A remainder of 123 gives 411230, and the fixture
    // then uses 411230 and 411231.
    return 410000 + static_cast<std::uint32_t>(std::hash<std::string>{}(name) % 9000) * 10;
}

class CameraReg : public ::testing::Test {
  protected:
    CameraReg()
        : serial{serialBase(), serialBase() + 1},
          bus(simtest::cameras(StallingCamera::make(serial[0], "Lumetra LM-1394"),
                               StallingCamera::make(serial[1], "Orna OR-2"))) {
        for (std::size_t i = 0; i < 2; ++i) bind(reg[i], i);
    }

    void bind(ZYNCameraReg& r, std::size_t i) {
        r.setDevicePath(bus.path(i).c_str());
        r.setNodeId(bus.nodeId(i));
        r.setCommandBase(kBase);
        r.setCameraName(bus.camera(i).identity().modelName.c_str());
        r.setSerialNumber(bus.camera(i).identity().serial);
        r.setBusIndex(0);
    }
    // The cast holds because the constructor fills the bus with StallingCamera objects only;
    // another camera type there would make it undefined behaviour.
    StallingCamera& camera(std::size_t i) { return static_cast<StallingCamera&>(bus.camera(i)); }
    std::vector<std::uint64_t> addresses(std::size_t i) {
        std::vector<std::uint64_t> out;
        for (const auto& a : bus.camera(i).accessLog()) out.push_back(a.address);
        return out;
    }

    // The order of these members matters: the bus is built from the serial numbers, and the
    // register parts, declared last, are destroyed before the bus they point into.
    std::uint32_t serial[2];
    sim::TestBus bus;
    ZYNCameraReg reg[2];
};

TEST_F(CameraReg, RelativeOffsetsAreAddedToTheBaseIn32Bits) {
    std::uint32_t value = 0;
    EXPECT_TRUE(reg[0].ReadQuadlet(0x400, &value));
    EXPECT_EQ(value, 0x80000400u);
    // 0xF0F00000 + 0xFF100484 wraps to the configuration ROM quadlet 0xF0000484.
    reg[0].ReadQuadlet(0xFF100484, &value);
    // The sum is 0x1F0000484 and its carry is dropped. Had it reached the upper half, the second
    // address would no longer begin with 0xFFFF.
    EXPECT_EQ(addresses(0), (std::vector<std::uint64_t>{kCsr | 0xF0F00400, kCsr | 0xF0000484}));
}

TEST_F(CameraReg, AbsoluteQuadletsKeepTheirAddressAndReportTheDriverStatus) {
    std::uint32_t value = 0;
    EXPECT_EQ(reg[0].ReadQuadletAbsolute(0xF0000400, &value), 0u);
    EXPECT_EQ(value, bus.camera(0).configRom()[0]);
    EXPECT_EQ(reg[0].WriteQuadletAbsolute(0xF0F00800, 0x82000001, false), 0u);
    EXPECT_EQ(bus.camera(0).writesTo(0x800), (std::vector<std::uint32_t>{0x82000001}));
    // The absolute calls hand back the driver's own code, whereas a block read of unmapped
    // registers returns 5.
    EXPECT_EQ(reg[0].ReadQuadletAbsolute(0xF0F0FFF0, &value), FakeCamera::kAddressError);
}

TEST_F(CameraReg, BroadcastWriteCarriesTheCamerasNodeAndTheBroadcastFlag) {
    bus.driver().clearRequests();
    ASSERT_TRUE(reg[0].WriteQuadlet(0x800, 5, true));
    ASSERT_TRUE(reg[0].WriteQuadlet(0x800, 6, false));
    const auto sent = bus.driver().requests();
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::uint8_t* in = sent[i].input.data();
        // A broadcast write still names the camera's own node; only the flag tells the two
        // requests apart.
        EXPECT_EQ(zyn::abi::getU16(in, zyn::abi::async::kNodeId), bus.nodeId(0));
        EXPECT_EQ(zyn::abi::getU32(in, zyn::abi::async::kAddressLow), kBase + 0x800);
        EXPECT_EQ(zyn::abi::getU32(in, zyn::abi::async::kFlags) & zyn::abi::async::kFlagBroadcast,
                  i == 0 ? zyn::abi::async::kFlagBroadcast : 0u);
    }
}

// Block calls reduce the outcome to a few results: 0 for success, 9 for a null buffer, 29 for a
// time-out and 5 for the other failures tried here.
TEST_F(CameraReg, BlockResultsFollowTheDriverStatus) {
    std::uint32_t block[3] = {};
    // The count is in quadlets, not bytes: 2 reads 0x800 and 0x804.
    EXPECT_EQ(reg[0].ReadBlock(kBase + 0x800, 0xFFFF, block, 2), 0u);
    EXPECT_EQ(block[0], 0x80000800u);
    EXPECT_EQ(block[1], 0x80000804u);
    EXPECT_EQ(reg[0].ReadBlock(kBase + 0x800, 0xFFFF, nullptr, 2), 9u);
    EXPECT_EQ(reg[0].WriteBlock(kBase + 0x800, 0xFFFF, nullptr, 2), 9u);
    EXPECT_EQ(reg[0].ReadBlock(kBase + 0xFFF0, 0xFFFF, block, 3), 5u);  // unmapped

    sim::RequestFaults faults;
    faults.blockTimeouts = true;
    bus.camera(0).setFaults(faults);
    EXPECT_EQ(reg[0].ReadBlock(kBase + 0x800, 0xFFFF, block, 2), 29u);
    EXPECT_EQ(reg[0].WriteBlock(kBase + 0x800, 0xFFFF, block, 2), 29u);
    // Cleared first, so that the time-out fault does not stay set beside the refusal and blur
    // which one gives the result.
    faults = {};
    faults.refuseAll = os::status::GenFailure;
    bus.camera(0).setFaults(faults);
    EXPECT_EQ(reg[0].WriteBlock(kBase + 0x800, 0xFFFF, block, 2), 5u);
    std::uint32_t value = 0;
    EXPECT_FALSE(reg[0].ReadQuadlet(0x400, &value));
}

TEST_F(CameraReg, NullValuePointerSendsNothing) {
    bus.driver().clearRequests();
    EXPECT_FALSE(reg[0].ReadQuadlet(0x400, nullptr));
    EXPECT_EQ(reg[0].ReadQuadletAbsolute(kBase + 0x400, nullptr), os::status::InvalidParameter);
    EXPECT_TRUE(bus.driver().requests().empty());
}

// Both threads share one register part, so its access lock must serialise their 4000 reads. No
// read may fail either, which means neither thread waits past the lock's bound.
TEST_F(CameraReg, TwoThreadsOnOneCameraNeverHaveTwoRequestsInFlight) {
    std::vector<std::thread> threads;
    threads.reserve(2);
    std::atomic<int> failures{0};
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            std::uint32_t v = 0;
            for (int i = 0; i < 2000; ++i) {
                if (!reg[0].ReadQuadlet(i % 2 ? 0x400 : 0x804, &v)) ++failures;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(bus.driver().maxConcurrent(0), 1u);
}

TEST_F(CameraReg, DifferentCamerasRunInParallel) {
    camera(0).arm();
    camera(1).arm();
    std::uint32_t stalled = 0;
    std::thread first([&] { reg[0].ReadQuadlet(0x804, &stalled); });
    camera(0).waitUntilStalled();
    // Camera 0's request is in flight; camera 1 answers regardless, and camera 1 can stall too.
    std::uint32_t value = 0;
    // This would fail if the access lock were shared between cameras, because camera 0 holds its
    // own for the whole call.
    EXPECT_TRUE(reg[1].ReadQuadlet(0x400, &value));
    std::thread second([&] { reg[1].ReadQuadlet(0x804, &value); });
    camera(1).waitUntilStalled();
    // Both releases must come before the joins, or the joins would wait for ever on stalled reads.
    camera(0).release();
    camera(1).release();
    first.join();
    second.join();
    EXPECT_EQ(stalled, 0x80000804u);
}

TEST_F(CameraReg, LockTimeOutSendsNoRequestAndPostsNoEvent) {
    // The reader must exist before the traffic starts, since it takes the events from the slot for
    // this serial number.
    coretest::SlotReader reader(reg[0].messenger(), serial[0]);
    ASSERT_EQ(reader.created(), 0u);

    camera(0).arm();
    std::uint32_t held = 0;
    std::thread holder([&] { reg[0].ReadQuadlet(0x804, &held); });
    // Without this wait a call below could take the lock before the holder does, and succeed.
    camera(0).waitUntilStalled();
    // From here the log can show only requests that got past the lock.
    bus.camera(0).clearAccessLog();

    const auto start = std::chrono::steady_clock::now();
    std::uint32_t value = 0, block[2] = {};
    EXPECT_FALSE(reg[0].ReadQuadlet(0x400, &value));
    EXPECT_NE(reg[0].WriteQuadletAbsolute(kBase + 0x800, 1, false), 0u);
    EXPECT_EQ(reg[0].ReadBlock(kBase + 0x800, 0xFFFF, block, 2), 5u);
    // The three calls run one after another and each waits out the lock's bound, so together they
    // take at least 3 x 990 ms = 2970 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 990ms);
    EXPECT_TRUE(bus.camera(0).accessLog().empty());

    camera(0).release();
    holder.join();
    // Only the holder's read reports itself.
    auto record = reader.next();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, BusEventRead);
    EXPECT_EQ(record->body.transfer.registerOffset, StallingCamera::kStallAddress);
    // The three refused calls are over by now, so an event from one of them would turn up here.
    EXPECT_FALSE(reader.next(300ms));
}

TEST_F(CameraReg, EachTransferPostsOneEventWithItsFields) {
    coretest::SlotReader reader(reg[1].messenger(), serial[1]);
    ASSERT_EQ(reader.created(), 0u);
    // Differs from the 0 set by the fixture, so the busNumber check below proves that the event
    // carries the current setting.
    reg[1].setBusIndex(3);

    std::uint32_t value = 0;
    std::vector<std::uint32_t> block(50);
    ASSERT_TRUE(reg[1].ReadQuadlet(0x400, &value));
    ASSERT_TRUE(reg[1].WriteQuadlet(0x800, 0x1234, false));
    ASSERT_EQ(reg[1].ReadBlock(kBase + 0x800, 0xFFFF, block.data(), 50),
              5u);  // runs past the mapped registers
    sim::RequestFaults faults;
    faults.blockTimeouts = true;
    // Set only after the block read, which has to fail for its unmapped registers and not for a
    // time-out.
    bus.camera(1).setFaults(faults);
    ASSERT_EQ(reg[1].WriteBlock(kBase + 0x800, 0xFFFF, block.data(), 2), 29u);

    struct Expected {
        BusEventKind kind;
        std::uint32_t offset, value;
        const char* status;
    };
    // In the order sent. The value is the quadlet itself for single transfers but the quadlet
    // count for blocks, and results 5 and 29 appear as "Problem" and "Busy".
    const Expected expected[] = {
        {BusEventRead, kBase + 0x400, 0x80000400, "Success"},
        {BusEventWrite, kBase + 0x800, 0x1234, "Success"},
        {BusEventReadBlock, kBase + 0x800, 50, "Problem"},
        {BusEventWriteBlock, kBase + 0x800, 2, "Busy"},
    };
    for (const Expected& e : expected) {
        auto r = reader.next();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, e.kind);
        EXPECT_STREQ(r->body.transfer.camera.name, "Orna OR-2");
        EXPECT_EQ(r->body.transfer.camera.serialNumber, serial[1]);
        EXPECT_EQ(r->body.transfer.camera.busNumber, 3);
        // The low six bits of a 1394 node ID are the node number and the upper ten the bus: 0xFFC1
        // would give 1.
        EXPECT_EQ(r->body.transfer.camera.nodeNumber, bus.nodeId(1) & 0x3F);
        EXPECT_EQ(r->body.transfer.registerOffset, e.offset);
        EXPECT_EQ(r->body.transfer.value, e.value);
        EXPECT_STREQ(r->body.transfer.status, e.status);
    }
    EXPECT_FALSE(reader.next(200ms));  // exactly one event per transfer
}

}  // namespace
