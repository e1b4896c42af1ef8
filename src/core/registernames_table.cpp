// The register name table: fixed names and the numbered families, laid out once into one entry per
// quadlet.
#include <array>
#include <string>
#include <vector>

#include <zyn/vistrel.h>

#include "core/registernames.h"

namespace {

// The extra entry is for offset 0x2000 itself: 0x2000 / 4 + 1 = 2049.
constexpr std::size_t kEntries = RegisterNames::kLastOffset / 4 + 1;

struct Named {
    std::uint32_t offset;
    const char* name;
};

// Offsets must be multiples of 4 and no higher than kLastOffset, because the Table constructor
// uses offset / 4 as an index without checking it.
constexpr Named kFixed[] = {
    {0x000, "INITIALIZE"},           {0x100, "V_FORMAT_INQ"},
    {0x400, "BASIC_FUNC_INQ"},       {0x404, "FEATURE_HI_INQ"},
    {0x408, "FEATURE_LO_INQ"},       {0x40C, "OPT_FUNCTION_INQ"},
    {0x480, "ADVANCED_FEATURE_INQ"}, {0x484, "PIO_CONTROL_CSR_INQ"},
    {0x488, "SIO_CONTROL_CSR_INQ"},  {0x48C, "STROBE_OUTPUT_CSR_INQ"},
    {0x5C0, "CAPTURE_SIZE_INQ"},     {0x5C4, "CAPTURE_QUALITY_INQ"},
    {0x8C0, "CAPTURE_SIZE"},         {0x8C4, "CAPTURE_QUALITY"},
    {0x1028, "EXTENDED_SHUTTER"},    {0x102C, "SOFT_ASYNC_TRIGGER"},
    {0x1040, "BAYER_TILE_MAPPING"},  {0x1044, "BAYER_TILE_GAIN"},
    {0x1048, "IMAGE_DATA_FORMAT"},   {0x104C, "TEST_PATTERN"},
    {0x1088, "AUTO_EXPOSURE_RANGE"}, {0x1098, "AUTO_SHUTTER_RANGE"},
    {0x10A0, "AUTO_GAIN_RANGE"},     {0x1100, "GPIO_CONTROL"},
    {0x1104, "GPIO_XTRA"},           {0x1108, "SHUTTER_DELAY"},
    {0x110C, "GPIO_STRPAT_CTRL"},    {0x11F0, "PIO_OUTPUT"},
    {0x11F4, "PIO_INPUT"},           {0x11F8, "PIO_DIRECTION"},
    {0x1240, "FRAMETIME_FLASHCTRL"}, {0x1244, "SYNCOFFSET_FLASHDATA"},
    {0x12E8, "IMAGE_RETRANSMIT"},    {0x12F8, "FRAME_INFO"},
    {0x12FC, "XMIT_FAILURE"},        {0x1300, "STROBE_CTRL_INQ"},
    {0x1A40, "LUT_LO_INQ"},          {0x1A44, "LUT_HI_INQ"},
    {0x1A50, "VOLTAGE_LO_INQ"},      {0x1A54, "VOLTAGE_HI_INQ"},
    {0x1A70, "AE_ROI_CTRL"},         {0x1A74, "AE_ROI_OFFSET"},
    {0x1AF0, "PIXEL_CLOCK_FREQ"},    {0x1AF4, "HORIZONTAL_LINE_FREQ"},
    {0x1F20, "SERIAL_NUMBER"},       {0x1F24, "MAIN_BOARD_INFO"},
    {0x1F28, "SENSOR_BOARD_INFO"},   {0x1F40, "BUILD_TIMESTAMP"},
    {0x1F60, "FIRMWARE_VERSION"},    {0x1F64, "FIRMWARE_BUILD_DATE"},
};

// The position is the address: entry i names register 0x800 + 4 x i, so GAIN at index 8 is 0x820.
// Inserting a name would shift all those after it.
constexpr const char* kFeatures[16] = {"BRIGHTNESS",   "AUTO_EXPOSURE", "SHARPNESS",     "WHITE_BALANCE",
                                       "HUE",          "SATURATION",    "GAMMA",         "SHUTTER",
                                       "GAIN",         "IRIS",          "FOCUS",         "TEMPERATURE",
                                       "TRIGGER_MODE", "TRIGGER_DELAY", "WHITE_SHADING", "FRAME_RATE"};
// The inquiry registers name two features differently from their control registers.
constexpr const char* kFeatureInquiries[16] = {
    "BRIGHTNESS_INQ", "AUTO_EXPOSURE_INQ", "SHARPNESS_INQ", "WHITE_BALANCE_INQ",
    "HUE_INQ",        "SATURATION_INQ",    "GAMMA_INQ",     "SHUTTER_INQ",
    "GAIN_INQ",       "IRIS_INQ",          "FOCUS_INQ",     "TEMPERATURE_INQ",
    "TRIGGER_INQ",    "TRIGGER_DLY_INQ",   "WHITE_SHD_INQ", "FRAME_RATE_INQ"};
// Used twice, for the controls from 0x880 and, with "_INQ" added, for the inquiries from 0x580.
constexpr const char* kFeaturesHigh[4] = {"ZOOM", "PAN", "TILT", "OPTICAL_FILTER"};
// Entry i belongs to 0x600 + 4 x i: ISO_EN at index 5 is 0x614.
constexpr const char* kStatus[13] = {
    "CUR_V_FRM_RATE", "CUR_V_MODE", "CUR_V_FORMAT",       "ISO_CHANNEL_ISO_SPEED",
    "CAMERA_POWER",   "ISO_EN",     "MEMORY_SAVE",        "ONE_SHOT",
    "MEM_SAVE_CH",    "CUR_MEM_CH", "VMODE_ERROR_STATUS", "SOFTWARE_TRIGGER",
    "DATA_DEPTH"};
// Each name stands for a block of 0x10 bytes with minimum, maximum and value; GAIN at index 2
// gives 0x920, 0x924 and 0x928.
constexpr const char* kAbsolute[9] = {"AUTO_EXPOSURE", "SHUTTER",    "GAIN", "BRIGHTNESS", "GAMMA",
                                      "TRIGGER_DELAY", "FRAME_RATE", "HUE",  "SATURATION"};

// Built in two passes: put() collects the strings, and the constructor sets the pointers once no
// more strings will be added. entries points into names, so a copied Table would point into the
// strings of its source.
struct Table {
    std::vector<std::string> names;  // owns the composed names
    std::array<const char*, kEntries> entries{};

