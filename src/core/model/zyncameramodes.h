// The camera object's video mode part: the IIDC fixed modes and frame rates the camera offers, which
// of them fit the isochronous bus speed, switching the camera to a mode and rate, and the current
// mode, rate and image size for fixed and custom (Format 7) modes alike.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/model/zyncameraformat7.h"

class ZYNCameraInfo;

class ZYNCameraModes : public ZYNCameraFormat7 {
  public:
    // One fixed mode: 96 bytes, in the table's order (searches take the first match).
    struct ModeRecord {
        std::uint32_t id;
        char name[32];
        std::uint32_t format;
        std::uint32_t mode;
        std::uint32_t pixelFormat;
        std::uint32_t rateInquiry;  // V_RATE_INQ offset
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t bitsPerPixel;
        std::uint32_t quadletsPerPacket[8];  // by rate index; kNoRate where the rate is not possible
    };
    static_assert(sizeof(ModeRecord) == 96);
    static constexpr std::uint32_t kEndOfTable = 0xFFFFFFFF;
    static constexpr std::uint32_t kNoRate = 0xFFFFFFFF;
    static constexpr std::uint32_t kTooLarge = 0xFFFFFFFF;  // a packet that does not fit the bus
    static constexpr std::uint32_t kRateCount = 8;

    static constexpr std::uint32_t kCurVFrmRate = 0x600;
    static constexpr std::uint32_t kVModeInqBase = 0x180;  // + 4 x format

    ZYNCameraModes(ZYNCameraReg& reg, const ZYNCameraInfo& info);
    ~ZYNCameraModes() override = default;

    // The record of a fixed mode identifier (10000..10027); null when the table has none.
    static const ModeRecord* findMode(std::uint32_t id);
    static const ModeRecord* findMode(std::uint32_t format, std::uint32_t mode);

    // Core error codes: 8 a register failed, 9 a pseudo-mode where a real one is needed or a null
    // output, 24 a mode or rate not in the tables, not offered or too large for the bus.
    std::uint32_t isVideoModeSupported(std::uint32_t speed, std::uint32_t mode, std::uint32_t rate,
                                       bool* supported, bool checkBandwidth);
    std::uint32_t checkVideoModeBandwidth(std::uint32_t speed, std::uint32_t mode, std::uint32_t rate,
                                          bool* fits);
    // Also brings the current mode, rate and image size up to what the camera is set to.
    std::uint32_t getVideoModeAndFrameRate(std::uint32_t* mode, std::uint32_t* rate);
    std::uint32_t setVideoModeAndFrameRate(std::uint32_t mode, std::uint32_t rate);
    // Bytes per packet of a fixed mode at a rate; kTooLarge above speed x 1024; 0 for no fixed mode.
    std::uint32_t bytesPerPacketFor(std::uint32_t speed, std::uint32_t mode, std::uint32_t rate);
    // The current mode's bytes per packet; kTooLarge above the isochronous speed x 1535; 0 unknown.
    std::uint32_t currentBytesPerPacket();
    // One frame's bytes rounded up to whole packets; 0 for no fixed mode, 8 for a rate without packets.
    static std::uint32_t frameBytesFor(std::uint32_t mode, std::uint32_t rate);
    std::uint32_t setCustomImage(std::uint32_t mode, const CustomImageSettings* settings);
    std::uint32_t setFrameRateValue(std::uint32_t value);

    std::uint32_t getCurrentMode() const { return currentMode_; }
    std::uint32_t getCurrentRate() const { return currentRate_; }
    bool isCustomImageActive() const { return customImageActive_ != 0; }
    std::uint32_t getFrameRateValue() const { return frameRateValue_; }
    std::uint32_t getImageWidth() const { return imageWidth_; }
    std::uint32_t getImageHeight() const { return imageHeight_; }
    std::uint32_t getImageSize() const { return imageSize_; }
    static std::uint32_t formatModeInquiryOffset(std::uint32_t format) {
        return format <= 7 ? kVModeInqBase + 4 * format : 0;
    }

    // The camera's initialisation takes over the values it read at start.
    void setInitialState(std::uint32_t frameRateValue, std::uint32_t width, std::uint32_t height,
                         std::uint32_t size) {
        frameRateValue_ = frameRateValue;
        imageWidth_ = width;
        imageHeight_ = height;
        imageSize_ = size;
    }

  private:
    // The three inquiry tests of a fixed mode: 0 with the answer, or 8 when a register failed.
    std::uint32_t offered(const ModeRecord& m, std::uint32_t rate, bool& yes);
    // The rate index in CUR_V_FRM_RATE; false when it cannot be read.
    bool cameraRate(std::uint32_t& rate);
    // The frame bytes of a custom image; 0 when the mode reports no bytes per packet.
    static std::uint32_t customFrameBytes(std::uint32_t width, std::uint32_t height,
                                          std::uint32_t colorCodingId, std::uint32_t bytesPerPacket);

    const ZYNCameraInfo& info_;
    // The current mode is set on whichever thread changes it (a settings page, say) and read by the
    // host's capture thread for every grabbed frame, so each value is an atomic of its own.
    std::atomic<std::uint32_t> currentMode_{VideoModeCurrent};
    std::atomic<std::uint32_t> currentRate_{FrameRateCurrent};
    std::atomic<std::uint32_t> customImageActive_{0};
    std::atomic<std::uint32_t> frameRateValue_{0};
    std::uint32_t reserved_ = 0x80000000;
    std::atomic<std::uint32_t> imageWidth_{0};
    std::atomic<std::uint32_t> imageHeight_{0};
    std::atomic<std::uint32_t> imageSize_{0};
};

namespace zyn::modes {
extern const ZYNCameraModes::ModeRecord kModeTable[];
}  // namespace zyn::modes
