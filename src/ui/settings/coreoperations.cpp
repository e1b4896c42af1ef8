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

void setCoreOperations(const CoreOps* table) {
    replacement.store(table, std::memory_order_release);
}

}  // namespace settings
