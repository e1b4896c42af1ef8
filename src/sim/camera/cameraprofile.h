// The description of a simulated camera model: what the built-in profiles (profiles_table.cpp) say
// about identity, modes, features and the maker's registers. SimIidcCamera builds its register space
// from one of these.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/simcamera.h"

namespace sim {

// One IIDC feature slot (inquiry 0x500 + 4i / 0x580 + ..., control 0x800 + ..., pointer 0x700 + ...).
struct FeatureSpec {
    std::uint32_t id = 0;  // property identifier 0..18 (12 is the trigger, kept in TriggerSpec)
    bool onePush = false, readOut = true, onOff = false, autoMode = false, manual = true;
    std::uint32_t min = 0, max = 4095;
    std::uint32_t value = 0, value2 = 0;  // value2: White Balance's blue/U value
    // What a finished one-push adjustment leaves (the camera's view of the scene); none: unchanged.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> onePushResult;
    bool on = true, autoOn = false;
    // Absolute control: the float range the integer range maps onto (linearly).
    bool absolute = false;
    float absMin = 0.0F, absMax = 0.0F;
    std::uint32_t absBlock = 0;  // block offset from the command base (0x900 + 0x10 k on the maker's cameras)
};

struct TriggerSpec {
    bool present = false;
    std::uint32_t inquiry = 0;  // TRIGGER_INQ as the camera reports it
    std::uint32_t control = 0;  // TRIGGER_MODE at power-up (presence bit added)
};

struct FixedModeSpec {
    std::uint32_t format = 0, mode = 0;
    std::uint32_t rates = 0;  // V_RATE_INQ: bit (31 - r) for rate index r
};

struct Format7Spec {
    std::uint32_t mode = 0;
    std::uint32_t maxWidth = 0, maxHeight = 0;
    std::uint32_t unitWidth = 1, unitHeight = 1;
    std::uint32_t positionUnitWidth = 1, positionUnitHeight = 1;
    std::uint32_t colorCodings = 0;  // COLOR_CODING_INQ: bit (31 - id)
    std::uint32_t colorCodingId = 0;
    std::uint32_t packetUnit = 4;
    std::uint32_t packetMax = 0;  // the largest packet the camera sends; 0: what its speed carries
    std::uint32_t csrOffset = 0;  // from the command base
};

struct LutSpec {
    bool present = false;
    std::uint32_t channels = 1;  // channel count field; 0 = a table that cannot be switched
    std::uint32_t bitDepth = 8;
    std::uint32_t entries = 256;
    bool on = false;
    std::uint32_t dataOffset = 0x10000;  // from the command base
};

struct FlashSpec {
    bool present = false;
    std::uint32_t blockSizeLog2 = 10;      // b
    std::uint32_t blockCountLog2 = 6;      // c
    std::uint32_t windowOffset = 0x20000;  // from the command base
};

// Grouped by meaning rather than packed: one is built per camera.
struct CameraProfile {  // NOLINT(clang-analyzer-optin.performance.Padding)
    std::string profile;
    std::string vendorName = "Zynetra Inc.";
    std::string modelName;
    DeviceKind kind = DeviceKind::ImageClass;
    std::uint32_t maxSpeed = 4;
    std::uint32_t vendorId = kMakerVendorId;
    std::uint32_t chipIdHigh = 0x01;
    std::uint32_t unitSwVersion = 0x102;
    std::uint32_t unitSubSwVersion = 0;
    std::array<std::uint32_t, 4> vendorUnique{};
    std::uint32_t commandOffset = kStandardCommandOffset;
    bool boardWordsInRom = false;  // the stereo cameras' board words at 0x444..0x44C
    std::uint32_t romBayer = 0;    // the quadlet at 0x484

    std::uint32_t basicFuncInq = 0;
    std::uint32_t optFunctionInq = 0;
    std::uint32_t memoryChannels = 0;  // highest user channel number (BASIC_FUNC_INQ bits 0..3)
    bool cameraPower = false;
    std::uint32_t dataDepth = 8;
    bool colour = false;  // colour sensor: raw Bayer output can be switched (IMAGE_DATA_FORMAT bit 7)

    std::vector<FixedModeSpec> fixedModes;
    std::vector<Format7Spec> format7;
    std::uint32_t startFormat = 0, startMode = 0, startRate = 0;

    std::vector<FeatureSpec> features;
    TriggerSpec trigger;
    LutSpec lut;

    // The maker's registers.
    std::uint32_t boardExtraInfo = 0;            // 0x100C
    std::uint32_t mainBoardInfo = 0;             // 0x1F24
    std::uint32_t sensorBoardInfo = 0;           // 0x1F28
    std::optional<std::uint32_t> bayerTile;      // 0x1040, when the model has it
    std::uint32_t imageDataFormat = 0x80000000;  // 0x1048
    std::uint32_t testPattern = 0x80000000;      // 0x104C
    bool specialFeatures = false;                // 0x1010..0x1034 hold the stereo properties
    std::uint32_t gpioPins = 4;
    bool pio = false;      // PIO registers 0x11F0..0x11F8
    bool strobes = false;  // 0x1300, 0x1400 + 4n, 0x1500 + 4n
    std::uint32_t strobeInquiry = 0x8E000FFF;
    bool hdr = false;
    std::uint32_t hdrBase = 0x1800;                    // 0x1400 on the "Zentorbal" models
    bool hdrControl = false;  // without hdr: the HDR control still answers, without its presence bit
    std::vector<float> voltages;                       // 0x1A50 count, values from 0x1C20
    std::uint32_t subsampling = 0;                     // 0x1AC8; 0 = not mapped
    float pixelClock = 0.0F;                           // 0x1AF0, Hz
    float lineFrequency = 0.0F;                        // 0x1AF4, Hz
    std::uint32_t firmwareVersion = 0;                 // 0x1F60
    std::uint32_t firmwareBuildDate = 0;               // 0x1F64, seconds since 1970
    std::string firmwareText;                          // 0x1F68.. (six quadlets)
    std::optional<std::uint32_t> headFirmwareVersion;  // 0x1FC0 on the multi-unit cameras
    std::optional<std::uint32_t> baseUnitSerialDelta;  // 0x1F20 = serial + delta on the multi-unit cameras
    std::uint32_t frameBuffers = 0;                    // 0x12E8 total; 0 = absent
    FlashSpec flash;
    // Power-up values of writable registers, offset from the command base (the stereo limits, ...).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> initialValues;

    ProfileOptions options;
};

// The built-in profiles. "adapter" has three cameras; every other profile one.
std::vector<CameraProfile> builtInProfile(const std::string& name);
std::vector<std::string> builtInProfileNames();
// The serial number of a built-in profile's first camera when none is given; 0 for another name.
std::uint32_t builtInProfileSerial(const std::string& name);

}  // namespace sim
