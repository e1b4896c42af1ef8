// Processors and memory: process and system affinity masks (64 processors at most, as the core's
// masks are 64-bit), the calling thread's affinity and ideal processor, the current processor, and
// the available physical memory.
#pragma once

#include <cstdint>
#include <optional>

#include "os/status.h"

namespace os {

using AffinityMask = std::uint64_t;

// The system mask holds every online processor; the process mask the processors the process may
// run on. Failure: GenFailure.
Status processAffinityMasks(AffinityMask* processMask, AffinityMask* systemMask);
// Applies to every thread of the process, as the kernel's process mask does; InvalidParameter for
// an empty mask or one outside the system mask.
Status setProcessAffinityMask(AffinityMask mask);
// The calling thread's mask; returns the previous one, 0 on failure.
AffinityMask setThreadAffinityMask(AffinityMask mask);

constexpr std::uint32_t kMaximumProcessors = 64;
constexpr std::uint32_t kIdealProcessorFailed = 0xFFFFFFFFu;
// Sets the calling thread's ideal processor and returns the previous one; kMaximumProcessors
// only asks. The scheduler here has no such hint, so it is kept per thread for whoever asks.
std::uint32_t setThreadIdealProcessor(std::uint32_t processor);

// The processor the calling thread runs on now.
std::uint32_t currentProcessor();
std::uint32_t processorCount();

// Bytes of physical memory available to new allocations. ZYN_AVAILABLE_MEMORY (bytes) or the
// override below replace the system's figure, so tests can stage a small machine.
std::uint64_t availablePhysicalMemory();
void setAvailablePhysicalMemoryOverride(std::optional<std::uint64_t> bytes);

}  // namespace os
