// The camera object's identity part: which camera it talks to (configuration ROM entries, model
// family, colour sensor, serial number, bus speeds) and a readable description of its sensor. The
// decoders are static and take plain values, so the tables can be checked without a camera; the
// identity steps read the camera through the one register part of the camera object.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <zyn/vistrel.h>

#include "os/status.h"

class ZYNCameraReg;

class ZYNCameraInfo {
  public:
    static constexpr std::uint32_t kMaxDeviceKind = 5;
    static constexpr std::uint32_t kIidcSpecId = 0x00A02D;
    static constexpr std::uint32_t kStandardCommandOffset = 0xF00000;  // base 0xF0F00000
    static constexpr std::uint32_t kRegisterSpace = 0xF0000000;

    // --- registers the identity reads (offsets from the command register base) ---
    static constexpr std::uint32_t kCurVFrmRate = 0x600;
    static constexpr std::uint32_t kCurVMode = 0x604;
    static constexpr std::uint32_t kCurVFormat = 0x608;
    static constexpr std::uint32_t kMainBoardInfo = 0x1F24;
    static constexpr std::uint32_t kSensorBoardInfo = 0x1F28;
    static constexpr std::uint32_t kImageDataFormat = 0x1048;
    static constexpr std::uint32_t kBayerTileMapping = 0x1040;
    static constexpr std::uint32_t kBoardExtraInfo = 0x100C;
    // Wraps at 32 bits onto the ROM quadlet 0xF0000484 on the standard base.
    static constexpr std::uint32_t kRomBayerOffset = 0xFF100484;
    // Absolute addresses.
    static constexpr std::uint32_t kRomVendorQuadlet = 0xF000040C;
    static constexpr std::uint32_t kRomChipIdLow = 0xF0000410;
    static constexpr std::uint32_t kRomRootDirectory = 0xF0000414;
    static constexpr std::uint32_t kRomBoardExtra = 0xF0000444;  // type 0 keeps its board words in the ROM
    static constexpr std::uint32_t kRomSerial = 0xF0000448;
    static constexpr std::uint32_t kRomMainBoard = 0xF000044C;
    static constexpr std::uint32_t kSphericalSerial = 0xF0F01F80;

    // What the configuration ROM's directories hold (0 where a value is absent or unreadable).
    struct RomDirectories {
        std::uint32_t vendorId = 0;
        std::uint32_t chipIdHigh = 0;
        std::uint32_t chipIdLow = 0;
        std::uint32_t unitSpecId = 0;
        std::uint32_t unitSwVersion = 0;
        std::uint32_t unitSubSwVersion = 0;
        std::array<std::uint32_t, 4> vendorUniqueInfo{};
    };
    // An absolute quadlet read: true with the value, false when the read failed.
    using QuadletReader = std::function<bool(std::uint32_t address, std::uint32_t& value)>;

    // Which way a four-character tile code decides the colour flag.
    enum class TileKind : std::uint8_t { Colour, Monochrome, Unknown };

    // The inputs of the sensor text: identity members and the sensor board register.
    struct SensorInputs {
        std::int32_t cameraType = -1;
        bool isColor = false;
        bool isHighResolution = false;
        std::uint32_t mainBoardInfo = 0;
        std::uint32_t sensorBoardInfo = 0;
    };

    // --- decoders (no camera needed) ---
    // First table entry whose lower-case name occurs in the lower-case model name; -1 for none or empty.
    static std::int32_t cameraTypeForModel(std::string_view modelName);
    static std::uint32_t dcamVersion(std::uint32_t unitSwVersion, std::uint32_t unitSubSwVersion);
    static const char* sensorText(const SensorInputs& in, bool resolutionOnly);
    static TileKind classifyTile(std::uint32_t fourcc);
    // The video mode identifier of a fixed format and mode (10000..10027), 10100 for Format 7, or 0.
    static std::uint32_t videoModeIdentifier(std::uint32_t format, std::uint32_t mode);
    // Bus information block, root directory, unit directory and unit dependent directory.
    static RomDirectories decodeRomDirectories(const QuadletReader& read);
    // The text of a textual descriptor leaf at an absolute address; nullopt when unreadable or not a
    // text leaf. Used for kind-5 devices, which have no ROM request of their own.
    static std::optional<std::string> readLeafText(const QuadletReader& read, std::uint32_t leafAddress);
    // The vendor and model texts through the unit dependent directory's keys 0x81 and 0x82.
    static bool readRomTexts(const QuadletReader& read, std::string& vendor, std::string& model);
    // Device path filter of the bus enumeration: synchronisers and other vendors' USB devices are out.
    static bool isUsableDevicePath(std::string_view path);

