/*
 * Keeps one process-wide lookup in an atomic pointer, so that it can be swapped while other
 * threads ask for a tile order.
 */
#include "sdk/convert/contexttileorder.h"

#include <atomic>

namespace sdk {

namespace {

std::atomic<ContextTileOrderLookup> gLookup{nullptr};

}  // namespace

void setContextTileOrderLookup(ContextTileOrderLookup lookup) {
    gLookup.store(lookup, std::memory_order_release);
}

VistrelResult contextTileOrder(const ZYNCameraContext* ctx, TileOrder* order) {
    // Loaded once, so the pointer tested is the pointer called.
    const ContextTileOrderLookup lookup = gLookup.load(std::memory_order_acquire);
    if (ctx == nullptr || lookup == nullptr) {
        *order = kDefaultTileOrder;
        return VistrelOk;
    }
    return lookup(ctx, order);
}

}  // namespace sdk
