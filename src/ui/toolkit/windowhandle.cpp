#include "ui/toolkit/windowhandle.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <mutex>
#include <unordered_map>

namespace toolkit {

namespace {
constexpr const char* kHandleProperty = "zynWindowHandle";
// Odd numbers with a high start, so a handle is never mistaken for a small integer or an aligned pointer.
constexpr WindowHandle::Value kFirst = 0x10001;

std::mutex gLock;
std::unordered_map<WindowHandle::Value, QPointer<QWidget>> gTable;
WindowHandle::Value gNext = kFirst;
}  // namespace

WindowHandle::Value WindowHandle::of(QWidget* widget) {
    if (!widget) return 0;
    const QVariant known = widget->property(kHandleProperty);
    if (known.isValid()) return known.value<qulonglong>();
    std::lock_guard lock(gLock);
    // Drop entries of windows that are gone, so the table stays as small as the set of live windows.
    for (auto it = gTable.begin(); it != gTable.end();)
        it = it->second.isNull() ? gTable.erase(it) : std::next(it);
    const Value handle = gNext;
    gNext += 2;
    gTable.emplace(handle, QPointer<QWidget>(widget));
    widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(handle));
    return handle;
}

QWidget* WindowHandle::resolve(Value handle) {
    std::lock_guard lock(gLock);
    auto it = gTable.find(handle);
    return it == gTable.end() ? nullptr : it->second.data();
}

}  // namespace toolkit
