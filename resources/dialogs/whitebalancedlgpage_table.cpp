#include <vector>

#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
namespace style = toolkit::style;
using namespace whitebalance;

namespace {

// The hardware and software groups share one place; the page hides the one the camera does not use. The
// software group's controls are marked as placed over the hardware group's.
std::vector<ControlTemplate> whiteBalanceControls() {
    return {
        {0, ControlKind::GroupBox, "White Balance", {4, 2, 326, 96}},
        {HardwareGroup, ControlKind::GroupBox, "Hardware", {10, 12, 320, 72}},
        {HardwareRed, ControlKind::StaticText, "Red", {16, 28, 44, 38}},
        {RedSlider, ControlKind::Slider, "", {46, 26, 178, 38}},
        {RedText, ControlKind::Edit, "", {180, 26, 236, 38}, style::ReadOnly | style::Centred},
        {HardwareBlue, ControlKind::StaticText, "Blue", {16, 48, 44, 58}},
        {BlueSlider, ControlKind::Slider, "", {46, 46, 178, 58}},
        {BlueText, ControlKind::Edit, "", {180, 46, 236, 58}, style::ReadOnly | style::Centred},
        {AutoBox,
         ControlKind::CheckBox,
         "Auto",
         {246, 22, 300, 32},
         style::None,
         {},
         0,
         "Toggle auto white balance"},
        {OnOffBox,
         ControlKind::CheckBox,
         "On/Off",
         {246, 36, 300, 46},
         style::None,
         {},
         0,
         "Toggle white balance"},
        {OnePushBox,
         ControlKind::PushLikeCheckBox,
         "One Push",
         {246, 50, 300, 64},
         style::None,
         {},
         0,
         "Toggle white balance one shot"},
        {SoftwareGroup, ControlKind::GroupBox, "Software", {10, 12, 320, 90}, style::Overlay},
        {SoftwareRed, ControlKind::StaticText, "Red", {16, 28, 44, 38}, style::Overlay},
        {SoftwareRedSlider, ControlKind::Slider, "", {46, 26, 178, 38}, style::Overlay},
        {SoftwareRedText, ControlKind::Edit, "", {180, 26, 236, 38}, style::ReadOnly | style::Centred | style::Overlay},
        {SoftwareBlue, ControlKind::StaticText, "Blue", {16, 48, 44, 58}, style::Overlay},
        {SoftwareBlueSlider, ControlKind::Slider, "", {46, 46, 178, 58}, style::Overlay},
        {SoftwareBlueText, ControlKind::Edit, "", {180, 46, 236, 58}, style::ReadOnly | style::Centred | style::Overlay},
        {OneShotAuto,
         ControlKind::PushButton,
         "Do One-Shot Auto",
         {46, 66, 140, 82},
         style::Overlay,
         {},
         0,
         "Balance the colours once from the current image"},
        {OneShotNote, ControlKind::StaticText, "", {146, 62, 318, 88}, style::Overlay},
        {ProcessingGroup, ControlKind::GroupBox, "Color Processing Method", {4, 100, 326, 126}},
        {ProcessingMethod,
         ControlKind::DropList,
         "",
         {10, 110, 200, 124},
         style::None,
         {"None (Disable)", "Edge Sensing (Accurate)", "Nearest Neighbor (Fast)", "Nearest Neighbor (Faster)",
          "Rigorous (Slowest)"},
         0,
         "How colour images are interpolated"},
        {SensorFilters,
         ControlKind::CheckBox,
         "Enable sensor-specific filters",
         {10, 132, 200, 142},
         style::None,
         {},
         0,
         "Switch the sensor's own image filters"},
    };
}

}  // namespace

// The lowest control ends at 142, so the height of 150 leaves a margin of 8; a further row needs a
// taller page.
const toolkit::DialogTemplate kWhiteBalancePage(8003, "Colour", {330, 150}, whiteBalanceControls());

}  // namespace dialogs
