// Which kinds of record the logging page keeps: set on the window thread from the filter boxes,
// read by the reader threads at receipt, so no reader ever touches a control.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "ui/pages/messagelogring.h"

class MessageLogFilter {
  public:
    MessageLogFilter() {
        for (auto& f : shown_) f.store(true, std::memory_order_relaxed);
    }
    // counter: one of MessageLogRing's kind counters (Reads to Images).
    void set(MessageLogRing::Counter counter, bool shown) {
        if (counter > MessageLogRing::Total && counter < MessageLogRing::CounterCount)
            shown_[counter].store(shown, std::memory_order_relaxed);
    }
    bool shown(MessageLogRing::Counter counter) const {
        return counter > MessageLogRing::Total && counter < MessageLogRing::CounterCount &&
               shown_[counter].load(std::memory_order_relaxed);
    }
    // False for kinds above WRBLOCK.
    bool accepts(std::uint32_t kind) const { return shown(MessageLogRing::counterOf(kind)); }

  private:
    std::array<std::atomic<bool>, MessageLogRing::CounterCount> shown_;
};
