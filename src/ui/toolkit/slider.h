// A slider (trackbar). The user moving it calls the window's onScroll; code setting it fires nothing.
#pragma once

#include "ui/toolkit/control.h"

namespace toolkit {

class Slider : public Control {
  public:
    Slider(Window& owner, const ControlTemplate& t, QWidget* widget);

    void setRange(int minimum, int maximum);
    int minimum() const;
    int maximum() const;
    void setPosition(int position);
    int position() const;
    void setPageStep(int step);

  protected:
    void connectSignals() override;
};

}  // namespace toolkit
