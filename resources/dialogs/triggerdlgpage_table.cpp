/*
 * Builds the control list of the GPIO page in code, because its four pin panels differ only in
 * position, ids and the pin number in their texts. One loop places the panels in a two by two
 * grid, a second adds a source box per pin, and the trigger controls follow at fixed coordinates.
 * Both loops index kPins by pin number, so panel n and source box n belong to the same pin.
 */
#include <string>
#include <vector>

#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
namespace style = toolkit::style;
using namespace trigger;

namespace {

// Returns the controls from top to bottom of the page. Coordinates inside a panel are offsets from
// its corner; those below the panels are absolute and do not move with the grid.
std::vector<ControlTemplate> triggerControls() {
    std::vector<ControlTemplate> c;
    // The count of four is tied to the grid, the group numbers and the fixed rows below, so a
    // fifth pin takes more than a new kPins entry: its panel would start at y = 142, on top of the
    // Source frame.
    for (int n = 0; n < 4; ++n) {
        const PinIds& p = kPins[n];
        const std::string pin = std::to_string(n);
        // Even pins go left and odd pins right, and each pair moves one row down. Pin 3 gets x = 4
        // + 1 * 162 = 166 and y = 2 + 1 * 70 = 72, so its panel ends at 324 by 138, just above the
        // Source frame at 142.
        const int x = 4 + (n % 2) * 162;
        const int y = 2 + (n / 2) * 70;
        c.push_back({0, ControlKind::GroupBox, "GPIO " + pin, {x, y, x + 158, y + 66}});
        c.push_back({0, ControlKind::StaticText, "Mode", {x + 6, y + 10, x + 50, y + 19}});
        // Each pin needs its own group for the mode, or choosing Output on one pin would clear the
        // choice on another. Modes use groups 1 to 4.
        c.push_back({p.input,
                     ControlKind::RadioButton,
                     "Input",
                     {x + 6, y + 20, x + 52, y + 30},
                     style::None,
                     {},
                     1 + n,
                     "Set pin " + pin + " to INPUT"});
        c.push_back({p.output,
                     ControlKind::RadioButton,
                     "Output",
                     {x + 6, y + 31, x + 52, y + 41},
                     style::None,
                     {},
                     1 + n,
                     "Set pin " + pin + " to OUTPUT"});
        c.push_back({0, ControlKind::StaticText, "Polarity", {x + 60, y + 10, x + 110, y + 19}});
        // Polarity groups run from 5 to 8, directly after the mode groups. Pin 2 has mode group 3
        // and polarity group 7, so its two choices stay independent.
        c.push_back({p.high,
                     ControlKind::RadioButton,
                     "High",
                     {x + 60, y + 20, x + 106, y + 30},
                     style::None,
                     {},
                     5 + n,
                     "Set polarity of pin " + pin + " to HIGH"});
        c.push_back({p.low,
                     ControlKind::RadioButton,
                     "Low",
                     {x + 60, y + 31, x + 106, y + 41},
                     style::None,
                     {},
                     5 + n,
                     "Set polarity of pin " + pin + " to LOW"});
        c.push_back({0, ControlKind::StaticText, "Delay", {x + 6, y + 48, x + 30, y + 57}});
        c.push_back({p.delay,
                     ControlKind::Edit,
                     "",
                     {x + 32, y + 46, x + 74, y + 58},
                     style::Number,
                     {},
                     0,
                     "Set delay for pin " + pin});
        c.push_back({0, ControlKind::StaticText, "Duration", {x + 78, y + 48, x + 112, y + 57}});
        c.push_back({p.duration,
                     ControlKind::Edit,
                     "",
                     {x + 114, y + 46, x + 154, y + 58},
                     style::Number,
                     {},
                     0,
                     "Set duration for pin " + pin});
    }
    c.push_back({0, ControlKind::GroupBox, "Source", {4, 142, 326, 164}});
    for (int n = 0; n < 4; ++n) {
        const std::string pin = std::to_string(n);
        const int x = 14 + n * 78;
        // These are check boxes to look at but share one radio group across the four pins, unlike
        // the other check boxes on the page, which have group 0. The boxes start at 14, 92, 170
        // and 248, and the last ends at 308 inside the frame.
        c.push_back({kPins[n].source,
                     ControlKind::CheckBox,
                     "GPIO " + pin,
                     {x, 151, x + 60, 162},
                     style::None,
                     {},
                     kSourceRadioGroup,
                     "Set source to pin " + pin});
    }
    c.push_back({0, ControlKind::GroupBox, "Trigger Controls", {4, 166, 326, 236}});
    c.push_back({TriggerOnOff,
                 ControlKind::CheckBox,
                 "Trigger On/Off",
                 {12, 178, 110, 190},
                 style::None,
                 {},
                 0,
                 "Toggle trigger mode"});
    c.push_back({FireSoftwareTrigger,
                 ControlKind::PushButton,
                 "Fire Software Trigger",
                 {206, 176, 318, 190},
                 style::None,
                 {},
                 0,
                 "Fire software trigger"});
    c.push_back({0, ControlKind::StaticText, "Mode", {12, 198, 40, 207}});
    c.push_back({Modes,
                 ControlKind::DropList,
                 "",
                 {42, 196, 130, 208},
                 style::None,
                 {},
                 0,
                 "Available trigger modes"});
    c.push_back({0, ControlKind::StaticText, "Parameter", {142, 198, 182, 207}});
    // Unlike the pin delay and duration fields, this one does not carry the Number style.
    c.push_back({Parameter,
                 ControlKind::Edit,
                 "",
                 {184, 196, 230, 208},
                 style::None,
                 {},
                 0,
                 "Set parameter for trigger"});
    c.push_back({0, ControlKind::StaticText, "Delay", {12, 216, 40, 225}});
    // The slider is the input for the trigger delay; the text beside it is read-only and just
    // shows a value.
    c.push_back({DelaySlider, ControlKind::Slider, "", {42, 214, 230, 226}});
    c.push_back({DelayText, ControlKind::Edit, "", {234, 214, 290, 226}, style::ReadOnly | style::Centred});
    c.push_back({DelayOnOff,
                 ControlKind::CheckBox,
                 "",
                 {298, 214, 312, 226},
                 style::None,
                 {},
                 0,
                 "Toggle trigger delay"});
    c.push_back({Broadcast,
                 ControlKind::CheckBox,
                 "Broadcast",
                 {8, 240, 100, 252},
                 style::None,
                 {},
                 0,
                 "Broadcast trigger"});
    // The read-only help text ends at 296, which leaves 4 units to the bottom of the page.
    c.push_back({Help, ControlKind::Edit, "", {4, 256, 326, 296}, style::ReadOnly | style::MultiLine});
    return c;
}

}  // namespace

const toolkit::DialogTemplate kTriggerPage(8364, "GPIO", {330, 300}, triggerControls());

}  // namespace dialogs
