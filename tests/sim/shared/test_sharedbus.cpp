// The simulated bus as every process of the user shares it: real peer processes write and read each
// other's registers, contend for channels, die mid-transaction, and see each other's hot-plug. Each
// test has a runtime directory and a bus description of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "childprocess.h"
#include "sim/driver/sharedbus.h"
#include "sim/driver/sharedbuslayout.h"
#include "sim/driver/sharedcamera.h"

namespace {

// colour-f7: Format 7 mode 0 at 0xA00, the look-up table at 0x10000, two memory channels.
constexpr const char* kBrightness = "0x800";
constexpr std::uint32_t kFormat7 = 0xA00;
constexpr std::uint32_t kLutData = 0x10000;

std::string hexOffset(std::uint32_t offset) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", offset);
    return buf;
}

class SharedBus : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir("sharedbus");
        ASSERT_FALSE(dir_.empty());
        runtime_ = dir_ + "/run";
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("ZYN_SIM_FLASH_DIR", (dir_ + "/flash").c_str(), 1);
        useBus(R"({"cameras": [{"profile": "colour-f7", "serial": 1234}, {"profile": "mono-fixed", "serial": 5678}]})");
    }
    void TearDown() override { ::unsetenv("ZYN_SIM_BUS"); }

    std::string useBus(const std::string& json, const std::string& name = "bus.json") {
        const std::string file = dir_ + "/" + name;
        std::ofstream(file) << json;
        ::setenv("ZYN_SIM_BUS", file.c_str(), 1);
        return file;
    }
    std::unique_ptr<ChildProcess> peer() {
        auto p = std::make_unique<ChildProcess>(std::vector<std::string>{ZYN_SIMBUS_PEER});
        EXPECT_TRUE(p->started());
        return p;
    }
    static std::string ask(ChildProcess& p, const std::string& line) {
        p.writeLine(line);
        return p.readLine().value_or("(no answer)");
    }

    std::string dir_, runtime_;
};

TEST_F(SharedBus, WhatOneProcessWritesEveryOtherReads) {
    auto a = peer(), b = peer();
    EXPECT_EQ(ask(*b, std::string("read 1234 ") + kBrightness), "0x82000010");  // factory value 16
    EXPECT_EQ(ask(*a, std::string("write 1234 ") + kBrightness + " 0x82000064"), "ok");
    EXPECT_EQ(ask(*b, std::string("read 1234 ") + kBrightness), "0x82000064");
    // The other camera of the bus is a camera of its own.
    EXPECT_EQ(ask(*b, "read 5678 0x800"), ask(*peer(), "read 5678 0x800"));

    // Format 7: position and size from one process, the camera's check of them seen by the other.
    const std::string f7 = hexOffset(kFormat7);
    EXPECT_EQ(ask(*a, "write 1234 " + hexOffset(kFormat7 + 0x008) + " 0x00080004"), "ok");
    EXPECT_EQ(ask(*a, "write 1234 " + hexOffset(kFormat7 + 0x00C) + " 0x02800190"), "ok");  // 640 x 400
    EXPECT_EQ(ask(*a, "write 1234 " + hexOffset(kFormat7 + 0x07C) + " 0x40000000"), "ok");  // Setting_1
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // longer than the camera's settle time
    EXPECT_EQ(ask(*b, "read 1234 " + hexOffset(kFormat7 + 0x00C)), "0x02800190");
    EXPECT_EQ(ask(*b, "read 1234 " + hexOffset(kFormat7 + 0x07C)), "0x80000000");  // done, no error flag
    EXPECT_EQ(ask(*b, "read 1234 " + hexOffset(kFormat7 + 0x03C)), "0x0003E800");  // 640 x 400 x 1 byte

    // A look-up table block.
    EXPECT_EQ(ask(*a, "writeblock 1234 " + hexOffset(kLutData) + " 0x11223344 0x55667788 0x99AABBCC"), "ok");
    EXPECT_EQ(ask(*b, "readblock 1234 " + hexOffset(kLutData) + " 3"), "0x11223344 0x55667788 0x99AABBCC");

    // A memory channel saved in one process and restored in another.
    EXPECT_EQ(ask(*a, "write 1234 0x620 0x10000000"), "ok");  // MEM_SAVE_CH 1
    EXPECT_EQ(ask(*a, "write 1234 0x618 0x80000000"), "ok");  // MEMORY_SAVE
    EXPECT_EQ(ask(*a, std::string("write 1234 ") + kBrightness + " 0x82000020"), "ok");
    auto c = peer();  // a process that joins late catches up on everything
    EXPECT_EQ(ask(*c, std::string("read 1234 ") + kBrightness), "0x82000020");
    EXPECT_EQ(ask(*c, "write 1234 0x624 0x10000000"), "ok");  // CUR_MEM_CH 1: restore
    EXPECT_EQ(ask(*a, std::string("read 1234 ") + kBrightness), "0x82000064");
}