    // A later put() for the same offset wins, because the pending list is replayed in order.
    void put(std::uint32_t offset, std::string name) {
        names.push_back(std::move(name));
        pending.emplace_back(offset, names.size() - 1);
    }
    // Holds an index instead of a pointer, since a growing vector moves its strings and short ones
    // keep their characters inside the string object.
    std::vector<std::pair<std::uint32_t, std::size_t>> pending;

    Table() {
        // This only saves reallocations; the indexes in pending stay right even if more than 256
        // names are added.
        names.reserve(256);
        for (const Named& n : kFixed) put(n.offset, n.name);
        for (std::uint32_t n = 0; n < 8; ++n) put(0x180 + 4 * n, "V_MODE_INQ_" + std::to_string(n));
        // Each format has 0x20 bytes, one quadlet per mode: format 5 mode 3 is 0x200 + 0xA0 + 0xC
        // = 0x2AC. The formats left out stay "Unknown".
        for (std::uint32_t f : {0u, 1u, 2u, 5u})
            for (std::uint32_t m = 0; m < 8; ++m)
                put(0x200 + 0x20 * f + 4 * m, "V_RATE_INQ_" + std::to_string(f) + "_" + std::to_string(m));
        // The base is set for mode 0, so the first name, for mode 3, lands at 0x2EC.
        for (std::uint32_t n = 3; n < 8; ++n) put(0x2E0 + 4 * n, "V_CSR_INQ_7_" + std::to_string(n));
        for (std::uint32_t i = 0; i < 16; ++i) put(0x500 + 4 * i, kFeatureInquiries[i]);
        for (std::uint32_t i = 0; i < 4; ++i) put(0x580 + 4 * i, std::string(kFeaturesHigh[i]) + "_INQ");
        for (std::uint32_t i = 0; i < 13; ++i) put(0x600 + 4 * i, kStatus[i]);
        for (std::uint32_t n = 0; n < 16; ++n) put(0x700 + 4 * n, "ABS_CSR_HI_INQ_" + std::to_string(n));
        // The numbers jump from 3 to 16, and the offsets with them: 16 is at 0x7C0.
        for (std::uint32_t n : {0u, 1u, 2u, 3u, 16u, 17u})
            put(0x780 + 4 * n, "ABS_CSR_LO_INQ_" + std::to_string(n));
        for (std::uint32_t i = 0; i < 16; ++i) put(0x800 + 4 * i, kFeatures[i]);
        for (std::uint32_t i = 0; i < 4; ++i) put(0x880 + 4 * i, kFeaturesHigh[i]);
        for (std::uint32_t k = 0; k < 9; ++k) {
            const std::string f = kAbsolute[k];
            put(0x900 + 0x10 * k, "ABS_" + f + "_MIN");
            put(0x904 + 0x10 * k, "ABS_" + f + "_MAX");
            put(0x908 + 0x10 * k, "ABS_" + f + "_VAL");
        }
        // The GPIO registers step by 0x10 per pin and the strobe registers by 4: pin 2 has 0x1130,
        // 0x1134 and 0x1138, but 0x1408 and 0x1508.
        for (std::uint32_t n = 0; n < 4; ++n) {
            const std::string pin = std::to_string(n);
            put(0x1110 + 0x10 * n, "GPIO_CTRL_PIN_" + pin);
            put(0x1114 + 0x10 * n, "GPIO_XTRA_PIN_" + pin);
            put(0x1118 + 0x10 * n, "GPIO_STRPAT_MASK_PIN_" + pin);
            put(0x1400 + 4 * n, "STROBE_" + pin + "_INQ");
            put(0x1500 + 4 * n, "STROBE_" + pin + "_CNT");
        }
        // The names count from 1, hence n - 1: string 1 is at 0x1F68 and string 6 at 0x1F7C.
        for (std::uint32_t n = 1; n <= 6; ++n)
            put(0x1F68 + 4 * (n - 1), "FIRMWARE_STRING_" + std::to_string(n));
        // Filling comes first so that each quadlet without a name still has a valid string, never
        // null.
        entries.fill("Unknown");
        for (const auto& [offset, index] : pending) entries[offset / 4] = names[index].c_str();
        pending.clear();
    }
};

}  // namespace

const char* RegisterNames::name(std::uint16_t offset) {
    // Built on the first call and kept until the program ends, so the returned pointers stay valid
    // that long. C++ guarantees that concurrent first calls build it once.
    static const Table table;
    // Alignment is tested before range, so 0x2001 is "Invalid Register" and 0x2004 is "Unknown".
    // Both tests must precede the array access.
    if (offset % 4 != 0) return "Invalid Register";
    if (offset > kLastOffset) return "Unknown";
    return table.entries[offset / 4];
}

// The returned text belongs to the library's table or is a literal, so the caller must not free
// it.
const char* vistrelGetRegisterName(uint16_t offset) {
    return RegisterNames::name(offset);
}
