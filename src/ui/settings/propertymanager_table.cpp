// The control ids of the 26 property rows, row i for property i. Pages whose templates carry these ids
// get the row's behaviour.
#include "ui/settings/propertymanager.h"

const std::array<PropertyRowControls, PropertyManager::kRowCount> PropertyManager::kRowTable = {{
    {0, 8002, 0, 8024, 0, 8037, 8040, 8330},        // Brightness
    {1, 8004, 0, 8025, 0, 8038, 8043, 8331},        // Auto Exposure
    {2, 8006, 0, 8026, 0, 8041, 8047, 8332},        // Sharpness
    {3, 8046, 8050, 8053, 8056, 8042, 8045, 8049},  // White Balance
    {4, 8008, 0, 8027, 0, 8044, 8051, 8333},        // Hue
    {5, 8010, 0, 8028, 0, 8048, 8054, 8334},        // Saturation
    {6, 8012, 0, 8029, 0, 8052, 8057, 8335},        // Gamma
    {7, 8022, 0, 8035, 0, 8074, 8073, 8341},        // Shutter
    {8, 8023, 0, 8036, 0, 8075, 8077, 8342},        // Gain
    {9, 8014, 0, 8030, 0, 8055, 8059, 8336},        // Iris
    {10, 8016, 0, 8031, 0, 8060, 8062, 8337},       // Focus
    {11, 8364, 0, 8438, 0, 8439, 8440, 8441},       // Temperature
    {12, 0, 0, 0, 0, 0, 0, 0},                      // Trigger Mode: the GPIO/Trigger page's own
    {13, 8401, 0, 8402, 0, 0, 8403, 0},             // Trigger Delay
    {14, 0, 0, 0, 0, 0, 0, 0},                      // no property
    {15, 8359, 0, 8360, 0, 8361, 8362, 8363},       // Frame Rate
    {16, 8018, 0, 8032, 0, 8065, 8064, 8338},       // Zoom
    {17, 8020, 0, 8033, 0, 8068, 8067, 8339},       // Pan
    {18, 8021, 0, 8034, 0, 8071, 8070, 8340},       // Tilt
    {19, 8085, 0, 8091, 0, 0, 0, 0},                // Delta Gain Top
    {20, 8086, 0, 8092, 0, 0, 0, 0},                // Delta Gain Left
    {21, 8087, 0, 8093, 0, 0, 0, 0},                // Auto Gain Low
    {22, 8088, 0, 8094, 0, 0, 0, 0},                // Auto Gain High
    {23, 8089, 0, 8095, 0, 0, 0, 0},                // Auto Shutter Low
    {24, 8090, 0, 8096, 0, 0, 0, 0},                // Auto Shutter High
    {25, 8061, 8066, 8069, 8072, 0, 0, 0},          // Software White Balance
}};
