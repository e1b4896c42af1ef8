// A drop-list or drop-down combo box with item data. A sorted combo keeps its items in case-blind order.
#pragma once

#include <cstdint>
#include <string>

#include "ui/toolkit/control.h"

namespace toolkit {

class ComboBox : public Control {
  public:
    ComboBox(Window& owner, const ControlTemplate& t, QWidget* widget);

    void clear();
    int addItem(const std::string& text, std::uintptr_t data = 0);  // the index it got
    int count() const;
    std::string itemText(int index) const;
    std::uintptr_t itemData(int index) const;
    void setItemData(int index, std::uintptr_t data);
    int find(const std::string& text) const;  // exact text; -1 when absent
    void setCurrent(int index);               // -1 for no selection
    int current() const;

  protected:
    void connectSignals() override;
};

}  // namespace toolkit
