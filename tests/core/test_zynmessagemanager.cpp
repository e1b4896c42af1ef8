// The message manager: the record codec, the client slot table, the sending switch, and records
// between processes (a listener in one process, register traffic in another; one listener per slot).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "core/events/zynmessagemanager.h"
#include "core/zyncamerareg.h"
#include "os/registry.h"
#include "sim/driver/testbus.h"
#include "sim/support/fakecamera.h"
#include "support/peerprocess.h"
#include "support/slotreader.h"

using namespace std::chrono_literals;

namespace {

// Tests run in parallel processes that share the machine's slots, so each test listens on serial
// numbers of its own.

BusEventRecord fromHex(const std::string& hex) {
    // Two hex digits make one byte, in memory order. A short text leaves the remaining bytes zero,
    // surplus text is ignored, and a lone last digit is dropped because the loop needs a complete
    // pair.
    BusEventRecord r{};
    auto* bytes = reinterpret_cast<unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r && 2 * i + 1 < hex.size(); ++i)
        bytes[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return r;
}

// Fields are read byte by byte at fixed offsets, so the checks pin the record's layout in memory
// and not just its member names. The top byte is widened before its shift, since a value of 0x80
// or more shifted by 24 would not fit a signed int. Bytes 34 12 00 00 give 0x1234.
std::uint32_t le32(const BusEventRecord& r, std::size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(&r);
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t le16(const BusEventRecord& r, std::size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(&r);
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// The text is used as a C string, so the record must hold a NUL after it.
const char* textAt(const BusEventRecord& r, std::size_t at) {
    return reinterpret_cast<const char*>(&r) + at;
}

// Each test gets a fresh fixture, whose reference keeps the manager alive for the test's duration.
// When the last user goes the manager is destroyed, which is why tests can expect exact slot
// counts.
class MessageManager : public ::testing::Test {
  protected:
    ZYNSingletonRef<ZYNMessageManager> manager;
};

TEST(BusEventRecordCodec, RegisterRecordsCarryTheirFieldsAtTheirOffsets) {
    struct Row {
        BusEventKind kind;
        std::uint32_t result;
        const char* status;
    };
    const Row rows[] = {{BusEventRead, 0, "Success"},
                        {BusEventWrite, 121, "Busy"},
                        {BusEventReadBlock, 8, "Problem"},
                        {BusEventWriteBlock, 31, "Problem"}};
    // Result 0 reads as Success and 121 as Busy, while the two other codes, 8 and 31, both give
    // Problem.
    for (const Row& row : rows) {
        const BusEventRecord r = ZYNMessageManager::registerRecord(row.kind, "Lumetra LM-1394", 1234, 2, 0x3F,
                                                                   0xF0F00800, 0xABCD, row.result);
        EXPECT_EQ(le32(r, 0), row.kind);
        EXPECT_STREQ(textAt(r, 4), "Lumetra LM-1394");
        // The name field starts at 4 and takes 128 bytes, so the first number behind it lies at 4
        // + 128 = 132.
        EXPECT_EQ(le32(r, 132), 1234u);
        EXPECT_EQ(le32(r, 136), 2u);
        EXPECT_EQ(le32(r, 140), 0x3Fu);
        EXPECT_EQ(le32(r, 144), 0xF0F00800u);
        EXPECT_EQ(le32(r, 148), 0xABCDu);
        EXPECT_STREQ(textAt(r, 152), row.status);
    }
}

TEST(BusEventRecordCodec, LongCameraNameIsCutTo127CharactersPlusNul) {
    const std::string name(200, 'n');
    const BusEventRecord r = ZYNMessageManager::registerRecord(BusEventRead, name.c_str(), 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(std::string(textAt(r, 4)), std::string(127, 'n'));
    EXPECT_EQ(textAt(r, 4)[127], '\0');
    EXPECT_EQ(le32(r, 132), 1u);  // the serial number behind the name is untouched
}

TEST(BusEventRecordCodec, ImageRecordCarriesLocalTimeWords) {
    const BusEventRecord r =
        ZYNMessageManager::imageRecord("Orna", 9, BusEventTime{13, 5, 7, 42}, 77, 307200, 1, 4);
    EXPECT_EQ(le32(r, 0), BusEventImage);
    EXPECT_EQ(le32(r, 144), 77u);
    EXPECT_EQ(le32(r, 148), 307200u);
    // The four time values are 16-bit words from offset 152 on, the same place where a register
    // record keeps its status text. The kind at offset 0 tells a reader which of the two it has.
    EXPECT_EQ(le16(r, 152), 13);
    EXPECT_EQ(le16(r, 154), 5);
    EXPECT_EQ(le16(r, 156), 7);
    EXPECT_EQ(le16(r, 158), 42);
}

TEST(BusEventRecordCodec, SlotNamesAreThePrefixAndTheNumber) {
    EXPECT_EQ(ZYNMessageManager::slotName(1234), "\\\\.\\mailslot\\1234");
    EXPECT_EQ(ZYNMessageManager::slotName(999999999), "\\\\.\\mailslot\\999999999");
}

TEST_F(MessageManager, ImageSentAtALocalTimeArrivesWithThatTime) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61011, kSerialB = 61012, kSerialC = 61013;
    // The reader has to exist before the send, because a record sent while nobody listens is
    // dropped.
    coretest::SlotReader reader(*manager, kSerialA);
    ASSERT_EQ(reader.created(), 0u);
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 6;
    local.tm_mday = 14;
    local.tm_hour = 13;
    local.tm_min = 5;
    local.tm_sec = 7;
    // A negative value lets mktime work out whether daylight saving time applies on that date. A
    // fixed 0 could move the hour by one in some time zones.
    local.tm_isdst = -1;
    const std::time_t t = std::mktime(&local);
    // File time counts 100-nanosecond units from 1601, and 11644473600 is the number of seconds
    // from there to 1970. One second is 10000000 units and one millisecond is 10000, so the last
    // term adds the 42 ms expected below.
    const std::uint64_t fileTime =
        (static_cast<std::uint64_t>(t) + 11644473600ull) * 10000000ull + 42 * 10000ull;
    manager->sendImage("Orna OR-2", kSerialA, fileTime, 5, 1000, 0, 3);
    auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, BusEventImage);
    EXPECT_EQ(r->body.image.time.hour, 13);
    EXPECT_EQ(r->body.image.time.minute, 5);
    EXPECT_EQ(r->body.image.time.second, 7);
    EXPECT_EQ(r->body.image.time.millisecond, 42);
    EXPECT_EQ(r->body.image.sequenceNumber, 5u);
    EXPECT_EQ(manager->closeSlot(kSerialA), 0u);
}

TEST_F(MessageManager, ClosingTheMiddleOfThreeKeepsTheOrderAndTheOthersWork) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61021, kSerialB = 61022, kSerialC = 61023;
    ASSERT_EQ(manager->createSlot(kSerialA), 0u);
    ASSERT_EQ(manager->createSlot(kSerialB), 0u);
    coretest::SlotReader reader(*manager, kSerialC);
    ASSERT_EQ(reader.created(), 0u);
    EXPECT_EQ(manager->slotCount(), 3);
    EXPECT_EQ(manager->closeSlot(kSerialB), 0u);
    // The entry behind the closed one moves up, so A, B, C becomes A, C. Closing B again gives 8,
    // just as for a serial number that never had a slot.
    EXPECT_EQ(manager->slotSerials(), (std::vector<std::uint32_t>{kSerialA, kSerialC}));
    EXPECT_EQ(manager->closeSlot(kSerialB), 8u);
    EXPECT_EQ(manager->closeSlot(61999), 8u);
    EXPECT_EQ(manager->slotCount(), 2);

    // C now stands one place earlier in the table, and traffic must still reach its reader.
    manager->sendRead("c", kSerialC, 0, 1, 0xF0F00400, 0x11, 0);
    auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.transfer.camera.serialNumber, kSerialC);

