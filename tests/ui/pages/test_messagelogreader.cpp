// The logging page's readers over real slots: another process's register traffic, a camera held by
// another listener, the filter at receipt, the bus slot's records, and stopping with reads pending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/support/peerprocess.h"
#include "os/mailslotring.h"
#include "sim/driver/testbus.h"
#include "ui/pages/messagelogreader.h"

namespace {

using namespace std::chrono_literals;

// Waits (bounded) until the ring holds `total` records.
bool waitForTotal(const MessageLogRing& ring, std::int32_t total, std::chrono::milliseconds bound = 10s) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (ring.counters()[MessageLogRing::Total] < total) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct Logger {
    MessageLogRing ring;
    MessageLogFilter filter;
    std::atomic<int> notifications{0};
    MessageLogReader reader{ring, filter, [this] { ++notifications; }};
};

TEST(MessageLogReader, LogsAnotherProcesssRegisterTraffic) {
    Logger log;
    ASSERT_TRUE(log.reader.holdSlot(61001));
    log.reader.startCameraReaders();
    coretest::PeerProcess peer({ZYN_LOGPEER, "traffic", "61001", "30"});
    ASSERT_EQ(peer.line(10s).value_or(""), "DONE");
    ASSERT_TRUE(waitForTotal(log.ring, 30));
    std::this_thread::sleep_for(50ms);  // nothing beyond the 30 transfers
    const auto c = log.ring.counters();
    EXPECT_EQ(c[MessageLogRing::Total], 30);
    EXPECT_EQ(c[MessageLogRing::Reads], 20);
    EXPECT_EQ(c[MessageLogRing::Writes], 10);
    // One notification stands for many records until the window takes the counters.
    EXPECT_GE(log.notifications.load(), 1);
    EXPECT_LT(log.notifications.load(), 30);
    const int before = log.notifications.load();
    log.reader.acknowledge();

    const auto held = log.ring.snapshot();
    EXPECT_EQ(held[0].kind, BusEventRead);
    EXPECT_EQ(held[0].body.transfer.camera.serialNumber, 61001u);
    EXPECT_EQ(held[0].body.transfer.registerOffset & 0xFFFFu, 0x400u);
    EXPECT_EQ(held[1].kind, BusEventWrite);
    EXPECT_EQ(held[2].kind, BusEventReadBlock);
    EXPECT_EQ(held[2].body.transfer.value, 2u);
    EXPECT_STREQ(held[1].body.transfer.camera.name, "Peer, camera \"one\"");

    coretest::PeerProcess more({ZYN_LOGPEER, "traffic", "61001", "3"});
    ASSERT_EQ(more.line(10s).value_or(""), "DONE");
    ASSERT_TRUE(waitForTotal(log.ring, 33));
    EXPECT_GT(log.notifications.load(), before);
}

TEST(MessageLogReader, UncheckedKindsAreDroppedAtReceipt) {
    Logger log;
    log.filter.set(MessageLogRing::Writes, false);
    ASSERT_TRUE(log.reader.holdSlot(61002));
    log.reader.startCameraReaders();
    coretest::PeerProcess peer({ZYN_LOGPEER, "traffic", "61002", "30"});
    ASSERT_EQ(peer.line(10s).value_or(""), "DONE");
    ASSERT_TRUE(waitForTotal(log.ring, 20));
    std::this_thread::sleep_for(100ms);
    const auto c = log.ring.counters();
    EXPECT_EQ(c[MessageLogRing::Total], 20);
    EXPECT_EQ(c[MessageLogRing::Writes], 0);
    EXPECT_EQ(log.reader.received(), 20u);
}

TEST(MessageLogReader, ACameraHeldByAnotherListenerIsUnavailable) {
    Logger log;
    {
        coretest::PeerProcess other({ZYN_LOGPEER, "hold", "61003"});
        ASSERT_EQ(other.line().value_or(""), "READY");
        EXPECT_FALSE(log.reader.slotAvailable(61003));
        EXPECT_FALSE(log.reader.holdSlot(61003));
        EXPECT_TRUE(log.reader.heldSerials().empty());
        other.closeInput();
        other.wait();
    }
    EXPECT_TRUE(log.reader.slotAvailable(61003));
    ASSERT_TRUE(log.reader.holdSlot(61003));
    // Now this page holds it: another listener is refused.
    coretest::PeerProcess later({ZYN_LOGPEER, "hold", "61003"});
    EXPECT_EQ(later.line().value_or("").rfind("REFUSED", 0), 0u);
    log.reader.releaseSlots();
    EXPECT_TRUE(log.reader.heldSerials().empty());
}

TEST(MessageLogReader, BusRecordsOfTheSimulatedBusAreCountedByKind) {
    sim::TestBus bus{{"colour-f7", 61004}};
    Logger log;
    ASSERT_TRUE(log.reader.startBusReader());
    EXPECT_TRUE(log.reader.busListening());
    const std::uint16_t node = bus.nodeId(0);
    // The simulated bus reports its own hot-plug: removal and reset, then reset and arrival.
    ASSERT_TRUE(bus.unplug(61004));
    ASSERT_TRUE(bus.replug(61004));
    ASSERT_TRUE(bus.injectBusError(61004, 29));
    ASSERT_TRUE(waitForTotal(log.ring, 5));
    const auto c = log.ring.counters();
    EXPECT_EQ(c[MessageLogRing::Removals], 1);
    EXPECT_EQ(c[MessageLogRing::Resets], 2);
    EXPECT_EQ(c[MessageLogRing::Arrivals], 1);
    EXPECT_EQ(c[MessageLogRing::Errors], 1);
    const auto held = log.ring.snapshot();
    ASSERT_EQ(held.size(), 5u);
    EXPECT_EQ(held[0].kind, BusEventRemoval);
    EXPECT_EQ(held[0].body.device.camera.serialNumber, 61004u);
    EXPECT_EQ(held[0].body.device.camera.nodeNumber, node & 0x3F);
    EXPECT_EQ(held[1].kind, BusEventReset);
    EXPECT_EQ(held[2].kind, BusEventReset);
    EXPECT_EQ(held[3].kind, BusEventArrival);
    EXPECT_EQ(held[4].kind, BusEventError);
    EXPECT_EQ(held[4].body.device.errorCode, 29u);

    // A second bus listener in this process is refused while the first holds the slot.
    Logger second;
    EXPECT_FALSE(second.reader.startBusReader());
    log.reader.stopBusReader();
    EXPECT_FALSE(log.reader.busListening());
    EXPECT_TRUE(second.reader.startBusReader());
}

TEST(MessageLogReader, StoppingCancelsPendingReadsAndLogsAgainAfter) {
    Logger log;
    ASSERT_TRUE(log.reader.holdSlot(61005));
    for (int round = 0; round < 20; ++round) {
        log.reader.startCameraReaders();  // each reader's read is pending on an empty slot
        log.reader.stopCameraReaders();
    }
    log.reader.startCameraReaders();
    coretest::PeerProcess peer({ZYN_LOGPEER, "traffic", "61005", "6"});
    ASSERT_EQ(peer.line(10s).value_or(""), "DONE");
    ASSERT_TRUE(waitForTotal(log.ring, 6));
    EXPECT_EQ(log.ring.counters()[MessageLogRing::Total], 6);
}

TEST(MessageLogReader, RecordsTheSendersDroppedOnAFullSlotAreCounted) {
    Logger log;
    ASSERT_TRUE(log.reader.holdSlot(61007));  // held but not read: the slot fills up
    coretest::PeerProcess peer({ZYN_LOGPEER, "traffic", "61007", std::to_string(os::MailslotRing::kCapacity + 6)});
    ASSERT_EQ(peer.line(10s).value_or(""), "DONE");
    EXPECT_EQ(log.reader.dropped(), 6u);
    log.reader.startCameraReaders();
    ASSERT_TRUE(waitForTotal(log.ring, static_cast<std::int32_t>(os::MailslotRing::kCapacity)));
    log.reader.releaseSlots();
    EXPECT_EQ(log.reader.dropped(), 6u);  // still told once the slot is gone
}

TEST(MessageLogReader, ReaderGoesWhileAnotherProcessFloodsIt) {
    for (int round = 0; round < 3; ++round) {
        auto log = std::make_unique<Logger>();
        ASSERT_TRUE(log->reader.holdSlot(61006));
        log->reader.startCameraReaders();
        coretest::PeerProcess peer({ZYN_LOGPEER, "flood", "61006", "20000"});
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
        log.reset();  // threads end, slots close, ring goes: the flood only meets a closed slot
    }
}

}  // namespace
