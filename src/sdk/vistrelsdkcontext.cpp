#include "sdk/vistrelsdkcontext.h"

#include <mutex>
#include <new>

#include "sdk/convert/contexttileorder.h"

namespace {

// The converter learns a context's tile order through this lookup.
VistrelResult tileOrderOf(const ZYNCameraContext* ctx, sdk::TileOrder* order) {
    const std::uint32_t t = ctx->shared.tileOrder;
    *order = sdk::isValidTileOrder(t) ? static_cast<sdk::TileOrder>(t) : sdk::kDefaultTileOrder;
    return VistrelOk;
}

// The stream's smallest ring (lock-next) and a bound that keeps a mistaken count from taking the memory.
constexpr uint32_t kMinImageBuffers = 2;
constexpr uint32_t kMaxImageBuffers = 1024;

}  // namespace

VistrelResult vistrelCreateContextOfKind(ZYNCameraContext** out, uint32_t kind) {
    if (out == nullptr) return VistrelInvalidArgument;
    sdk::setContextTileOrderLookup(&tileOrderOf);
    // The host holds the context by its handle until vistrelDestroyContext.
    auto* ctx = new (std::nothrow) VistrelSdkContext(kind);  // NOLINT(cppcoreguidelines-owning-memory)
    if (ctx == nullptr) return VistrelOutOfMemory;
    *out = ctx;
    return VistrelOk;
}

VistrelResult vistrelCreateContext(ZYNCameraContext** out) {
    return vistrelCreateContextOfKind(out, VistrelContextKindVistrel);
}

VistrelResult vistrelDestroyContext(ZYNCameraContext* ctx) {
    if (ctx == nullptr) return VistrelInvalidArgument;
    delete ctx;  // NOLINT(cppcoreguidelines-owning-memory): made by vistrelCreateContextOfKind
    return VistrelOk;
}

VistrelResult vistrelSetImageBufferCount(ZYNCameraContext* ctx, uint32_t count) {
    if (ctx == nullptr || count < kMinImageBuffers || count > kMaxImageBuffers) return VistrelInvalidArgument;
    std::lock_guard lock(ctx->shared.bufferLock);
    if (ctx->started) return VistrelAlreadyStarted;
    ctx->bufferCount = count;
    // The next start allocates its buffers anew: one the host still holds from an earlier start is
    // retired there and stays the host's until it releases it, so no new frame is written into it.
    ctx->imageBufferSize = 0;
    return VistrelOk;
}

VistrelResult vistrelInitialize(ZYNCameraContext* ctx, uint32_t index) {
    if (ctx == nullptr) return VistrelInvalidArgument;
    return ctx->initializeFromIndex(index);
}
