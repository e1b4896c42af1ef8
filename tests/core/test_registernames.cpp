// The register name table behind vistrelGetRegisterName.
#include <gtest/gtest.h>

#include <string>

#include <zyn/vistrel.h>

namespace {

// The cases cover three outcomes: a known offset gives its name, a multiple of four without a name
// gives "Unknown", and any other offset gives "Invalid Register". 0xFFFC and 0xFFFE show that this
// holds up to the end of the 16-bit range.
TEST(RegisterNames, NamedOffsetsAndTheRules) {
    const std::pair<std::uint16_t, const char*> cases[] = {
        {0x000, "INITIALIZE"},
        {0x184, "V_MODE_INQ_1"},
        {0x2A4, "V_RATE_INQ_5_1"},
        {0x260, "Unknown"},
        {0x2EC, "V_CSR_INQ_7_3"},
        {0x2E8, "Unknown"},
        {0x500, "BRIGHTNESS_INQ"},
        {0x534, "TRIGGER_DLY_INQ"},
        {0x538, "WHITE_SHD_INQ"},
        {0x58C, "OPTICAL_FILTER_INQ"},
        {0x630, "DATA_DEPTH"},
        {0x7C0, "ABS_CSR_LO_INQ_16"},
        {0x7C4, "ABS_CSR_LO_INQ_17"},
        {0x790, "Unknown"},
        {0x820, "GAIN"},
        {0x83C, "FRAME_RATE"},
        {0x928, "ABS_GAIN_VAL"},
        {0x980, "ABS_SATURATION_MIN"},
        {0x1048, "IMAGE_DATA_FORMAT"},
        {0x1138, "GPIO_STRPAT_MASK_PIN_2"},
        {0x150C, "STROBE_3_CNT"},
        {0x1F7C, "FIRMWARE_STRING_6"},
        {0x2000, "Unknown"},
        {0x2004, "Unknown"},
        {0x0401, "Invalid Register"},
        {0xFFFE, "Invalid Register"},
        {0xFFFC, "Unknown"},
    };
    for (const auto& [offset, name] : cases)
        EXPECT_STREQ(vistrelGetRegisterName(offset), name) << std::hex << offset;
}

// Guards the table as a whole, so an entry added or lost fails here even if the cases above do not
// include it.
TEST(RegisterNames, TheTableNames223Quadlets) {
    int named = 0;
    // Steps by four, so "Invalid Register" cannot occur and be counted as a name.
    for (std::uint32_t offset = 0; offset <= 0x2000; offset += 4)
        if (std::string(vistrelGetRegisterName(static_cast<std::uint16_t>(offset))) != "Unknown") ++named;
    EXPECT_EQ(named, 223);
}

}  // namespace
