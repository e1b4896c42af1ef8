/*
 * Builds the control list of the settings window's Advanced Features page and constructs the
 * page's template from it. advImagingControls puts the fixed controls first, then walks kImages to
 * append the same seven-control block for each HDR image. The template is filled during static
 * initialisation, so static initialisers in other source files can't count on it being ready.
 */
#include <vector>

#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
namespace style = toolkit::style;
using namespace advimaging;

namespace {

// Holds what differs between HDR blocks: the title and four control ids. The ids are plain ints
// filled by position, so swapping two still compiles but ties a control to the wrong id.
struct HdrImage {
    const char* title;
    int gain, gainValue, shutter, shutterValue;
};
// The ids have no fixed spacing, so they can't be computed from the image number: Shutter1 to
// ShutterValue1 is 8629 to 8631, but Shutter2 to ShutterValue2 is 8636 to 8639.
const HdrImage kImages[] = {
    {"HDR Image 1", Gain1, GainValue1, Shutter1, ShutterValue1},
    {"HDR Image 2", Gain2, GainValue2, Shutter2, ShutterValue2},
    {"HDR Image 3", Gain3, GainValue3, Shutter3, ShutterValue3},
    {"HDR Image 4", Gain4, GainValue4, Shutter4, ShutterValue4},
};

std::vector<ControlTemplate> advImagingControls() {
    std::vector<ControlTemplate> c = {
        {0, ControlKind::GroupBox, "Advanced Settings", {4, 2, 326, 90}},
        {RawBayer,
         ControlKind::CheckBox,
         "Raw Bayer output (Y8/Y16 modes)",
         {12, 16, 318, 28},
         style::None,
         {},
         0,
         "Toggle between raw bayer and greyscale output in non-Format 7 mono modes"},
        {Mirror,
         ControlKind::CheckBox,
         "Mirror image (Horizontal Flip)",
         {12, 32, 318, 44},
         style::None,
         {},
         0,
         "Toggle horizontal image flip"},
        {Y16Endianness,
         ControlKind::CheckBox,
         "Switch Y16 Endianness",
         {12, 48, 318, 60},
         style::None,
         {},
         0,
         "Toggle endianness of Y16 data formats"},
        {0, ControlKind::StaticText, "Display Test Pattern", {12, 66, 100, 76}},
        {TestPattern1,
         ControlKind::CheckBox,
         "1",
         {104, 64, 130, 76},
         style::None,
         {},
         0,
         "Toggle test pattern 1"},
        {TestPattern2,
         ControlKind::CheckBox,
         "2",
         {134, 64, 160, 76},
         style::None,
         {},
         0,
         "Toggle test pattern 2"},
        {0, ControlKind::GroupBox, "High Dynamic Range", {4, 94, 326, 272}},
        {EnableHdr,
         ControlKind::CheckBox,
         "Enable HDR",
         {12, 106, 120, 118},
         style::None,
         {},
         0,
         "Toggle HDR"},
    };
    // Blocks are 36 units high and step by 37, so their tops are 122, 159, 196 and 233. The last
    // ends at 269, inside the enclosing group's bottom edge of 272; a fifth would need a taller
    // group and page.
    int y = 122;
    for (const HdrImage& image : kImages) {
        c.push_back({0, ControlKind::GroupBox, image.title, {10, y, 320, y + 36}});
        c.push_back({0, ControlKind::StaticText, "Gain", {16, y + 11, 50, y + 21}});
        c.push_back({image.gain, ControlKind::Slider, "", {52, y + 10, 270, y + 21}});
        c.push_back({image.gainValue, ControlKind::StaticText, "000", {274, y + 11, 314, y + 21}});
        c.push_back({0, ControlKind::StaticText, "Shutter", {16, y + 23, 50, y + 33}});
        c.push_back({image.shutter, ControlKind::Slider, "", {52, y + 22, 270, y + 33}});
        c.push_back({image.shutterValue, ControlKind::StaticText, "000", {274, y + 23, 314, y + 33}});
        y += 37;
    }
    return c;
}

}  // namespace

const toolkit::DialogTemplate kAdvImagingPage(7047, "Advanced Features", {330, 276}, advImagingControls());

}  // namespace dialogs
