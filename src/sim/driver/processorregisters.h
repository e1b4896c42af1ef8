// A simulated model-specific register file per processor. Requests act on the processor the calling
// thread runs on, as the real driver's do; nothing written here reaches the machine's processors.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

#include "os/status.h"

namespace sim {

class ProcessorRegisters {
  public:
    // The miscellaneous-enable register's value at power-on; bit 25 is the enhanced halt state.
    static constexpr std::uint64_t kMiscEnableDefault = 0x0000000002850089ull;
    static constexpr std::uint64_t kEnhancedHaltBit = 1ull << 25;

    // InvalidParameter for a register the simulated processor does not have.
    os::Status read(int cpu, std::uint32_t reg, std::uint64_t& value) const;
    os::Status write(int cpu, std::uint32_t reg, std::uint64_t value);
    static int currentCpu();

  private:
    mutable std::mutex mutex_;
    std::map<std::pair<int, std::uint32_t>, std::uint64_t> written_;
};

}  // namespace sim
