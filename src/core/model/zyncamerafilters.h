// The camera object's sensor filter part: whether the camera's sensor calls for the core's
// sensor-specific filtering, and a work buffer of one byte per pixel of the current image for it.
#pragma once

#include <cstdint>
#include <vector>

class ZYNCameraReg;
class ZYNCameraModes;

class ZYNCameraFilters {
  public:
    static constexpr std::uint32_t kMainBoardInfo = 0x1F24;
    static constexpr std::uint32_t kSensorBoardInfo = 0x1F28;
    static constexpr std::uint32_t kFiltersOn = 1;

    ZYNCameraFilters(ZYNCameraReg& reg, const ZYNCameraModes& modes) : reg_(reg), modes_(modes) {}
    virtual ~ZYNCameraFilters() = default;
    ZYNCameraFilters(const ZYNCameraFilters&) = delete;
    ZYNCameraFilters& operator=(const ZYNCameraFilters&) = delete;

    // Core error codes. Detection always answers 0; preparing the buffer gives 9 without an image size.
    std::uint32_t DetectSensorFilters();
    std::uint32_t SetSensorFilters(bool on);
    std::uint32_t PrepareFilterBuffer();

    bool filtersOn() const { return (state_ & kFiltersOn) != 0; }
    const std::uint8_t* buffer() const { return buffer_.empty() ? nullptr : buffer_.data(); }
    std::size_t bufferCapacity() const { return buffer_.size(); }
    std::int32_t bufferSize() const { return size_; }
    std::uint32_t bufferWidth() const { return width_; }
    std::uint32_t bufferHeight() const { return height_; }
    std::uint32_t bitsPerPixel() const { return bitsPerPixel_; }

  private:
    ZYNCameraReg& reg_;
    const ZYNCameraModes& modes_;
    std::uint32_t state_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::int32_t size_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t bitsPerPixel_ = 8;
};
