// The recorder and the table of recording entries through which the soak programs reach the core.
#include "coreresults.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include <zyn/vistrel.h>

#include "ui/settings/coreoperations.h"

namespace soak {

namespace {
// Entries 0 to 62 count one code each, and the last also takes every larger one. The array is
// static, so the counters start at zero.
constexpr std::size_t kCodes = 64;
std::array<std::atomic<std::uint64_t>, kCodes> gByCode{};
std::atomic<std::uint64_t> gCalls{0};
std::mutex gMutex;
std::vector<std::string> gUndocumented;
}  // namespace

bool CoreResults::documented(std::uint32_t code) {
    switch (code) {
        case VistrelOk:
        case VistrelAlreadyStarted:
        case VistrelBusTransferFailed:
        case VistrelFailed:
        case VistrelInvalidArgument:
        case VistrelTransferFailed:
        case VistrelDeviceRefused:
        case VistrelIsoStopFailed:
        case VistrelOutOfMemory:
        case VistrelNotSupported:
        case VistrelNotInitialized:
        case VistrelNotStarted:
        case VistrelNoResources:
        case VistrelWrongCamera:
        case VistrelUnknownMode:
        case VistrelCustomImageRejected:
        case VistrelTransferUnsupported:
        case VistrelTransferTimeout:
        case VistrelBufferTooSmall:
            return true;
        default:
            return false;
    }
}

void CoreResults::record(const char* operation, std::uint32_t code) {
    gCalls.fetch_add(1, std::memory_order_relaxed);
    // A result of 200, for instance, lands in entry 63 together with real 63s. Without the cap, a
    // wild code would write outside the array.
    gByCode[code < kCodes ? code : kCodes - 1].fetch_add(1, std::memory_order_relaxed);
    if (documented(code)) return;
    // Documented codes have returned by now, so the usual call touches only the two atomics and no
    // thread waits here.
    std::lock_guard<std::mutex> lock(gMutex);
    gUndocumented.push_back(std::string(operation) + " returned " + std::to_string(code));
}

std::uint64_t CoreResults::calls() {
    return gCalls.load();
}

std::uint64_t CoreResults::failures() {
    return gCalls.load() - gByCode[0].load();
}

std::vector<std::string> CoreResults::takeUndocumented() {
    std::lock_guard<std::mutex> lock(gMutex);
    // The exchange leaves an empty list behind under the lock, so a message is handed out once.
    return std::exchange(gUndocumented, {});
}

std::vector<std::uint64_t> CoreResults::byCode() {
    std::vector<std::uint64_t> out;
    for (const auto& n : gByCode) out.push_back(n.load());
    return out;
}

}  // namespace soak

namespace soak {

namespace {

// The SDK's own table, whose entries the recorders call.
const VistrelCoreOperations& real() {
    // Copied on first use from the SDK itself, not from the installed table, so a recorder can
    // never end up calling itself.
    static const VistrelCoreOperations table = *vistrelGetCoreOperations(ZYN_CORE_OPERATIONS_VERSION);
    return table;
}

// Stands for one entry: calls the SDK's and records the result code of those that return one.
template <auto Entry, const char* Name, typename F>
struct Recorder;
// The specialisation takes the entry's pointer type apart, so that call() has the same signature
// and, being static, fits into the table.
template <auto Entry, const char* Name, typename R, typename... P>
struct Recorder<Entry, Name, R (*)(P...)> {
    static R call(P... args) {
        const R result = (real().*Entry)(args...);
        if constexpr (std::is_same_v<R, VistrelResult>)
            CoreResults::record(Name, static_cast<std::uint32_t>(result));
        return result;
    }
};

// The name needs an array of its own because a string literal cannot be a template argument. Stop
// gives kStop, holding "vistrelStop".
#define ZYN_SOAK_NAME(name) constexpr char k##name[] = "vistrel" #name;
ZYN_CORE_OPERATIONS(ZYN_SOAK_NAME)
#undef ZYN_SOAK_NAME

VistrelCoreOperations recordingTable() {
    VistrelCoreOperations table = real();
#define ZYN_SOAK_RECORD(name) \
    table.name = &Recorder<&VistrelCoreOperations::name, k##name, decltype(table.name)>::call;
    ZYN_CORE_OPERATIONS(ZYN_SOAK_RECORD)
#undef ZYN_SOAK_RECORD
    return table;
}

}  // namespace

void CoreResults::install() {
    // Static because only its address is handed over; the table must outlive this call.
    static const VistrelCoreOperations table = recordingTable();
    settings::setCoreOperations(&table);
}

}  // namespace soak
