#include "ui/settings/coreoperations.h"

#include <atomic>

namespace settings {

namespace {
std::atomic<const CoreOps*> replacement{nullptr};
// What an SDK that gives no table offers: nothing.
constexpr CoreOps kNoOperations{};
}  // namespace

const CoreOps& coreOperations() {
    if (const CoreOps* table = replacement.load(std::memory_order_acquire)) return *table;
    static const CoreOps* const sdk = vistrelGetCoreOperations(ZYN_CORE_OPERATIONS_VERSION);
    return sdk ? *sdk : kNoOperations;
}

namespace {
// A library built with this file carries its own copy of the OS layer; from its loading on, that
// copy takes the SDK's named-mutex states, so the process has one "ZYNSingletonMutex" and not two
// locks that wait on each other.
[[maybe_unused]] const bool sharesNamedMutexes = [] {
    const CoreOps& table = coreOperations();
    if (!coreOperationPresent(table, &CoreOps::namedMutexStates)) return false;
    os::shareNamedMutexStates(table.namedMutexStates());
    return true;
}();
}  // namespace

void setCoreOperations(const CoreOps* table) {
    replacement.store(table, std::memory_order_release);
}

}  // namespace settings
