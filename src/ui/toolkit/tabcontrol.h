// A row of tabs. A user click on another tab fires SelectionChanging (row: the tab clicked) before the
// switch and SelectionChanged after it; setCurrent from code fires nothing.
#pragma once

#include <string>

#include "ui/toolkit/control.h"

namespace toolkit {

class TabControl : public Control {
  public:
    TabControl(Window& owner, const ControlTemplate& t, QWidget* widget);

    int addTab(const std::string& title);
    void removeTab(int index);
    int count() const;
    std::string tabText(int index) const;
    void setCurrent(int index);
    int current() const;
    Rect tabRect(int index) const;  // in the control's pixels

  protected:
    void connectSignals() override;
};

}  // namespace toolkit
