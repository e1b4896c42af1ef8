// The camera object's special features: six properties of the maker's stereo cameras (the gain
// differences between the sensors, the limits of automatic gain and shutter) that the IIDC feature
// registers do not cover. The core's property operations send identifiers 19 to 24 here.
#pragma once

#include <array>
#include <cstdint>

class ZYNCameraReg;
class ZYNCameraInfo;

class ZYNCameraSpecialFeatures {
  public:
    struct Entry {
        std::uint32_t id;
        std::uint32_t offset;  // from the command register base
        std::int32_t min;
        std::int32_t max;
        const char* name;
        bool onThreeSensor;  // model code 0
        bool onTwoSensor;    // model codes 5, 15, 16
        bool autoOffered;
        bool settable;
    };
    static constexpr std::uint32_t kFirstId = 19;
    static constexpr std::uint32_t kCount = 6;

    ZYNCameraSpecialFeatures(ZYNCameraReg& reg, const ZYNCameraInfo& info) : reg_(reg), info_(info) {}
    virtual ~ZYNCameraSpecialFeatures() = default;
    ZYNCameraSpecialFeatures(const ZYNCameraSpecialFeatures&) = delete;
    ZYNCameraSpecialFeatures& operator=(const ZYNCameraSpecialFeatures&) = delete;

    static bool IsSpecialFeature(std::uint32_t id) { return id >= kFirstId && id < kFirstId + kCount; }
    static const Entry* find(std::uint32_t id);
    void SetDefault(std::uint32_t id, std::int32_t value);

    // Core error codes: 8 not in the table or a register failed, 19 not on this model or not
    // settable so, 9 a manual value outside the range. Null outputs are skipped.
    std::uint32_t Query(std::uint32_t id, bool* present, std::int32_t* min, std::int32_t* max,
                        std::int32_t* defaultValue, bool* autoOffered, bool* settable) const;
    std::uint32_t Get(std::uint32_t id, std::uint32_t* value, std::uint32_t* aux1, std::uint32_t* aux2);
    std::uint32_t Set(std::uint32_t id, std::uint32_t value, bool autoMode, bool broadcast);

  private:
    // Whether the property exists on this camera's model; nullopt-like false for other models.
    bool availableOnModel(const Entry& e) const;

    ZYNCameraReg& reg_;
    const ZYNCameraInfo& info_;
    std::array<std::int32_t, kCount> defaults_{};
};

namespace zyn::special {
extern const ZYNCameraSpecialFeatures::Entry kSpecialFeatures[ZYNCameraSpecialFeatures::kCount];
}  // namespace zyn::special
