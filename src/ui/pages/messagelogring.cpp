/*
 * Fills a fixed array in write order and wraps at the limit, with one mutex guarding the array,
 * the write index and the counts. The total rises until it equals the limit; from then on each add
 * takes the overwritten record out of its count before counting the new one. Resizing empties the
 * ring, so records that must survive it have to be copied with a snapshot first.
 */
#include "ui/pages/messagelogring.h"

#include <algorithm>
#include <new>

MessageLogRing::MessageLogRing(std::int32_t limit) {
    resetLimit(limit);
}

// Runs with the mutex already held. The array is built aside and swapped in, so limit_ changes
// only once the memory exists: 15000 that does not fit is tried as 13500, then 12150.
void MessageLogRing::allocate(std::int32_t limit) {
    for (;;) {
        try {
            std::vector<BusEventRecord> fresh(static_cast<std::size_t>(limit));
            records_.swap(fresh);
            limit_ = limit;
            return;
        } catch (const std::bad_alloc&) {
            // A smaller ring is better than none; one record always fits.
            limit = std::max<std::int32_t>(1, static_cast<std::int32_t>(limit * 0.9));
        }
    }
}

std::int32_t MessageLogRing::resetLimit(std::int32_t limit) {
    limit = std::clamp(limit, 1, kMaxLimit);
    std::lock_guard lock(mutex_);
    records_.clear();
    records_.shrink_to_fit();  // the old ring goes before the new one is taken
    allocate(limit);
    writeIndex_ = 0;
    counters_ = {};
    return limit_;
}

// Old records stay in their slots but no longer count: with Total at 0, snapshot copies nothing
// and add subtracts nothing for the slot it overwrites.
void MessageLogRing::clear() {
    std::lock_guard lock(mutex_);
    writeIndex_ = 0;
    counters_ = {};
}

// CounterCount lies one past the last counter, so callers test for it before indexing. Records of
// unknown kinds count in Total alone.
MessageLogRing::Counter MessageLogRing::counterOf(std::uint32_t kind) {
    switch (kind) {
        case BusEventReset:
            return Resets;
        case BusEventArrival:
            return Arrivals;
        case BusEventRemoval:
            return Removals;
        case BusEventError:
            return Errors;
        case BusEventImage:
            return Images;
        case BusEventRead:
        case BusEventReadBlock:
            return Reads;
        case BusEventWrite:
        case BusEventWriteBlock:
            return Writes;
        default:
            return CounterCount;
    }
}

void MessageLogRing::add(const BusEventRecord& record) {
    std::lock_guard lock(mutex_);
    BusEventRecord& slot = records_[static_cast<std::size_t>(writeIndex_)];
    // When full, the slot still holds the oldest record, whose kind must be read before the copy
    // below. With a limit of 3 holding read, write, read, an added image takes Reads from 2 to 1
    // and Images from 0 to 1, and Total stays 3.
    if (counters_[Total] == limit_) {
        const Counter old = counterOf(slot.kind);
        if (old != CounterCount) --counters_[old];
    } else {
        ++counters_[Total];
    }
    const Counter now = counterOf(record.kind);
    if (now != CounterCount) ++counters_[now];
    slot = record;
    if (++writeIndex_ == limit_) writeIndex_ = 0;
}

std::int32_t MessageLogRing::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

MessageLogRing::Counters MessageLogRing::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

std::int32_t MessageLogRing::megabytes() const {
    // limit() takes the mutex itself, so it must not be held here. The product is formed in 64
    // bits, and the division rounds down to whole millions of bytes.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(limit()) * BUS_EVENT_RECORD_SIZE / 1000000);
}

std::vector<BusEventRecord> MessageLogRing::snapshot() const {
    std::lock_guard lock(mutex_);
    std::vector<BusEventRecord> out;
    const std::int32_t count = counters_[Total];
    out.reserve(static_cast<std::size_t>(count));
    // Not yet wrapped: slot 0 is the oldest; wrapped: the slot about to be overwritten is.
    std::int32_t index = count < limit_ ? 0 : writeIndex_;
    // With a limit of 4, a full ring and the write index at 1, the slots are copied in the order
    // 1, 2, 3, 0.
    for (std::int32_t i = 0; i < count; ++i) {
        out.push_back(records_[static_cast<std::size_t>(index)]);
        if (++index == limit_) index = 0;
    }
    return out;
}
