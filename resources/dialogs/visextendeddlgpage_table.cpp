#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace registers;

// The byte edits sit right above the bit rectangles the page draws at (12..172, 84..96).
const toolkit::DialogTemplate kRegistersPage(8007, "Register", {330, 252}, {
    {0, ControlKind::GroupBox, "Camera Register Manipulation", {4, 2, 326, 126}},
    {0, ControlKind::StaticText, "Register:", {12, 18, 44, 28}},
    {Offset, ControlKind::Edit, "", {46, 16, 100, 28}, style::None, {}, 0, "Register"},
    {0, ControlKind::StaticText, "H", {102, 18, 110, 28}},
    {0, ControlKind::StaticText, "Name:", {116, 18, 140, 28}},
    {Name, ControlKind::Edit, "", {142, 16, 318, 28}, style::ReadOnly},
    {0, ControlKind::StaticText, "Value", {12, 46, 52, 56}},
    {0, ControlKind::StaticText, "0-7", {12, 58, 52, 68}, style::Centred},
    {0, ControlKind::StaticText, "8-15", {52, 58, 92, 68}, style::Centred},
    {0, ControlKind::StaticText, "16-23", {92, 58, 132, 68}, style::Centred},
    {0, ControlKind::StaticText, "24-31", {132, 58, 172, 68}, style::Centred},
    {Byte0, ControlKind::Edit, "", {18, 70, 46, 82}, style::Centred, {}, 0, "Bits 0-7"},
    {Byte1, ControlKind::Edit, "", {58, 70, 86, 82}, style::Centred, {}, 0, "Bits 8-15"},
    {Byte2, ControlKind::Edit, "", {98, 70, 126, 82}, style::Centred, {}, 0, "Bits 16-23"},
    {Byte3, ControlKind::Edit, "", {138, 70, 166, 82}, style::Centred, {}, 0, "Bits 24-31"},
    {0, ControlKind::StaticText, "IEEE754 Floating Point:", {186, 46, 318, 56}},
    {Float, ControlKind::Edit, "", {186, 58, 318, 70}, style::None, {}, 0, "IEEE754 floating point value"},
    {GetRegister, ControlKind::PushButton, "Get Register", {186, 78, 250, 92}, style::None, {}, 0,
     "Get the register value from the specified register"},
    {SetRegister, ControlKind::PushButton, "Set Register", {254, 78, 318, 92}, style::None, {}, 0,
     "Set the register to the currently entered value"},
    {Broadcast, ControlKind::CheckBox, "Broadcast", {186, 100, 318, 112}, style::None, {}, 0,
     "Broadcast register value to all cameras on bus"},
    {0, ControlKind::GroupBox, "Register Block Read", {4, 130, 326, 248}},
    {0, ControlKind::StaticText, "Register:", {12, 146, 44, 156}},
    {BlockStart, ControlKind::Edit, "", {46, 144, 100, 156}, style::None, {}, 0, "Register block start offset"},
    {0, ControlKind::StaticText, "H", {102, 146, 110, 156}},
    {0, ControlKind::StaticText, "Quadlets:", {116, 146, 150, 156}},
    {BlockCount, ControlKind::Edit, "", {152, 144, 186, 156}, style::Number, {}, 0, "Number of quadlets to read"},
    {ReadBlock, ControlKind::PushButton, "Read Block", {196, 143, 254, 157}, style::None, {}, 0,
     "Read the specified register block"},
    {WriteBlock, ControlKind::PushButton, "Write Block", {260, 143, 318, 157}, style::None, {}, 0,
     "Write the specified register block"},
    {BlockList, ControlKind::ListView, "", {12, 162, 318, 244}, style::SingleSelection | style::NoSortHeader},
    {CellEditor, ControlKind::Edit, "", {0, 0, 40, 10}, style::Hidden | style::MultiLine},
});

}  // namespace dialogs
