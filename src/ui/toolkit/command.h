// Notifications a window receives from its controls.
//
// The rules, which every control keeps:
// - what the user does fires its notification: a click, a typed character, leaving a field, choosing a
//   combo item, moving a slider (onScroll), clicking list rows and headers, selecting tree items;
// - code that sets an edit's text (single- or multi-line) fires Changed, as typed text does, unless the
//   text is identical, which fires nothing;
// - code that sets a slider, a combo box, a check box or radio button, a list selection, a tree selection
//   or a tab fires nothing, so a timer refresh of the controls never writes to a camera.
#pragma once

namespace toolkit {

enum class Notify {
    Clicked,  // buttons, check boxes, radio buttons
    Changed,  // edit text or combo edit text
    SetFocus,
    KillFocus,          // the user left the field
    SelectionChanged,   // combo choice, list or tree selection, tab
    SelectionChanging,  // tab control: the user clicked another tab, before the switch
    ItemClicked,        // list view: row and column
    HeaderClicked,      // list view: column
    DoubleClicked,      // list view or tree
    ItemExpanded,       // tree: an item opened or closed
    ReturnPressed,      // edit: Return or Enter (a multi-line edit takes no new line for it)
    Scrolled,           // list view: the user scrolled it
};

struct Command {
    int id = 0;
    Notify code = Notify::Clicked;
    int row = -1;
    int column = -1;
};

struct MouseEvent {
    enum class Kind { Down, Up, Move, DoubleClick };
    enum class Button { None, Left, Right, Middle };
    Kind kind = Kind::Move;
    Button button = Button::None;
    int x = 0;  // client pixels
    int y = 0;
    bool leftHeld = false;
    bool rightHeld = false;
    bool shift = false;
    bool control = false;
};

}  // namespace toolkit
