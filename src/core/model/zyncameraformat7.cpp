/*
 * Drives a camera's Format 7 custom image modes through its registers: it finds which modes exist,
 * caches a record for each, applies an image size, position, colour coding and packet size, and
 * reads the current settings back. The public calls start by refreshing the records with
 * readCustomModes, which passes each available mode to readModeRecord. Applying or trying settings
 * follows a fixed order: write the image registers, set the Setting_1 bit, wait for the camera to
 * clear it, check the error flags, and only then read the packet limits. The records and the
 * current mode number are shared state that these calls overwrite.
 */
#include "core/model/zyncameraformat7.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "core/zyncamerareg.h"

using namespace zyn::format7;

namespace {

constexpr std::uint32_t high16(std::uint32_t v) {
    return v >> 16;
}
constexpr std::uint32_t low16(std::uint32_t v) {
    return v & 0xFFFF;
}
constexpr bool bitSet(std::uint32_t v, unsigned n) {
    return ((v >> n) & 1u) != 0;
}
// The register layout numbers bits from the most significant end, so flag 7 is bit 24 of the
// value.
constexpr unsigned kFormat7Bit = 31 - 7;
constexpr std::uint32_t kFormat7Select = 7u << 29;
constexpr unsigned kPresentBit = 31, kSetting1Bit = 30, kErrorFlag1Bit = 23, kErrorFlag2Bit = 22;

}  // namespace

ZYNCameraFormat7::ZYNCameraFormat7(ZYNCameraReg& reg) : reg_(reg) {
    for (std::uint32_t n = 0; n < kModeCount; ++n) records_[n].csrInquiryRegister = kVCsrInq7 + 4 * n;
}

// An unknown code yields 0, which is also the id of the first format, so the result alone can't
// show a failed lookup; isPixelFormat tells the two apart.
std::uint32_t ZYNCameraFormat7::colorCodingIdOf(std::uint32_t pixelFormat) {
    for (std::uint32_t i = 0; i < 11; ++i)
        if (kPixelFormats[i].code == pixelFormat) return i;
    return 0;
}

bool ZYNCameraFormat7::isPixelFormat(std::uint32_t pixelFormat) {
    for (const auto& f : kPixelFormats)
        if (f.code == pixelFormat) return true;
    return false;
}

// An id outside 1 to 10 falls back to the first format instead of reporting an error.
std::uint32_t ZYNCameraFormat7::pixelFormatOf(std::uint32_t id) {
    return id >= 1 && id <= 10 ? kPixelFormats[id].code : kPixelFormats[0].code;
}

std::uint32_t ZYNCameraFormat7::bitsPerPixelOf(std::uint32_t id) {
    return id <= 10 ? kBitsPerPixel[id] : 8;
}

// Turns the inquiry bits into a mask of format codes, with id 0 at bit 31 and id 10 at bit 21. An
// inquiry of 0x84000000 has bits 31 and 26 set and gives the codes of ids 0 and 5 combined.
std::uint32_t ZYNCameraFormat7::pixelFormatsOf(std::uint32_t inquiry) {
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < 11; ++i)
        if (bitSet(inquiry, 31 - i)) mask |= kPixelFormats[i].code;
    return mask;
}

const char* ZYNCameraFormat7::pixelFormatName(std::uint32_t pixelFormat) {
    for (const auto& f : kPixelFormats)
        if (f.code == pixelFormat) return f.name;
    return "";
}

// The absolute register calls report success as 0, while ReadQuadlet and WriteQuadlet report it as
// true; this helper and writeCsr turn the former into a plain bool.
bool ZYNCameraFormat7::readCsr(std::uint32_t mode, std::uint32_t offset, std::uint32_t& value) {
    return reg_.ReadQuadletAbsolute(csrAddress(mode, offset), &value) == 0;
}

bool ZYNCameraFormat7::writeCsr(std::uint32_t mode, std::uint32_t offset, std::uint32_t value) {
    return reg_.WriteQuadletAbsolute(csrAddress(mode, offset), value, false) == 0;
}

