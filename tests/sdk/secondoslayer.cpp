// A shared library with its own copy of the OS layer, over the SDK's table of core operations, as
// the GUI library is built: it takes a named mutex through its copy.
#include "os/namedmutex.h"
#include "ui/settings/coreoperations.h"

namespace {
os::NamedMutex mutex;
}  // namespace

extern "C" __attribute__((visibility("default"))) int secondCopyLock(const char* name, int timeoutMs) {
    if (!mutex.isOpen() && mutex.open(name) != os::status::Success) return -1;
    return static_cast<int>(mutex.lock(os::Milliseconds(timeoutMs)));
}

extern "C" __attribute__((visibility("default"))) int secondCopyUnlock() {
    return mutex.unlock() ? 1 : 0;
}

