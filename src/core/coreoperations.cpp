/*
 * Fills the constant operation table from the same macro list that declares its entries, so both
 * keep one order; the argument of vistrelGetCoreOperations is ignored.
 */
#include "core/coreoperations.h"

namespace {

constexpr VistrelCoreOperations kCoreOperations = {
    ZYN_CORE_OPERATIONS_VERSION,
    sizeof(VistrelCoreOperations),
#define ZYN_CORE_OPERATION_VALUE(name) &vistrel##name,
    ZYN_CORE_OPERATIONS(ZYN_CORE_OPERATION_VALUE)
#undef ZYN_CORE_OPERATION_VALUE
    &os::namedMutexStates,
};

}  // namespace

const VistrelCoreOperations* vistrelGetCoreOperations(std::uint32_t) {
    return &kCoreOperations;
}