    BusEventRecord buffer{};
    os::Event event(os::EventReset::Manual);
    os::Overlapped ov(&event);
    // Reading a closed slot is refused through the return value; the buffer and the event are
    // there only to make the call complete.
    EXPECT_EQ(manager->readSlot(kSerialB, &buffer, &ov), 8u);
    EXPECT_EQ(manager->closeSlot(kSerialA), 0u);
    // C is still open through its reader, so one slot is left.
    EXPECT_EQ(manager->slotCount(), 1);
}

TEST_F(MessageManager, SendingSwitchOffSendsNothing) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61031, kSerialB = 61032, kSerialC = 61033;
    coretest::SlotReader reader(*manager, kSerialA);
    ASSERT_EQ(reader.created(), 0u);
    manager->setSendingEnabled(false);
    // The values tell the two sends apart. If the first record to arrive carries 2, the write of 1
    // was not queued ahead of it, and no wait for silence is needed.
    manager->sendWrite("a", kSerialA, 0, 1, 0xF0F00800, 1, 0);
    manager->setSendingEnabled(true);
    manager->sendWrite("a", kSerialA, 0, 1, 0xF0F00800, 2, 0);
    auto r = reader.next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.transfer.value, 2u);
    EXPECT_EQ(manager->closeSlot(kSerialA), 0u);
}

