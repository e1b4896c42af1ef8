// Where other threads post a window's private messages. The target outlives its window: posting to
// it is safe from any thread at any time, and messages that arrive after the window is gone, or after
// it was made again, are dropped. Messages are delivered on the window thread, in posting order.
#pragma once

#include <cstdint>
#include <memory>

namespace toolkit {

class Window;

class MessageTarget : public std::enable_shared_from_this<MessageTarget> {
  public:
    explicit MessageTarget(Window* window) : window_(window) {}

    // False when there is no Qt application to deliver through (the message is dropped).
    bool post(unsigned message, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
    // Window thread only: the window will never be reached through this target again.
    void close() { window_ = nullptr; }
    bool open() const { return window_ != nullptr; }

  private:
    void deliver(unsigned message, std::intptr_t wParam, std::intptr_t lParam);

    Window* window_;  // read and cleared on the window thread only
};

}  // namespace toolkit
