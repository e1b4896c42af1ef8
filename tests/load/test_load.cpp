// Load: four processes drive register traffic on two cameras (two processes a camera) while this
// process listens to both cameras' slots through the logging page's readers. Every transfer must
// arrive once and whole: counts per camera and kind, each write's value once per sender, names and
// offsets intact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/support/peerprocess.h"
#include "ui/pages/messagelogreader.h"

using namespace std::chrono_literals;

TEST(LoadTest, FourSendersTwoCamerasOneListenerLoseAndTearNothing) {
    constexpr long kPerSender = 25000;  // transfers per process: reads, writes and block reads in turn
    constexpr std::uint32_t kSerials[] = {62001, 62002};
    MessageLogRing ring(4 * kPerSender + 100);
    MessageLogFilter filter;
    MessageLogReader reader{ring, filter, [] {}};
    for (std::uint32_t serial : kSerials) ASSERT_TRUE(reader.holdSlot(serial));
    reader.startCameraReaders();

    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<coretest::PeerProcess>> senders;
    for (int i = 0; i < 4; ++i)
        senders.push_back(std::make_unique<coretest::PeerProcess>(std::vector<std::string>{
            ZYN_LOGPEER, "traffic", std::to_string(kSerials[i % 2]), std::to_string(kPerSender)}));
    for (auto& sender : senders) ASSERT_EQ(sender->line(120s).value_or(""), "DONE");
    const std::int32_t expected = 4 * kPerSender;
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (ring.counters()[MessageLogRing::Total] < expected && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);  // nothing beyond what was sent
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;

    const auto records = ring.snapshot();
    const auto counters = ring.counters();
    std::printf("load: %zu records delivered of %d sent in %.2f s (%zu lost)\n", records.size(), expected, took.count(),
                records.size() < std::size_t(expected) ? std::size_t(expected) - records.size() : 0);
    ASSERT_EQ(counters[MessageLogRing::Total], expected);
    ASSERT_EQ(records.size(), std::size_t(expected));

    std::map<std::uint32_t, std::map<std::uint32_t, int>> kinds;  // serial -> kind -> count
    std::map<std::uint32_t, std::map<std::uint32_t, int>> writes;  // serial -> written value -> count
    for (const auto& r : records) {
        ASSERT_TRUE(r.kind == BusEventRead || r.kind == BusEventWrite || r.kind == BusEventReadBlock) << r.kind;
        const auto& t = r.body.transfer;
        ASSERT_TRUE(t.camera.serialNumber == kSerials[0] || t.camera.serialNumber == kSerials[1]);
        ASSERT_STREQ(t.camera.name, "Peer, camera \"one\"");
        ++kinds[t.camera.serialNumber][r.kind];
        if (r.kind == BusEventWrite) {
            ASSERT_EQ(t.registerOffset & 0xFFFFu, 0x800u);
            ++writes[t.camera.serialNumber][t.value];
        } else if (r.kind == BusEventRead) {
            ASSERT_EQ(t.registerOffset & 0xFFFFu, 0x400u);
        }
    }
    for (std::uint32_t serial : kSerials) {
        EXPECT_EQ(kinds[serial][BusEventRead], 2 * ((kPerSender + 2) / 3));
        EXPECT_EQ(kinds[serial][BusEventWrite], 2 * ((kPerSender + 1) / 3));
        EXPECT_EQ(kinds[serial][BusEventReadBlock], 2 * (kPerSender / 3));
        for (long i = 1; i < kPerSender; i += 3) ASSERT_EQ(writes[serial][std::uint32_t(i)], 2) << i;
    }
    reader.stopCameraReaders();
}
