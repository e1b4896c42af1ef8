/*
 * Builds the control list for a page that offers resolution against colour coding as a grid of
 * radio buttons, with frame rates below it and read-outs for bus speed and pixel clock. The mode
 * and rate tables supply the ids, and formatControls turns them into rectangles by arithmetic on
 * the grid constants, so captions and radios move together when a constant changes. The finished
 * list goes into kFormatPage during static initialisation.
 */
#include <cstring>
#include <vector>

#include "resources/dialogs/dialogs.h"

namespace dialogs {

using toolkit::ControlKind;
using toolkit::ControlTemplate;
namespace style = toolkit::style;
using namespace format;

namespace format {

// The caption texts decide where a radio lands, not its index, so entries may stand in any order
// as far as the grid is concerned.
const ModeRadio kModeRadios[23] = {
    {8106, 10000, "160 x 120", "YUV 444"},   {8107, 10001, "320 x 240", "YUV 422"},
    {8116, 10005, "640 x 480", "Y8"},        {8118, 10006, "640 x 480", "Y16"},
    {8114, 10004, "640 x 480", "RGB"},       {8112, 10003, "640 x 480", "YUV 422"},
    {8110, 10002, "640 x 480", "YUV 411"},   {8124, 10009, "800 x 600", "Y8"},
    {8132, 10010, "800 x 600", "Y16"},       {8122, 10008, "800 x 600", "RGB"},
    {8120, 10007, "800 x 600", "YUV 422"},   {8131, 10013, "1024 x 768", "Y8"},
    {8133, 10014, "1024 x 768", "Y16"},      {8129, 10012, "1024 x 768", "RGB"},
    {8127, 10011, "1024 x 768", "YUV 422"},  {8136, 10017, "1280 x 960", "Y8"},
    {8347, 10018, "1280 x 960", "Y16"},      {8348, 10016, "1280 x 960", "RGB"},
    {8346, 10015, "1280 x 960", "YUV 422"},  {8137, 10021, "1600 x 1200", "Y8"},
    {8345, 10022, "1600 x 1200", "Y16"},     {8344, 10020, "1600 x 1200", "RGB"},
    {8343, 10019, "1600 x 1200", "YUV 422"},
};

// Matched by index with rateCaptions in formatControls, so reorder both together.
const int kRateRadios[8] = {Rate1_875, Rate3_75, Rate7_5, Rate15, Rate30, Rate60, Rate120, Rate240};

}  // namespace format

namespace {

// The grid radios and their Custom carry one group number, the rates and their Custom the other,
// which keeps the two choices apart.
constexpr int kModeGroup = 1;
constexpr int kRateGroup = 2;
const char* const kColumns[] = {"Y8", "Y16", "RGB", "YUV 422", "YUV 444", "YUV 411"};
const char* const kRows[] = {"160 x 120",  "320 x 240",  "640 x 480",  "800 x 600",
                             "1024 x 768", "1280 x 960", "1600 x 1200"};
constexpr int kGridLeft = 60, kColumnPitch = 38, kGridTop = 28, kRowPitch = 14;

std::vector<ControlTemplate> formatControls() {
    std::vector<ControlTemplate> c = {{0, ControlKind::GroupBox, "Format", {4, 2, 326, 150}}};
    for (int col = 0; col < 6; ++col) {
        const int x = kGridLeft + col * kColumnPitch;
        c.push_back({0, ControlKind::StaticText, kColumns[col], {x - 6, 14, x + 30, 24}, style::Centred});
    }
    for (int row = 0; row < 7; ++row) {
        const int y = kGridTop + row * kRowPitch;
        c.push_back({0, ControlKind::StaticText, kRows[row], {10, y + 1, kGridLeft - 4, y + 11}});
    }
    for (const ModeRadio& m : kModeRadios) {
        // Both searches stop only on a match, so the texts in kModeRadios must be spelled exactly
        // as in kRows and kColumns, spaces included.
        int row = 0, col = 0;
        while (std::strcmp(kRows[row], m.resolution) != 0) ++row;
        while (std::strcmp(kColumns[col], m.coding) != 0) ++col;
        // For "640 x 480" in RGB, row 2 and column 2 give x = 60 + 76 + 8 = 144 and y = 28 + 28 =
        // 56.
        const int x = kGridLeft + col * kColumnPitch + 8, y = kGridTop + row * kRowPitch;
        c.push_back(
            {m.id, ControlKind::RadioButton, "", {x, y, x + 12, y + 11}, style::None, {}, kModeGroup});
    }
    // The last grid row starts at 28 + 6 * 14 = 112 and ends at 123, so 130 leaves this radio
    // clear of it.
    c.push_back({CustomMode,
                 ControlKind::RadioButton,
                 "Custom",
                 {10, 130, 80, 141},
                 style::Disabled,
                 {},
                 kModeGroup});

    const char* const rateCaptions[] = {"1.875 Hz", "3.75 Hz", "7.5 Hz", "15 Hz",
                                        "30 Hz",    "60 Hz",   "120 Hz", "240 Hz"};
    c.push_back({0, ControlKind::GroupBox, "Frame Rate", {4, 154, 326, 190}});
    for (int r = 0; r < 8; ++r) {
        // Five rates fill the first line and three the second: r = 6 gives x = 10 + 62 = 72 and y
        // = 176.
        const int x = 10 + (r % 5) * 62, y = 164 + (r / 5) * 12;
        c.push_back({kRateRadios[r],
                     ControlKind::RadioButton,
                     rateCaptions[r],
                     {x, y, x + 58, y + 11},
                     style::None,
                     {},
                     kRateGroup});
    }
    // Takes the fourth place of the second rate line, right after 240 Hz; a ninth rate would land
    // on it.
    c.push_back({CustomRate,
                 ControlKind::RadioButton,
                 "Custom",
                 {10 + 3 * 62, 176, 10 + 4 * 62 - 4, 187},
                 style::Disabled,
                 {},
                 kRateGroup});

    const std::vector<ControlTemplate> rest = {
        {0, ControlKind::GroupBox, "Bus Speed", {4, 194, 160, 222}},
        {0, ControlKind::StaticText, "Async:", {10, 206, 36, 216}},
        {AsyncSpeed, ControlKind::StaticText, "", {38, 206, 76, 216}},
        {0, ControlKind::StaticText, "Isoch:", {82, 206, 108, 216}},
        {IsochSpeed, ControlKind::StaticText, "S400", {110, 206, 154, 216}},
        {0, ControlKind::GroupBox, "Pixel Clock", {166, 194, 326, 222}},
        {0, ControlKind::StaticText, "Pixel Clock Frequency:", {172, 206, 256, 216}},
        {PixelClock, ControlKind::StaticText, "", {258, 206, 320, 216}},
    };
    c.insert(c.end(), rest.begin(), rest.end());
    return c;
}

}  // namespace

// The tables above are defined first in this file, so they are ready when formatControls reads
// them here.
const toolkit::DialogTemplate kFormatPage(8011, "Format", {330, 226}, formatControls());

}  // namespace dialogs
