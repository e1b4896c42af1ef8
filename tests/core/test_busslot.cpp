// The bus slot: one listener on the machine; the simulated bus's reporter sends RESET, ARRIVAL,
// REMOVAL and ERROR records there and raises the device-change notifications that become bus
// messages 2, 3 and 4; `zyncam log 999999999` prints those records. The bus slot is one name for
// every process, so this is one test, not several that could run at once.
#include <gtest/gtest.h>

#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "core/events/zynbuschangefeed.h"
#include "core/events/zynmessagemanager.h"
#include "os/systemtime.h"
#include "sim/driver/buschangereporter.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"
#include "support/peerprocess.h"
#include "support/slotreader.h"

using namespace std::chrono_literals;

namespace {

struct Heard {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<int32_t, uint32_t>> messages;
    bool waitFor(std::size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return messages.size() >= n; });
    }
};
void hear(void* user, int32_t code, uint32_t parameter) {
    auto* h = static_cast<Heard*>(user);
    std::lock_guard lock(h->mutex);
    h->messages.emplace_back(code, parameter);
    h->cv.notify_all();
}

TEST(BusSlot, BusChangesArriveAsRecordsAndAsBusMessages) {
    ZYNSingletonRef<ZYNMessageManager> manager;
    auto camera = simtest::FakeCamera::make(sim::DeviceKind::ImageClass, 62001, 1, "Karvodan KV-1");

    Heard heard;  // outlives the queue, whose delivery thread calls into it
    ZYNMessageQueue queue;
    ASSERT_EQ(queue.registerCallback(hear, &heard), 0u);
    ASSERT_EQ(queue.startThread(), 0u);
    ZYNBusChangeFeed feed(queue);
    {
        coretest::SlotReader reader(*manager, ZYNMessageManager::kBusSlot);
        ASSERT_EQ(reader.created(), 0u);
        EXPECT_EQ(manager->createBusSlot(), 8u);  // one listener, also within a process
        {
            coretest::PeerProcess other({ZYN_SLOTPEER, "try", "999999999"});
            EXPECT_EQ(other.line(), "8");
        }

        const os::SystemTime before = os::localNow();
        sim::BusChangeReporter::removal(*camera, 1, 0xFFC2);
        sim::BusChangeReporter::busReset(1);
        sim::BusChangeReporter::arrival(*camera, 1, 0xFFC3);
        sim::BusChangeReporter::busError(*camera, 1, 0xFFC3, 29);

        auto removal = reader.next();
        ASSERT_TRUE(removal);
        EXPECT_EQ(removal->kind, BusEventRemoval);
        EXPECT_STREQ(removal->body.device.camera.name, "Karvodan KV-1");
        EXPECT_EQ(removal->body.device.camera.serialNumber, 62001u);
        EXPECT_EQ(removal->body.device.camera.busNumber, 1);
        EXPECT_EQ(removal->body.device.camera.nodeNumber, 2);
        EXPECT_EQ(removal->body.device.time.hour, before.hour);  // local time (a test at xx:59:59 may differ)
        auto reset = reader.next();
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->kind, BusEventReset);
        EXPECT_EQ(reset->body.reset.busNumber, 1);
        auto arrival = reader.next();
        ASSERT_TRUE(arrival);
        EXPECT_EQ(arrival->kind, BusEventArrival);
        EXPECT_EQ(arrival->body.device.camera.nodeNumber, 3);
        auto error = reader.next();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, BusEventError);
        EXPECT_EQ(error->body.device.errorCode, 29u);
    }
    ASSERT_TRUE(heard.waitFor(3));
    {
        std::lock_guard lock(heard.mutex);
        EXPECT_EQ(heard.messages,
                  (std::vector<std::pair<int32_t, uint32_t>>{{4, 62001}, {2, 1}, {3, 62001}}));
    }

    // The tool prints the bus records once it holds the slot (its header line says so).
    coretest::PeerProcess log({ZYNCAM, "log", "999999999"});
    ASSERT_EQ(log.line(),
              "Event,Device,Serial#,Bus,Node,Register,Name,Value,Quadlets,Error,Sequence,Bytes,Time,"
              "Error Code\r");
    sim::BusChangeReporter::busReset(0);
    sim::BusChangeReporter::busError(*camera, 1, 0xFFC5, 4);
    auto resetLine = log.line();
    ASSERT_TRUE(resetLine);
    EXPECT_EQ(resetLine->substr(0, 10), "RESET,,,0,");
    EXPECT_EQ(resetLine->size(), std::string("RESET,,,0,,,,,,,,,00:00.00.000,\r").size());
    auto errorLine = log.line();
    ASSERT_TRUE(errorLine);
    EXPECT_EQ(errorLine->substr(0, 32), "ERROR,Karvodan KV-1,62001,1,5,,,");
    EXPECT_EQ(errorLine->substr(errorLine->size() - 3), ",4\r");
    log.signal(SIGINT);
    EXPECT_EQ(log.wait(), 0);

    // The simulated bus reports its own hot-plug and injected bus errors the same way.
    {
        sim::TestBus bus{{"mono-fixed", 62100}};
        coretest::SlotReader reader(*manager, ZYNMessageManager::kBusSlot);
        ASSERT_EQ(reader.created(), 0u);
        const int busNumber = static_cast<int>(bus.camera(0).identity().bus);
        const int node = bus.nodeId(0) & 0x3F;
        ASSERT_TRUE(bus.unplug(62100));
        auto removal = reader.next();
        ASSERT_TRUE(removal);
        EXPECT_EQ(removal->kind, BusEventRemoval);
        EXPECT_EQ(removal->body.device.camera.serialNumber, 62100u);
        EXPECT_EQ(removal->body.device.camera.busNumber, busNumber);
        EXPECT_EQ(removal->body.device.camera.nodeNumber, node);
        auto reset = reader.next();
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->kind, BusEventReset);
        EXPECT_EQ(reset->body.reset.busNumber, busNumber);

        ASSERT_TRUE(bus.replug(62100));
        reset = reader.next();
        ASSERT_TRUE(reset);
        EXPECT_EQ(reset->kind, BusEventReset);
        auto arrival = reader.next();
        ASSERT_TRUE(arrival);
        EXPECT_EQ(arrival->kind, BusEventArrival);
        EXPECT_EQ(arrival->body.device.camera.nodeNumber, bus.nodeId(0) & 0x3F);

        ASSERT_TRUE(bus.injectBusError(62100, 7));
        auto error = reader.next();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind, BusEventError);
        EXPECT_EQ(error->body.device.errorCode, 7u);
        EXPECT_FALSE(bus.injectBusError(99, 7));  // no such camera
    }
}

}  // namespace
