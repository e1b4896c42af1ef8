// Marks the time a handler hook runs. A window destroyed from inside a handler (its own, a child's or
// a control's) has its widgets deleted only after every dispatch has unwound, so no widget is deleted
// while Qt is still delivering an event to it.
#pragma once

namespace toolkit {

class DispatchScope {
  public:
    DispatchScope();
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
    static bool active();
};

}  // namespace toolkit
