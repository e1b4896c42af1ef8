/*
 * Turns a register image and a configuration ROM into a camera profile, and builds the camera that
 * answers from that image. iidcProfile takes the speed and the command base from the ROM, then a
 * Decoder walks the inquiry registers for the video modes, the features and the look-up table. The
 * command base has to be in the profile before the Decoder runs, because each CSR pointer is
 * converted to an offset from it. The first inconsistency ends the decoding, and its message names
 * the register at fault. makeIidcTwin later constructs the camera from the finished profile and
 * writes the image over its registers.
 */
#include "sim/camera/iidcprofile.h"

#include <cstdio>

#include "sim/camera/configrom.h"
#include "sim/camera/featureregisters.h"
#include "sim/camera/lookuptable.h"
#include "sim/camera/simiidccamera.h"

namespace sim {
namespace {

// IIDC counts bits from the most significant end, so its bit n is 1u << (31 - n) here; the
// presence flag is bit 0.
constexpr std::uint32_t kPresent = 1u << 31;
// CSR pointers count quadlets from this address, while the image is keyed by byte offsets from the
// command base.
constexpr std::uint32_t kRegisterSpace = 0xF0000000;
constexpr std::uint32_t kVFormatInq = 0x100, kVModeInq = 0x180, kVRateInq = 0x200, kVCsrInq7 = 0x2E0,
                        kBasicFuncInq = 0x400, kFeatureHiInq = 0x404, kFeatureLoInq = 0x408,
                        kOptFunctionInq = 0x40C, kCurVFrmRate = 0x600, kCurVMode = 0x604, kCurVFormat = 0x608,
                        kDataDepth = 0x630;
// Format 7 block registers, from the mode's CSR.
constexpr std::uint32_t kMaxImageSize = 0x000, kUnitSize = 0x004, kColorCodingId = 0x010,
                        kColorCodingInq = 0x014, kTotalBytesHi = 0x038, kTotalBytesLo = 0x03C,
                        kPacketParaInq = 0x040, kUnitPosition = 0x04C;

// Indexed by FeatureSlot::id, so the order is fixed and a slot id has to stay below 19.
const char* const kFeatureNames[] = {"Brightness", "Auto Exposure", "Sharpness",     "White Balance",
                                     "Hue",        "Saturation",    "Gamma",         "Shutter",
                                     "Gain",       "Iris",          "Focus",         "Temperature",
                                     "Trigger",    "Trigger Delay", "White Shading", "Frame Rate",
                                     "Zoom",       "Pan",           "Tilt"};

// Holds the image by reference and the error by pointer, so both must outlive it. A method that
// returns false may leave the profile partly filled; iidcProfile then drops it.
class Decoder {
public:
    Decoder(const std::map<std::uint32_t, std::uint32_t>& image, std::string place, std::string* error)
        : image_(image), place_(std::move(place)), error_(error) {}

    // The register the image must hold, or a failure naming it and what needs it.
    bool need(std::uint32_t offset, const std::string& what, std::uint32_t& value) {
        // On failure value keeps what it had, so callers stop at once instead of reading it.
        const auto it = image_.find(offset);
        if (it == image_.end()) return fail(offset, "missing: " + what + " is not in the image");
        value = it->second;
        return true;
    }
    // For registers a camera may lack: absence is no error and reads as the given default.
    std::uint32_t get(std::uint32_t offset, std::uint32_t otherwise = 0) const {
        const auto it = image_.find(offset);
        return it == image_.end() ? otherwise : it->second;
    }
    // Returns false in every case so that callers can write return fail(...). The error text is
    // optional.
    bool fail(std::uint32_t offset, const std::string& problem) {
        if (error_ != nullptr) *error_ = place_ + "." + offsetText(offset) + ": " + problem;
        return false;
    }

