// The logging page's ring: order after wrapping, counters kept in step with what the ring holds,
// the limit's bounds, and the filter.
#include <gtest/gtest.h>

#include "core/events/zynmessagemanager.h"
#include "ui/pages/messagelogfilter.h"
#include "ui/pages/messagelogring.h"

namespace {

// Exercises the in-memory log ring and its kind filter directly, with no reader threads or bus
// slots involved. Records built here differ mainly in their value and kind, so a test can tell
// from the value which ones survived. Each ring test adds records, then compares two views of the
// same state: the per-kind counters and the snapshot, which lists what is held from oldest to
// newest. The filter test stands alone and asks only which kinds are accepted.
BusEventRecord read(std::uint32_t value, BusEventKind kind = BusEventRead) {
    return ZYNMessageManager::registerRecord(kind, "cam", 1234, 0, 1, 0xF0F00800, value, 0);
}

TEST(MessageLogRing, AfterWrappingTheOldestRecordComesFirst) {
    MessageLogRing ring(3);
    for (std::uint32_t i = 1; i <= 5; ++i) ring.add(read(i));
    const auto counters = ring.counters();
    EXPECT_EQ(counters[MessageLogRing::Total], 3);
    EXPECT_EQ(counters[MessageLogRing::Reads], 3);
    const auto held = ring.snapshot();
    ASSERT_EQ(held.size(), 3u);
    // Five adds into three places overwrite values 1 and 2, so the snapshot runs 3, 4, 5 even
    // though the newest records sit in reused places.
    EXPECT_EQ(held[0].body.transfer.value, 3u);
    EXPECT_EQ(held[1].body.transfer.value, 4u);
    EXPECT_EQ(held[2].body.transfer.value, 5u);
}

TEST(MessageLogRing, OverwrittenRecordsLeaveTheirKindsCounter) {
    MessageLogRing ring(2);
    BusEventRecord reset{};
    reset.kind = BusEventReset;
    ring.add(reset);
    ring.add(read(1, BusEventWrite));
    ring.add(read(2, BusEventReadBlock));  // replaces the reset
    auto c = ring.counters();
    EXPECT_EQ(c[MessageLogRing::Resets], 0);
    EXPECT_EQ(c[MessageLogRing::Writes], 1);
    EXPECT_EQ(c[MessageLogRing::Reads], 1);
    // The evicted write and the arriving block write share one counter, which drops and rises
    // again and so stays at 1.
    ring.add(read(3, BusEventWriteBlock));  // replaces the write
    c = ring.counters();
    EXPECT_EQ(c[MessageLogRing::Writes], 1);
    EXPECT_EQ(c[MessageLogRing::Reads], 1);
    EXPECT_EQ(c[MessageLogRing::Total], 2);
    // The sum starts at Reads to leave Total out; every held record must belong to exactly one
    // kind counter for the two to agree.
    int sum = 0;
    for (int k = MessageLogRing::Reads; k < MessageLogRing::CounterCount; ++k) sum += c[k];
    EXPECT_EQ(sum, c[MessageLogRing::Total]);
}

TEST(MessageLogRing, ResetLimitClampsAndEmpties) {
    MessageLogRing ring;
    EXPECT_EQ(ring.limit(), 15000);
    EXPECT_EQ(ring.megabytes(), 6);
    ring.add(read(1));
    struct Case {
        std::int32_t asked, kept;
    };
    // Requests below 1 are raised to 1 and those above 500000 lowered to it. The return value is
    // the limit really applied, which callers must use instead of the one they asked for.
    for (Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{600000, 500000}, Case{42, 42}}) {
        EXPECT_EQ(ring.resetLimit(c.asked), c.kept) << c.asked;
        EXPECT_EQ(ring.limit(), c.kept);
        EXPECT_EQ(ring.counters()[MessageLogRing::Total], 0);
        EXPECT_TRUE(ring.snapshot().empty());
    }
    // A ring of one keeps the newest record.
    ring.resetLimit(0);
    ring.add(read(7));
    ring.add(read(8));
    ASSERT_EQ(ring.snapshot().size(), 1u);
    EXPECT_EQ(ring.snapshot()[0].body.transfer.value, 8u);
}

TEST(MessageLogRing, ClearEmptiesAndRefillsFromTheStart) {
    MessageLogRing ring(3);
    // The fourth add has already wrapped, so clearing must reset the ring's position as well as
    // its counters.
    for (std::uint32_t i = 1; i <= 4; ++i) ring.add(read(i));
    ring.clear();
    EXPECT_EQ(ring.counters(), MessageLogRing::Counters{});
    ring.add(read(9));
    ASSERT_EQ(ring.snapshot().size(), 1u);
    EXPECT_EQ(ring.snapshot()[0].body.transfer.value, 9u);
}

TEST(MessageLogFilter, EachBoxCoversItsKinds) {
    MessageLogFilter filter;
    for (std::uint32_t kind = 0; kind <= BusEventWriteBlock; ++kind) EXPECT_TRUE(filter.accepts(kind));
    // A kind number beyond the known ones is refused even with all boxes checked.
    EXPECT_FALSE(filter.accepts(9));
    filter.set(MessageLogRing::Writes, false);
    EXPECT_FALSE(filter.accepts(BusEventWrite));
    EXPECT_FALSE(filter.accepts(BusEventWriteBlock));
    EXPECT_TRUE(filter.accepts(BusEventRead));
    EXPECT_TRUE(filter.accepts(BusEventReadBlock));
    filter.set(MessageLogRing::Errors, false);
    EXPECT_FALSE(filter.accepts(BusEventError));
    EXPECT_TRUE(filter.accepts(BusEventRemoval));
}

}  // namespace
