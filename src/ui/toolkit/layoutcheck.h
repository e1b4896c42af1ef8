// The layout check: what a user would see as unfinished in a window as it is built and shown at the font it
// has here. Every control lies inside the frame of each group box it reaches into, with a margin; no two
// controls overlap unless the template places one of them over the other on purpose (style::Overlay,
// an alternative set of controls of which only one set shows); captions and static texts fit
// their controls without being cut; the items of a navigation tree are fully visible.
#pragma once

#include <string>
#include <vector>

class QWidget;

namespace toolkit {

// Margin in pixels a control keeps from a group box's frame.
constexpr int kGroupMargin = 2;

// One line per fault, naming the window, the controls (by id, else by caption) and what is wrong. Hidden
// controls are left out; the window's own child windows (pages of a sheet) are checked as their own.
std::vector<std::string> layoutFaults(const QWidget* window);

// What the check knows of a control: its template id, and whether it is placed over others on purpose.
void markControl(QWidget* widget, int id, bool overlay);

}  // namespace toolkit
