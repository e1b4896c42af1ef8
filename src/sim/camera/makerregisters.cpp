/*
 * Populates the maker's register range from a camera profile, mostly with fixed words. The
 * constructor defines the board words and calls the install methods for the optional blocks;
 * absent equipment either reads as 0 or gets no register, depending on the block. A few registers
 * have hooks that count requests in the caller's CameraCounters or compute pin levels. Those hooks
 * capture this, so the object and the counters must outlive register access.
 */
#include "sim/camera/makerregisters.h"

#include "sim/camera/featureregisters.h"

namespace sim {
namespace {
constexpr std::uint32_t kPresent = 1u << 31;
constexpr std::uint32_t kAll = 0xFFFFFFFF;

std::uint32_t textQuadlet(const std::string& text, std::size_t q) {
    std::uint32_t word = 0;
    for (std::size_t b = 0; b < 4; ++b) {
        const std::size_t i = q * 4 + b;
        word |= (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u) << (24 - 8 * b);
    }
    return word;
}
}  // namespace

MakerRegisters::MakerRegisters(RegisterSpace& space, std::uint32_t base, const CameraProfile& p,
                               std::uint32_t serial, CameraCounters& counters)
    : space_(space), base_(base), counters_(counters) {
    space_.define(base_ + 0x100C, p.boardExtraInfo);
    // 0x1010..0x1034: the stereo cameras' gain and shutter limits and gain differences; plain words.
    for (std::uint32_t o = 0x1010; o <= 0x1034; o += 4) {
        // The trigger register lies inside this range and gets its own definition below.
        if (o == 0x102C) continue;
        space_.define(base_ + o, 0, kAll, true);
    }
    // SOFT_ASYNC_TRIGGER: any write fires; reads 0.
    Register& soft = space_.define(base_ + 0x102C, 0);
    soft.onWrite = [this](Register&, std::uint32_t) { ++counters_.softwareTriggers; };

    // The optional separates a missing register from one that holds 0; a set value of 0 still
    // defines it.
    if (p.bayerTile) space_.define(base_ + 0x1040, *p.bayerTile);
    space_.define(base_ + 0x1044, 0, kAll, true);
    // IMAGE_DATA_FORMAT: mirror (8), raw Bayer on colour sensors (7), Y16 byte order (0).
    const std::uint32_t formatBits = 1u << 8 | (p.colour ? 1u << 7 : 0) | 1u;
    // The option bits become writable only when the profile's word carries the presence bit.
    space_.define(base_ + 0x1048, p.imageDataFormat, (p.imageDataFormat & kPresent) ? formatBits : 0, true);
    space_.define(base_ + 0x104C, p.testPattern, (p.testPattern & kPresent) ? 3u : 0u, true);

    installGpio(p);
    installStrobes(p);
    installHdr(p);
    installFrameBuffer(p);
    installFlash(p, serial);

    // Voltages: the count in bits 12..23, the values as floats from 0x1C20.
    const std::uint32_t voltages = static_cast<std::uint32_t>(p.voltages.size());
    // Three voltages read as 0x80003000.
    space_.define(base_ + 0x1A50, voltages ? (kPresent | voltages << 12) : 0);
    space_.define(base_ + 0x1A54, voltages ? (base_ + 0x1C20 - kRegisterSpaceBase) / 4 : 0);
    for (std::uint32_t i = 0; i < voltages; ++i)
        space_.define(base_ + 0x1C20 + 4 * i, floatBits(p.voltages[i]));

    if (p.subsampling != 0) space_.define(base_ + 0x1AC8, p.subsampling);
    if (p.pixelClock != 0.0F) space_.define(base_ + 0x1AF0, floatBits(p.pixelClock));
    if (p.lineFrequency != 0.0F) space_.define(base_ + 0x1AF4, floatBits(p.lineFrequency));

    // A delta of 1000000 turns serial 5 into 1000005; without one both serial registers agree.
    const std::uint32_t baseUnitSerial = serial + p.baseUnitSerialDelta.value_or(0);
    space_.define(base_ + 0x1F20, baseUnitSerial);
    space_.define(base_ + 0x1F24, p.mainBoardInfo);
    space_.define(base_ + 0x1F28, p.sensorBoardInfo);
    space_.define(base_ + 0x1F40, p.firmwareBuildDate);
    space_.define(base_ + 0x1F60, p.firmwareVersion);
    space_.define(base_ + 0x1F64, p.firmwareBuildDate);
    // Six quadlets hold 24 characters; longer text is cut.
    for (std::size_t q = 0; q < 6; ++q) {
        space_.define(base_ + 0x1F68 + 4 * static_cast<std::uint32_t>(q), textQuadlet(p.firmwareText, q));
    }
    space_.define(base_ + 0x1F80, serial);
    if (p.headFirmwareVersion) space_.define(base_ + 0x1FC0, *p.headFirmwareVersion);
}

void MakerRegisters::installGpio(const CameraProfile& p) {
    space_.define(base_ + 0x1100, p.gpioPins ? kPresent : 0);
    space_.define(base_ + 0x1104, 0, kAll, true);
    space_.define(base_ + 0x1108, 0, kAll, true);
    space_.define(base_ + 0x110C, 0, kAll, true);
    for (std::uint32_t n = 0; n < 4; ++n) {
        // All four pin blocks are defined, but those past gpioPins read 0 and accept no bits. With
        // two pins, 0x1130 and 0x1140 are the empty ones.
        const bool present = n < p.gpioPins;
        const std::uint32_t pin = base_ + 0x1110 + 0x10 * n;
        // Mode (bits 16..19) and polarity (bit 0) are settable.
        space_.define(pin, present ? kPresent : 0, present ? 0x000F0001u : 0, true);
        space_.define(pin + 4, 0, present ? kAll : 0, true);
        space_.define(pin + 8, 0, present ? kAll : 0, true);
    }
    if (!p.pio) return;
    const std::uint32_t pins = 0xF0000000;
    space_.define(base_ + 0x11F0, 0, pins, true);
    space_.define(base_ + 0x11F8, 0, pins, true);
    // Inputs idle high; an output pin reads back its own level.
    Register& input = space_.define(base_ + 0x11F4, 0);
    input.onRead = [this, pins](const Register&) {
        const Register* out = space_.find(base_ + 0x11F0);
        const Register* dir = space_.find(base_ + 0x11F8);
        const std::uint32_t direction = dir ? dir->value : 0;
        // Direction bits select between driven and idle levels: with only the top pin an output
        // and its level 0, the result is 0x70000000.
        return ((out ? out->value : 0) & direction) | (pins & ~direction);
    };
}

void MakerRegisters::installStrobes(const CameraProfile& p) {
    // The inquiry words start at 0x1400, so a profile that places its HDR block there must leave
    // strobes off.
    if (!p.strobes) return;
    space_.define(base_ + 0x1300, 0xF0000000);  // strobes 0..3 present
    for (std::uint32_t n = 0; n < 4; ++n) {
        space_.define(base_ + 0x1400 + 4 * n, p.strobeInquiry);
        space_.define(base_ + 0x1500 + 4 * n, kPresent, 0x03FFFFFF, true);
    }
}

void MakerRegisters::installHdr(const CameraProfile& p) {
    if (!p.hdr) {
        // With hdrControl the control register exists and reads 0, which reports HDR as absent;
        // otherwise nothing is defined.
        if (p.hdrControl) space_.define(base_ + p.hdrBase, 0);
        return;
    }
    const std::uint32_t b = base_ + p.hdrBase;
    space_.define(b, kPresent, 1u << 25, true);
    // Four exposure sets follow the control register at 0x20 steps, with shutters from 0x100 to
    // 0x400 and gains from 0x40 to 0x100.
    for (std::uint32_t i = 1; i <= 4; ++i) {
        space_.define(b + 0x20 * i, kPresent | (0x100 * i), 0xFFF, true);     // shutter
        space_.define(b + 0x20 * i + 4, kPresent | (0x40 * i), 0xFFF, true);  // gain
    }
}

void MakerRegisters::installFrameBuffer(const CameraProfile& p) {
    if (p.frameBuffers == 0) {
        space_.define(base_ + 0x12E8, 0);
        return;
    }
    // Bits 0..7 read as the buffers in use; written they ask for a transmission (0 = the last image).
    Register& fb = space_.define(base_ + 0x12E8, kPresent | (p.frameBuffers & 0xFF) << 8);
    fb.onWrite = [this](Register& r, std::uint32_t w) {
        // Only bit 25 is kept from the write. The image number goes to the counters and is not
        // stored, so the register still reads its original buffer count.
        r.value = (r.value & ~(1u << 25)) | (w & (1u << 25));
        ++counters_.retransmitRequests;
        counters_.lastRetransmitImage = w & 0xFF;
    };
}

void MakerRegisters::installFlash(const CameraProfile& p, std::uint32_t serial) {
    if (!p.flash.present) {
        space_.define(base_ + 0x1240, 0);
        space_.define(base_ + 0x1244, 0);
        return;
    }
    const std::uint32_t b = p.flash.blockSizeLog2, c = p.flash.blockCountLog2;
    space_.define(base_ + 0x1240, kPresent | (b & 0xFFF) << 12 | (c & 0xFFF));
    const std::uint32_t window = base_ + p.flash.windowOffset;
    space_.define(base_ + 0x1244, (window - kRegisterSpaceBase) / 4);
    // The size is the product of two powers of two: logs 10 and 6 give 1024 * 64 = 65536. The
    // object is created only here, so flash() returns null on cameras without flash.
    flash_ = std::make_unique<UserFlash>(space_, window, (1u << b) << c, serial, p.options.flashDirectory);
}

}  // namespace sim
