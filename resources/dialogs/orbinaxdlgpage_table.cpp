#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace orbinax;

// The radios carry no group of their own: the page alone sets their check marks from the camera.
const toolkit::DialogTemplate kOrbinaxPage(
    8013, "Format and Frame Rate", {330, 120},
    {
        {0, ControlKind::GroupBox, "Format", {4, 2, 160, 66}},
        {Mode1024, ControlKind::RadioButton, "1024 x 768 x 6", {12, 14, 150, 24}},
        {Mode512, ControlKind::RadioButton, "512 x 384 x 6", {12, 26, 150, 36}},
        {Mode256, ControlKind::RadioButton, "256 x 192 x 6", {12, 38, 150, 48}},
        {Mode128, ControlKind::RadioButton, "128 x 96 x 6", {12, 50, 150, 60}},
        {0, ControlKind::GroupBox, "Frame Rate", {170, 2, 326, 66}},
        {Rate1_875, ControlKind::RadioButton, "1.875 Hz", {178, 14, 300, 24}},
        {Rate3_75, ControlKind::RadioButton, "3.75 Hz", {178, 26, 300, 36}},
        {Rate7_5, ControlKind::RadioButton, "7.5 Hz", {178, 38, 300, 48}},
        {Rate15, ControlKind::RadioButton, "15 Hz", {178, 50, 300, 60}},
    });

}  // namespace dialogs
