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

// Settings window: the Message Logging page.
namespace logger {
enum Id {
    DeviceList = 8577,
    ResetEventSort = 8594,
    RefreshDevices = 8590,
    EventList = 8570,
    FilterReads = 8685,
    FilterWrites = 8566,
    FilterResets = 8579,
    FilterArrivals = 8573,
    FilterRemovals = 8574,
    FilterErrors = 8580,
    FilterImages = 8582,
    CountReads = 8606,
    CountWrites = 8607,
    CountResets = 8608,
    CountArrivals = 8610,
    CountRemovals = 8612,
    CountErrors = 8614,
    CountImages = 8615,
    RegOffsets = 8591,
    SaveLog = 8583,
    CountTotal = 8589,
    DetailFirstLeft = 8584,
    DetailFirstRight = 8585,
    DetailSecondLeft = 8587,
    DetailSecondRight = 8588,
    DetailThird = 8586,
    ErrorDetails = 8604,
    MessageLimit = 8592,
    RingSize = 8595,
    ResetLimit = 8593,
    StartLogging = 8571,
    ClearMessages = 8575,
    StopLogging = 8572,
};
}  // namespace logger
extern const toolkit::DialogTemplate kLoggerPage;  // resource 7034

// Settings window: the Topology page.
namespace bus {
enum Id {
    Frame = 8548,
    Refresh = 8549,
    RefreshNote = 8609,
};
}  // namespace bus
extern const toolkit::DialogTemplate kBusPage;  // resource 8366

// Settings window: the PHY Registers page.
namespace phy {
enum Id {
    Tree = 8543,
    Fields = 8544,
};
}  // namespace phy
extern const toolkit::DialogTemplate kPhyPage;  // resource 8365

}  // namespace dialogs
