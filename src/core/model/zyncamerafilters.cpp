#include "core/model/zyncamerafilters.h"

#include <limits>
#include <new>

#include <zyn/vistrel.h>

#include "core/model/zyncameramodes.h"
#include "core/zyncamerareg.h"

std::uint32_t ZYNCameraFilters::DetectSensorFilters() {
    state_ = 0;
    std::uint32_t main = 0, sensor = 0;
    if (!reg_.ReadQuadlet(kMainBoardInfo, &main) || (main >> 16) != 0x00A1) return VistrelOk;
    if (!reg_.ReadQuadlet(kSensorBoardInfo, &sensor) || (sensor >> 20) != 0x001) return VistrelOk;
    state_ |= kFiltersOn;
    return VistrelOk;
}

std::uint32_t ZYNCameraFilters::SetSensorFilters(bool on) {
    const bool wasOff = !filtersOn();
    state_ = on ? (state_ | kFiltersOn) : (state_ & ~kFiltersOn);
    // Prepared once the state says on: preparing while off does nothing.
    if (wasOff && on && buffer_.empty()) (void)PrepareFilterBuffer();
    return VistrelOk;
}

std::uint32_t ZYNCameraFilters::PrepareFilterBuffer() {
    if (!filtersOn()) return VistrelOk;
    const std::uint32_t w = modes_.getImageWidth(), h = modes_.getImageHeight();
    if (w < 1 || h < 1) return VistrelInvalidArgument;
    const std::uint64_t bytes = std::uint64_t(w) * h;
    // The recorded size is a signed 32-bit count.
    if (bytes > std::uint64_t(std::numeric_limits<std::int32_t>::max())) return VistrelInvalidArgument;
    width_ = w;
    height_ = h;
    bitsPerPixel_ = 8;
    if (buffer_.size() < bytes) {
        // A larger buffer replaces the old one whole; a smaller image keeps the buffer it has.
        buffer_.clear();
        buffer_.shrink_to_fit();
        try {
            buffer_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return VistrelOutOfMemory;
        }
    }
    size_ = static_cast<std::int32_t>(bytes);
    return VistrelOk;
}