// Rescans the modes and refills the records of those present. The first failing read ends the
// scan, leaving later records as they were.
std::uint32_t ZYNCameraFormat7::readCustomModes() {
    std::uint32_t formats = 0;
    if (!reg_.ReadQuadlet(kVFormatInq, &formats)) return VistrelFailed;
    // Without Format 7 this is still a success and the records stay untouched, so callers have to
    // look at a record's available flag as well as the return code.
    if (!bitSet(formats, kFormat7Bit)) return VistrelOk;
    for (std::uint32_t n = 0; n < kModeCount; ++n) {
        CustomModeRecord& r = records_[n];
        r.available = false;
        std::uint32_t modes = 0;
        if (!reg_.ReadQuadlet(kVModeInq7, &modes)) return VistrelFailed;
        if (!bitSet(modes, 31 - n)) continue;
        std::uint32_t q = 0;
        if (!reg_.ReadQuadlet(r.csrInquiryRegister, &q)) return VistrelFailed;
        // The inquiry register holds an offset counted in quadlets; multiplying by 4 makes it a
        // byte offset, so 0x3C0000 becomes 0xF00000.
        r.csrBase = 4u * q;
        r.available = true;
        if (const std::uint32_t rc = readModeRecord(n); rc != VistrelOk) return rc;
    }
    return VistrelOk;
}

std::uint32_t ZYNCameraFormat7::readModeRecord(std::uint32_t mode) {
    if (mode >= kModeCount) return VistrelInvalidArgument;
    CustomModeRecord& r = records_[mode];
    std::uint32_t v[13] = {};
    static constexpr std::uint32_t kOffsets[13] = {
        kMaxImageSizeInq, kUnitSizeInq,       kImagePosition,   kImageSize,       kColorCodingId,
        kColorCodingInq,  kPixelNumberInq,    kTotalBytesHiInq, kTotalBytesLoInq, kPacketParaInq,
        kBytePerPacket,   kPacketPerFrameInq, kUnitPositionInq};
    // All thirteen values are read before the record is changed, so a failed read leaves the old
    // contents whole. The index into v follows the order of kOffsets, and the two must be changed
    // together.
    for (int i = 0; i < 13; ++i)
        if (!readCsr(mode, kOffsets[i], v[i])) return VistrelNotSupported;
    r.maxWidth = high16(v[0]);
    r.maxHeight = low16(v[0]);
    r.unitWidth = high16(v[1]);
    r.unitHeight = low16(v[1]);
    r.left = high16(v[2]);
    r.top = low16(v[2]);
    r.width = high16(v[3]);
    r.height = low16(v[3]);
    r.colorCodingId = v[4] >> 24;
    r.colorCodingInquiry = v[5];
    r.pixelNumber = v[6];
    r.totalBytesHigh = v[7];
    r.totalBytesLow = v[8];
    r.packetUnit = high16(v[9]);
    r.packetMax = low16(v[9]);
    r.bytesPerPacket = high16(v[10]);
    r.recommendedBytesPerPacket = low16(v[10]);
    r.packetsPerFrame = v[11];
    r.positionUnitWidth = high16(v[12]);
    r.positionUnitHeight = low16(v[12]);
    r.pixelFormats = pixelFormatsOf(r.colorCodingInquiry);
    return VistrelOk;
}

bool ZYNCameraFormat7::anyCustomModeAvailable() {
    if (readCustomModes() != VistrelOk) return false;
    for (const auto& r : records_)
        if (r.available) return true;
    return false;
}

std::uint32_t ZYNCameraFormat7::getCustomImageInfo(std::uint32_t mode, CustomImageInfo* info) {
    if (const std::uint32_t rc = readCustomModes(); rc != VistrelOk) return rc;
    // The arguments are checked after the scan, so a failed register read is reported ahead of a
    // bad argument.
    if (!info || mode >= kModeCount) return VistrelInvalidArgument;
    const CustomModeRecord& r = records_[mode];
    *info = CustomImageInfo{};
    info->available = r.available;
    // An absent mode is a successful answer: the caller gets a default record with available
    // false.
    if (!r.available) return VistrelOk;
    if (const std::uint32_t rc = readModeRecord(mode); rc != VistrelOk) return rc;
    info->maxWidth = r.maxWidth;
    info->maxHeight = r.maxHeight;
    info->unitWidth = r.unitWidth;
    info->unitHeight = r.unitHeight;
    info->positionUnitWidth = r.positionUnitWidth;
    info->positionUnitHeight = r.positionUnitHeight;
    info->pixelFormats = r.pixelFormats;
    return VistrelOk;
}

// Never returns null: a mode out of range gives record 0, and a failed scan gives whatever the
// record last held. The pointer refers to this object's own storage, so later scans change what it
// shows.
const CustomModeRecord* ZYNCameraFormat7::getCustomModeRecord(std::uint32_t mode) {
    (void)readCustomModes();
    return &records_[mode < kModeCount ? mode : 0];
}

// Gives 0 when the settings are accepted, 2 when the register can't be read or lacks its present
// bit, 3 for the first error flag and 4 for the second. The first flag wins if both are set.
std::uint32_t ZYNCameraFormat7::validationFlags(std::uint32_t mode) {
    std::uint32_t v = 0;
    if (!readCsr(mode, kValueSetting, v) || !bitSet(v, kPresentBit)) return 2;
    if (bitSet(v, kErrorFlag1Bit)) return 3;
    if (bitSet(v, kErrorFlag2Bit)) return 4;
    return 0;
}

