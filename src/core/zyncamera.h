// The object that stands for one physical camera: its one register part, its device record and its
// identity, composed so that every part reaches the camera through the same register part. The bus
// master owns camera objects; camera contexts only point at them.
#pragma once

#include <cstdint>

#include <zyn/vistrel.h>

#include "core/model/zyncamerafeatures.h"
#include "core/model/zyncamerafilters.h"
#include "core/model/zyncamerainfo.h"
#include "core/model/zyncameramodes.h"
#include "core/model/zyncameraspecialfeatures.h"
#include "core/zyncamerareg.h"
#include "core/zyndriverinfo.h"

class ZYNCamera {
  public:
    // Registry value that switches the processors' enhanced halt state off at the first camera.
    static constexpr const char* kHaltKey = "Software\\Zynetra, Inc.";
    static constexpr const char* kHaltValue = "EnhancedHaltStateDisable";
    static constexpr std::uint64_t kEnhancedHaltBit = 1ull << 25;
    static constexpr std::uint32_t kVoltageInquiry = 0xF0F01A50;  // VOLTAGE_LO_INQ on the standard base
    static constexpr std::uint32_t kVoltageValues = 0xF0F01C20;
    static constexpr std::uint32_t kMaxVoltages = 4095;

    ZYNCamera();
    virtual ~ZYNCamera();
    ZYNCamera(const ZYNCamera&) = delete;
    ZYNCamera& operator=(const ZYNCamera&) = delete;

    // Records the device kind in the identity and in the camera object; 8 above 5.
    VistrelResult setDeviceKind(std::uint32_t kind);
    std::uint32_t deviceKind() const { return deviceKind_; }

    // Core codes: 0; 9 for a null or too long path; 8 for any failed step.
    std::uint32_t Initialize(const char* devicePath, std::uint16_t nodeId);
    bool isInitialized() const { return initialized_ != 0; }
    // 9 null record; 20 not initialised.
    std::uint32_t GetCameraInfo(CameraInfo* out);

    // Speed values 1, 2, 4, 8, 16, 32.
    bool GetMaxSpeed(std::uint32_t* speed) const;
    bool SetAsyncSpeed(std::uint32_t speed);
    bool SetIsochSpeed(std::uint32_t speed);
    bool GetSpeeds(std::uint32_t* async, std::uint32_t* isoch) const;

    bool ReadPhyRegister(std::uint32_t node, std::uint32_t page, std::uint32_t port, std::uint32_t reg,
                         std::uint32_t* value);
    bool GetC1EStatus(ProcessorRegisterRequest* request);
    bool GetTopologyMap(std::uint32_t* buffer, std::uint32_t* quadlets);
    // Voltages: when *voltageCount differs from the node's count it is updated and, for a count above
    // 0, *voltages receives a new zeroed table from malloc that the caller frees.
    bool GetNodeDetails(std::uint16_t node, std::uint32_t* vendorTextSize, char* vendorText,
                        std::uint32_t* modelTextSize, char* modelText, double* chipIdLow, double** voltages,
                        std::uint32_t* voltageCount);
    // Clears the enhanced halt bit of every processor's miscellaneous-enable register when the
    // registry asks for it. The host's own threads keep their affinity: a thread of this call's own
    // is pinned to each processor in turn.
    bool DisableEnhancedHaltState();
    // The switch-off itself, on every processor of the system; false at the first failure.
    bool clearEnhancedHaltState();

    ZYNCameraReg& reg() { return reg_; }
    ZYNCameraInfo& info() { return info_; }
    const ZYNCameraInfo& info() const { return info_; }
    ZYNDriverInfo& driverInfo() { return driverInfo_; }
    const ZYNDriverInfo& driverInfo() const { return driverInfo_; }
    // The camera model parts, each bound to the one register part.
    ZYNCameraFeatures& features() { return features_; }
    ZYNCameraModes& modes() { return modes_; }
    const ZYNCameraModes& modes() const { return modes_; }
    ZYNCameraSpecialFeatures& specialFeatures() { return specialFeatures_; }
    ZYNCameraFilters& filters() { return filters_; }

    // Mode part values read at initialisation (the mode part proper takes them over).
    std::uint32_t initialFrameRate() const { return initialFrameRate_; }
    std::uint32_t imageWidth() const { return imageWidth_; }
    std::uint32_t imageHeight() const { return imageHeight_; }

  private:
    // Declared first: constructed before, and destroyed after, every part that uses it.
    ZYNCameraReg reg_;
    ZYNDriverInfo driverInfo_;
    ZYNCameraInfo info_;
    // After the register part and the identity, which they borrow.
    ZYNCameraFeatures features_;
    ZYNCameraModes modes_;
    ZYNCameraSpecialFeatures specialFeatures_;
    ZYNCameraFilters filters_;
    std::uint32_t deviceKind_ = 0;
    std::uint32_t initialFrameRate_ = 0;
    std::uint32_t imageWidth_ = 0;
    std::uint32_t imageHeight_ = 0;
    std::uint8_t initialized_ = 0;
};
