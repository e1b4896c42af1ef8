/*
 * Lays out the modal camera selection dialog: a camera list across the top, details of the
 * selected camera below it and the buttons at the lower right. Strings such as BUS and SPEED are
 * initial texts of labels that have ids. Opening only the cameraselection namespace makes
 * AsyncSpeed mean 8597 here, not the 8599 of the format page.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace cameraselection;

// Ids 1 and 2 equal the OK and Cancel results that zyncamguiShowCameraSelectionModal reports, so
// keep them. The Sensor label is 18 units high against its neighbours' 9, which leaves room for a
// second line.
const toolkit::DialogTemplate kCameraSelectionDlg(
    8000, "Select Camera", {316, 196},
    {
        {CameraList,
         ControlKind::ListView,
         "",
         {7, 7, 309, 98},
         style::SingleSelection | style::NoSortHeader},

        {0, ControlKind::GroupBox, "Selected Camera Information", {7, 102, 218, 189}},
        {0, ControlKind::StaticText, "Number of cameras detected:", {14, 114, 112, 123}},
        {CameraCount, ControlKind::StaticText, "IDC_NUM_CAMERAS", {114, 114, 210, 123}},
        {0, ControlKind::StaticText, "Bus/Node:", {14, 126, 60, 135}},
        {BusNode, ControlKind::StaticText, "BUS", {62, 126, 210, 135}},
        {0, ControlKind::StaticText, "Sensor:", {14, 138, 60, 147}},
        {Sensor, ControlKind::StaticText, "IDC_SENSOR_DATA", {62, 138, 212, 156}},
        {0, ControlKind::StaticText, "Max Speed:", {14, 158, 60, 167}},
        {MaxSpeed, ControlKind::StaticText, "SPEED", {62, 158, 120, 167}},
        {0, ControlKind::StaticText, "Async:", {14, 172, 38, 181}},
        {AsyncSpeed, ControlKind::DropDownCombo, "", {40, 170, 104, 183}, style::Sorted},
        {0, ControlKind::StaticText, "Isoch:", {112, 172, 136, 181}},
        {IsochSpeed, ControlKind::DropDownCombo, "", {138, 170, 202, 183}, style::Sorted},

        {ConfigureSelected, ControlKind::PushButton, "Configure Selected", {226, 106, 309, 121}},
        {1, ControlKind::DefaultPushButton, "OK", {226, 154, 309, 169}},
        {2, ControlKind::PushButton, "Cancel", {226, 173, 309, 188}},
    });

}  // namespace dialogs