    // --- the identity part of one camera ---
    explicit ZYNCameraInfo(ZYNCameraReg& reg);
    virtual ~ZYNCameraInfo();
    ZYNCameraInfo(const ZYNCameraInfo&) = delete;
    ZYNCameraInfo& operator=(const ZYNCameraInfo&) = delete;

    VistrelResult setDeviceKind(std::uint32_t kind);  // VistrelFailed above 5
    std::uint32_t getDeviceKind() const { return deviceKind_; }

    // Identity steps, in the order the camera's initialisation runs them.
    bool readConfigurationRom();
    bool readBoardInfo();
    bool detectCameraType();
    // Serial number and board words by camera type; false when the serial number read fails.
    bool readSerialNumber();
    bool readRomDirectories();
    // Colour and high-resolution flags; false for a type-0 camera of unknown image size.
    bool detectColour();

    std::uint32_t getDcamVersion() const { return dcamVersion(rom_.unitSwVersion, rom_.unitSubSwVersion); }
    bool isIidcCamera() const { return rom_.unitSpecId == kIidcSpecId; }
    std::int32_t getCameraType() const { return cameraType_; }
    bool isColorCamera() const { return isColor_; }
    bool isHighResolution() const { return isHighResolution_; }
    std::uint32_t getSerialNumber() const { return serialNumber_; }
    std::uint32_t getMainBoardInfo() const { return mainBoardInfo_; }
    std::uint32_t getBoardExtraInfo() const { return boardExtraInfo_; }
    const RomDirectories& romDirectories() const { return rom_; }
    // Reads the sensor board register on each call; the text is a constant.
    const char* getSensorText(bool resolutionOnly) const;
    // Type 0 only: 1 = 640 x 480, 2 = 1024 x 768 (bits 4..7 of the main board word).
    std::uint32_t imageSizeCode() const { return (mainBoardInfo_ >> 4) & 0xF; }

    std::uint32_t isochronousSpeed = 1;
    std::uint32_t maximumSpeed = 32;
    std::uint32_t asynchronousSpeed = 32;

  protected:
    ZYNCameraReg& reg_;

  private:
    bool readAbsolute(std::uint32_t address, std::uint32_t& value) const;
    std::uint32_t currentVideoMode() const;
    bool decideTileColour(bool& colour) const;

    std::uint32_t deviceKind_ = 0;
    std::int32_t cameraType_ = -1;
    bool isColor_ = false;
    bool isHighResolution_ = false;
    std::uint32_t mainBoardInfo_ = 0;
    std::uint32_t serialNumber_ = 0;
    std::uint32_t boardExtraInfo_ = 0;
    RomDirectories rom_;
};

// --- tables (zyncamerainfo_table.cpp) ---
namespace zyn::identity {

struct CameraTypeEntry {
    const char* name;
    std::int32_t type;
};
// Longer names stand before the names they contain; ends with an empty name.
extern const CameraTypeEntry kCameraTypes[];

// One sensor: the part (monochrome, and colour when it differs), optical format, pixels, technology.
// Without a format the part is the whole long text.
struct SensorPart {
    const char* mono;
    const char* colour;  // null: as mono
    const char* format;  // null: the part text stands alone
    const char* pixels;
    const char* technology;
    const char* resolution;
};
struct SensorRow {
    std::uint32_t key;  // table's selector value (low board bits, sensor code, or code << 8 | v)
    SensorPart part;
};
struct SensorTable {
    const SensorRow* rows;
    std::size_t count;
};
extern const SensorTable kSensorT2, kSensorT8, kSensorT12, kSensorA, kSensorB, kSensorC, kSensorD;
extern const SensorPart kSensorType9, kSensorType14;

struct PathExclusion {
    const char* first;
    std::string_view second;  // empty: no second text
};
extern const PathExclusion kPathExclusions[3];

struct ModeIdentifier {
    std::uint32_t format, mode, id;
};
extern const ModeIdentifier kModeIdentifiers[];
extern const std::size_t kModeIdentifierCount;

}  // namespace zyn::identity
