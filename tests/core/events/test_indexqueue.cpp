/*
 * Exercises a fixed-capacity first-in, first-out queue of 32-bit values, both through its results
 * and through the raw contents of its slots. A reset has to succeed before a push is accepted; it
 * sets the capacity and the value that marks a free slot. The helper copies slots in array order,
 * not queue order, so the tests can see where a push landed and that a pop puts the free-slot
 * value back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/events/indexqueue.h"

namespace {
// The output of a refused peek or pop. It is separate from the free-slot value given to reset,
// although a test may choose the same number for both.
constexpr uint32_t kNone = 0xFFFFFFFFu;

std::vector<uint32_t> entries(const IndexQueue& q) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < q.capacity(); ++i) out.push_back(q.entryAt(i));
    return out;
}
}  // namespace

TEST(IndexQueue, NeverResetHoldsNothing) {
    IndexQueue q;
    EXPECT_EQ(q.count(), 0);
    EXPECT_FALSE(q.push(1));
    uint32_t out = 5;
    EXPECT_FALSE(q.peek(out));
    EXPECT_EQ(out, kNone);
    out = 5;
    EXPECT_FALSE(q.pop(out));
    EXPECT_EQ(out, kNone);
}

TEST(IndexQueue, ResetBelowOneIsRefusedAndChangesNothing) {
    IndexQueue q;
    ASSERT_TRUE(q.reset(2, 77));
    ASSERT_TRUE(q.push(4));
    // An entry is queued before the refused resets, so a reset that cleared first and checked
    // afterwards would lose the 4.
    EXPECT_FALSE(q.reset(0, 1));
    EXPECT_FALSE(q.reset(-3, 1));
    EXPECT_EQ(q.capacity(), 2);
    uint32_t out = 0;
    EXPECT_TRUE(q.pop(out));
    EXPECT_EQ(out, 4u);
}

TEST(IndexQueue, ThreeEntriesFillInOrderRefuseAFourthAndEmptyBack) {
    IndexQueue q;
    ASSERT_TRUE(q.reset(3, 0xEEEEu));
    EXPECT_EQ(entries(q), (std::vector<uint32_t>{0xEEEE, 0xEEEE, 0xEEEE}));
    // The pushes land in slots 1, 2 and then 0, so the third one also covers the wrap at the end
    // of the array.
    EXPECT_TRUE(q.push(7));
    EXPECT_TRUE(q.push(8));
    EXPECT_TRUE(q.push(9));
    EXPECT_FALSE(q.push(10));
    EXPECT_EQ(q.count(), 3);
    // The first push lands one place after the reset tail.
    EXPECT_EQ(entries(q), (std::vector<uint32_t>{9, 7, 8}));

    uint32_t out = 0;
    for (uint32_t want : {7u, 8u, 9u}) {
        EXPECT_TRUE(q.pop(out));
        EXPECT_EQ(out, want);
    }
    EXPECT_FALSE(q.pop(out));
    EXPECT_EQ(out, kNone);  // not the empty value
    EXPECT_EQ(entries(q), (std::vector<uint32_t>{0xEEEE, 0xEEEE, 0xEEEE}));
}

TEST(IndexQueue, SingleEntryQueue) {
    IndexQueue q;
    ASSERT_TRUE(q.reset(1, kNone));
    EXPECT_TRUE(q.push(5));
    EXPECT_FALSE(q.push(6));
    uint32_t out = 0;
    EXPECT_TRUE(q.peek(out));
    EXPECT_EQ(out, 5u);
    EXPECT_EQ(q.count(), 1);
    EXPECT_TRUE(q.pop(out));
    EXPECT_EQ(out, 5u);
    EXPECT_FALSE(q.pop(out));
    EXPECT_EQ(out, kNone);
}

TEST(IndexQueue, WrapsAroundKeepingFifoOrder) {
    IndexQueue q;
    ASSERT_TRUE(q.reset(4, kNone));
    uint32_t next = 0, expected = 0, out = 0;
    // Round one pushes 4 values and the other nine push 3, because one entry stays behind each
    // time. That makes 31 pushes, and the start moves three slots on per round, so the wrap falls
    // at different places.
    for (int round = 0; round < 10; ++round) {
        while (q.push(next)) ++next;
        EXPECT_EQ(q.count(), 4);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(q.pop(out));
            EXPECT_EQ(out, expected++);
        }
    }
    while (q.pop(out)) EXPECT_EQ(out, expected++);
    EXPECT_EQ(expected, next);
}

TEST(IndexQueue, ResetEmptiesAndRefillsWithTheNewEmptyValue) {
    IndexQueue q;
    ASSERT_TRUE(q.reset(4, 1));
    q.push(10);
    q.push(11);
    ASSERT_TRUE(q.reset(2, 3));  // smaller: the array is kept
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(entries(q), (std::vector<uint32_t>{3, 3}));
    ASSERT_TRUE(q.reset(6, 9));  // larger: a new array
    EXPECT_EQ(entries(q), std::vector<uint32_t>(6, 9));
    for (uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(q.push(i));
    EXPECT_FALSE(q.push(6));
}
