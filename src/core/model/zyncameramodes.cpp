/*
 * Translates fixed mode identifiers and rate indexes into the camera's format, mode and rate
 * registers and back, and works out packet and frame sizes. Setting a mode runs from the bandwidth
 * check through the table lookup to the camera's inquiry registers, and only then writes. The set
 * and get paths share cached fields for the current mode, rate and image size, which they update
 * after their register accesses succeed. currentBytesPerPacket() and the "current" arguments work
 * from those fields, so they reflect the last successful set or get.
 */
#include "core/model/zyncameramodes.h"

#include "core/model/zyncamerainfo.h"
#include "core/zyncamerareg.h"

using zyn::modes::kModeTable;

namespace {

// n must stay below 32. IIDC counts bits from the most significant end, so callers pass 31 - n:
// format 0 tests bit 31.
constexpr bool bitSet(std::uint32_t v, unsigned n) {
    return ((v >> n) & 1u) != 0;
}
// The mode, format and rate registers hold their value in the top three bits: 0x60000000 gives 3.
// The result can't exceed 7, so it is a valid index into quadletsPerPacket.
constexpr std::uint32_t top3(std::uint32_t v) {
    return v >> 29;
}
constexpr std::uint32_t kFormatInq = 0x100;

// ceil(bytes / packet) x packet, in 64 bits: a large frame must not wrap before it is rounded.
std::uint32_t roundToPackets(std::uint64_t bytes, std::uint64_t packet) {
    // packet must not be 0. For 1000 bytes in packets of 300, 1299 / 300 is 4 and the result is
    // 1200.
    return static_cast<std::uint32_t>((bytes + packet - 1) / packet * packet);
}

}  // namespace

// info is kept by reference and must outlive this object, as its isochronous speed is read anew at
// each check.
ZYNCameraModes::ZYNCameraModes(ZYNCameraReg& reg, const ZYNCameraInfo& info)
    : ZYNCameraFormat7(reg), info_(info) {
    (void)reserved_;
}

const ZYNCameraModes::ModeRecord* ZYNCameraModes::findMode(std::uint32_t id) {
    if (id == kEndOfTable) return nullptr;
    // The table is declared without a length, so the kEndOfTable row alone stops this walk.
    for (const ModeRecord* m = kModeTable; m->id != kEndOfTable; ++m)
        if (m->id == id) return m;
    return nullptr;
}

const ZYNCameraModes::ModeRecord* ZYNCameraModes::findMode(std::uint32_t format, std::uint32_t mode) {
    for (const ModeRecord* m = kModeTable; m->id != kEndOfTable; ++m)
        if (m->format == format && m->mode == mode) return m;
    return nullptr;
}

bool ZYNCameraModes::cameraRate(std::uint32_t& rate) {
    std::uint32_t v = 0;
    // A failed read leaves rate as the caller had it.
    if (!reg_.ReadQuadlet(kCurVFrmRate, &v)) return false;
    rate = top3(v);
    return true;
}

std::uint32_t ZYNCameraModes::bytesPerPacketFor(std::uint32_t speed, std::uint32_t mode, std::uint32_t rate) {
    if (mode == VideoModeCurrent) mode = currentMode_;
    if (rate == FrameRateCurrent) rate = currentRate_;
    const ModeRecord* m = findMode(mode);
    if (!m) return 0;
    // "Current" is resolved in two steps: first from the cached rate, then, if that is itself
    // still "current" or custom, from the camera's register.
    if ((rate == FrameRateCustom || rate == FrameRateCurrent) && !cameraRate(rate)) return 0;
    // A rate index no table column has cannot be sent at all.
    if (rate >= kRateCount) return kTooLarge;
    const std::uint32_t bytes = m->quadletsPerPacket[rate] * 4;  // "not possible" becomes 0xFFFFFFFC
    // The comparison is done in 64 bits so that speed x 1024 can't wrap. At speed 4 the limit is
    // 4096 bytes: 1024 quadlets pass, 1025 (4100 bytes) give kTooLarge.
    return std::uint64_t(bytes) > std::uint64_t(speed) * 1024 ? kTooLarge : bytes;
}

std::uint32_t ZYNCameraModes::checkVideoModeBandwidth(std::uint32_t speed, std::uint32_t mode,
                                                      std::uint32_t rate, bool* fits) {
    // A mode missing from the table yields 0 bytes and so counts as fitting; the answer speaks of
    // bandwidth, not of whether the mode exists.
    if (!fits) return VistrelInvalidArgument;
    *fits = bytesPerPacketFor(speed, mode, rate) != kTooLarge;
    return VistrelOk;
}

