/*
 * Defines the window templates from which the toolkit tests build their dialogs. Each template
 * gives an id, a title, a size and a list of control rows; a row gives id, kind, text and a left,
 * top, right, bottom rectangle, then optional style flags, items and further settings. The header
 * has to be included here, because its extern declarations give these constants external linkage;
 * a const at namespace scope is otherwise private to its source file.
 */
#include "testdialogs.h"

namespace testdialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;

// Rectangles may overlap: Channel and Fruit reach down to 120, while Events and Pages below them
// start at 88. Fruit lists its items out of order and in mixed case under the Sorted style. The
// last label has id -1, which Id does not name.
const toolkit::DialogTemplate kAllKinds(
    900, "All Kinds", {200, 150},
    {
        {Group, ControlKind::GroupBox, "Settings", {2, 30, 198, 70}},
        {Ok, ControlKind::DefaultPushButton, "OK", {140, 130, 190, 144}},
        {Cancel, ControlKind::PushButton, "Cancel", {84, 130, 134, 144}},
        {Bitmap, ControlKind::BitmapButton, ":/zyn/icons/zyncam.png", {4, 4, 26, 26}},
        {Auto, ControlKind::CheckBox, "Auto", {30, 4, 80, 14}, style::None, {}, 0, "Toggle auto brightness"},
        {OnePush, ControlKind::PushLikeCheckBox, "One Push", {84, 4, 130, 16}},
        {Mono, ControlKind::RadioButton, "Mono", {30, 18, 80, 28}, style::None, {}, 1},
        {Colour, ControlKind::RadioButton, "Colour", {84, 18, 130, 28}, style::None, {}, 1},
        {Label, ControlKind::StaticText, "Brightness", {6, 40, 50, 50}},
        {Value, ControlKind::Edit, "", {54, 40, 100, 52}},
        {ReadOnlyValue, ControlKind::Edit, "n/a", {104, 40, 150, 52}, style::ReadOnly | style::Centred},
        {Digits, ControlKind::Edit, "", {154, 40, 196, 52}, style::Number},
        {Notes, ControlKind::Edit, "", {6, 54, 100, 68}, style::MultiLine},
        {Level, ControlKind::Slider, "", {104, 54, 196, 68}},
        {Channel, ControlKind::DropList, "", {6, 72, 60, 120}, style::None, {"Default", "1", "2"}},
        {Fruit, ControlKind::DropDownCombo, "", {64, 72, 120, 120}, style::Sorted, {"pear", "Apple", "fig"}},
        {Events, ControlKind::ListView, "", {6, 88, 100, 126}, style::SingleSelection},
        {Pages, ControlKind::Tree, "", {104, 88, 150, 126}, style::TreeLines},
        {Progress, ControlKind::ProgressBar, "", {154, 72, 196, 80}},
        {Tabs, ControlKind::TabControl, "", {154, 84, 196, 98}, style::None, {"Histogram", "Row/Col"}},
        {Plot, ControlKind::OwnerDraw, "", {154, 100, 196, 126}, style::Border},
        {-1, ControlKind::StaticText, "Memory Channel", {6, 128, 60, 136}},
    });

// Id 5 is a bare number because Id covers kAllKinds alone. The edit is 70 units wide and 12 high.
const toolkit::DialogTemplate kSmallPage(901, "Small", {120, 80},
                                         {{5, ControlKind::Edit, "", {10, 10, 80, 22}}});

// Exceeds kSmallPage by 80 units across and 60 down, so the two differ in size as well as in their
// control.
const toolkit::DialogTemplate kLargePage(902, "Large", {200, 140},
                                         {{6, ControlKind::PushButton, "Refresh", {10, 10, 60, 24}}});

}  // namespace testdialogs
