#include "sdk/vistrelsdkcontext.h"

#include <new>

#include "sdk/convert/contexttileorder.h"

namespace {

// The converter learns a context's tile order through this lookup.
VistrelResult tileOrderOf(const ZYNCameraContext* ctx, sdk::TileOrder* order) {
    const std::uint32_t t = ctx->tileOrderCode();
    *order = sdk::isValidTileOrder(t) ? static_cast<sdk::TileOrder>(t) : sdk::kDefaultTileOrder;
    return VistrelOk;
}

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

VistrelResult vistrelInitialize(ZYNCameraContext* ctx, uint32_t index) {
    if (ctx == nullptr) return VistrelInvalidArgument;
    return ctx->initializeFromIndex(index);
}