    bool modes(CameraProfile& p) {
        std::uint32_t formats = 0;
        if (!need(kVFormatInq, "the video format inquiry", formats)) return false;
        for (std::uint32_t f = 0; f < 8; ++f) {
            // Format 0 is the top bit: 0x81000000 offers formats 0 and 7.
            if (!(formats & (1u << (31 - f)))) continue;
            std::uint32_t modes = 0;
            if (!need(kVModeInq + 4 * f, "format " + std::to_string(f) + "'s mode inquiry", modes)) return false;
            for (std::uint32_t m = 0; m < 8; ++m) {
                if (!(modes & (1u << (31 - m)))) continue;
                // Format 7 modes are described by their own CSR block, the others by a rate mask.
                // Format 6 must have its mode inquiry in the image too, but its modes add nothing
                // to the profile.
                if (f == 7) {
                    if (!format7(p, m)) return false;
                } else if (f != 6) {
                    // Eight quadlets per format, one per mode: format 1 mode 3 is at 0x200 + 0x20
                    // + 0xC = 0x22C.
                    const std::uint32_t at = kVRateInq + 0x20 * f + 4 * m;
                    std::uint32_t rates = 0;
                    const std::string mode = "format " + std::to_string(f) + " mode " + std::to_string(m);
                    if (!need(at, mode + "'s frame rate inquiry", rates)) return false;
                    if ((rates & 0xFF000000) == 0) return fail(at, mode + " is offered without a frame rate");
                    p.fixedModes.push_back({f, m, rates});
                }
            }
        }
        return true;
    }

    bool format7(CameraProfile& p, std::uint32_t m) {
        const std::string mode = "Format 7 mode " + std::to_string(m);
        std::uint32_t csrQuadlet = 0;
        if (!need(kVCsrInq7 + 4 * m, mode + "'s CSR offset", csrQuadlet)) return false;
        // Computed in 64 bits, since a quadlet count times 4 can exceed 32. With a command offset
        // of 0xF00000, the pointer 0x3C0280 gives 0xF0F00A00 and so block 0xA00.
        const std::uint64_t csr = kRegisterSpace + std::uint64_t{csrQuadlet} * 4;
        const std::uint64_t base = kRegisterSpace + p.commandOffset;
        // The test against base comes before the unsigned subtraction, which would wrap for a
        // lower address. The upper limit keeps block plus a register offset well inside 32 bits.
        if (csrQuadlet == 0 || csr < base || csr - base > 0xFFF000)
            return fail(kVCsrInq7 + 4 * m, mode + "'s CSR does not lie after the command base");
        const auto block = static_cast<std::uint32_t>(csr - base);
        Format7Spec s;
        s.mode = m;
        s.csrOffset = block;
        std::uint32_t size = 0, unit = 0, codings = 0, packet = 0;
        if (!need(block + kMaxImageSize, mode + "'s maximum image size", size) ||
            !need(block + kUnitSize, mode + "'s unit size", unit) ||
            !need(block + kColorCodingInq, mode + "'s colour coding inquiry", codings) ||
            !need(block + kPacketParaInq, mode + "'s packet parameters", packet))
            return false;
        // Width is in the upper half, height in the lower: 0x065804C8 is 1624 x 1224.
        s.maxWidth = size >> 16, s.maxHeight = size & 0xFFFF;
        s.unitWidth = unit >> 16, s.unitHeight = unit & 0xFFFF;
        if (s.maxWidth == 0 || s.maxHeight == 0) return fail(block + kMaxImageSize, mode + " has no image size");
        // The zero tests come first because the remainders divide by these units.
        if (s.unitWidth == 0 || s.unitHeight == 0 || s.maxWidth % s.unitWidth || s.maxHeight % s.unitHeight)
            return fail(block + kUnitSize, mode + "'s unit size does not divide its maximum size");
        const std::uint32_t position = get(block + kUnitPosition, unit);
        // Each half falls back on its own: 0x00020000 gives a horizontal step of 2 and the unit
        // height as the vertical step.
        s.positionUnitWidth = position >> 16 ? position >> 16 : s.unitWidth;
        s.positionUnitHeight = position & 0xFFFF ? position & 0xFFFF : s.unitHeight;
        if (codings == 0) return fail(block + kColorCodingInq, mode + " offers no colour coding");
        s.colorCodings = codings;
        s.colorCodingId = get(block + kColorCodingId) >> 24;
        if (!(codings & (1u << (31 - std::min(31u, s.colorCodingId))))) {
            // codings is not zero here, so an id is found, and it is the lowest one offered:
            // 0x04400000 offers 5 and 9 and gives 5.
            for (std::uint32_t id = 0; id < 32; ++id)
                if (codings & (1u << (31 - id))) {
                    s.colorCodingId = id;
                    break;
                }
        }
        s.packetUnit = packet >> 16;
        const std::uint32_t packetMax = packet & 0xFFFF;
        if (s.packetUnit == 0 || packetMax < s.packetUnit)
            return fail(block + kPacketParaInq, mode + "'s packet parameters have no unit below the maximum");
        // A maximum below the frame's bytes is the camera's own limit at its speed, which the twin keeps.
        const std::uint64_t total =
            std::uint64_t{get(block + kTotalBytesHi)} << 32 | get(block + kTotalBytesLo);
        // Without the total bytes registers total is 0, the test fails and packetMax keeps its
        // default.
        if (packetMax < total) s.packetMax = packetMax;
        p.format7.push_back(s);
        return true;
    }