TEST(SendingSwitch, OnByDefaultOffThroughTheRegistryOrTheEnvironment) {
    const char* tmp = std::getenv("ZYN_TEST_TMP");
    const std::string file =
        std::string(tmp != nullptr ? tmp : "/tmp") + "/sendingswitch-" + std::to_string(getpid()) + ".reg";
    // The process id in the file name keeps parallel test processes from sharing these settings.
    setenv("ZYN_REGISTRY_USER", file.c_str(), 1);
    // An inherited variable would override the registry and hide the default that is checked next.
    unsetenv(ZYNMessageManager::kSendingEnvironment);
    EXPECT_TRUE(ZYNMessageManager::sendingConfigured());

    const auto hkcu = os::Hive::CurrentUser;
    // The stored value is a disable flag, so 1 turns sending off.
    ASSERT_EQ(os::Registry::setDword(hkcu, ZYNMessageManager::kSettingsKey,
                                     ZYNMessageManager::kSendingDisableValue, 1),
              0u);
    EXPECT_FALSE(ZYNMessageManager::sendingConfigured());
    setenv(ZYNMessageManager::kSendingEnvironment, "1", 1);  // the environment decides over the registry
    EXPECT_TRUE(ZYNMessageManager::sendingConfigured());
    // The registry now permits sending while the environment forbids it, which checks the
    // precedence in the opposite direction too.
    os::Registry::setDword(hkcu, ZYNMessageManager::kSettingsKey, ZYNMessageManager::kSendingDisableValue, 0);
    setenv(ZYNMessageManager::kSendingEnvironment, "0", 1);
    EXPECT_FALSE(ZYNMessageManager::sendingConfigured());
    unsetenv(ZYNMessageManager::kSendingEnvironment);
    EXPECT_TRUE(ZYNMessageManager::sendingConfigured());
    unsetenv("ZYN_REGISTRY_USER");
    std::remove(file.c_str());
}

TEST_F(MessageManager, ListenerThatAppearsAfterAnUnheardSendGetsTheNextRecord) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61041, kSerialB = 61042, kSerialC = 61043;
    manager->sendRead("a", kSerialB, 0, 1, 0xF0F00400, 1, 0);  // nobody listens: dropped, and remembered
    coretest::SlotReader reader(*manager, kSerialB);
    ASSERT_EQ(reader.created(), 0u);
    // The remembered lack of a listener must not suppress this send, now that the slot exists in
    // the same process.
    manager->sendRead("a", kSerialB, 0, 1, 0xF0F00400, 2, 0);
    auto r = reader.next(1000ms);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.transfer.value, 2u);
    EXPECT_EQ(manager->closeSlot(kSerialB), 0u);
}

// --- between processes ---

const char* peer() {
    return ZYN_SLOTPEER;
}

