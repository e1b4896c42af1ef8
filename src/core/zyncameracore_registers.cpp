// The core operations on registers, bus callbacks and bus error texts.
#include <zyn/vistrel.h>

#include "core/buseventerrortext.h"
#include "core/events/zynmessagequeue.h"
#include "core/zyncameracontext.h"
#include "core/zyncamerareg.h"

// The context is checked before the pointer, so a context without a register part gives
// VistrelNotInitialized even when value is null. ReadQuadlet answers with a bool, so a lock that
// could not be had and a driver error both come back as VistrelFailed.
VistrelResult vistrelReadRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t* value) {
    ZYNCameraReg* reg = contextRegisters(ctx);
    if (reg == nullptr) return VistrelNotInitialized;
    if (value == nullptr) return VistrelInvalidArgument;
    return reg->ReadQuadlet(offset, value) ? VistrelOk : VistrelFailed;
}

VistrelResult vistrelWriteRegister(ZYNCameraContext* ctx, uint32_t offset, uint32_t value, bool broadcast) {
    ZYNCameraReg* reg = contextRegisters(ctx);
    if (reg == nullptr) return VistrelNotInitialized;
    // A broadcast to a USB camera is refused before any request is made; a plain write goes on for
    // every device kind.
    if (broadcast && contextDeviceKind(ctx) == VistrelDeviceKindUsb) return VistrelNotSupported;
    return reg->WriteQuadlet(offset, value, broadcast) ? VistrelOk : VistrelFailed;
}

// The address here is absolute, not an offset from the command base. ReadBlock's code is passed on
// unchanged, so the caller can tell a driver timeout from other failures, and ReadBlock itself
// refuses a null buffer.
VistrelResult vistrelReadRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow, uint16_t addressHigh,
                                       uint32_t* buffer, uint32_t quadlets) {
    ZYNCameraReg* reg = contextRegisters(ctx);
    if (reg == nullptr) return VistrelNotInitialized;
    return reg->ReadBlock(addressLow, addressHigh, buffer, quadlets);
}

VistrelResult vistrelWriteRegisterBlock(ZYNCameraContext* ctx, uint32_t addressLow, uint16_t addressHigh,
                                        const uint32_t* buffer, uint32_t quadlets) {
    ZYNCameraReg* reg = contextRegisters(ctx);
    if (reg == nullptr) return VistrelNotInitialized;
    return reg->WriteBlock(addressLow, addressHigh, buffer, quadlets);
}

VistrelResult vistrelRegisterBusCallback(ZYNCameraContext* ctx, VistrelBusCallback callback, void* user) {
    if (callback == nullptr) return VistrelInvalidArgument;
    ZYNMessageQueue* queue = contextMessageQueue(ctx);
    // A context without a queue gives VistrelFailed here, not the VistrelNotInitialized of the
    // register calls.
    if (queue == nullptr) return VistrelFailed;
    return queue->registerCallback(callback, user);
}

VistrelResult vistrelUnregisterBusCallback(ZYNCameraContext* ctx, VistrelBusCallback callback) {
    if (callback == nullptr) return VistrelInvalidArgument;
    ZYNMessageQueue* queue = contextMessageQueue(ctx);
    if (queue == nullptr) return VistrelFailed;
    return queue->unregisterCallback(callback);
}

const char* vistrelGetBusEventErrorText(uint32_t code) { return busEventErrorText(code); }
