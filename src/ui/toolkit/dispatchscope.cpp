/*
 * Counts the live scopes, so nested handler hooks keep active() true until the outermost ends.
 */
#include "ui/toolkit/dispatchscope.h"

namespace toolkit {

namespace {
int gDepth = 0;  // window thread only
}

DispatchScope::DispatchScope() {
    ++gDepth;
}
DispatchScope::~DispatchScope() {
    --gDepth;
}
bool DispatchScope::active() {
    return gDepth > 0;
}

}  // namespace toolkit
