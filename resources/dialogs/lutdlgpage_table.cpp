#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace lut;

// The plot itself is drawn by the page at an origin it computes; the frame and the axis labels are
// placed around it at activation.
const toolkit::DialogTemplate kLutPage(
    102, "Look Up Table", {330, 280},
    {
        {OnOff,
         ControlKind::CheckBox,
         "LUT On/Off",
         {4, 4, 80, 16},
         style::None,
         {},
         0,
         "Toggle Look Up Table (LUT)"},
        {AllChannels,
         ControlKind::CheckBox,
         "Control All Channels",
         {84, 4, 180, 16},
         style::None,
         {},
         0,
         "Control all channels simultaneously"},
        {0, ControlKind::StaticText, "Channel:", {200, 6, 234, 16}},
        {Channel, ControlKind::DropList, "", {236, 4, 326, 16}},
        {0, ControlKind::StaticText, "Output", {4, 22, 40, 32}},
        {Frame, ControlKind::StaticText, "", {60, 40, 200, 240}, style::Border},
        {OutputTop, ControlKind::Edit, "", {0, 0, 24, 10}, style::ReadOnly | style::Hidden},
        {OutputBottom, ControlKind::Edit, "", {0, 0, 24, 10}, style::ReadOnly | style::Hidden},
        {InputLeft, ControlKind::Edit, "", {0, 0, 24, 10}, style::ReadOnly | style::Hidden},
        {InputRight, ControlKind::Edit, "", {0, 0, 24, 10}, style::ReadOnly | style::Hidden},
        {0, ControlKind::StaticText, "Input", {100, 268, 140, 278}},
        {Table, ControlKind::Edit, "", {214, 24, 326, 200}, style::ReadOnly | style::MultiLine},
        {ResetLinear,
         ControlKind::PushButton,
         "Reset to Linear",
         {214, 206, 326, 220},
         style::None,
         {},
         0,
         "Reset to linear"},
        {Save,
         ControlKind::PushButton,
         "Save to Textfile",
         {214, 224, 326, 238},
         style::None,
         {},
         0,
         "Save settings to text file"},
        {Load,
         ControlKind::PushButton,
         "Load from Textfile",
         {214, 242, 326, 256},
         style::None,
         {},
         0,
         "Load settings from text file"},
    });

}  // namespace dialogs
