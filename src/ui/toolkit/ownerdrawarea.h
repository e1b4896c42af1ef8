// The widget of an owner-drawn control: after its frame, its window's onDrawItem paints it. Mouse
// events pass through to the window, as they do for static controls.
#pragma once

#include <QFrame>

namespace toolkit {

class Window;

class OwnerDrawArea : public QFrame {
  public:
    OwnerDrawArea(Window& owner, int id, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Window& owner_;
    int id_;
};

}  // namespace toolkit