    bool features(CameraProfile& p) {
        std::uint32_t hi = 0, lo = 0;
        if (!need(kFeatureHiInq, "the feature presence inquiry", hi)) return false;
        // A missing low inquiry reads as 0, so none of its features are present.
        lo = get(kFeatureLoInq);
        for (const FeatureSlot& slot : featureSlots()) {
            if (!((slot.lowInquiry ? lo : hi) & (1u << slot.inquiryBit))) continue;
            const std::string name = kFeatureNames[slot.id];
            std::uint32_t inquiry = 0;
            if (!need(slot.inquiry, name + "'s element inquiry", inquiry)) return false;
            if (!(inquiry & kPresent))
                return fail(slot.inquiry, name + " is present in the feature inquiry but its element inquiry says it is not");
            const std::uint32_t control = get(slot.control);
            // The trigger's inquiry holds sources and modes where other features have a range, so
            // both words are kept whole and the range check below is skipped.
            if (slot.id == 12) {
                p.trigger.present = true;
                p.trigger.inquiry = inquiry;
                p.trigger.control = control;
                continue;
            }
            FeatureSpec f;
            f.id = slot.id;
            f.absolute = (inquiry & (1u << 30)) != 0;
            f.onePush = (inquiry & (1u << 28)) != 0;
            f.readOut = (inquiry & (1u << 27)) != 0;
            f.onOff = (inquiry & (1u << 26)) != 0;
            f.autoMode = (inquiry & (1u << 25)) != 0;
            f.manual = (inquiry & (1u << 24)) != 0;
            // Two 12-bit fields: low bits 0x0013FF give min 1 and max 1023.
            f.min = (inquiry >> 12) & 0xFFF;
            f.max = inquiry & 0xFFF;
            if (f.min > f.max)
                return fail(slot.inquiry, name + "'s range has min " + std::to_string(f.min) + " above max " +
                                              std::to_string(f.max));
            f.value = control & 0xFFF;
            f.value2 = (control >> 12) & 0xFFF;
            // A feature without a switch counts as on, whatever its control bit says.
            f.on = !f.onOff || (control & (1u << 25)) != 0;
            f.autoOn = (control & (1u << 24)) != 0;
            if (f.absolute) {
                std::uint32_t pointer = 0, absMin = 0, absMax = 0;
                if (!need(slot.pointer, name + "'s absolute value CSR offset", pointer)) return false;
                const std::uint64_t address = kRegisterSpace + std::uint64_t{pointer} * 4;
                const std::uint64_t base = kRegisterSpace + p.commandOffset;
                if (pointer == 0 || address < base || address - base > 0xFFF000)
                    return fail(slot.pointer, name + "'s absolute value CSR does not lie after the command base");
                f.absBlock = static_cast<std::uint32_t>(address - base);
                // The block starts with the minimum, and the maximum follows in the next quadlet.
                if (!need(f.absBlock, name + "'s absolute minimum", absMin) ||
                    !need(f.absBlock + 4, name + "'s absolute maximum", absMax))
                    return false;
                f.absMin = bitsFloat(absMin);
                f.absMax = bitsFloat(absMax);
                // Written as a negation so that a NaN in either limit fails as well.
                if (!(f.absMin <= f.absMax))
                    return fail(f.absBlock, name + "'s absolute range has its minimum above its maximum");
            }
            p.features.push_back(f);
        }
        return true;
    }