TEST_F(SharedBus, AChannelOneProcessHoldsIsRefusedToAnotherUntilItStops) {
    auto a = peer(), b = peer();
    ASSERT_EQ(ask(*a, "start 1234 5"), "channel 5");
    EXPECT_EQ(ask(*b, "start 5678 5"), "error 1450");  // no system resources, as the bus answers
    EXPECT_EQ(ask(*b, "start 5678 any"), "channel 0");
    EXPECT_EQ(ask(*b, "stop 5678"), "ok");
    EXPECT_EQ(ask(*a, "stop 1234"), "ok");
    EXPECT_EQ(ask(*b, "start 5678 5"), "channel 5");
}

TEST_F(SharedBus, TheIrmsRegistersAreTheBussAndWhatAHolderTookGoesWithIt) {
    auto a = peer(), b = peer();
    // Channel 31 is kept for broadcast; nothing else is taken yet.
    ASSERT_EQ(ask(*a, "irm 0x224"), "0xFFFFFFFE");
    ASSERT_EQ(ask(*a, "irm 0x220"), "0x00001333");
    // A takes channel 0 and 100 bandwidth units by compare-swap; B sees them gone and cannot have them.
    EXPECT_EQ(ask(*a, "lock 0x224 2 0xFFFFFFFE 0x7FFFFFFE"), "0xFFFFFFFE");
    EXPECT_EQ(ask(*a, "lock 0x220 2 0x1333 0x12CF"), "0x00001333");
    EXPECT_EQ(ask(*b, "irm 0x224"), "0x7FFFFFFE");
    EXPECT_EQ(ask(*b, "irm 0x220"), "0x000012CF");
    EXPECT_EQ(ask(*b, "lock 0x224 2 0xFFFFFFFE 0x7FFFFFFE"), "0x7FFFFFFE");  // stale: no swap
    EXPECT_EQ(ask(*b, "start 5678 0"), "error 1450");
    // Only the holder gives a channel back: B's mask-swap frees nothing of A's.
    EXPECT_EQ(ask(*b, "lock 0x224 1 0x80000000 0x80000000"), "0x7FFFFFFE");
    EXPECT_EQ(ask(*b, "irm 0x224"), "0x7FFFFFFE");
    // A stream on a channel its process took from the IRM needs nothing more; a stream takes the
    // channel and its bandwidth from the same registers.
    EXPECT_EQ(ask(*a, "lock 0x228 2 0xFFFFFFFF 0xBFFFFFFF"), "0xFFFFFFFF");  // channel 33
    EXPECT_EQ(ask(*a, "start 1234 33"), "channel 33");
    EXPECT_EQ(ask(*b, "start 5678 any"), "channel 1");
    EXPECT_EQ(ask(*a, "irm 0x224"), "0x3FFFFFFE");
    EXPECT_EQ(ask(*a, "irm 0x220"), "0x00000DCF");  // 4915 - 100 - 1280 of B's stream
    EXPECT_EQ(ask(*b, "stop 5678"), "ok");
    EXPECT_EQ(ask(*a, "stop 1234"), "ok");
    EXPECT_EQ(ask(*b, "irm 0x228"), "0xBFFFFFFF");  // still A's until A gives it back
    // A dies: everything it held is free again.
    a->kill(SIGKILL);
    a->wait();
    EXPECT_EQ(ask(*b, "irm 0x224"), "0xFFFFFFFE");
    EXPECT_EQ(ask(*b, "irm 0x228"), "0xFFFFFFFF");
    EXPECT_EQ(ask(*b, "irm 0x220"), "0x00001333");
    EXPECT_EQ(ask(*b, "start 5678 0"), "channel 0");
    // Writes, other registers and unknown operations are refused.
    EXPECT_EQ(ask(*b, "lock 0x21C 2 0x3F 0"), "error 1117");
    EXPECT_EQ(ask(*b, "lock 0x224 4 0 1"), "error 1");
}

