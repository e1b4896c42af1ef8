// Opaque window handles for the C boundary. A handle is a number, never a pointer: resolving a handle
// whose window is gone gives null, however long the host keeps it. Handles are never reused.
// Resolve only on the window thread; the table itself may be read from any thread.
#pragma once

#include <cstdint>

class QWidget;

namespace toolkit {

class WindowHandle {
  public:
    using Value = std::uintptr_t;

    // The handle of widget, made on first use; 0 for null.
    static Value of(QWidget* widget);
    // The live widget behind a handle, or null.
    static QWidget* resolve(Value handle);
    // The C boundary carries handles as pointers; they are numbers, never dereferenced.
    static void* toOpaque(Value handle) {
        return reinterpret_cast<void*>(handle);  // NOLINT(performance-no-int-to-ptr)
    }
    static Value fromOpaque(const void* opaque) { return reinterpret_cast<Value>(opaque); }
};

}  // namespace toolkit