TEST_F(MessageManager, ListenerProcessReceivesThisProcesssRegisterTraffic) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61051, kSerialB = 61052, kSerialC = 61053;
    coretest::PeerProcess listener({peer(), "listen", std::to_string(kSerialC), "3"});
    ASSERT_TRUE(listener.started());
    // Traffic may start only after READY, or the first records could be sent before the slot
    // exists. The argument 3 matches the three register calls below.
    ASSERT_EQ(listener.line(), "READY");

    sim::TestBus bus(simtest::cameras(simtest::FakeCamera::make(sim::DeviceKind::ImageClass, kSerialC)));
    ZYNCameraReg reg;
    reg.setDevicePath(bus.path(0).c_str());
    reg.setNodeId(bus.nodeId(0));
    // Quadlet offsets are relative to this base, so 0x400 is reported as 0xF0F00400. The block
    // read below passes its address in full.
    reg.setCommandBase(0xF0F00000);
    reg.setCameraName(std::string(200, 'x').c_str());
    reg.setSerialNumber(kSerialC);
    reg.setBusIndex(1);
    std::uint32_t value = 0, block[50] = {};
    ASSERT_TRUE(reg.ReadQuadlet(0x400, &value));
    ASSERT_TRUE(reg.WriteQuadlet(0x804, 0x1234, true));
    // The result is not asserted because this read is expected to fail: its record must still
    // arrive, with status Problem and the quadlet count 50 as its value.
    reg.ReadBlock(0xF0F00800, 0xFFFF, block, 50);

    const BusEventKind kinds[] = {BusEventRead, BusEventWrite, BusEventReadBlock};
    const std::uint32_t offsets[] = {0xF0F00400, 0xF0F00804, 0xF0F00800};
    const std::uint32_t values[] = {0x80000400, 0x1234, 50};
    const char* statuses[] = {"Success", "Success", "Problem"};
    for (int i = 0; i < 3; ++i) {
        auto line = listener.line();
        ASSERT_TRUE(line) << "record " << i;
        const BusEventRecord r = fromHex(*line);
        EXPECT_EQ(le32(r, 0), kinds[i]);
        EXPECT_EQ(std::string(textAt(r, 4)), std::string(127, 'x'));
        EXPECT_EQ(le32(r, 132), kSerialC);
        EXPECT_EQ(le32(r, 136), 1u);
        // The record carries only the low six bits of the node id.
        EXPECT_EQ(le32(r, 140), bus.nodeId(0) & 0x3Fu);
        EXPECT_EQ(le32(r, 144), offsets[i]);
        EXPECT_EQ(le32(r, 148), values[i]);
        EXPECT_STREQ(textAt(r, 152), statuses[i]);
    }
    EXPECT_EQ(listener.wait(), 0);
}

TEST_F(MessageManager, ThisProcessReceivesAnotherProcesssTraffic) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61061, kSerialB = 61062, kSerialC = 61063;
    coretest::SlotReader reader(*manager, kSerialA);
    ASSERT_EQ(reader.created(), 0u);
    coretest::PeerProcess sender({peer(), "traffic", std::to_string(kSerialA)});
    ASSERT_EQ(sender.line(), "DONE");
    const BusEventKind kinds[] = {BusEventRead, BusEventWrite, BusEventReadBlock};
    for (BusEventKind kind : kinds) {
        auto r = reader.next();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, kind);
        EXPECT_STREQ(r->body.transfer.camera.name, "Tessaline TS-11 peer");
        EXPECT_EQ(r->body.transfer.camera.busNumber, 2);
    }
    EXPECT_EQ(sender.wait(), 0);
    EXPECT_EQ(manager->closeSlot(kSerialA), 0u);
}

TEST_F(MessageManager, SecondListenerIsRefusedUntilTheFirstClosesOrDies) {
    [[maybe_unused]] constexpr std::uint32_t kSerialA = 61071, kSerialB = 61072, kSerialC = 61073;
    ASSERT_EQ(manager->createSlot(kSerialB), 0u);
    {
        // The peer prints the result of its attempt to create the slot: 8 while this process holds
        // it, 0 once it has been closed.
        coretest::PeerProcess second({peer(), "try", std::to_string(kSerialB)});
        EXPECT_EQ(second.line(), "8");
    }
    ASSERT_EQ(manager->closeSlot(kSerialB), 0u);
    {
        coretest::PeerProcess second({peer(), "try", std::to_string(kSerialB)});
        EXPECT_EQ(second.line(), "0");
    }

    coretest::PeerProcess first({peer(), "hold", std::to_string(kSerialB)});
    ASSERT_EQ(first.line(), "READY");
    EXPECT_EQ(manager->createSlot(kSerialB), 8u);
    // A refused creation must leave no entry in the table.
    EXPECT_EQ(manager->slotCount(), 0);
    // SIGKILL gives the peer no chance to close its slot, so the slot has to become free through
    // the death of its owner. The wait makes sure the process is gone before the next attempt.
    first.signal(SIGKILL);
    first.wait();
    EXPECT_EQ(manager->createSlot(kSerialB), 0u);

    // The roles are now swapped: this process is the owner and the peer is refused.
    coretest::PeerProcess third({peer(), "hold", std::to_string(kSerialB)});
    EXPECT_EQ(third.line(), "REFUSED 8");
    EXPECT_EQ(manager->closeSlot(kSerialB), 0u);
}

}  // namespace

