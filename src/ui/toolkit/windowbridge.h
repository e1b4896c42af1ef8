// Carries a window widget's Qt events to the Window's hooks (paint, mouse, show, size, activation, close).
#pragma once

#include <QObject>

namespace toolkit {

class Window;

class WindowBridge : public QObject {
  public:
    explicit WindowBridge(Window& window) : window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Window& window_;
};

}  // namespace toolkit