    // The maker's look-up table: its inquiry (channels, on, bit depth, entries) and where its data lies.
    bool lut(CameraProfile& p) {
        // The table is optional: a missing inquiry reads as 0, lacks the presence bit and leaves
        // p.lut at its defaults.
        const std::uint32_t inquiry = get(LookUpTable::kInquiry);
        if (!(inquiry & kPresent)) return true;
        LutSpec& l = p.lut;
        l.present = true;
        // 0x8E0A0400 decodes to 3 channels, on, 10 bits and 1024 entries. A channel field of 0 is
        // accepted, as LookUpTable takes it as 1.
        l.channels = (inquiry >> 26) & 7;
        l.on = (inquiry & (1u << 25)) != 0;
        l.bitDepth = (inquiry >> 16) & 0xFF;
        l.entries = inquiry & 0xFFFF;
        if (l.bitDepth == 0 || l.bitDepth > 16 || l.entries == 0)
            return fail(LookUpTable::kInquiry, "the look-up table has no entries or a bit depth outside 1 to 16");
        std::uint32_t pointer = 0;
        if (!need(LookUpTable::kPointer, "the look-up table's data offset", pointer)) return false;
        const std::uint64_t address = kRegisterSpace + std::uint64_t{pointer} * 4;
        const std::uint64_t base = kRegisterSpace + p.commandOffset;
        // The same check as for the other CSR pointers, but with a much wider limit for the data
        // block.
        if (pointer == 0 || address < base || address - base > 0x0FFFF000)
            return fail(LookUpTable::kPointer, "the look-up table's data does not lie after the command base");
        l.dataOffset = static_cast<std::uint32_t>(address - base);
        return true;
    }

private:
    const std::map<std::uint32_t, std::uint32_t>& image_;
    std::string place_;
    std::string* error_;
};

}  // namespace

std::string offsetText(std::uint32_t offset) {
    char text[16];
    // Four digits are the minimum, not the limit: 0x504 becomes 0x0504 and 0x10000 stays 0x10000.
    // Eight digits still fit the buffer.
    std::snprintf(text, sizeof text, "0x%04X", offset);
    return text;
}

std::optional<CameraProfile> iidcProfile(const std::map<std::uint32_t, std::uint32_t>& image,
                                         const std::vector<std::uint32_t>& rom, const std::string& place,
                                         std::string* error) {
    CameraProfile p;
    p.profile = kIidcProfile;
    p.vendorName.clear();
    p.kind = DeviceKind::ImageClass;
    // The low three bits are a speed code, and maxSpeed is in units of 100 Mbit/s: code 3 gives 8.
    // Codes 6 and 7 are capped at 5, giving 32. A shorter ROM keeps the default.
    if (rom.size() >= 3) p.maxSpeed = 1u << std::min(5u, rom[2] & 7);
    if (auto offset = ConfigRom::commandOffset(rom)) p.commandOffset = *offset;
    if (image.empty()) {
        if (error != nullptr) *error = place + ": the image is empty: a twin needs the registers its camera answered";
        return std::nullopt;
    }
    Decoder d(image, place, error);
    std::uint32_t basic = 0;
    if (!d.need(kBasicFuncInq, "the basic function inquiry", basic)) return std::nullopt;
    p.memoryChannels = basic & 0xF;
    p.cameraPower = (basic & (1u << 15)) != 0;
    // The fields that have profile members of their own are cleared from the stored word:
    // 0x80008002 gives 2 memory channels, camera power and 0x80000000.
    p.basicFuncInq = basic & ~(0xFu | 1u << 15);
    const std::uint32_t opt = d.get(kOptFunctionInq);
    p.pio = (opt & (1u << 30)) != 0;
    p.strobes = (opt & (1u << 28)) != 0;
    p.optFunctionInq = opt & ~(1u << 30 | 1u << 28);
    // The depth is in the top byte; an image without the register gets 8 bits.
    p.dataDepth = d.get(kDataDepth, 8u << 24) >> 24;
    // Evaluation stops at the first failure, so its message is not overwritten by a later one.
    if (!d.modes(p) || !d.features(p) || !d.lut(p)) return std::nullopt;
    // The current format, mode and rate are in the top three bits: 0xE0000000 is 7. A missing
    // register selects 0.
    p.startFormat = d.get(kCurVFormat) >> 29;
    p.startMode = d.get(kCurVMode) >> 29;
    p.startRate = d.get(kCurVFrmRate) >> 29;
    return p;
}

std::unique_ptr<SimIidcCamera> makeIidcTwin(const CameraProfile& profile, std::uint32_t serial, std::uint32_t bus,
                                            const std::vector<std::uint32_t>& rom, bool serialGiven,
                                            const std::map<std::uint32_t, std::uint32_t>& image,
                                            std::vector<std::uint32_t>* kept) {
    auto camera = std::make_unique<SimIidcCamera>(profile, serial, bus, &rom, serialGiven);
    // The map is ordered, so registers are written from the lowest offset up and kept is filled in
    // that order.
    for (const auto& [offset, value] : image) {
        // Asked before setRegister, which also stores values at offsets the camera has no register
        // for.
        if (kept != nullptr && !camera->hasRegister(offset)) kept->push_back(offset);
        camera->setRegister(offset, value);
    }
    return camera;
}

}  // namespace sim
