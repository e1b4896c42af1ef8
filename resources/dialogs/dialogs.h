// The dialog templates of the library's windows, one constant per window, each defined in its own
// <name>_table.cpp beside this header. The library that holds the windows compiles the tables.
#pragma once

#include "ui/toolkit/dialogtemplate.h"

namespace dialogs {

// Graph window: the histogram page.
namespace histogram {
enum Id {
    DisplayGroup = 1058,
    DisplayGrey = 1037,  // 1037..1043: Grey, Red, Green, Blue, Hue, Saturation, Lightness
    InfoGroup = 1057,
    StatisticsGrey = 1044,   // 1044..1050, one radio group, same channel order
    LabelValueRange = 1051,  // 1051..1056
    ValueRange = 1007,       // 1007..1012: Value Range, Mean, Median, % Before, % After, % Contained
    Mean = 1008,
    Median = 1009,
    Before = 1010,
    After = 1011,
    Contained = 1012,
    ControlsGroup = 1069,
    Reset = 1060,
    Average = 1061,
    MaxPercentLabel = 1063,
    MaxPercent = 1062,
    BinningGroup = 1070,
    Bin8 = 1065,  // "8/16 bit"
    Bin10 = 1066,
    Bin12 = 1067,
};
}  // namespace histogram
extern const toolkit::DialogTemplate kHistogramPage;  // resource 143

// Graph window: the row/column plot page.
namespace rowcolplot {
enum Id {
    Grey = 1079,
    Red = 1080,
    Green = 1081,
    Blue = 1082,
    Mean = 1087,
    Min = 1088,
    Max = 1089,
    Column = 1091,
    Row = 1092,
};
}  // namespace rowcolplot
extern const toolkit::DialogTemplate kRowColPlotPage;  // resource 144

// Settings window: the General Settings page (the property rows use the property manager's ids).
namespace general {
enum Id {
    BroadcastOnce = 8201,
    BroadcastContinuous = 8202,
    AbsoluteMode = 8350,
    RegistrySave = 8420,
    RegistryRestore = 8422,
    MemoryChannel = 8602,
    MemorySave = 8425,
    MemoryRestore = 8427,
    PowerBox = 8442,
    PowerText = 8443,
};
}  // namespace general
extern const toolkit::DialogTemplate kGeneralPage;  // resource 106

// Settings window: the White Balance/Colour page (the two property rows use the property manager's ids).
namespace whitebalance {
enum Id {
    HardwareGroup = 8559,
    HardwareRed = 8562,
    HardwareBlue = 8563,
    RedSlider = 8046,
    BlueSlider = 8050,
    RedText = 8053,
    BlueText = 8056,
    AutoBox = 8042,
    OnOffBox = 8045,
    OnePushBox = 8049,
    SoftwareGroup = 8558,
    SoftwareRed = 8560,
    SoftwareBlue = 8561,
    SoftwareRedSlider = 8061,
    SoftwareBlueSlider = 8066,
    SoftwareRedText = 8069,
    SoftwareBlueText = 8072,
    OneShotAuto = 8039,
    ProcessingGroup = 8556,
    ProcessingMethod = 8058,
    SensorFilters = 8329,
};
}  // namespace whitebalance
extern const toolkit::DialogTemplate kWhiteBalancePage;  // resource 8003

// Settings window: the Format/Frame Rate page.
namespace format {
enum Id {
    CustomMode = 8138,
    Rate1_875 = 8099,
    Rate3_75 = 8100,
    Rate7_5 = 8105,
    Rate15 = 8101,
    Rate30 = 8102,
    Rate60 = 8104,
    Rate120 = 8113,
    Rate240 = 8111,
    CustomRate = 8109,
    AsyncSpeed = 8599,
    IsochSpeed = 8600,
    PixelClock = 8638,
};
// The mode radios, in the page's order, with the video mode each stands for.
struct ModeRadio {
    int id;
    unsigned videoMode;
    const char* resolution;
    const char* coding;
};
extern const ModeRadio kModeRadios[23];
// The rate radios of rate indexes 0 to 7.
extern const int kRateRadios[8];
}  // namespace format
extern const toolkit::DialogTemplate kFormatPage;  // resource 8011

// Settings window: the Custom Image (Format 7) page.
namespace customimage {
enum Id {
    Mode = 8551,
    PixelFormatList = 8552,
    Left = 8210,
    Top = 8209,
    Width = 8212,
    Height = 8211,
    MaxWidth = 8206,
    MaxHeight = 8217,
    UnitWidth = 8208,
    UnitHeight = 8219,
    OffsetWidth = 8221,
    OffsetHeight = 8223,
    MaxLabel = 8644,
    UnitLabel = 8646,
    OffsetLabel = 8648,
    PacketSlider = 8214,
    PacketPercent = 8215,
    PacketSize = 8424,
    PacketMin = 8429,
    PacketMax = 8428,
    SetFormat7 = 8213,
    AdditionalInformation = 8640,
    PixelClock = 8642,
};
// The drawing area's place: its origin is derived from this rectangle mapped to pixels.
constexpr toolkit::Rect kDrawingFrame = {7, 150, 200, 200};
}  // namespace customimage
extern const toolkit::DialogTemplate kCustomImagePage;  // resource 8017

// Settings window: the multi-sensor camera's Format and Frame Rate page.
namespace orbinax {
enum Id {
    Mode1024 = 8111,
    Mode512 = 8121,
    Mode256 = 8123,
    Mode128 = 8126,
    Rate1_875 = 8113,
    Rate3_75 = 8115,
    Rate7_5 = 8117,
    Rate15 = 8119,
};
}  // namespace orbinax
extern const toolkit::DialogTemplate kOrbinaxPage;  // resource 8013

}  // namespace dialogs
