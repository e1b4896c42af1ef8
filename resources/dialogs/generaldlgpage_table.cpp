/*
 * Builds the control list of the General Settings page once, when the page constant is
 * initialised. A small table gives each property row its label, property number and tooltips,
 * while the control ids come from the property manager's own row table, so the page and the
 * manager agree on them. One loop lays the rows out downwards at a fixed pitch, and the power row
 * follows wherever the loop stopped. The boxes below it, for broadcasting, absolute mode and
 * saving, have fixed coordinates and do not move with the rows.
 */
#include <vector>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/propertymanager.h"

namespace dialogs {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
namespace style = toolkit::style;
using namespace general;

namespace {

// A row's controls are the property manager's for its property (PropertyManager::kRowTable).
struct GeneralRow {
    const char* label;
    // Index into PropertyManager::kRowTable, not the position on the page: Iris is the seventh row
    // here but takes entry 9. Rows can therefore be reordered without touching any control ids.
    std::uint32_t property;
    // The three tips go unchanged into the last field of the row's check boxes; an empty string
    // stands for no tooltip, and the boxes themselves are still made.
    const char* autoTip;
    const char* onOffTip;
    const char* onePushTip;
};

// In the page's row order; the frame rate and temperature rows carry no tooltips.
const GeneralRow kRows[] = {
    {"Brightness", 0, "Toggle auto brightness", "Toggle brightness",
     "Toggle brightness one shot"},
    {"Exposure", 1, "Toggle auto exposure", "Toggle exposure",
     "Toggle exposure one shot"},
    {"Sharpness", 2, "Toggle auto sharpness", "Toggle sharpness",
     "Toggle sharpness one shot"},
    {"Hue", 4, "Toggle auto hue", "Toggle hue", "Toggle hue one shot"},
    {"Saturation", 5, "Toggle auto saturation", "Toggle saturation",
     "Toggle saturation one shot"},
    {"Gamma", 6, "Toggle auto gamma", "Toggle gamma", "Toggle gamma one shot"},
    {"Iris", 9, "Toggle auto iris", "Toggle iris", "Toggle iris one shot"},
    {"Focus", 10, "Toggle auto focus", "Toggle focus", "Toggle focus one shot"},
    {"Zoom", 16, "Toggle auto zoom", "Toggle zoom", "Toggle zoom one shot"},
    {"Pan", 17, "Toggle auto pan", "Toggle pan", "Toggle pan one shot"},
    {"Tilt", 18, "Toggle auto tilt", "Toggle tilt", "Toggle tilt one shot"},
    {"Shutter", 7, "Toggle auto shutter", "Toggle shutter",
     "Toggle shutter one shot"},
    {"Gain", 8, "Toggle auto gain", "Toggle gain", "Toggle gain one shot"},
    {"Frame rate", 15, "", "", ""},
    {"Temperature", 11, "", "", ""},
};

// Must equal the property number of the Temperature row in kRows, because generalControls compares
// the two to choose the wide layout.
constexpr std::uint32_t kTemperature = 11;  // its text holds three units

constexpr int kFirstRow = 30;  // dialog units
// Controls are 11 units high, so this pitch leaves a gap of 2 between rows.
constexpr int kPitch = 13;
constexpr int kLabelLeft = 10;
constexpr int kSliderLeft = 58;
constexpr int kSliderRight = 178;
constexpr int kTextLeft = 180;
constexpr int kTextRight = 236;
constexpr int kWideTextLeft = 134;  // the temperature text holds three units
// The Auto and On/Off headings run from 4 left of their column to 16 right of it, which centres
// them on the 12-unit boxes: 242 to 262 over 246 to 258.
constexpr int kAutoLeft = 246;
constexpr int kOnOffLeft = 266;
constexpr int kOnePushLeft = 286;

// Rectangles are left, top, right, bottom. Controls given id 0 are the captions and group boxes,
// which have no id in the general enum.
std::vector<ControlTemplate> generalControls() {
    std::vector<ControlTemplate> c = {
        {0, ControlKind::GroupBox, "Settings", {4, 2, 326, 240}},
        {0, ControlKind::StaticText, "Auto", {kAutoLeft - 4, 12, kAutoLeft + 16, 28}, style::Centred},
        {0, ControlKind::StaticText, "On/\nOff", {kOnOffLeft - 4, 12, kOnOffLeft + 16, 28}, style::Centred},
        {0,
         ControlKind::StaticText,
         "One\nPush",
         {kOnePushLeft - 2, 12, kOnePushLeft + 32, 28},
         style::Centred},
    };
    // Top of the current row. Fifteen rows take it from 30 to 225, where the power row ends at
    // 236, inside the Settings box that ends at 240. One more row would push the power row to 238
    // to 249, across that border and into the Broadcast box at 244, so adding a row means moving
    // the fixed rectangles too.
    int y = kFirstRow;
    for (const GeneralRow& row : kRows) {
        const PropertyRowControls& r = PropertyManager::kRowTable[row.property];
        // The wide row gives slider space to its text: the slider spans 58 to 132 and the text 134
        // to 236, against 58 to 178 and 180 to 236 elsewhere. The right edge stays the same, so
        // the check box columns still line up.
        const bool wide = row.property == kTemperature;
        // The label starts 2 units lower than the row's other controls but shares their bottom
        // edge.
        c.push_back({0, ControlKind::StaticText, row.label, {kLabelLeft, y + 2, kSliderLeft - 2, y + 11}});
        c.push_back({r.sliderA,
                     ControlKind::Slider,
                     "",
                     {kSliderLeft, y, wide ? kWideTextLeft - 2 : kSliderRight, y + 11}});
        c.push_back({r.textA,
                     ControlKind::Edit,
                     "",
                     {wide ? kWideTextLeft : kTextLeft, y, kTextRight, y + 11},
                     style::ReadOnly | style::Centred});
        c.push_back({r.autoBox,
                     ControlKind::CheckBox,
                     "",
                     {kAutoLeft, y, kAutoLeft + 12, y + 11},
                     style::None,
                     {},
                     0,
                     row.autoTip});
        c.push_back({r.onOffBox,
                     ControlKind::CheckBox,
                     "",
                     {kOnOffLeft, y, kOnOffLeft + 12, y + 11},
                     style::None,
                     {},
                     0,
                     row.onOffTip});
        c.push_back({r.onePushBox,
                     ControlKind::PushLikeCheckBox,
                     "",
                     {kOnePushLeft, y, kOnePushLeft + 28, y + 11},
                     style::None,
                     {},
                     0,
                     row.onePushTip});
        y += kPitch;
    }
    // Power has no entry in kRows: its ids come from the general enum, and it gets only a text and
    // an on/off box, placed in the same columns as the rows above. The text reads n/a until
    // something replaces it.
    c.push_back({0, ControlKind::StaticText, "Power", {kLabelLeft, y + 2, kSliderLeft - 2, y + 11}});
    c.push_back({PowerText,
                 ControlKind::Edit,
                 "n/a",
                 {kTextLeft, y, kTextRight, y + 11},
                 style::ReadOnly | style::Centred});
    c.push_back({PowerBox,
                 ControlKind::CheckBox,
                 "",
                 {kOnOffLeft, y, kOnOffLeft + 12, y + 11},
                 style::None,
                 {},
                 0,
                 "Toggle power"});

    const std::vector<ControlTemplate> rest = {
        {0, ControlKind::GroupBox, "Broadcast Camera Properties", {4, 244, 170, 276}},
        {BroadcastContinuous,
         ControlKind::CheckBox,
         "Continuous",
         {10, 258, 80, 268},
         style::None,
         {},
         0,
         "Broadcast all properties to all cameras continuously"},
        {BroadcastOnce,
         ControlKind::PushButton,
         "One Time",
         {100, 256, 162, 270},
         style::None,
         {},
         0,
         "Broadcast all properties to all cameras on the bus once"},
        {AbsoluteMode,
         ControlKind::CheckBox,
         "Absolute mode",
         {190, 258, 274, 268},
         style::None,
         {},
         0,
         "Toggle absolute mode"},
        {0, ControlKind::GroupBox, "Save Properties", {4, 280, 326, 326}},
        {0, ControlKind::StaticText, "Windows Registry", {10, 295, 84, 305}},
        {RegistrySave,
         ControlKind::PushButton,
         "Save",
         {196, 293, 252, 307},
         style::None,
         {},
         0,
         "Save to the registry"},
        {RegistryRestore,
         ControlKind::PushButton,
         "Restore",
         {260, 293, 318, 307},
         style::None,
         {},
         0,
         "Restore from the registry"},
        {0, ControlKind::StaticText, "Memory Channel", {10, 311, 84, 321}},
        {MemoryChannel, ControlKind::DropList, "", {88, 309, 188, 323}},
        {MemorySave,
         ControlKind::PushButton,
         "Save",
         {196, 309, 252, 323},
         style::None,
         {},
         0,
         "Save to the selected memory channel"},
        {MemoryRestore,
         ControlKind::PushButton,
         "Restore",
         {260, 309, 318, 323},
         style::None,
         {},
         0,
         "Restore from the selected memory channel"},
    };
    c.insert(c.end(), rest.begin(), rest.end());
    return c;
}

}  // namespace

// The extern declaration in dialogs.h must be seen first: a const object at namespace scope
// otherwise has internal linkage, and other sources could not link to it.
const toolkit::DialogTemplate kGeneralPage(106, "General Settings", {330, 330}, generalControls());

}  // namespace dialogs
