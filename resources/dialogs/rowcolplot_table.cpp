/*
 * Describes the Row/Column Plot page as one constant table in which channels and functions can be
 * combined freely, while the data direction is one choice of two.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
using namespace rowcolplot;

// The frames share the id -1 and cannot be told apart by it. Column and Row carry group 1, which
// makes them exclude each other.
const toolkit::DialogTemplate kRowColPlotPage(
    144, "Row/Column Plot", {320, 108},
    {
        {-1, ControlKind::GroupBox, "Display", {4, 2, 76, 64}},
        {Grey, ControlKind::CheckBox, "Grey", {10, 12, 72, 22}},
        {Red, ControlKind::CheckBox, "Red", {10, 24, 72, 34}},
        {Green, ControlKind::CheckBox, "Green", {10, 36, 72, 46}},
        {Blue, ControlKind::CheckBox, "Blue", {10, 48, 72, 58}},
        {-1, ControlKind::GroupBox, "Function", {80, 2, 152, 64}},
        {Max, ControlKind::CheckBox, "Max", {86, 12, 148, 22}},
        {Mean, ControlKind::CheckBox, "Mean", {86, 24, 148, 34}},
        {Min, ControlKind::CheckBox, "Min", {86, 36, 148, 46}},
        {-1, ControlKind::GroupBox, "Data", {156, 2, 228, 64}},
        {Column, ControlKind::RadioButton, "Column", {162, 12, 224, 22}, toolkit::style::None, {}, 1},
        {Row, ControlKind::RadioButton, "Row", {162, 24, 224, 34}, toolkit::style::None, {}, 1},
    });

}  // namespace dialogs