// Asks from the general to the particular: format, then mode, then rate. A missing format or mode
// is a valid "no" and ends the questions early, while a failed read is an error.
std::uint32_t ZYNCameraModes::offered(const ModeRecord& m, std::uint32_t rate, bool& yes) {
    yes = false;
    std::uint32_t v = 0;
    if (!reg_.ReadQuadlet(kFormatInq, &v)) return VistrelFailed;
    if (!bitSet(v, 31 - m.format)) return VistrelOk;
    if (!reg_.ReadQuadlet(formatModeInquiryOffset(m.format), &v)) return VistrelFailed;
    if (!bitSet(v, 31 - m.mode)) return VistrelOk;
    if (!reg_.ReadQuadlet(m.rateInquiry, &v)) return VistrelFailed;
    // For the current rate it is enough that the mode offers some rate. Otherwise index 3 tests
    // bit 28, and callers must have refused indexes above 7.
    yes = rate == FrameRateCurrent ? v != 0 : bitSet(v, 31 - rate);
    return VistrelOk;
}

std::uint32_t ZYNCameraModes::isVideoModeSupported(std::uint32_t speed, std::uint32_t mode,
                                                   std::uint32_t rate, bool* supported, bool checkBandwidth) {
    if (!supported) return VistrelInvalidArgument;
    if (mode == VideoModeCurrent) return VistrelUnknownMode;
    if (rate >= kRateCount && rate != FrameRateCustom && rate != FrameRateCurrent) return VistrelUnknownMode;
    // A rate marked kNoRate for this mode also ends here, as its huge packet size exceeds the
    // limit, and is reported as unsupported without an error.
    if (checkBandwidth && bytesPerPacketFor(speed, mode, rate) == kTooLarge) {
        *supported = false;
        return VistrelOk;
    }
    if (mode == VideoModeCustomImage) {
        *supported = rate == FrameRateCustom && anyCustomModeAvailable();
        return VistrelOk;
    }
    // The custom image mode has been dealt with above, so a custom rate paired with any other mode
    // is a plain "no".
    if (rate == FrameRateCustom) {
        *supported = false;
        return VistrelOk;
    }
    const ModeRecord* m = findMode(mode);
    if (!m) return VistrelUnknownMode;
    bool yes = false;
    if (const std::uint32_t rc = offered(*m, rate, yes); rc != VistrelOk) return rc;
    *supported = yes;
    return VistrelOk;
}

// All checks come before the first write, so a refused mode or rate leaves both the camera and the
// cached fields as they were.
std::uint32_t ZYNCameraModes::setVideoModeAndFrameRate(std::uint32_t mode, std::uint32_t rate) {
    if (mode == VideoModeCurrent || mode == VideoModeCustomImage) return VistrelInvalidArgument;
    if (rate == FrameRateCustom || (rate >= kRateCount && rate != FrameRateCurrent))
        return VistrelUnknownMode;
    if (bytesPerPacketFor(info_.isochronousSpeed, mode, rate) == kTooLarge) return VistrelUnknownMode;
    const ModeRecord* m = findMode(mode);
    if (!m) return VistrelUnknownMode;
    bool yes = false;
    if (const std::uint32_t rc = offered(*m, rate, yes); rc != VistrelOk) return rc;
    if (!yes) return VistrelUnknownMode;
    // "Current" is stored as the index the camera runs at, so no table is ever indexed by it.
    if (rate == FrameRateCurrent && !cameraRate(rate)) return VistrelFailed;
    // The first failed write skips the rest and returns before the cached fields change. Writes
    // already made stay in the camera; getVideoModeAndFrameRate() reads back what it is really set
    // to.
    if (!reg_.WriteQuadlet(kCurVFormat, m->format << 29, false) ||
        !reg_.WriteQuadlet(kCurVMode, m->mode << 29, false) ||
        !reg_.WriteQuadlet(kCurVFrmRate, rate << 29, false))
        return VistrelFailed;
    customImageActive_ = 0;
    frameRateValue_ = rate << 29;
    imageWidth_ = m->width;
    imageHeight_ = m->height;
    imageSize_ = frameBytesFor(mode, rate);
    currentMode_ = mode;
    currentRate_ = rate;
    return VistrelOk;
}

