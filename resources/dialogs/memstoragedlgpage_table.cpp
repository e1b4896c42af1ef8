/*
 * Lays out the Memory Storage page as one constant table, with the camera's image buffer in the
 * upper frame and its data flash in the lower one. The texts start as placeholders such as N/A and
 * 0%, to be replaced once real values are known. Cancel starts disabled, as no transfer is running
 * when the page opens.
 */
#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
namespace style = toolkit::style;
using namespace memstorage;

// Total Buffers, Buffers Used, Status and Data flash size hold caption and value in one text, so
// an update must write the caption again. The image number and the percentage are values alone.
// The Flash Operations frame, 10..320 by 112..156, lies inside the User Data Storage frame and has
// to stay within it. The preview size of 1024 bytes is stated in both the caption and the tooltip;
// change them together.
const toolkit::DialogTemplate kMemStoragePage(7044, "Memory Storage", {330, 300}, {
    {0, ControlKind::GroupBox, "Frame Buffer", {4, 2, 326, 82}},
    {ImageHold, ControlKind::CheckBox, "Enable Image Hold", {12, 14, 120, 26}, style::None, {}, 0, "Enable image hold"},
    {TotalBuffers, ControlKind::StaticText, "Total Buffers: N/A", {130, 16, 220, 26}},
    {BuffersUsed, ControlKind::StaticText, "Buffers Used: N/A", {224, 16, 318, 26}},
    {0, ControlKind::StaticText, "Image Selection", {12, 32, 120, 42}},
    {ImageSlider, ControlKind::Slider, "", {12, 44, 280, 56}, style::None, {}, 0, "Image transmission selection"},
    {ImageNumber, ControlKind::StaticText, "N/A", {286, 46, 318, 56}},
    {Retransmit, ControlKind::PushButton, "Retransmit last image", {12, 62, 140, 76}, style::None, {}, 0,
     "Retransmit selected image"},
    {Transmit, ControlKind::PushButton, "Transmit selected image", {146, 62, 280, 76}, style::None, {}, 0,
     "Transmit selected image"},
    {0, ControlKind::GroupBox, "User Data Storage", {4, 86, 326, 296}},
    {Status, ControlKind::StaticText, "Status: N/A", {12, 98, 160, 108}},
    {FlashSize, ControlKind::StaticText, "Data flash size: 0KB", {166, 98, 318, 108}},
    {0, ControlKind::GroupBox, "Flash Operations", {10, 112, 320, 156}},
    {FlashToFile, ControlKind::PushButton, "Flash -> File", {16, 122, 90, 136}, style::None, {}, 0,
     "Write from flash to file"},
    {FileToFlash, ControlKind::PushButton, "File -> Flash", {94, 122, 168, 136}, style::None, {}, 0,
     "Write from file to flash"},
    {Erase, ControlKind::PushButton, "Erase", {172, 122, 240, 136}, style::None, {}, 0, "Erase flash contents"},
    {CancelTransfer, ControlKind::PushButton, "Cancel", {250, 122, 314, 136}, style::Disabled, {}, 0,
     "Stop the flash transfer"},
    {0, ControlKind::StaticText, "Progress:", {16, 142, 52, 152}},
    {Progress, ControlKind::ProgressBar, "", {54, 141, 280, 152}},
    {Percent, ControlKind::StaticText, "0%", {286, 142, 314, 152}},
    {0, ControlKind::StaticText, "Flash Data Preview (First 1024 bytes)", {12, 160, 200, 170}},
    {Preview, ControlKind::Edit, "", {12, 172, 318, 272}, style::ReadOnly | style::MultiLine, {}, 0,
     "Preview of first 1024 bytes of data in flash"},
    {RefreshPreview, ControlKind::PushButton, "Refresh Preview", {238, 276, 318, 290}, style::None, {}, 0,
     "Refresh flash data preview"},
});

}  // namespace dialogs
