// The camera object's custom image (IIDC Format 7) part: which of the eight custom modes the camera
// offers, a cache of each mode's inquiry registers, writing a region, pixel format and packet size
// with the camera's validation handshake, and reading the current settings back.
#pragma once

#include <array>
#include <cstdint>

#include <zyn/vistrel.h>

class ZYNCameraReg;

class ZYNCameraFormat7 {
  public:
    static constexpr std::uint32_t kModeCount = 8;
    static constexpr std::uint32_t kRegisterSpace = 0xF0000000;
    // Mode-select and inquiry registers (offsets from the command register base).
    static constexpr std::uint32_t kVFormatInq = 0x100;
    static constexpr std::uint32_t kVModeInq7 = 0x19C;
    static constexpr std::uint32_t kVCsrInq7 = 0x2E0;  // + 4 x mode
    static constexpr std::uint32_t kCurVMode = 0x604;
    static constexpr std::uint32_t kCurVFormat = 0x608;
    // CSR registers (offsets from a mode's CSR).
    static constexpr std::uint32_t kMaxImageSizeInq = 0x000, kUnitSizeInq = 0x004, kImagePosition = 0x008,
                                   kImageSize = 0x00C, kColorCodingId = 0x010, kColorCodingInq = 0x014,
                                   kPixelNumberInq = 0x034, kTotalBytesHiInq = 0x038,
                                   kTotalBytesLoInq = 0x03C, kPacketParaInq = 0x040, kBytePerPacket = 0x044,
                                   kPacketPerFrameInq = 0x048, kUnitPositionInq = 0x04C,
                                   kValueSetting = 0x07C;
    static constexpr std::uint32_t kSetting1 = 0x40000000;
    static constexpr std::uint32_t kValidationPolls = 500;  // 1 ms apart

    explicit ZYNCameraFormat7(ZYNCameraReg& reg);
    virtual ~ZYNCameraFormat7() = default;
    ZYNCameraFormat7(const ZYNCameraFormat7&) = delete;
    ZYNCameraFormat7& operator=(const ZYNCameraFormat7&) = delete;

    // Core error codes throughout: 8 a mode-inquiry or mode-select register failed, 19 a CSR access
    // failed, 9 bad arguments or an unavailable mode, 24 a pixel format the mode lacks, 25 the camera
    // flagged the values.
    std::uint32_t readCustomModes();
    std::uint32_t readModeRecord(std::uint32_t mode);
    bool anyCustomModeAvailable();
    std::uint32_t getCustomImageInfo(std::uint32_t mode, CustomImageInfo* info);
    // Refreshes the records first; a mode above 7 gives record 0.
    const CustomModeRecord* getCustomModeRecord(std::uint32_t mode);
    std::uint32_t setCustomImageSettings(std::uint32_t mode, const CustomImageSettings* s);
    // result: unit, maximum and the largest packet size that divides the frame's bytes.
    std::uint32_t queryCustomImage(std::uint32_t mode, const CustomImageSettings* s, std::uint32_t result[3]);
    std::uint32_t getCustomImageSettings(std::uint32_t* mode, CustomImageSettings* s);

    // The largest packet size up to max, in steps of 4, that divides a frame of `total` bytes; 8 when
    // max is 0, either is no multiple of 4, or max exceeds the frame.
    static std::uint32_t largestDividingPacket(std::uint32_t max, std::uint32_t total, std::uint32_t& packet);
    static std::uint32_t bytesPerPacketFromPercent(std::uint32_t unit, std::uint32_t max, float percent);
    // Pixel format 2^i is colour coding id i (0..10); anything else is id 0, and ids outside 1..10 map
    // back to Mono8.
    static std::uint32_t colorCodingIdOf(std::uint32_t pixelFormat);
    static std::uint32_t pixelFormatOf(std::uint32_t colorCodingId);
    static bool isPixelFormat(std::uint32_t pixelFormat);  // one of the eleven codes
    static std::uint32_t bitsPerPixelOf(std::uint32_t colorCodingId);
    // The mask of pixel formats that a COLOR_CODING_INQ value offers.
    static std::uint32_t pixelFormatsOf(std::uint32_t colorCodingInquiry);
    static const char* pixelFormatName(std::uint32_t pixelFormat);  // "" for none of the eleven

    std::uint32_t currentCustomMode() const { return currentCustomMode_; }
    const CustomModeRecord& record(std::uint32_t mode) const {
        return records_[mode < kModeCount ? mode : 0];
    }

  protected:
    ZYNCameraReg& reg_;
    std::uint32_t currentCustomMode_ = 0;

  private:
    std::uint32_t csrAddress(std::uint32_t mode, std::uint32_t offset) const {
        return kRegisterSpace + records_[mode].csrBase + offset;
    }
    bool readCsr(std::uint32_t mode, std::uint32_t offset, std::uint32_t& value);
    bool writeCsr(std::uint32_t mode, std::uint32_t offset, std::uint32_t value);
    // 2 no flags readable, 3 ErrorFlag_1, 4 ErrorFlag_2, 0 none.
    std::uint32_t validationFlags(std::uint32_t mode);
    void waitForSetting(std::uint32_t mode);

    std::array<CustomModeRecord, kModeCount> records_{};
};

namespace zyn::format7 {
struct PixelFormatEntry {
    std::uint32_t code;
    const char* name;
};
extern const PixelFormatEntry kPixelFormats[11];  // index = colour coding id
extern const std::uint32_t kBitsPerPixel[11];     // by colour coding id
}  // namespace zyn::format7
