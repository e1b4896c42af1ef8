// How the settings window, its pages and the GUI context reach the camera core: through the SDK's
// table of core operations (core/coreoperations.h), never by the functions' names, so the GUI library
// works on any SDK that fills the table. An entry the SDK lacks (an SDK without streams has no
// vistrelStop) answers "not supported" (19) through coreCall; callers that must tell a missing
// operation apart ask coreOperation for the entry.
#pragma once

#include "core/coreoperations.h"

namespace settings {

using CoreOps = VistrelCoreOperations;

// The table in use: the SDK's own unless one was put in its place.
const CoreOps& coreOperations();
// Puts a table in the SDK's place (tests that watch or refuse calls); null gives the SDK's back.
// The table must outlive its use.
void setCoreOperations(const CoreOps* table);

// The entry, or null when the table lacks it.
template <typename F>
F coreOperation(F CoreOps::*entry) {
    const CoreOps& table = coreOperations();
    return coreOperationPresent(table, entry) ? table.*entry : nullptr;
}

template <typename... Params, typename... Args>
VistrelResult coreCall(VistrelResult (*CoreOps::*entry)(Params...), Args... args) {
    const auto operation = coreOperation(entry);
    return operation ? operation(args...) : VistrelResult{VistrelNotSupported};
}

// An operation that answers other than with a result code, or `missing` without it.
template <typename R, typename... Params, typename... Args>
R coreCallOr(R missing, R (*CoreOps::*entry)(Params...), Args... args) {
    const auto operation = coreOperation(entry);
    return operation ? operation(args...) : missing;
}

// The register name, or "Unknown" when the SDK has no name table.
inline const char* registerName(std::uint16_t offset) {
    return coreCallOr<const char*>("Unknown", &CoreOps::GetRegisterName, offset);
}

}  // namespace settings
