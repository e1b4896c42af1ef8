// SEED of the camera context, as far as the register operations and the bus callbacks need it. The
// full context (the fields of the context's own part and of its shared part, the camera object, the
// bus master) replaces this struct; the three accessors below are the only places where the
// operations reach into it, so they are what changes when it does.
#pragma once

#include <cstdint>

#include <zyn/vistrel.h>

class ZYNCameraReg;
class ZYNMessageQueue;

struct ZYNCameraContext {
    virtual ~ZYNCameraContext() = default;

    std::uint8_t initialized = 0;  // the guard flag: set when a camera is bound
    // Seed stand-ins, borrowed: the bound camera's register part and device kind, and the bus master's
    // reference to the process's message queue.
    ZYNCameraReg* registers = nullptr;
    std::uint32_t deviceKind = VistrelDeviceKindCamera1394;
    ZYNMessageQueue* messageQueue = nullptr;
};

// The register part of the context's camera; null when the context has no usable camera.
inline ZYNCameraReg* contextRegisters(ZYNCameraContext* ctx) {
    return ctx != nullptr && ctx->initialized ? ctx->registers : nullptr;
}
inline std::uint32_t contextDeviceKind(ZYNCameraContext* ctx) { return ctx->deviceKind; }
// The bus master's message queue; null when there is none.
inline ZYNMessageQueue* contextMessageQueue(ZYNCameraContext* ctx) {
    return ctx != nullptr ? ctx->messageQueue : nullptr;
}