// Polls about once a millisecond until the camera clears Setting_1, a read fails or
// kValidationPolls runs out. It doesn't say which happened, so callers check validationFlags
// afterwards.
void ZYNCameraFormat7::waitForSetting(std::uint32_t mode) {
    for (std::uint32_t i = 0; i < kValidationPolls; ++i) {
        std::uint32_t v = 0;
        if (!readCsr(mode, kValueSetting, v) || !bitSet(v, kSetting1Bit)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Converts a share of the maximum packet into the nearest multiple of unit, halves rounding down
// and a result of zero raised to one unit. With unit 8 and max 4096, 33 percent is 1351.68, cut to
// 1351; the remainder 7 is over half a unit, so the result is 1352. At 0.05 percent the value 2
// rounds to 0 and becomes 8.
std::uint32_t ZYNCameraFormat7::bytesPerPacketFromPercent(std::uint32_t unit, std::uint32_t max,
                                                          float percent) {
    if (unit == 0 || percent == 0.0F) return 0;
    if (percent == 100.0F) return max;
    // Multiplying before dividing keeps whole percentages exact.
    const double exact = static_cast<double>(percent) * max / 100.0;
    // Written as a negated comparison so that a NaN percentage is caught too; converting it or an
    // out-of-range value to an integer would be undefined.
    if (!(exact >= 0.0) || exact > 4294967295.0) return 0;
    const auto v = static_cast<std::uint32_t>(exact);
    const std::uint32_t r = v % unit;
    std::uint32_t p = 0;
    if (r == 0)
        p = v;
    else if (r <= unit / 2)
        p = v - r;
    else
        p = v + (unit - r);
    return p == 0 ? unit : p;
}

std::uint32_t ZYNCameraFormat7::setCustomImageSettings(std::uint32_t mode, const CustomImageSettings* s) {
    if (!s || mode >= kModeCount) return VistrelInvalidArgument;
    // The percentage counts only when no explicit packet size is given, and a NaN fails both
    // comparisons.
    if (s->bytesPerPacket == 0 && !(s->percent > 0.0F && s->percent <= 100.0F)) return VistrelInvalidArgument;
    if (s->width == 0 || s->height == 0) return VistrelInvalidArgument;
    if (const std::uint32_t rc = readCustomModes(); rc != VistrelOk) return rc;
    CustomModeRecord& r = records_[mode];
    if (!r.available) return VistrelInvalidArgument;
    // One of the eleven codes, offered by the mode; a combination of codes names no colour coding.
    if (!isPixelFormat(s->pixelFormat) || (s->pixelFormat & r.pixelFormats) == 0) return VistrelUnknownMode;
    // Format and mode numbers sit in the top three bits, so mode 3 is written as 0x60000000.
    if (!reg_.WriteQuadlet(kCurVFormat, kFormat7Select, false) ||
        !reg_.WriteQuadlet(kCurVMode, mode << 29, false))
        return VistrelFailed;
    // Each pair shares one quadlet with the horizontal value in the upper half: left 64 and top 16
    // become 0x00400010. Setting_1 goes last because it asks the camera to evaluate the values
    // written before it.
    if (!writeCsr(mode, kImagePosition, s->left << 16 | (s->top & 0xFFFF)) ||
        !writeCsr(mode, kImageSize, s->width << 16 | (s->height & 0xFFFF)) ||
        !writeCsr(mode, kColorCodingId, colorCodingIdOf(s->pixelFormat) << 24) ||
        !writeCsr(mode, kValueSetting, kSetting1))
        return VistrelNotSupported;
    // The packet limits depend on the image just written, so they are read only after the camera
    // has finished evaluating it.
    waitForSetting(mode);
    if (validationFlags(mode) == 3) return VistrelCustomImageRejected;
    std::uint32_t para = 0;
    if (!readCsr(mode, kPacketParaInq, para)) return VistrelNotSupported;
    std::uint32_t packet = s->bytesPerPacket;
    if (packet == 0) packet = bytesPerPacketFromPercent(high16(para), low16(para), s->percent);
    // A camera that reports no packet unit or maximum leaves no size to derive.
    if (packet == 0) return VistrelFailed;
    (void)writeCsr(mode, kBytePerPacket, packet << 16);
    // Stricter than the check before the packet size: here any non-zero result rejects the
    // settings.
    if (validationFlags(mode) != 0) return VistrelCustomImageRejected;
    // Reads the record again so that it reflects the values the camera now reports for the new
    // settings.
    const std::uint32_t rc = readModeRecord(mode);
    if (rc == VistrelOk) currentCustomMode_ = mode;
    records_[currentCustomMode_].lastPixelFormat = s->pixelFormat;
    return rc;
}

// Tries an image and returns the packet unit, the maximum packet and the largest packet that
// divides the frame evenly. It does write the mode's image registers, but neither selects the mode
// nor sets a packet size.
std::uint32_t ZYNCameraFormat7::queryCustomImage(std::uint32_t mode, const CustomImageSettings* s,
                                                 std::uint32_t result[3]) {
    if (!s || !result || mode >= kModeCount || s->width == 0 || s->height == 0) return VistrelInvalidArgument;
    if (const std::uint32_t rc = readCustomModes(); rc != VistrelOk) return rc;
    if (!records_[mode].available) return VistrelInvalidArgument;
    if (!writeCsr(mode, kImageSize, s->width << 16 | (s->height & 0xFFFF)) ||
        !writeCsr(mode, kImagePosition, s->left << 16 | (s->top & 0xFFFF)) ||
        !writeCsr(mode, kColorCodingId, colorCodingIdOf(s->pixelFormat) << 24) ||
        !writeCsr(mode, kValueSetting, kSetting1))
        return VistrelNotSupported;
    waitForSetting(mode);
    if (validationFlags(mode) == 3) return VistrelCustomImageRejected;
    std::uint32_t para = 0, total = 0;
    if (!readCsr(mode, kPacketParaInq, para) || !readCsr(mode, kTotalBytesLoInq, total))
        return VistrelNotSupported;
    const std::uint32_t unit = high16(para), max = low16(para);
    result[0] = unit;
    result[1] = max;
    // The first two results are already stored if this last step fails.
    return largestDividingPacket(max, total, result[2]);
}

// Steps down from max in fours until the packet divides total. With max 4096 and total 10000 the
// answer is 2500, giving four full packets. A total of 0 fails because max then exceeds it, and
// packet is left unchanged on failure.
std::uint32_t ZYNCameraFormat7::largestDividingPacket(std::uint32_t max, std::uint32_t total,
                                                      std::uint32_t& packet) {
    if (max == 0 || total % 4 != 0 || max % 4 != 0 || max > total) return VistrelFailed;
    std::uint32_t p = max;
    while (total % p != 0) p -= 4;  // ends at 4 at the latest: total is a multiple of 4
    packet = p;
    return VistrelOk;
}

std::uint32_t ZYNCameraFormat7::getCustomImageSettings(std::uint32_t* mode, CustomImageSettings* s) {
    if (!mode || !s) return VistrelInvalidArgument;
    if (const std::uint32_t rc = readCustomModes(); rc != VistrelOk) return rc;
    std::uint32_t format = 0, m = 0;
    if (!reg_.ReadQuadlet(kCurVFormat, &format) || (format >> 29) != 7) return VistrelFailed;
    if (!reg_.ReadQuadlet(kCurVMode, &m)) return VistrelFailed;
    // The object's current mode follows what the camera reports, even if it was selected
    // elsewhere.
    currentCustomMode_ = *mode = m >> 29;
    const std::uint32_t n = currentCustomMode_;
    std::uint32_t position = 0, size = 0, para = 0, coding = 0;
    (void)readCsr(n, kImagePosition, position);
    (void)readCsr(n, kImageSize, size);
    (void)readCsr(n, kPacketParaInq, para);
    (void)readCsr(n, kColorCodingId, coding);
    s->left = high16(position);
    s->top = low16(position);
    s->width = high16(size);
    s->height = low16(size);
    // The packet size comes from the record the scan above refreshed, not from a separate read.
    const std::uint32_t unit = high16(para), max = low16(para), b = records_[n].bytesPerPacket;
    s->bytesPerPacket = b;
    if (unit == 0 || b == 0) {
        s->percent = 0.0F;
    } else if (b == max) {
        s->percent = 100.0F;
    } else {
        if (max == 0) return VistrelFailed;
        // Rounds to the nearest unit before taking the percentage. With unit 16, max 4096 and 1000
        // bytes, the remainder 8 is exactly half, so 992 is used and the result is 24.21875
        // percent; bytesPerPacket still reports 1000.
        std::uint32_t rounded = (b / unit) * unit;
        if (2 * (b - rounded) > unit) rounded += unit;  // halves round down
        if (rounded == 0) rounded = unit;
        s->percent = static_cast<float>(static_cast<double>(rounded) / max * 100.0);
    }
    s->pixelFormat = pixelFormatOf(coding >> 24);
    return VistrelOk;
}