TEST_F(SharedBus, ACameraStreamingForOneProcessIsRefusedToAnotherUntilItStopsOrDies) {
    auto a = peer(), b = peer();
    ASSERT_EQ(ask(*a, "start 1234 any"), "channel 0");
    EXPECT_EQ(ask(*b, "start 1234 any"), "error 1450");
    EXPECT_EQ(ask(*b, "start 1234 4"), "error 1450");
    EXPECT_EQ(ask(*b, "start 5678 any"), "channel 1");  // another camera is free to stream
    EXPECT_EQ(ask(*a, "stop 1234"), "ok");
    ASSERT_EQ(ask(*b, "start 1234 any"), "channel 0");
    for (int i = 0; i < 200 && ask(*b, "frames 1234") == "frames 0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(ask(*b, "frames 1234"), "frames 0");
    EXPECT_EQ(ask(*a, "start 1234 any"), "error 1450");
    b->kill(SIGKILL);
    b->wait();
    EXPECT_EQ(ask(*a, "start 1234 any"), "channel 0");
}

TEST_F(SharedBus, AProcessKilledMidWriteOrMidStreamLeavesTheBusUsable) {
    auto a = peer(), b = peer();
    ASSERT_EQ(ask(*a, "write 1234 0x808 0x820000AA"), "ok");  // written before: must survive
    ASSERT_EQ(ask(*a, std::string("hammer 1234 ") + kBrightness), "busy");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    a->kill(SIGKILL);
    a->wait();
    EXPECT_EQ(ask(*b, "read 1234 0x808"), "0x820000AA");
    EXPECT_EQ(ask(*b, std::string("write 1234 ") + kBrightness + " 0x82000033"), "ok");
    EXPECT_EQ(ask(*b, std::string("read 1234 ") + kBrightness), "0x82000033");

    auto s = peer();
    ASSERT_EQ(ask(*s, "start 1234 7"), "channel 7");
    for (int i = 0; i < 200 && ask(*s, "frames 1234") == "frames 0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(ask(*s, "frames 1234"), "frames 0");
    s->kill(SIGKILL);
    s->wait();
    EXPECT_EQ(ask(*b, "start 1234 7"), "channel 7");
    EXPECT_EQ(ask(*b, "read 1234 0x808"), "0x820000AA");
}

TEST_F(SharedBus, HotPlugInOneProcessIsSeenByAnother) {
    auto a = peer(), b = peer();
    ASSERT_EQ(ask(*b, "list"), "1234 5678");
    ASSERT_EQ(ask(*b, "watch"), "ok");
    ASSERT_EQ(ask(*a, "unplug 5678"), "ok");
    EXPECT_EQ(b->readLine(std::chrono::seconds(5)), "removal 5678");
    EXPECT_EQ(b->readLine(std::chrono::seconds(5)), "reset 0");
    EXPECT_EQ(ask(*b, "list"), "1234");
    EXPECT_EQ(ask(*peer(), "list"), "1234");  // a process started now finds it gone too
    EXPECT_EQ(ask(*b, "unplug 5678"), "failed");
    ASSERT_EQ(ask(*a, "replug 5678"), "ok");
    EXPECT_EQ(b->readLine(std::chrono::seconds(5)), "reset 0");
    EXPECT_EQ(b->readLine(std::chrono::seconds(5)), "arrival 5678");
    EXPECT_EQ(ask(*b, "list"), "1234 5678");
}

TEST_F(SharedBus, TwoDescriptionsAreTwoBusesAndAPowerCycleGivesFactoryDefaults) {
    auto a = peer();
    ASSERT_EQ(ask(*a, std::string("write 1234 ") + kBrightness + " 0x82000064"), "ok");
    // The same cameras spelt differently: another description, another bus.
    useBus(R"({"cameras": [{"profile": "colour-f7", "serial": 1234},
                           {"profile": "mono-fixed", "serial": 5678}]})", "other.json");
    auto other = peer();
    EXPECT_EQ(ask(*other, std::string("read 1234 ") + kBrightness), "0x82000010");
    ASSERT_EQ(ask(*other, std::string("write 1234 ") + kBrightness + " 0x82000055"), "ok");
    ASSERT_EQ(ask(*other, "start 1234 3"), "channel 3");
    useBus(R"({"cameras": [{"profile": "colour-f7", "serial": 1234}, {"profile": "mono-fixed", "serial": 5678}]})",
           "again.json");  // the first content again, in another file: the first bus
    auto again = peer();
    EXPECT_EQ(ask(*again, std::string("read 1234 ") + kBrightness), "0x82000064");
    EXPECT_EQ(ask(*again, "start 1234 3"), "channel 3");

    ASSERT_EQ(ask(*a, "watch"), "ok");
    std::string error;
    ASSERT_TRUE(sim::SharedBus::resetConfigured(&error)) << error;
    EXPECT_EQ(a->readLine(std::chrono::seconds(5)), "reset 0");
    EXPECT_EQ(ask(*a, std::string("read 1234 ") + kBrightness), "0x82000010");
    EXPECT_EQ(ask(*other, std::string("read 1234 ") + kBrightness), "0x82000055");  // the other bus: untouched
}

