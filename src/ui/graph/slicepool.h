// The graph pages split their counting and profiles over the process's slice pool.
#pragma once

#include "os/slicepool.h"

namespace graph {
using SlicePool = os::SlicePool;
}  // namespace graph
