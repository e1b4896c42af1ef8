// Builds and reads IEEE 1212 configuration ROM images of the simulated cameras.
//
// Layout of a built ROM (quadlet index from 0xF0000400): 0-4 bus information block; 5-10 root
// directory (vendor id, node capabilities, board leaf, information leaf, unit directory as the fifth
// entry); 11-14 unit directory; 15-19 board leaf, whose last three quadlets are the board words that
// the stereo cameras keep at 0x444, 0x448 and 0x44C; 20-28 unit dependent directory (command base
// first); 29-33 information leaf ending with the Bayer pattern quadlet at 0x484; then the vendor and
// model text leaves. Fixed positions keep those absolute addresses stable whatever the texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/camera/simcamera.h"

namespace sim {

struct ConfigRomContent {
    std::uint32_t vendorId = kMakerVendorId;
    std::uint32_t chipIdHigh = 0;
    std::uint32_t chipIdLow = 0;
    std::uint32_t maxSpeed = 4;  // speed value 1..32
    std::uint32_t unitSpecId = 0x00A02D;
    std::uint32_t unitSwVersion = 0x000102;
    std::uint32_t unitSubSwVersion = 0;
    std::array<std::uint32_t, 4> vendorUnique{};
    std::uint32_t commandOffset = kStandardCommandOffset;  // bytes from 0xF0000000
    std::string vendorName;
    std::string modelName;
    std::array<std::uint32_t, 4> boardWords{};  // 0x440 .. 0x44C
    std::array<std::uint32_t, 4> infoWords{};   // 0x478 .. 0x484
    RomFaults faults;
};

class ConfigRom {
public:
    static constexpr std::uint32_t kBoardExtraAddress = 0xF0000444;
    static constexpr std::uint32_t kBoardSerialAddress = 0xF0000448;
    static constexpr std::uint32_t kBoardMainAddress = 0xF000044C;
    static constexpr std::uint32_t kBayerAddress = 0xF0000484;

    static std::vector<std::uint32_t> build(const ConfigRomContent& content);

    // Readers for any ROM image (built or raw). Directory walks are bounded by the image.
    static std::optional<std::uint32_t> commandOffset(const std::vector<std::uint32_t>& rom);
    static std::string text(const std::vector<std::uint32_t>& rom, std::uint8_t key);  // 0x81 vendor, 0x82 model
    // Recomputes the bus information block's CRC (after patching the chip id).
    static void fixBusInfoCrc(std::vector<std::uint32_t>& rom);
    // Speed value -> the bus information block's link speed code.
    static std::uint32_t linkSpeedCode(std::uint32_t speedValue);
};

}  // namespace sim