TEST_F(SharedBus, AnUnusableStateFileIsNamedWithTheWayOutAndResetReplacesIt) {
    std::string error;
    const std::string file = sim::SharedBus::configuredPath(&error);
    ASSERT_FALSE(file.empty()) << error;
    ASSERT_EQ(ask(*peer(), std::string("write 1234 ") + kBrightness + " 0x82000064"), "ok");

    struct Case {
        const char* what;
        void (*spoil)(const std::string&);
        const char* message;
    };
    const Case cases[] = {
        {"overwritten", [](const std::string& f) {
             const int fd = ::open(f.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "garbage!", 8, 0), 8);
             ::close(fd);
         }, ": is corrupt or of another version; run 'zyncam sim reset' to start the simulated bus afresh"},
        {"cut short", [](const std::string& f) { ASSERT_EQ(::truncate(f.c_str(), 4096), 0); },
         ": is corrupt or of another version (wrong size); run 'zyncam sim reset' to start the simulated bus afresh"},
        {"open to others", [](const std::string& f) { ASSERT_EQ(::chmod(f.c_str(), 0644), 0); },
         ": belongs to another user or is open to others; run 'zyncam sim reset' to start the simulated bus afresh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil(file);
        EXPECT_EQ(sim::SharedBus::openConfigured(2, {1234, 5678}, &error), nullptr);
        EXPECT_EQ(error, file + c.message);
        EXPECT_EQ(ask(*peer(), "list"), "none");  // no cameras rather than a crash or stale state
        ASSERT_TRUE(sim::SharedBus::resetConfigured(&error)) << error;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ask(*peer(), std::string("read 1234 ") + kBrightness), "0x82000010");
    }
}

