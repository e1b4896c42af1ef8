/*
 * Describes the Histogram page as one constant table: channels to display on the left, figures for
 * one chosen channel in the middle, and plot controls and bit depth on the right. The display
 * channels are check boxes and can be combined, while the figures belong to a single channel
 * picked by radio button. The table sets only the starting layout and texts; the figures start
 * empty.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace histogram;

// The channel ids run in the same order in both lists, Grey to Lightness as 1037..1043 and
// 1044..1050, so a channel's radio id is its check box id plus 7; Hue, for example, is 1041 and
// 1048. Keep both lists in step when adding a channel. The number closing each radio entry is its
// group: 1 for the channels and 2 for the binning, so that a choice in one set leaves the other
// alone. Max Percent is the only edit on the page that is not read-only.
const toolkit::DialogTemplate kHistogramPage(
    143, "Histogram", {320, 108},
    {
        {DisplayGroup, ControlKind::GroupBox, "Display", {4, 2, 68, 104}},
        {1037, ControlKind::CheckBox, "Grey", {10, 12, 64, 22}},
        {1038, ControlKind::CheckBox, "Red", {10, 24, 64, 34}},
        {1039, ControlKind::CheckBox, "Green", {10, 36, 64, 46}},
        {1040, ControlKind::CheckBox, "Blue", {10, 48, 64, 58}},
        {1041, ControlKind::CheckBox, "Hue", {10, 60, 64, 70}},
        {1042, ControlKind::CheckBox, "Saturation", {10, 72, 64, 82}},
        {1043, ControlKind::CheckBox, "Lightness", {10, 84, 64, 94}},

        {InfoGroup, ControlKind::GroupBox, "Image Information", {72, 2, 228, 104}},
        {1044, ControlKind::RadioButton, "Grey", {78, 12, 136, 22}, style::None, {}, 1},
        {1045, ControlKind::RadioButton, "Red", {78, 24, 136, 34}, style::None, {}, 1},
        {1046, ControlKind::RadioButton, "Green", {78, 36, 136, 46}, style::None, {}, 1},
        {1047, ControlKind::RadioButton, "Blue", {78, 48, 136, 58}, style::None, {}, 1},
        {1048, ControlKind::RadioButton, "Hue", {78, 60, 136, 70}, style::None, {}, 1},
        {1049, ControlKind::RadioButton, "Saturation", {78, 72, 136, 82}, style::None, {}, 1},
        {1050, ControlKind::RadioButton, "Lightness", {78, 84, 136, 94}, style::None, {}, 1},
        {1051, ControlKind::StaticText, "Value Range", {138, 13, 186, 23}},
        {1052, ControlKind::StaticText, "Mean", {138, 28, 186, 38}},
        {1053, ControlKind::StaticText, "Median", {138, 43, 186, 53}},
        {1054, ControlKind::StaticText, "% Before", {138, 58, 186, 68}},
        {1055, ControlKind::StaticText, "% After", {138, 73, 186, 83}},
        {1056, ControlKind::StaticText, "% Contained", {138, 88, 186, 98}},
        {ValueRange, ControlKind::Edit, "", {188, 11, 225, 23}, style::ReadOnly | style::Centred},
        {Mean, ControlKind::Edit, "", {188, 26, 225, 38}, style::ReadOnly | style::Centred},
        {Median, ControlKind::Edit, "", {188, 41, 225, 53}, style::ReadOnly | style::Centred},
        {Before, ControlKind::Edit, "", {188, 56, 225, 68}, style::ReadOnly | style::Centred},
        {After, ControlKind::Edit, "", {188, 71, 225, 83}, style::ReadOnly | style::Centred},
        {Contained, ControlKind::Edit, "", {188, 86, 225, 98}, style::ReadOnly | style::Centred},

        {ControlsGroup, ControlKind::GroupBox, "Controls", {232, 2, 316, 58}},
        {Reset, ControlKind::PushButton, "Reset", {238, 11, 310, 24}},
        {Average, ControlKind::CheckBox, "Average", {238, 27, 310, 37}},
        {MaxPercentLabel, ControlKind::StaticText, "Max Percent", {238, 42, 282, 52}},
        {MaxPercent, ControlKind::Edit, "", {284, 40, 310, 52}, style::Number},

        {BinningGroup, ControlKind::GroupBox, "Binning", {232, 60, 316, 104}},
        {Bin8, ControlKind::RadioButton, "8/16 bit", {238, 69, 310, 79}, style::None, {}, 2},
        {Bin10, ControlKind::RadioButton, "10 bit", {238, 80, 310, 90}, style::None, {}, 2},
        {Bin12, ControlKind::RadioButton, "12 bit", {238, 91, 310, 101}, style::None, {}, 2},
    });

}  // namespace dialogs
