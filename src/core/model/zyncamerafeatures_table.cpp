// The property table: each standard property's inquiry, control and absolute-pointer registers and
// the units its absolute value is shown in.
#include "core/model/zyncamerafeatures.h"

namespace zyn::features {

// Shutter: the camera counts seconds, the pages show milliseconds. Temperature: hundredths.
const ZYNCameraFeatures::PropertyRecord kPropertyTable[] = {
    {0, "Brightness", 0x500, 0x800, 0x700, "Percent", "%", 1.0F},
    {1, "Auto Exposure", 0x504, 0x804, 0x704, "Exposure Value", "EV", 1.0F},
    {2, "Sharpness", 0x508, 0x808, 0x708, "", "", 1.0F},
    {3, "White Balance", 0x50C, 0x80C, 0x70C, "Kelvin", "K", 1.0F},
    {4, "Hue", 0x510, 0x810, 0x710, "Degree", "deg", 1.0F},
    {5, "Saturation", 0x514, 0x814, 0x714, "Percent", "%", 1.0F},
    {6, "Gamma", 0x518, 0x818, 0x718, "", "", 1.0F},
    {7, "Shutter", 0x51C, 0x81C, 0x71C, "Milliseconds", "ms", 1000.0F},
    {8, "Gain", 0x520, 0x820, 0x720, "Decibels", "dB", 1.0F},
    {9, "Iris", 0x524, 0x824, 0x724, "F Number", "F", 1.0F},
    {10, "Focus", 0x528, 0x828, 0x728, "Meters", "m", 1.0F},
    {11, "Temperature", 0x52C, 0x82C, 0x72C, "Celcius", "C", 0.01F},
    {12, "Trigger Mode", 0x530, 0x830, 0x730, "Times", "t", 1.0F},
    {13, "Trigger Delay", 0x534, 0x834, 0x734, "Milliseconds", "s", 1.0F},
    {15, "Frame Rate", 0x53C, 0x83C, 0x73C, "Frames Per Second", "fps", 1.0F},
    {16, "Zoom", 0x580, 0x880, 0x780, "Power", "X", 1.0F},
    {17, "Pan", 0x584, 0x884, 0x784, "Degrees", "deg", 1.0F},
    {18, "Tilt", 0x588, 0x888, 0x788, "Degrees", "deg", 1.0F},
    {ZYNCameraFeatures::kEndOfTable, "", 0, 0, 0, "", "", 1.0F},
};

}  // namespace zyn::features