namespace {

TEST_F(MessageManager, ListenerInAnotherProcessIsHeardWithinTheRecheckTime) {
    [[maybe_unused]] constexpr std::uint32_t kSerial = 61081;
    manager->sendRead("a", kSerial, 0, 1, 0xF0F00400, 0, 0);  // nobody listens: remembered as unheard
    coretest::PeerProcess listener({peer(), "listen", std::to_string(kSerial), "1"});
    ASSERT_EQ(listener.line(), "READY");
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::string> line;
    // Sends are repeated because a slot remembered as unheard may be skipped for a while. Each
    // round waits up to 10 ms for the listener's line, so the loop gives up after roughly a
    // second, while the check below demands less than 400 ms.
    for (std::uint32_t i = 1; i <= 100 && !line; ++i) {
        manager->sendRead("a", kSerial, 0, 1, 0xF0F00400, i, 0);
        line = listener.line(10ms);
    }
    ASSERT_TRUE(line);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_EQ(listener.wait(), 0);
}

TEST_F(MessageManager, ProcessStartedWithSendingOffSendsNothing) {
    [[maybe_unused]] constexpr std::uint32_t kSerial = 61091;
    coretest::SlotReader reader(*manager, kSerial);
    ASSERT_EQ(reader.created(), 0u);
    // The peer inherits the variable when it starts, so it is set just before and removed right
    // after; the second peer must start without it.
    setenv(ZYNMessageManager::kSendingEnvironment, "0", 1);
    coretest::PeerProcess quiet({peer(), "traffic", std::to_string(kSerial)});
    unsetenv(ZYNMessageManager::kSendingEnvironment);
    EXPECT_EQ(quiet.line(), "DONE");
    EXPECT_EQ(quiet.wait(), 0);
    // The peer has already exited here, so nothing more can be sent during the 300 ms of silence.
    EXPECT_FALSE(reader.next(300ms));
    // The same command without the variable is the control: it shows that the silence came from
    // the switch and not from a broken slot or peer.
    coretest::PeerProcess heard({peer(), "traffic", std::to_string(kSerial)});
    EXPECT_EQ(heard.line(), "DONE");
    EXPECT_TRUE(reader.next());
}

}  // namespace

namespace {

TEST_F(MessageManager, SendsFromManyThreadsAllArriveInEachThreadsOrder) {
    [[maybe_unused]] constexpr std::uint32_t kSerial = 61101;
    constexpr std::uint32_t kThreads = 4, kEach = 5000;
    coretest::SlotReader reader(*manager, kSerial);
    ASSERT_EQ(reader.created(), 0u);
    std::vector<std::thread> senders;
    senders.reserve(kThreads);
    for (std::uint32_t t = 0; t < kThreads; ++t)
        senders.emplace_back([&, t] {
            // The register offset carries the thread number and the value carries the running
            // count, so the receiver can check each sender's order separately.
            for (std::uint32_t i = 0; i < kEach; ++i) manager->sendWrite("m", kSerial, 0, 1, t, i, 0);
        });
    std::vector<std::uint32_t> next(kThreads, 0);
    std::uint32_t received = 0, outOfOrder = 0;
    while (received < kThreads * kEach) {
        auto r = reader.next();
        // A lost record ends the loop when the reader comes back empty, and the count below then
        // reports the loss.
        if (!r) break;
        const std::uint32_t t = r->body.transfer.registerOffset;
        if (t >= kThreads || r->body.transfer.value != next[t]) ++outOfOrder;
        // Expectation resumes from the value received, so one gap counts once: if 7 is due and 9
        // arrives, that is one error and 10 is expected next. A repeated record is counted as out
        // of order too.
        if (t < kThreads) next[t] = r->body.transfer.value + 1;
        ++received;
    }
    // Joining comes before the checks and also after an early break, since destroying a joinable
    // thread would terminate the process.
    for (auto& s : senders) s.join();
    EXPECT_EQ(received, kThreads * kEach);
    EXPECT_EQ(outOfOrder, 0u);
}

}  // namespace