// Copies of one camera in one process stand in for processes here: the journal wraps many times.
TEST_F(SharedBus, ACopyFarBehindCatchesUpFromTheSnapshotAfterTheJournalWrapped) {
    std::string error;
    auto bus = sim::SharedBus::openConfigured(2, {1234, 5678}, &error);
    ASSERT_NE(bus, nullptr) << error;
    auto build = [] { return std::move(sim::makeProfileCameras("colour-f7", 1234, nullptr).at(0)); };
    sim::SharedCamera writer(bus, 0, build), late(bus, 0, build);
    std::uint32_t v = 0;
    ASSERT_EQ(late.readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
    const std::uint32_t lut = 0xF0F00000 + kLutData;
    ASSERT_EQ(writer.writeQuadlet(0xFFFF, lut, 0xCAFEF00D), 0u);
    for (std::uint32_t i = 0; i < 200000; ++i) ASSERT_EQ(writer.writeQuadlet(0xFFFF, 0xF0F00800, 0x82000000 | (i & 0xFF)), 0u);
    ASSERT_EQ(late.readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
    EXPECT_EQ(v, 0x82000000u | (199999 & 0xFF));
    ASSERT_EQ(late.readQuadlet(0xFFFF, lut, v), 0u);
    EXPECT_EQ(v, 0xCAFEF00Du);
    sim::SharedCamera fresh(bus, 0, build);
    ASSERT_EQ(fresh.readQuadlet(0xFFFF, lut, v), 0u);
    EXPECT_EQ(v, 0xCAFEF00Du);
}

// A writer that keeps a delayed effect pending (one-push re-triggered every 100 writes, or one that
// never completes) still leaves a snapshot behind before the journal wraps: a late copy catches up.
TEST_F(SharedBus, AJournalThatWrapsWhileEffectsArePendingStillLeavesASnapshot) {
    std::string error;
    auto bus = sim::SharedBus::openConfigured(2, {1234, 5678}, &error);
    ASSERT_NE(bus, nullptr) << error;
    auto build = [] { return std::move(sim::makeProfileCameras("colour-f7", 1234, nullptr).at(0)); };
    for (const auto delay : {std::chrono::microseconds(std::chrono::hours(1)), std::chrono::microseconds(5000)}) {
        SCOPED_TRACE(delay.count());
        sim::SharedCamera writer(bus, 0, build), late(bus, 0, build);
        std::uint32_t v = 0;
        ASSERT_EQ(late.readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
        writer.setOnePushDelay(delay);
        for (std::uint32_t i = 0; i < 2 * sim::SharedBus::kJournalEntries + 10; ++i) {
            if (i % 100 == 0) ASSERT_EQ(writer.writeQuadlet(0xFFFF, 0xF0F0080C, 0x84000000), 0u);  // white balance one-push
            ASSERT_EQ(writer.writeQuadlet(0xFFFF, 0xF0F00800, 0x82000000 | (i & 0xFF)), 0u);
        }
        ASSERT_EQ(late.readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
        EXPECT_EQ(v, 0x82000000u | ((2 * sim::SharedBus::kJournalEntries + 9) & 0xFF));
        ASSERT_EQ(sim::SharedCamera(bus, 0, build).readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
        ASSERT_TRUE(bus->powerCycle());
    }
}

// Counts and locks in the file overwritten with garbage: no crash, and the documented remedy works.
TEST_F(SharedBus, GarbageInACameraAreaFailsRequestsAndResetReplacesTheFile) {
    std::string error;
    auto bus = sim::SharedBus::openConfigured(2, {1234, 5678}, &error);
    ASSERT_NE(bus, nullptr) << error;
    auto build = [] { return std::move(sim::makeProfileCameras("colour-f7", 1234, nullptr).at(0)); };
    {
        sim::SharedCamera writer(bus, 0, build);
        for (std::uint32_t i = 0; i < sim::SharedBus::kJournalEntries + 10; ++i)
            ASSERT_EQ(writer.writeQuadlet(0xFFFF, 0xF0F00800, 0x82000000 | (i & 0xFF)), 0u);
    }
    sim::SharedCameraArea& area = bus->cameraArea(0);
    ASSERT_LT(area.active, 2u);
    area.snapshotWords[area.active] = 0xFFFFFFFFu;
    std::uint32_t v = 0;
    EXPECT_EQ(sim::SharedCamera(bus, 0, build).readQuadlet(0xFFFF, 0xF0F00800, v), 1117u);
    EXPECT_EQ(ask(*peer(), std::string("read 1234 ") + kBrightness), "error 1117");

    std::string replaced;
    ASSERT_TRUE(sim::SharedBus::resetConfigured(&error, &replaced)) << error;
    EXPECT_EQ(replaced, bus->file() + ": holds values no simulated bus writes (damaged)");
    EXPECT_EQ(ask(*peer(), std::string("read 1234 ") + kBrightness), "0x82000010");

    auto again = sim::SharedBus::openConfigured(2, {1234, 5678}, &error);
    ASSERT_NE(again, nullptr) << error;
    std::memset(&again->cameraArea(1).lock, 0xFF, sizeof again->cameraArea(1).lock);
    ASSERT_TRUE(sim::SharedBus::resetConfigured(&error, &replaced)) << error;
    EXPECT_EQ(replaced, bus->file() + ": a camera's lock cannot be taken (damaged, or held by a process that does not let go)");
    EXPECT_EQ(ask(*peer(), "read 5678 0x800"), "0x82000010");
    replaced.clear();
    ASSERT_TRUE(sim::SharedBus::resetConfigured(&error, &replaced)) << error;
    EXPECT_EQ(replaced, "");  // a sound file is power cycled, not replaced
}

// A state file cut short under running programs: their requests fail and they live on.
TEST_F(SharedBus, AStateFileCutShortWhileInUseFailsRequestsInsteadOfKillingThePrograms) {
    std::string error;
    const std::string file = sim::SharedBus::configuredPath(&error);
    for (const off_t length : {off_t{4096}, off_t{0}}) {
        SCOPED_TRACE(length);
        auto a = peer();
        ASSERT_EQ(ask(*a, std::string("write 1234 ") + kBrightness + " 0x82000064"), "ok");
        ASSERT_EQ(::truncate(file.c_str(), length), 0);
        EXPECT_EQ(ask(*a, std::string("read 1234 ") + kBrightness), "error 1117");
        EXPECT_EQ(ask(*a, "read 5678 0x800"), "error 1117");
        a->closeInput();
        EXPECT_EQ(a->wait(), 0);
        ASSERT_TRUE(sim::SharedBus::resetConfigured(&error)) << error;
        EXPECT_EQ(ask(*peer(), std::string("read 1234 ") + kBrightness), "0x82000010");
    }
}

// A holder that stops (SIGSTOP) with a camera's lock taken: the first request waits out the bound, the
// ones after it fail at once instead of waiting it out again, and all goes on once the holder lets go.
TEST_F(SharedBus, AStoppedLockHolderCostsOneBoundNotOnePerAccess) {
    std::string error;
    auto bus = sim::SharedBus::openConfigured(2, {1234, 5678}, &error);
    ASSERT_NE(bus, nullptr) << error;
    auto a = peer();
    ASSERT_EQ(ask(*a, std::string("read 1234 ") + kBrightness), "0x82000010");
    pthread_mutex_t* lock = &bus->cameraArea(0).lock;
    ASSERT_EQ(pthread_mutex_lock(lock), 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ask(*a, std::string("read 1234 ") + kBrightness), "error 121");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::seconds(sim::shared::RobustLock::kBoundSeconds) - std::chrono::milliseconds(100));
    EXPECT_LT(waited, std::chrono::seconds(2 * sim::shared::RobustLock::kBoundSeconds));
    EXPECT_EQ(ask(*a, "read 5678 0x800"), "0x82000010");  // the other camera never waited
    ASSERT_EQ(pthread_mutex_unlock(lock), 0);
    EXPECT_EQ(ask(*a, std::string("read 1234 ") + kBrightness), "0x82000010");
}

// The look-up table's channels share quadlets: two programs setting different channels at once must
// not write back each other's stale copy of the table.
TEST_F(SharedBus, ProgramsSettingDifferentLookUpTableChannelsAtOnceLoseNothing) {
    auto a = peer(), b = peer();
    a->writeLine("lutset 1234 0 40");
    b->writeLine("lutset 1234 1 40");
    EXPECT_EQ(a->readLine().value_or("(no answer)"), "ok");
    EXPECT_EQ(b->readLine().value_or("(no answer)"), "ok");
    auto c = peer();
    EXPECT_EQ(ask(*c, "lutget 1234 0 39"), "same");
    EXPECT_EQ(ask(*c, "lutget 1234 1 39"), "same");
}

TEST_F(SharedBus, APowerCycleWhoseResetterDiedHalfWayIsFinishedByTheNextAccess) {
    std::string error;
    auto bus = sim::SharedBus::openConfigured(2, {1234, 5678}, &error);
    ASSERT_NE(bus, nullptr) << error;
    auto build = [] { return std::move(sim::makeProfileCameras("colour-f7", 1234, nullptr).at(0)); };
    sim::SharedCamera writer(bus, 0, build), reader(bus, 0, build);
    std::uint32_t v = 0;
    ASSERT_EQ(writer.writeQuadlet(0xFFFF, 0xF0F00800, 0x82000064), 0u);
    ASSERT_EQ(reader.readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
    ASSERT_EQ(v, 0x82000064u);
    // The resetter counted the power cycle and died before it emptied the journal.
    __atomic_add_fetch(&bus->cameraArea(0).power, 1, __ATOMIC_ACQ_REL);
    for (sim::SharedCamera* copy : {&reader, &writer}) {
        ASSERT_EQ(copy->readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
        EXPECT_EQ(v, 0x82000010u);  // factory state, not the write from before the power cycle
    }
    sim::SharedCamera fresh(bus, 0, build);
    ASSERT_EQ(fresh.readQuadlet(0xFFFF, 0xF0F00800, v), 0u);
    EXPECT_EQ(v, 0x82000010u);
}

// A camera whose state outgrew the snapshot could never catch a late copy up once its journal wrapped.
TEST(SharedBusSnapshot, EveryBuiltInCameraFitsTheSnapshotAndReadsItBack) {
    for (const std::string& profile : sim::profileNames()) {
        SCOPED_TRACE(profile);
        std::string error;
        auto cameras = sim::makeProfileCameras(profile, 4321, &error);
        ASSERT_FALSE(cameras.empty()) << error;
        std::vector<std::uint32_t> words;
        ASSERT_TRUE(cameras[0]->exportState(words));
        EXPECT_LE(words.size(), sim::SharedBus::kSnapshotWords);
        auto again = sim::makeProfileCameras(profile, 4321, &error);
        EXPECT_TRUE(again[0]->importState(words));
        words.pop_back();
        EXPECT_FALSE(again[0]->importState(words));  // a layout that does not match is refused
    }
}

}  // namespace
