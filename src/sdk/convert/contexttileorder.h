// Where vistrelConvertImage learns a camera context's tile order. The converter does not know the
// context's layout; the context code installs a lookup that reads the context's stippled tile
// order field (and may refuse a context, for example one with no camera bound).
#pragma once

#include <zyn/vistrel.h>

#include "sdk/convert/tileorder.h"

namespace sdk {

// Answers ctx's tile order in *order; a non-zero result fails the conversion with that code.
using ContextTileOrderLookup = VistrelResult (*)(const ZYNCameraContext* ctx, TileOrder* order);

// Installs the lookup (null removes it). Safe from any thread.
void setContextTileOrderLookup(ContextTileOrderLookup lookup);

// kDefaultTileOrder for a null context or while no lookup is installed; else the lookup's answer.
VistrelResult contextTileOrder(const ZYNCameraContext* ctx, TileOrder* order);

}  // namespace sdk
