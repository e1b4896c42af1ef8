// A progress bar.
#pragma once

#include "ui/toolkit/control.h"

namespace toolkit {

// A control that passes range and position to its Qt widget, which holds them; nothing is stored
// here.
class ProgressBar : public Control {
  public:
    ProgressBar(Window& owner, const ControlTemplate& t, QWidget* widget);

    void setRange(int minimum, int maximum);
    void setPosition(int position);
    int position() const;
    int minimum() const;
    int maximum() const;
};

}  // namespace toolkit
