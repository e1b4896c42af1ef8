#include "sim/camera/format7mode.h"

#include <algorithm>

namespace sim {
namespace {
constexpr std::uint32_t kPresent = 1u << 31;
// Each half is cut to 16 bits, so an oversized value cannot spill into its neighbour: 1624 and
// 1224 give 0x065804C8.
std::uint32_t pack(std::uint32_t hi, std::uint32_t lo) {
    return (hi & 0xFFFF) << 16 | (lo & 0xFFFF);
}
}  // namespace

std::uint32_t Format7Mode::speedCodeOf(std::uint32_t v) {
    // 1394b form: operation mode bit 15, speed in bits 0..2; legacy form: speed in bits 24..25.
    return (v & 0x8000) ? (v & 7) : (v >> 24 & 3);
}

std::uint32_t Format7Mode::largestPacket(std::uint32_t code) {
    code = std::min(code, 5u);
    // A cycle has 4915 bandwidth units, one unit the time of a quadlet at S1600; a packet's own
    // overhead is three quadlets.
    const std::uint32_t cycleQuadlets = (4915u << code) / 16 - 3;
    return std::min({1024u << code, 4 * cycleQuadlets, 0xFFFCu});
}

std::uint32_t Format7Mode::bitsPerPixel(std::uint32_t id) {
    switch (id) {
        case 1:
            return 12;
        case 2:
        case 5:
        case 7:
        case 10:
            return 16;
        case 3:
        case 4:
            return 24;
        case 6:
        case 8:
            return 48;
        default:
            return 8;
    }
}

Format7Mode::Format7Mode(RegisterSpace& space, SimClock& clock, std::uint32_t csrAddress,
                         const Format7Spec& setup, std::uint32_t maxSpeed, std::uint32_t isoSpeedAddress,
                         const std::chrono::microseconds& settleDelay)
    : space_(space),
      clock_(clock),
      csr_(csrAddress),
      setup_(setup),
      topSpeedCode_(0),
      isoSpeedAddress_(isoSpeedAddress),
      settleDelay_(settleDelay) {
    while (topSpeedCode_ < 5 && (1u << (topSpeedCode_ + 1)) <= maxSpeed) ++topSpeedCode_;
    space_.define(csr_ + kMaxImageSize, pack(setup.maxWidth, setup.maxHeight));
    space_.define(csr_ + kUnitSize, pack(setup.unitWidth, setup.unitHeight));
    space_.define(csr_ + kImagePosition, 0, 0xFFFFFFFF, true);
    space_.define(csr_ + kImageSize, pack(setup.maxWidth, setup.maxHeight), 0xFFFFFFFF, true);
    space_.define(csr_ + kColorCodingId, setup.colorCodingId << 24, 0xFF000000, true);
    space_.define(csr_ + kColorCodingInq, setup.colorCodings);
    for (std::uint32_t o = 0x018; o < kPixelNumber; o += 4) space_.define(csr_ + o, 0);
    space_.define(csr_ + kPixelNumber, 0);
    space_.define(csr_ + kTotalBytesHi, 0);
    space_.define(csr_ + kTotalBytesLo, 0);
    space_.define(csr_ + kPacketParaInq, 0);
    Register& bpp = space_.define(csr_ + kBytePerPacket, 0, 0xFFFF0000, true);
    space_.define(csr_ + kPacketPerFrame, 0);
    space_.define(csr_ + kUnitPosition, pack(setup.positionUnitWidth, setup.positionUnitHeight));
    space_.define(csr_ + kFrameIntervalInq, 0);
    space_.define(csr_ + kDataDepth, bitsPerPixel(setup.colorCodingId) << 24);
    space_.define(csr_ + kColorFilterId, 0);
    for (std::uint32_t o = 0x05C; o < kValueSetting; o += 4) space_.define(csr_ + o, 0);
    Register& vs = space_.define(csr_ + kValueSetting, kPresent);
    vs.onRead = [this](const Register&) { return kPresent | flags_; };
    vs.onWrite = [this](Register&, std::uint32_t w) {
        if (!(w & kSetting1) || (flags_ & kSetting1)) return;
        flags_ |= kSetting1;
        clock_.schedule(settleDelay_, [this] { evaluate(); });
    };
    bpp.onWrite = [this](Register& r, std::uint32_t w) {
        r.value = (w & 0xFFFF0000) | (r.value & 0xFFFF);
        checkPacketSize();
    };
    bpp.onSet = [this](Register&) { checkPacketSize(); };
    // Settings set directly (bus files, memory channels) are taken as if validated.
    for (std::uint32_t o : {kImagePosition, kImageSize, kColorCodingId}) {
        space_.find(csr_ + o)->onSet = [this](Register&) { revalidate(); };
    }

    // Power-up: the full sensor, the largest packet.
    evaluate();
    store(kBytePerPacket, packetMax_ << 16 | packetMax_);
    checkPacketSize();
}

std::uint32_t Format7Mode::stored(std::uint32_t offset) const {
    const Register* r = space_.find(csr_ + offset);
    return r != nullptr ? r->value : 0;
}

void Format7Mode::store(std::uint32_t offset, std::uint32_t value) {
    // Assigning the field directly bypasses onWrite and onSet, so internal updates do not trigger
    // the hooks.
    if (Register* r = space_.find(csr_ + offset)) r->value = value;
}

bool Format7Mode::settingsValid() const {
    const std::uint32_t position = stored(kImagePosition), size = stored(kImageSize);
    const std::uint32_t left = position >> 16, top = position & 0xFFFF;
    const std::uint32_t width = size >> 16, height = size & 0xFFFF;
    const std::uint32_t id = stored(kColorCodingId) >> 24;
    // A position unit of 0 falls back to the size unit.
    const std::uint32_t posW = setup_.positionUnitWidth ? setup_.positionUnitWidth : setup_.unitWidth;
    const std::uint32_t posH = setup_.positionUnitHeight ? setup_.positionUnitHeight : setup_.unitHeight;
    if (width == 0 || height == 0) return false;
    if (width % std::max(1u, setup_.unitWidth) || height % std::max(1u, setup_.unitHeight)) return false;
    if (left % std::max(1u, posW) || top % std::max(1u, posH)) return false;
    if (left + width > setup_.maxWidth || top + height > setup_.maxHeight) return false;
    // Coding n is bit 31 - n of the mask. The range test must come first, since a shift by a
    // negative or too large count is undefined.
    if (id > 31 || !(setup_.colorCodings & (1u << (31 - id)))) return false;
    return true;
}

void Format7Mode::evaluate() {
    flags_ &= ~(kSetting1 | kErrorFlag1);
    if (!settingsValid()) {
        // The inquiry values keep describing the last accepted settings.
        flags_ |= kErrorFlag1;
        return;
    }
    const std::uint32_t size = stored(kImageSize);
    const std::uint64_t pixels = static_cast<std::uint64_t>(size >> 16) * (size & 0xFFFF);
    const std::uint32_t id = stored(kColorCodingId) >> 24;
    std::uint64_t bytes = (pixels * bitsPerPixel(id) + 7) / 8;
    bytes = (bytes + 3) / 4 * 4;
    totalBytes_ = static_cast<std::uint32_t>(bytes);
    store(kPixelNumber, static_cast<std::uint32_t>(pixels));
    store(kTotalBytesHi, static_cast<std::uint32_t>(bytes >> 32));
    store(kTotalBytesLo, totalBytes_);
    store(kDataDepth, bitsPerPixel(id) << 24);
    updateLimits();
}

void Format7Mode::updateLimits() {
    const Register* iso = space_.find(isoSpeedAddress_);
    const std::uint32_t code = std::min(topSpeedCode_, speedCodeOf(iso != nullptr ? iso->value : 0));
    const std::uint32_t unit = std::max(4u, setup_.packetUnit);
    // A twin keeps the camera's own limit where it is below what the speed carries.
    std::uint32_t largest = largestPacket(code);
    if (setup_.packetMax != 0) largest = std::min(largest, setup_.packetMax);
    packetMax_ = std::min(largest, totalBytes_) / unit * unit;
    store(kPacketParaInq, pack(unit, packetMax_));
    store(kBytePerPacket, (stored(kBytePerPacket) & 0xFFFF0000) | packetMax_);
    checkPacketSize();
}

void Format7Mode::followSpeed() {
    updateLimits();
    // A packet size the new speed cannot carry comes down to the largest that it can.
    if (packetMax_ != 0 && stored(kBytePerPacket) >> 16 > packetMax_) {
        store(kBytePerPacket, packetMax_ << 16 | packetMax_);
        checkPacketSize();
    }
}

void Format7Mode::checkPacketSize() {
    const std::uint32_t bpp = stored(kBytePerPacket) >> 16;
    const std::uint32_t unit = std::max(4u, setup_.packetUnit);
    // Refusing 0 here also protects the division below. On an error PACKET_PER_FRAME keeps its
    // previous value.
    if (bpp == 0 || bpp % unit != 0 || bpp > packetMax_) {
        flags_ |= kErrorFlag2;
        return;
    }
    flags_ &= ~kErrorFlag2;
    store(kPacketPerFrame, (totalBytes_ + bpp - 1) / bpp);
}

void Format7Mode::revalidate() {
    flags_ &= ~kSetting1;
    evaluate();
}

Format7Region Format7Mode::region() const {
    Format7Region r;
    const std::uint32_t position = stored(kImagePosition), size = stored(kImageSize);
    r.mode = setup_.mode;
    r.left = position >> 16;
    r.top = position & 0xFFFF;
    r.width = size >> 16;
    r.height = size & 0xFFFF;
    r.colorCodingId = stored(kColorCodingId) >> 24;
    r.bytesPerPacket = stored(kBytePerPacket) >> 16;
    r.totalBytes = totalBytes_;
    // A pending Setting_1 also makes the region invalid, because the new settings are not checked
    // yet.
    r.valid = (flags_ & (kSetting1 | kErrorFlag1 | kErrorFlag2)) == 0;
    return r;
}

void Format7Mode::exportState(std::vector<std::uint32_t>& out) const {
    out.insert(out.end(), {flags_, totalBytes_, packetMax_});
}

bool Format7Mode::importState(const std::uint32_t*& at, const std::uint32_t* end) {
    // Too few words leave the members and the read position untouched.
    if (end - at < 3) return false;
    flags_ = at[0], totalBytes_ = at[1], packetMax_ = at[2];
    at += 3;
    return true;
}

}  // namespace sim
