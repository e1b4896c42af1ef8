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

// Settings window: the Registers page.
namespace registers {
enum Id {
    Offset = 8078,
    Byte0 = 8079,  // 8079..8082: the quadlet from its most to its least significant byte
    Byte1 = 8080,
    Byte2 = 8081,
    Byte3 = 8082,
    SetRegister = 8083,
    GetRegister = 8084,
    Float = 8085,
    BlockStart = 8521,
    BlockCount = 8522,
    ReadBlock = 8524,
    BlockList = 8525,
    WriteBlock = 8526,
    CellEditor = 8540,
    Name = 8596,
    Broadcast = 8683,
};
}  // namespace registers
extern const toolkit::DialogTemplate kRegistersPage;  // resource 8007

// Settings window: the Advanced Features page.
namespace advimaging {
enum Id {
    RawBayer = 8352,
    Mirror = 8203,
    Y16Endianness = 8205,
    TestPattern1 = 8354,
    TestPattern2 = 8356,
    EnableHdr = 8688,
    // Per HDR image 1..4: gain slider, gain value, shutter slider, shutter value.
    Gain1 = 8628, GainValue1 = 8630, Shutter1 = 8629, ShutterValue1 = 8631,
    Gain2 = 8635, GainValue2 = 8637, Shutter2 = 8636, ShutterValue2 = 8639,
    Gain3 = 8641, GainValue3 = 8645, Shutter3 = 8643, ShutterValue3 = 8647,
    Gain4 = 8649, GainValue4 = 8651, Shutter4 = 8650, ShutterValue4 = 8652,
};
}  // namespace advimaging
extern const toolkit::DialogTemplate kAdvImagingPage;  // resource 7047

// Settings window: the GPIO/Trigger page (the trigger delay row uses the property manager's ids).
namespace trigger {
enum Id {
    TriggerOnOff = 8076,
    Broadcast = 8400,
    DelaySlider = 8401,
    DelayText = 8402,
    DelayOnOff = 8403,
    Parameter = 8410,
    FireSoftwareTrigger = 8412,
    Modes = 8492,
    Help = 8493,
};
// Per pin 0..3: the controls of its group and its source button.
struct PinIds {
    int input, output, high, low, delay, duration, source;
};
constexpr PinIds kPins[4] = {
    {8512, 8511, 8515, 8516, 8513, 8514, 8491},
    {8486, 8485, 8489, 8490, 8487, 8488, 8517},
    {8500, 8499, 8503, 8504, 8501, 8502, 8518},
    {8506, 8505, 8509, 8510, 8507, 8508, 8519},
};
constexpr int kSourceRadioGroup = 9;  // the source buttons' group when they are radio buttons
}  // namespace trigger
extern const toolkit::DialogTemplate kTriggerPage;  // resource 8364

// Settings window: the Look Up Table page.
namespace lut {
enum Id {
    OnOff = 8686,
    AllChannels = 8605,
    Channel = 8601,
    Frame = 8465,
    OutputTop = 8460,
    OutputBottom = 8461,
    InputLeft = 8463,
    InputRight = 8464,
    Table = 8475,
    ResetLinear = 8466,
    Save = 8471,
    Load = 8472,
};
}  // namespace lut
extern const toolkit::DialogTemplate kLutPage;  // resource 102

// Settings window: the Memory Storage page.
namespace memstorage {
enum Id {
    ImageHold = 8687,
    TotalBuffers = 8624,
    BuffersUsed = 8625,
    ImageSlider = 8622,
    ImageNumber = 8627,
    Retransmit = 8626,
    Transmit = 8623,
    Status = 8621,
    FlashSize = 8620,
    FlashToFile = 8617,
    FileToFlash = 8618,
    Erase = 8616,
    CancelTransfer = 8619,  // stops a flash transfer that is under way
    Progress = 8632,
    Percent = 8633,
    Preview = 8613,
    RefreshPreview = 8634,
};
}  // namespace memstorage
extern const toolkit::DialogTemplate kMemStoragePage;  // resource 7044

}  // namespace dialogs
