// Holds a slot of the process's message manager for a test and reads records from it, with a bound
// on every wait so that a lost record fails the test instead of hanging it. The slot is closed on
// destruction (which also ends a read still pending), so a failing test leaves no slot behind.
#pragma once

#include <chrono>
#include <optional>

#include "core/events/zynmessagemanager.h"
#include "os/sync.h"

namespace coretest {

class SlotReader {
  public:
    SlotReader(ZYNMessageManager& manager, std::uint32_t serial)
        : manager_(manager), serial_(serial), created_(manager.createSlot(serial)) {}
    ~SlotReader() {
        if (created_ == 0) manager_.closeSlot(serial_);
    }
    SlotReader(const SlotReader&) = delete;
    SlotReader& operator=(const SlotReader&) = delete;

    // The result of creating the slot: 0, or 8.
    std::uint32_t created() const { return created_; }

    // The next record, or nothing when none arrives within `bound`. A read left pending on time-out
    // carries over to the next call.
    std::optional<BusEventRecord> next(std::chrono::milliseconds bound = std::chrono::milliseconds(3000)) {
        if (!pending_) {
            if (manager_.readSlot(serial_, &record_, &ov_) != 0) return std::nullopt;
            pending_ = true;
        }
        if (ov_.wait(bound) != os::WaitResult::Signalled) return std::nullopt;
        pending_ = false;
        if (ov_.status() != os::status::Success) return std::nullopt;
        return record_;
    }

  private:
    ZYNMessageManager& manager_;
    std::uint32_t serial_;
    std::uint32_t created_;
    os::Event event_{os::EventReset::Manual};
    os::Overlapped ov_{&event_};
    BusEventRecord record_{};
    bool pending_ = false;
};

}  // namespace coretest