std::uint32_t ZYNCameraModes::getVideoModeAndFrameRate(std::uint32_t* mode, std::uint32_t* rate) {
    std::uint32_t v = 0;
    if (!reg_.ReadQuadlet(kCurVFormat, &v)) return VistrelFailed;
    const std::uint32_t format = top3(v);
    if (format == 7) {
        // The sizes follow the custom mode the camera is in, whoever set it.
        std::uint32_t m = 0;
        if (!reg_.ReadQuadlet(kCurVMode, &m)) return VistrelFailed;
        // The custom mode records are read before record() is used, so the sizes below come from
        // this read.
        if (const std::uint32_t rc = readCustomModes(); rc != VistrelOk) return rc;
        customImageActive_ = 1;
        currentCustomMode_ = top3(m);
        const CustomModeRecord& r = record(currentCustomMode_);
        imageWidth_ = r.width;
        imageHeight_ = r.height;
        imageSize_ = r.available ? customFrameBytes(r.width, r.height, r.colorCodingId, r.bytesPerPacket) : 0;
        currentMode_ = VideoModeCustomImage;
        currentRate_ = FrameRateCustom;
        if (mode) *mode = VideoModeCustomImage;
        if (rate) *rate = FrameRateCustom;
        return VistrelOk;
    }
    std::uint32_t m = 0, r = 0;
    if (!reg_.ReadQuadlet(kCurVMode, &m)) return VistrelFailed;
    // The camera reports a DCAM mode that the table does not describe.
    const ModeRecord* record = findMode(format, top3(m));
    if (!record) return VistrelUnknownMode;
    if (!reg_.ReadQuadlet(kCurVFrmRate, &r)) return VistrelFailed;
    const std::uint32_t index = top3(r);
    // No step after this can fail, so the cached fields change together or not at all.
    customImageActive_ = 0;
    currentMode_ = record->id;
    currentRate_ = index;
    // The whole register word is kept, not just the index in its top three bits.
    frameRateValue_ = r;
    imageWidth_ = record->width;
    imageHeight_ = record->height;
    imageSize_ = frameBytesFor(record->id, index);
    if (mode) *mode = record->id;
    if (rate) *rate = index;
    return VistrelOk;
}

std::uint32_t ZYNCameraModes::currentBytesPerPacket() {
    std::uint32_t bytes = 0;
    if (!customImageActive_ && currentMode_ != VideoModeCustomImage) {
        const ModeRecord* m = findMode(currentMode_);
        if (!m || currentRate_ >= kRateCount) return 0;
        bytes = m->quadletsPerPacket[currentRate_] * 4;
    } else {
        bytes = record(currentCustomMode_).bytesPerPacket;
    }
    // The limit here is 1535 bytes per speed unit, not the 1024 of bytesPerPacketFor(): at speed 4
    // that is 6140 against 4096.
    return std::uint64_t(bytes) > std::uint64_t(info_.isochronousSpeed) * 1535 ? kTooLarge : bytes;
}

std::uint32_t ZYNCameraModes::frameBytesFor(std::uint32_t mode, std::uint32_t rate) {
    const ModeRecord* m = findMode(mode);
    if (!m || rate >= kRateCount) return 0;
    // Must come before the rounding, which would otherwise take the kNoRate marker for a real
    // packet size.
    if (m->quadletsPerPacket[rate] == kNoRate) return 8;
    const std::uint64_t bytes = std::uint64_t(m->width) * m->height * m->bitsPerPixel / 8;
    return roundToPackets(bytes, std::uint64_t(m->quadletsPerPacket[rate]) * 4);
}

std::uint32_t ZYNCameraModes::customFrameBytes(std::uint32_t width, std::uint32_t height, std::uint32_t id,
                                               std::uint32_t bytesPerPacket) {
    // roundToPackets() divides by this value.
    if (bytesPerPacket == 0) return 0;
    const std::uint64_t bytes = std::uint64_t(width) * height * bitsPerPixelOf(id) / 8;
    return roundToPackets(bytes, bytesPerPacket);
}

std::uint32_t ZYNCameraModes::setCustomImage(std::uint32_t mode, const CustomImageSettings* settings) {
    if (const std::uint32_t rc = setCustomImageSettings(mode, settings); rc != VistrelOk) return rc;
    // Read only after the settings were accepted, because the frame size below is rounded to this
    // packet size.
    const std::uint32_t b = record(mode).bytesPerPacket;
    if (b == 0) return VistrelFailed;  // the camera took the values but reports no packet size
    customImageActive_ = 1;
    currentMode_ = VideoModeCustomImage;
    currentRate_ = FrameRateCustom;
    imageWidth_ = settings->width;
    imageHeight_ = settings->height;
    imageSize_ =
        customFrameBytes(settings->width, settings->height, colorCodingIdOf(settings->pixelFormat), b);
    return VistrelOk;
}

// Takes the full register word, not a rate index to be shifted. currentRate_ keeps its old value
// until the mode is next set or read.
std::uint32_t ZYNCameraModes::setFrameRateValue(std::uint32_t value) {
    if (!reg_.WriteQuadlet(kCurVFrmRate, value, false)) return VistrelBusTransferFailed;
    frameRateValue_ = value;
    return VistrelOk;
}
