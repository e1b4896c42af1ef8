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

// The camera selection dialog.
namespace cameraselection {
enum Id {
    CameraList = 8357,
    Sensor = 8432,
    CameraCount = 8433,
    BusNode = 8434,
    MaxSpeed = 8436,
    ConfigureSelected = 8565,
    AsyncSpeed = 8597,
    IsochSpeed = 8598,
};
}  // namespace cameraselection
extern const toolkit::DialogTemplate kCameraSelectionDlg;  // resource 8000

// The version information dialog.
namespace versioninfo {
enum Id {
    Text = 8430,
    Picture = 234568,  // made at run time
};
}  // namespace versioninfo
extern const toolkit::DialogTemplate kVersionInfoDlg;  // resource 7006

// Settings window: the Info/Support page.
namespace versionpage {
enum Id {
    CameraInformation = 8128,
    SoftwareInformation = 8129,
    KnowledgeBase = 8351,
    SupportTicket = 8353,
    Download = 8355,
    DeviceManager = 8358,
};
}  // namespace versionpage
extern const toolkit::DialogTemplate kVersionDlgPage;  // resource 8015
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
    CountLost = 8616,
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
    OneShotNote = 8564,  // why the automatic balance cannot run, when it cannot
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
