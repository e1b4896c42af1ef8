/*
 * Keeps one simulated register per processor in a mutex-guarded map keyed by processor and
 * register, so a read returns the last value written there or the power-on default.
 */
#include "sim/driver/processorregisters.h"

#include <sched.h>

#include "driver/abi.h"

namespace sim {

int ProcessorRegisters::currentCpu() {
    const int cpu = sched_getcpu();
    // sched_getcpu returns -1 on failure; processor 0 stands in then.
    return cpu < 0 ? 0 : cpu;
}

os::Status ProcessorRegisters::read(int cpu, std::uint32_t reg, std::uint64_t& value) const {
    if (reg != zyn::abi::kProcessorMiscEnable) return os::status::InvalidParameter;
    std::lock_guard lock(mutex_);
    auto it = written_.find({cpu, reg});
    value = it != written_.end() ? it->second : kMiscEnableDefault;
    return os::status::Success;
}

os::Status ProcessorRegisters::write(int cpu, std::uint32_t reg, std::uint64_t value) {
    if (reg != zyn::abi::kProcessorMiscEnable) return os::status::InvalidParameter;
    std::lock_guard lock(mutex_);
    written_[{cpu, reg}] = value;
    return os::status::Success;
}

}  // namespace sim
