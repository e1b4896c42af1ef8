// The camera core's operations as one table (vistrelGetCoreOperations): the contract between the SDK
// library, which fills it, and the libraries built over it (the GUI library calls the core only
// through it). Entries keep their places; a new operation is added at the end and raises the version.
// A caller tests an entry with coreOperationPresent: a table filled by an older or smaller SDK is
// shorter, and an SDK without an operation (one without streams) leaves its entry null.
#pragma once

#include <cstddef>
#include <cstdint>

#include <zyn/vistrel.h>

#include "os/namedmutex.h"

#define ZYN_CORE_OPERATIONS_VERSION 2u

// X(name) for each entry, in table order; each entry is the function vistrel<name>.
#define ZYN_CORE_OPERATIONS(X) \
    X(EnumerateCameras) X(InitializeFromSerialNumber) X(GetCameraInfo) X(StartLockNext) \
    X(StartLockLatest) X(StartCustomImageLockNext) X(StartCustomImageLockLatest) X(StartWithMode) \
    X(Restart) X(StartCustomImage) X(Stop) X(SetBusSpeeds) \
    X(GetBusSpeeds) X(GetColorProcessingMethod) X(SetColorProcessingMethod) X(GetMemoryChannel) \
    X(SaveToMemoryChannel) X(RestoreFromMemoryChannel) X(GetFirmwareVersionText) X(GetFirmwareBuildTimeText) \
    X(GetDriverName) X(GetDriverVersion) X(RegisterBusCallback) X(UnregisterBusCallback) \
    X(GetRegisterName) X(GetBusEventErrorText) X(GetBusLoadError) X(SaveToRegistry) \
    X(RestoreFromRegistry) X(ReadRegister) X(WriteRegister) X(ReadRegisterBlock) \
    X(WriteRegisterBlock) X(QueryProperty) X(QueryPropertyAbs) X(GetProperty) \
    X(GetPropertyAbs) X(SetProperty) X(SetPropertyAbs) X(BroadcastAllProperties) \
    X(QueryTrigger) X(GetTrigger) X(SetTrigger) X(FireSoftwareTrigger) \
    X(QueryCameraPower) X(GetCameraPower) X(SetCameraPower) X(QueryLookUpTable) \
    X(EnableLookUpTable) X(GetLookUpTableChannel) X(SetLookUpTableChannel) X(IsVideoModeSupported) \
    X(CheckVideoModeBandwidth) X(GetVideoModeAndFrameRate) X(SetVideoModeAndFrameRate) X(GetCustomImageInfo) \
    X(GetCustomImageModeRecord) X(SetCustomImageSettings) X(GetCustomImageSettings) X(QueryCustomImage) \
    X(SetSensorFilters) X(EnableSensorFilters) X(ReadPhyRegister) X(GetC1EStatus) \
    X(GetTopologyMap) X(GetNodeDetails)

struct VistrelCoreOperations {
    std::uint32_t version;  // ZYN_CORE_OPERATIONS_VERSION of the library that filled the table
    std::uint32_t size;     // the bytes it filled: entries beyond are absent
#define ZYN_CORE_OPERATION_ENTRY(name) decltype(&vistrel##name) name;
    ZYN_CORE_OPERATIONS(ZYN_CORE_OPERATION_ENTRY)
#undef ZYN_CORE_OPERATION_ENTRY
    // Version 2. Not an operation: the SDK's named-mutex states, which a library with its own copy of
    // the OS layer shares (os::shareNamedMutexStates), so the process has one lock per name.
    os::NamedMutexStateOpener (*namedMutexStates)();
};

// True when the table holds the entry and it is set.
template <typename F>
bool coreOperationPresent(const VistrelCoreOperations& table, F VistrelCoreOperations::*entry) {
    const auto* base = reinterpret_cast<const unsigned char*>(&table);
    const auto* at = reinterpret_cast<const unsigned char*>(&(table.*entry));
    return static_cast<std::size_t>(at - base) + sizeof(F) <= table.size && table.*entry != nullptr;
}
