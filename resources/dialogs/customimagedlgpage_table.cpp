/*
 * Describes the settings window's Format 7 page: mouse instructions, mode and pixel format lists,
 * image size and position fields, packet size controls and an information area.
 * customImageControls returns the list, and kCustomImagePage is constructed from it during static
 * initialisation. The table has no control for the drawing area and only keeps kDrawingFrame's
 * space free, so check that rectangle before moving a control left of x 206. PixelClock means
 * customimage's 8642 here, not the 8638 of the format page, because only customimage is opened.
 */
#include <vector>

#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
namespace style = toolkit::style;
using namespace customimage;

namespace {

// The drawing area takes the left part of the page (see kDrawingFrame); the controls stand right of it.
std::vector<ControlTemplate> customImageControls() {
    // Shared by the nine boxes that display limits, step sizes and the packet percentage. The five
    // boxes the user types into (Left, Top, Width, Height and PacketSize) take style::Number
    // instead.
    constexpr std::uint32_t readOnly = style::ReadOnly | style::Centred;
    // Rectangles are left, top, right, bottom. The image group is a grid: box rows start at 68,
    // 82, 96 and 110, and columns at 248 for the value, 300 for the maximum, 334 for the size step
    // and 368 for the offset step. Left and Top fill only the value and offset columns, Width and
    // Height the other three. Initialisers are positional, so a control with help text must spell
    // out the style, the {} and the 0 before it. Id 0 is shared by captions and group boxes, so it
    // can't single one out.
    return {
        {0,
         ControlKind::StaticText,
         "Left click and drag to select a region of interest with mouse.\nRight click and drag to move the "
         "selected region of interest.",
         {7, 4, 200, 24}},
        {0, ControlKind::GroupBox, "Settings", {206, 2, 414, 44}},
        {0, ControlKind::StaticText, "Mode", {212, 14, 262, 24}},
        {Mode, ControlKind::DropList, "", {264, 12, 408, 24}, style::None, {}, 0, "Available Format 7 modes"},
        {0, ControlKind::StaticText, "Pixel Format", {212, 28, 262, 38}},
        {PixelFormatList,
         ControlKind::DropList,
         "",
         {264, 26, 408, 38},
         style::None,
         {},
         0,
         "Available pixel formats"},

        {0, ControlKind::GroupBox, "Image", {206, 48, 414, 134}},
        {MaxLabel,
         ControlKind::StaticText,
         "Max",
         {300, 58, 330, 66},
         style::Centred,
         {},
         0,
         "Maximum image size"},
        {UnitLabel,
         ControlKind::StaticText,
         "Unit",
         {334, 58, 364, 66},
         style::Centred,
         {},
         0,
         "Size Units\nThe image size must be a multiple of the values shown"},
        {OffsetLabel,
         ControlKind::StaticText,
         "Offset",
         {368, 58, 404, 66},
         style::Centred,
         {},
         0,
         "Position Units\nThe top left corner of the image must be a multiple of the values shown"},
        {0, ControlKind::StaticText, "Left", {212, 70, 246, 80}},
        {Left, ControlKind::Edit, "", {248, 68, 296, 80}, style::Number, {}, 0, "X offset"},
        {OffsetWidth,
         ControlKind::Edit,
         "",
         {368, 68, 404, 80},
         readOnly,
         {},
         0,
         "Left must be a multiple of this number"},
        {0, ControlKind::StaticText, "Top", {212, 84, 246, 94}},
        {Top, ControlKind::Edit, "", {248, 82, 296, 94}, style::Number, {}, 0, "Y offset"},
        {OffsetHeight,
         ControlKind::Edit,
         "",
         {368, 82, 404, 94},
         readOnly,
         {},
         0,
         "Top must be a multiple of this number"},
        {0, ControlKind::StaticText, "Width", {212, 98, 246, 108}},
        {Width, ControlKind::Edit, "", {248, 96, 296, 108}, style::Number, {}, 0, "Image width"},
        {MaxWidth, ControlKind::Edit, "", {300, 96, 330, 108}, readOnly, {}, 0, "Maximum possible width"},
        {UnitWidth,
         ControlKind::Edit,
         "",
         {334, 96, 364, 108},
         readOnly,
         {},
         0,
         "Width must be a multiple of this number"},
        {0, ControlKind::StaticText, "Height", {212, 112, 246, 122}},
        {Height, ControlKind::Edit, "", {248, 110, 296, 122}, style::Number, {}, 0, "Image height"},
        {MaxHeight, ControlKind::Edit, "", {300, 110, 330, 122}, readOnly, {}, 0, "Maximum possible height"},
        {UnitHeight,
         ControlKind::Edit,
         "",
         {334, 110, 364, 122},
         readOnly,
         {},
         0,
         "Height must be a multiple of this number"},

        {0, ControlKind::GroupBox, "Packet size (bytes)", {206, 138, 414, 188}},
        {PacketSlider, ControlKind::Slider, "", {212, 150, 360, 162}},
        {PacketPercent, ControlKind::Edit, "", {364, 150, 408, 162}, readOnly},
        {0, ControlKind::StaticText, "Min", {212, 170, 230, 180}},
        {PacketMin,
         ControlKind::Edit,
         "",
         {232, 168, 270, 180},
         readOnly,
         {},
         0,
         "Minimum packet size available"},
        {0, ControlKind::StaticText, "Max", {274, 170, 292, 180}},
        {PacketMax,
         ControlKind::Edit,
         "",
         {294, 168, 336, 180},
         readOnly,
         {},
         0,
         "Maximum packet size available"},
        {0, ControlKind::StaticText, "Current", {338, 170, 366, 180}},
        {PacketSize, ControlKind::Edit, "", {368, 168, 408, 180}, style::Number, {}, 0, "Packet size"},
        {SetFormat7,
         ControlKind::PushButton,
         "Set Format7",
         {340, 192, 414, 208},
         style::None,
         {},
         0,
         "Apply settings"},

        {0, ControlKind::GroupBox, "Additional Information", {206, 212, 414, 296}},
        {AdditionalInformation, ControlKind::StaticText, "Additional Information", {212, 222, 408, 276}},
        {0, ControlKind::StaticText, "Pixel Clock Frequency:", {212, 280, 300, 290}},
        {PixelClock, ControlKind::StaticText, "", {302, 280, 408, 290}},
    };
}

}  // namespace

// The page size leaves a margin of four units: the right-hand groups end at x 414 of 418 and the
// last one at y 296 of 300. Enlarging a group past those edges means enlarging the page too.
const toolkit::DialogTemplate kCustomImagePage(8017, "Custom Image", {418, 300}, customImageControls());

}  // namespace dialogs
