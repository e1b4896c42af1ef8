// The logging page's ring of bus event records: a bounded array filled by the reader threads, with
// the counts by kind kept in step with what the ring holds. When full, the oldest record gives way.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include <zyn/vistrel.h>

class MessageLogRing {
  public:
    static constexpr std::int32_t kDefaultLimit = 15000;
    static constexpr std::int32_t kMaxLimit = 500000;

    enum Counter { Total, Reads, Writes, Resets, Arrivals, Removals, Errors, Images, CounterCount };
    using Counters = std::array<std::int32_t, CounterCount>;

    explicit MessageLogRing(std::int32_t limit = kDefaultLimit);

    // Frees the ring and allocates `limit` records (clamped to 1..500000; shrunk by 0.9 while the
    // allocation fails); empties it. Returns the limit in force.
    std::int32_t resetLimit(std::int32_t limit);
    // Empties the ring and zeroes the counters; the records stay allocated.
    void clear();

    // Any thread. Stores the record at the write index, replacing the oldest one when full.
    void add(const BusEventRecord& record);

    std::int32_t limit() const;
    Counters counters() const;
    // Megabytes the ring takes, as the page shows it.
    std::int32_t megabytes() const;
    // Copies of the held records, oldest first.
    std::vector<BusEventRecord> snapshot() const;

    // The counter a record of `kind` goes to; CounterCount for unknown kinds.
    static Counter counterOf(std::uint32_t kind);

  private:
    void allocate(std::int32_t limit);

    mutable std::mutex mutex_;
    std::vector<BusEventRecord> records_;
    std::int32_t limit_ = 0;
    std::int32_t writeIndex_ = 0;  // next slot to fill
    Counters counters_{};          // counters_[Total] is the number of records held
};
