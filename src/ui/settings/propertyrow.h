// One row of property controls and what the last refresh read for it.
#pragma once

#include <cstdint>

struct PropertyRowControls {
    std::uint32_t property;
    int sliderA;  // 0: none
    int sliderB;
    int textA;
    int textB;
    int autoBox;
    int onOffBox;
    int onePushBox;
};

struct PropertyRow {
    std::uint32_t property = 0;
    int sliderA = 0;
    int sliderB = 0;
    int textA = 0;
    int textB = 0;
    int autoBox = 0;
    int onOffBox = 0;
    int onePushBox = 0;
    bool present = false;
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t reserved = 0;  // the query's default-value output; not used
    std::uint32_t valueA = 0;
    std::uint32_t valueB = 0;
    bool autoOn = false;
    bool onOff = false;
    bool onePushOn = false;
    bool autoCapable = false;
    bool manualCapable = false;
    bool onePushCapable = false;
    bool onOffCapable = false;
    bool readOutCapable = false;
    bool absCapable = false;
    float absMin = 0.0f;
    float absMax = 0.0f;
    float absValue = 0.0f;
    const char* unitName = "";
    const char* unitAbbrev = "";
};
