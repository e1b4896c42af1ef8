/*
 * Exercises the mailslot from both ends: a server object that owns the slot and reads, and senders
 * in this process, in threads or in helper processes that reach it by name. Records travel through
 * a shared ring, so the tests cover sizes and order, blocking and overlapped reads, a full ring,
 * and listeners or senders that die midway. Most tests use the same slot name, so each server has
 * to be gone before the next one can be created. Helpers report by printed lines, which also serve
 * to order the steps between processes.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <thread>
#include <vector>

#include "burstrecord.h"
#include "childprocess.h"
#include "os/mailslotclient.h"
#include "os/mailslotring.h"
#include "os/mailslotserver.h"

using namespace std::chrono_literals;
namespace st = os::status;

namespace {
const std::string kSlot = "\\\\.\\mailslot\\12345678";

// The bytes rise from the seed and wrap at 256, so seed 3 gives 3, 4, 5 and so on. Records with
// different seeds differ at every position, which shows up a mix-up or a shift.
std::vector<unsigned char> record(std::uint32_t size, unsigned char seed) {
    std::vector<unsigned char> r(size);
    for (std::uint32_t i = 0; i < size; ++i) r[i] = static_cast<unsigned char>(seed + i);
    return r;
}
}  // namespace

TEST(Mailslot, RecordsArriveWholeAndInOrderWithTheirSizes) {
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    // count starts at 9 so that the zero expected below must have been written by info().
    std::uint32_t next = 0, count = 9;
    ASSERT_EQ(server.info(&next, &count), st::Success);
    EXPECT_EQ(next, os::MailslotServer::kNoMessage);
    EXPECT_EQ(count, 0u);

    // The list holds an ordinary record, the smallest ones including an empty one, and the largest
    // allowed. An empty record still counts as a message, hence the count of 4 below.
    const std::uint32_t sizes[] = {424, 1, 0, os::MailslotServer::kMaxMessageSize};
    for (std::uint32_t i = 0; i < 4; ++i) {
        auto r = record(sizes[i], static_cast<unsigned char>(i));
        EXPECT_EQ(os::mailslotSend(kSlot, r.data(), sizes[i]), st::Success);
    }
    std::vector<unsigned char> big(os::MailslotServer::kMaxMessageSize + 1);
    EXPECT_EQ(os::mailslotSend(kSlot, big.data(), static_cast<std::uint32_t>(big.size())),
              st::InvalidParameter);

    ASSERT_EQ(server.info(&next, &count), st::Success);
    // next is the size of the record at the head, not a total.
    EXPECT_EQ(next, 424u);
    EXPECT_EQ(count, 4u);

    // A short buffer leaves the record queued.
    unsigned char small[16];
    std::uint32_t got = 0;
    EXPECT_EQ(server.read(small, sizeof small, &got, 0ms), st::InsufficientBuffer);
    for (std::uint32_t i = 0; i < 4; ++i) {
        // The 0xEE filling makes bytes that were reported but not written stand out from the
        // rising pattern after the cut to got.
        std::vector<unsigned char> buf(600, 0xEE);
        ASSERT_EQ(server.read(buf.data(), static_cast<std::uint32_t>(buf.size()), &got, 1000ms), st::Success);
        EXPECT_EQ(got, sizes[i]);
        buf.resize(got);
        EXPECT_EQ(buf, record(sizes[i], static_cast<unsigned char>(i)));
    }
    auto begin = std::chrono::steady_clock::now();
    // All four records are consumed by now, so the read has to sit out its whole time-out.
    EXPECT_EQ(server.read(small, sizeof small, &got, 30ms), st::SemTimeout);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 30ms);
}

TEST(Mailslot, NamesNeedThePrefixAndCompareWithoutCase) {
    os::MailslotServer server;
    EXPECT_EQ(server.create("12345678"), st::InvalidParameter);
    // The prefix alone names no slot.
    EXPECT_EQ(server.create("\\\\.\\mailslot\\"), st::InvalidParameter);
    ASSERT_EQ(server.create("\\\\.\\MailSlot\\Bus"), st::Success);
    EXPECT_TRUE(os::mailslotHasListener("\\\\.\\mailslot\\bus"));
    auto r = record(424, 7);
    EXPECT_EQ(os::mailslotSend("\\\\.\\mailslot\\BUS", r.data(), 424), st::Success);
    std::uint32_t got = 0;
    std::vector<unsigned char> buf(424);
    EXPECT_EQ(server.read(buf.data(), 424, &got, 1000ms), st::Success);
    EXPECT_EQ(buf, r);
}

TEST(Mailslot, SendingWithNobodyListeningDropsTheRecordAndSaysSo) {
    auto r = record(424, 1);
    EXPECT_FALSE(os::mailslotHasListener(kSlot));
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::FileNotFound);
    {
        os::MailslotServer server;
        ASSERT_EQ(server.create(kSlot), st::Success);
        // This record is never read. It goes away with the server at the end of the block, and the
        // count of 0 for the next listener shows that it did not carry over.
        EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);
    }
    // Closed: the sender's cached view of the slot must not keep accepting records.
    EXPECT_FALSE(os::mailslotHasListener(kSlot));
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::FileNotFound);
    // A new listener starts empty and gets what is sent from now on.
    os::MailslotServer again;
    ASSERT_EQ(again.create(kSlot), st::Success);
    std::uint32_t next = 0, count = 0;
    again.info(&next, &count);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);
    again.info(&next, &count);
    EXPECT_EQ(count, 1u);
}

TEST(Mailslot, OverlappedReadCompletesThroughTheCallersEvent) {
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    os::Event event(os::EventReset::Manual);
    os::Overlapped ov(&event);
    std::array<unsigned char, 424> buf{};
    std::uint32_t got = 0;
    // With nothing queued the read stays pending, and buf and ov must stay alive until it
    // completes.
    ASSERT_EQ(server.read(buf.data(), 424, &got, &ov), st::IoPending);
    EXPECT_EQ(server.overlappedResult(ov, &got, false), st::IoIncomplete);
    EXPECT_EQ(event.wait(20ms), os::WaitResult::TimedOut);

    auto r = record(424, 3);
    std::thread sender([&] { EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success); });
    EXPECT_EQ(event.wait(5000ms), os::WaitResult::Signalled);
    sender.join();
    EXPECT_EQ(server.overlappedResult(ov, &got, false), st::Success);
    EXPECT_EQ(got, 424u);
    EXPECT_TRUE(std::equal(r.begin(), r.end(), buf.begin()));

    // A record already waiting completes the read at once, event included.
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 100), st::Success);
    // The event is still set from the first read, as it resets by hand, so the proof of this
    // completion lies in the Success status and the 100 bytes.
    EXPECT_EQ(server.read(buf.data(), 424, &got, &ov), st::Success);
    EXPECT_EQ(got, 100u);
    EXPECT_TRUE(event.isSet());
}

TEST(Mailslot, AReaderMayFreeItsBlockAndEventAsSoonAsItSawTheCompletion) {
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    auto r = record(424, 2);
    // Many rounds give the race between completion and freeing a chance to show; even rounds wait
    // on the event and odd rounds poll the block.
    for (int i = 0; i < 300; ++i) {
        auto event = std::make_unique<os::Event>(os::EventReset::Manual);
        auto ov = std::make_unique<os::Overlapped>(event.get());
        std::array<unsigned char, 424> buf{};
        std::uint32_t got = 0;
        os::Status s = server.read(buf.data(), 424, &got, ov.get());
        ASSERT_TRUE(s == st::IoPending || s == st::Success);
        std::thread sender([&] { os::mailslotSend(kSlot, r.data(), 424); });
        if (i % 2 == 0) {
            ASSERT_EQ(event->wait(5000ms), os::WaitResult::Signalled);
        } else {
            while (!ov->completed()) std::this_thread::yield();  // a poller sees it with the event set
            EXPECT_TRUE(event->isSet());
        }
        ASSERT_EQ(server.overlappedResult(*ov, &got, false), st::Success);
        // Both are freed before the join, while the sender may still be running. The block goes
        // first because it was built on a pointer to the event.
        ov.reset();  // the completing thread may still be inside complete(); the sanitizers watch
        event.reset();
        sender.join();
        server.read(buf.data(), 424, &got, 0ms);  // the record of a read that completed at once
    }
}

TEST(Mailslot, OverlappedReadEndsOnTheReadTimeOutOnCancelAndOnClose) {
    os::MailslotServer server;
    // The time-out given at creation also governs overlapped reads, so this one ends by itself
    // after about 40 ms.
    ASSERT_EQ(server.create(kSlot, 40ms), st::Success);
    os::Event event(os::EventReset::Manual);
    os::Overlapped ov(&event);
    std::array<unsigned char, 424> buf{};
    std::uint32_t got = 0;
    ASSERT_EQ(server.read(buf.data(), 424, &got, &ov), st::IoPending);
    EXPECT_EQ(event.wait(5000ms), os::WaitResult::Signalled);
    EXPECT_EQ(server.overlappedResult(ov, &got, true), st::SemTimeout);

    // Without a time-out, the next read can end just by a record, a cancel or a close; the 50 ms
    // wait shows that the old limit no longer applies.
    ASSERT_EQ(server.setReadTimeout(os::kInfinite), st::Success);
    ASSERT_EQ(server.read(buf.data(), 424, &got, &ov), st::IoPending);
    EXPECT_EQ(event.wait(50ms), os::WaitResult::TimedOut);
    EXPECT_EQ(server.cancelIo(), st::Success);
    EXPECT_EQ(server.overlappedResult(ov, &got, false), st::OperationAborted);

    // One reader cancels its own read before freeing its buffer; the other's read stays.
    {
        os::Overlapped mine;
        std::array<unsigned char, 424> myBuf{};
        // mine is queued ahead of ov, so the record sent later reaches buf only if the cancel
        // really took mine out of the queue.
        ASSERT_EQ(server.read(myBuf.data(), 424, &got, &mine), st::IoPending);
        ASSERT_EQ(server.read(buf.data(), 424, &got, &ov), st::IoPending);
        EXPECT_EQ(server.cancelIo(mine), st::Success);
        // The read has already ended, so there is nothing left to cancel.
        EXPECT_EQ(server.cancelIo(mine), st::NotFound);
        EXPECT_EQ(server.overlappedResult(mine, &got, false), st::OperationAborted);
    }
    auto r = record(424, 4);
    ASSERT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);
    // The true waits for the completion, which may come a little after the send has returned.
    EXPECT_EQ(server.overlappedResult(ov, &got, true), st::Success);
    EXPECT_TRUE(std::equal(r.begin(), r.end(), buf.begin()));

    // Closing must finish the pending read as aborted, otherwise its owner would wait forever on a
    // slot that is gone.
    ASSERT_EQ(server.read(buf.data(), 424, &got, &ov), st::IoPending);
    server.close();
    EXPECT_EQ(server.overlappedResult(ov, &got, false), st::OperationAborted);
    EXPECT_EQ(server.read(buf.data(), 424, &got, &ov), st::InvalidHandle);
}

TEST(Mailslot, AFullRingCostsOneBoundedWaitThenDropsUntilTheListenerReads) {
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    auto r = record(424, 9);
    // Nobody reads during this loop, so every send takes one more place until none is left.
    for (std::uint32_t i = 0; i < os::MailslotRing::kCapacity; ++i) {
        ASSERT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success) << i;
    }
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::SemTimeout);
    auto waited = std::chrono::steady_clock::now() - begin;
    // The 5 ms allow for small differences in timing between the wait and this clock.
    EXPECT_GE(waited, os::MailslotClient::kSpaceWait - 5ms);
    begin = std::chrono::steady_clock::now();
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::SemTimeout);
    // The first time-out has marked the listener as stalled, so a further send must fail without
    // paying the wait again; half of it is a clear dividing line.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, os::MailslotClient::kSpaceWait / 2);
    EXPECT_EQ(server.dropped(), 2u);  // the listener can tell it lost them

    std::array<unsigned char, 424> buf{};
    std::uint32_t got = 0;
    // One read frees one place and the next send fills it, which leaves the ring full again for
    // the waiting sender below.
    ASSERT_EQ(server.read(buf.data(), 424, &got, 0ms), st::Success);
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);

    // A sender waiting on the full ring gets in as soon as the listener reads.
    std::thread sender([&] { EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success); });
    // The pause lets the thread reach its wait on the full ring. If it starts late, it finds the
    // place already freed and the test still passes.
    std::this_thread::sleep_for(20ms);
    ASSERT_EQ(server.read(buf.data(), 424, &got, 0ms), st::Success);
    sender.join();
}

TEST(Mailslot, SlotFilesArePrivateToTheUser) {
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    std::string base;
    ASSERT_EQ(os::MailslotServer::slotBase(kSlot, base), st::Success);
    for (const char* suffix : {".lock", ".ring"}) {
        struct stat s {};
        ASSERT_EQ(::stat((base + suffix).c_str(), &s), 0) << suffix;
        EXPECT_EQ(s.st_mode & 0777, 0600u) << suffix;
    }
}

TEST(Mailslot, OneListenerPerNameUntilItClosesOrItsProcessDies) {
    os::MailslotServer here;
    {
        ChildProcess listener({helperPath(), "slot-listen", kSlot});
        // The helper prints its create status, so reading the line also proves that the slot is
        // taken before this process tries for it.
        ASSERT_EQ(listener.readLine(), "0");
        EXPECT_EQ(here.create(kSlot), st::AlreadyExists);
        EXPECT_TRUE(os::mailslotHasListener(kSlot));
        // End of input lets the helper return from main, which destroys its server and gives the
        // name up.
        listener.closeInput();
        EXPECT_EQ(listener.wait(), 0);
    }
    ASSERT_EQ(here.create(kSlot), st::Success);
    os::MailslotServer second;
    EXPECT_EQ(second.create(kSlot), st::AlreadyExists);  // also within one process
    {
        ChildProcess listener({helperPath(), "slot-listen", kSlot});
        // Even when refused, the helper goes on waiting for its stdin to end; the ChildProcess
        // destructor sees to that.
        EXPECT_EQ(listener.readLine(), std::to_string(st::AlreadyExists));
    }
    here.close();

    ChildProcess listener({helperPath(), "slot-listen", kSlot});
    ASSERT_EQ(listener.readLine(), "0");
    auto r = record(424, 5);
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);
    // SIGKILL lets no destructor run, so the helper has no chance to close its slot.
    listener.kill(SIGKILL);
    EXPECT_EQ(listener.wait(), 128 + SIGKILL);
    // Its ring is left behind with the listening mark on; the senders must see through it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(os::mailslotHasListener(kSlot));
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::FileNotFound);
    ASSERT_EQ(here.create(kSlot), st::Success);
    EXPECT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);
    std::array<unsigned char, 424> buf{};
    std::uint32_t got = 0, next = 0, count = 0;
    ASSERT_EQ(here.read(buf.data(), 424, &got, 1000ms), st::Success);
    here.info(&next, &count);
    EXPECT_EQ(count, 0u);  // nothing of the dead listener's ring came along
}

TEST(Mailslot, ASenderThatDiedInsideItsSlotDoesNotStopTheRing) {
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    // The helper takes a place in the ring and exits without filling it, so that place lies ahead
    // of the record sent below.
    ChildProcess dead({helperPath(), "slot-reserve-and-die", kSlot});
    ASSERT_EQ(dead.wait(), 0);  // reaped: a zombie would still count as alive
    auto r = record(424, 11);
    ASSERT_EQ(os::mailslotSend(kSlot, r.data(), 424), st::Success);
    std::vector<unsigned char> buf(424);
    std::uint32_t got = 0;
    // The long time-out leaves room for the reader to find out that the owner of the unfilled
    // place is dead and to move past it.
    ASSERT_EQ(server.read(buf.data(), 424, &got, 10000ms), st::Success);
    EXPECT_EQ(buf, r);
    std::uint32_t next = 0, count = 9;
    server.info(&next, &count);
    // The abandoned place must not linger as a message either.
    EXPECT_EQ(count, 0u);
}

TEST(Mailslot, BurstFromFourSenderProcessesArrivesWithoutLossTearOrReordering) {
    constexpr std::uint32_t kSenders = 4;
    constexpr std::uint32_t kPerSender = 25'000;
    os::MailslotServer server;
    ASSERT_EQ(server.create(kSlot), st::Success);
    std::vector<std::unique_ptr<ChildProcess>> senders;
    for (std::uint32_t i = 0; i < kSenders; ++i) {
        senders.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            helperPath(), "slot-send", kSlot, std::to_string(i), std::to_string(kPerSender)}));
        ASSERT_TRUE(senders.back()->started());
    }
    std::array<std::uint32_t, kSenders> expected{};
    std::uint32_t received = 0, torn = 0, reordered = 0, wrongSize = 0;
    // Larger than a burst record, so that one somewhat too long is counted as wrongSize instead of
    // failing the read.
    std::array<unsigned char, 512> buf{};
    while (received < kSenders * kPerSender) {
        std::uint32_t got = 0;
        os::Status s = server.read(buf.data(), static_cast<std::uint32_t>(buf.size()), &got, 10000ms);
        // Ten seconds of silence end the loop, so lost records show as a short count rather than a
        // hang.
        if (s != st::Success) break;
        ++received;
        std::uint32_t sender = 0, seq = 0;
        if (got != kBurstRecordSize) {
            ++wrongSize;
        } else if (!checkBurstRecord(buf.data(), sender, seq) || sender >= kSenders) {
            ++torn;
        } else if (seq != expected[sender]++) {
            ++reordered;
            expected[sender] = seq + 1;
        }
    }
    EXPECT_EQ(received, kSenders * kPerSender);
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(wrongSize, 0u);
    EXPECT_EQ(reordered, 0u);
    // The second number counts failed sends, so the 0 shows that no sender gave up on a full ring.
    // The line waits in the pipe until it is read here.
    for (auto& s : senders) EXPECT_EQ(s->readLine(), "done " + std::to_string(kPerSender) + " 0");
    // expected is one past the last number seen, so a final record 24999 leaves 25000.
    for (std::uint32_t i = 0; i < kSenders; ++i) EXPECT_EQ(expected[i], kPerSender) << "sender " << i;
}
