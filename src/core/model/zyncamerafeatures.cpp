/*
 * Turns feature requests into reads and writes of 32-bit camera registers, and register bits back
 * into plain values. Integer properties go from an identifier through the property table to an
 * inquiry and a control register; absolute values take one more step, through a pointer register
 * to a block of floats elsewhere in register space. Setters other than camera power and the
 * software trigger read the present register first and change only their own bits, so neighbouring
 * settings survive. The look-up table is moved as one block whose layout is worked out from its
 * inquiry register, and writing a channel happens under a system-wide lock.
 */
#include "core/model/zyncamerafeatures.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <zyn/vistrel.h>

#include "core/zyncamerareg.h"
#include "os/namedmutex.h"

using zyn::features::kPropertyTable;

namespace {

// Bit numbers here and below count from the least significant bit, so bit 31 is the top one;
// register documents that number from the other end need 31 - n.
constexpr std::uint32_t bit(std::uint32_t value, unsigned n) {
    return (value >> n) & 1u;
}
// A width of 32 gets its full mask from 0 - 1, since shifting a 32-bit value by 32 is undefined.
// For example, field(0x83001400, 12, 12) is 0x001 and field(0x83001400, 0, 12) is 0x400.
constexpr std::uint32_t field(std::uint32_t value, unsigned low, unsigned width) {
    return (value >> low) & ((width >= 32 ? 0u : 1u << width) - 1u);
}
// Bits of f beyond the width are dropped rather than spilling into the neighbouring field: a 3-bit
// field given 9 stores 1. A caller that wants an oversized value refused must check it beforehand.
constexpr std::uint32_t withField(std::uint32_t value, unsigned low, unsigned width, std::uint32_t f) {
    const std::uint32_t mask = ((width >= 32 ? 0u : 1u << width) - 1u) << low;
    return (value & ~mask) | ((f << low) & mask);
}
constexpr std::uint32_t withBit(std::uint32_t value, unsigned n, bool on) {
    return withField(value, n, 1, on);
}

// T is deduced from both arguments, so their types must agree exactly; that is why callers write
// 0u for 32-bit outputs and name the type when passing nullptr.
template <typename T>
void put(T* out, T value) {
    if (out) *out = value;
}

// Used for inquiry registers of properties, the trigger and the look-up table alike.
constexpr std::uint32_t kPresent = 31;
// Inquiry bits.
constexpr std::uint32_t kInqOnePush = 28, kInqReadOut = 27, kInqOnOff = 26, kInqAuto = 25, kInqManual = 24;
// Control bits.
constexpr std::uint32_t kCtlAbsolute = 30, kCtlOnePush = 26, kCtlOn = 25, kCtlAuto = 24;
// Property values are 12 bits wide, 0 to 4095; an inquiry register packs the minimum in bits 12 to
// 23 and the maximum in bits 0 to 11.
constexpr unsigned kValueBits = 12;
// Trigger bits.
constexpr std::uint32_t kTrgPolarityInq = 25, kTrgValueReadInq = 24, kTrgSoftwareInq = 16;
// These differ from the ordinary control bits: bit 24 is the polarity here but automatic mode for
// other properties, so the trigger must not go through setProperty or getProperty.
constexpr std::uint32_t kTrgOn = 25, kTrgPolarity = 24, kTrgInput = 20;
// Look-up table inquiry.
constexpr std::uint32_t kLutOn = 25;

// For example, quadlet offset 0x3C0100 gives 0xF0F00400, while 0x04000000 wraps round to address
// 0.
std::uint32_t absoluteBlock(std::uint32_t quadletOffset) {
    return ZYNCameraFeatures::kRegisterSpace + 4u * quadletOffset;  // wraps in 32 bits, as the bus does
}

}  // namespace

// A linear scan that depends on the table's closing record to stop. Identifiers are compared, not
// used as an index, because the table has a gap: 14 runs past 13 and 15 to the end and gives null.
const ZYNCameraFeatures::PropertyRecord* ZYNCameraFeatures::findProperty(std::uint32_t id) {
    if (id == kEndOfTable) return nullptr;
    for (const PropertyRecord* r = kPropertyTable; r->id != kEndOfTable; ++r)
        if (r->id == id) return r;
    return nullptr;
}

// A failed read still fills the outputs, with false and 0, before the error is returned;
// getProperty by contrast leaves its outputs untouched on failure. With an inquiry value of
// 0x83001400 the property is present, offers automatic and manual mode, and ranges from 1 to 1024.
std::uint32_t ZYNCameraFeatures::queryProperty(std::uint32_t id, bool* present, bool* onePush, bool* readOut,
                                               bool* onOff, bool* autoMode, bool* manual, std::uint32_t* min,
                                               std::uint32_t* max, std::uint32_t* reserved) {
    const PropertyRecord* r = findProperty(id);
    if (!r) return VistrelInvalidArgument;
    std::uint32_t inq = 0;
    const bool ok = reg_.ReadQuadlet(r->inquiry, &inq);
    if (!ok) inq = 0;
    put(present, bit(inq, kPresent) != 0);
    put(onePush, bit(inq, kInqOnePush) != 0);
    put(readOut, bit(inq, kInqReadOut) != 0);
    put(onOff, bit(inq, kInqOnOff) != 0);
    put(autoMode, bit(inq, kInqAuto) != 0);
    put(manual, bit(inq, kInqManual) != 0);
    put(min, field(inq, kValueBits, kValueBits));
    put(max, field(inq, 0, kValueBits));
    put(reserved, 0u);
    return ok ? VistrelOk : VistrelFailed;
}

std::uint32_t ZYNCameraFeatures::getProperty(std::uint32_t id, bool* onePush, bool* onOff, bool* autoMode,
                                             std::uint32_t* valueA, std::uint32_t* valueB) {
    const PropertyRecord* r = findProperty(id);
    if (!r) return VistrelInvalidArgument;
    std::uint32_t ctl = 0;
    if (!reg_.ReadQuadlet(r->control, &ctl)) return VistrelFailed;
    put(onePush, bit(ctl, kCtlOnePush) != 0);
    put(onOff, bit(ctl, kCtlOn) != 0);
    put(autoMode, bit(ctl, kCtlAuto) != 0);
    put(valueA, field(ctl, 0, kValueBits));
    // Only white balance has a second value, in bits 12 to 23; other properties report 0 whatever
    // those bits hold.
    put(valueB, r->id == kWhiteBalance ? field(ctl, kValueBits, kValueBits) : 0u);
    return VistrelOk;
}

// Checks the request against the inquiry register before touching the control register, so a
// refused request writes nothing. The absolute bit is cleared, which makes the camera use the
// integer value again after setPropertyAbs.
std::uint32_t ZYNCameraFeatures::setProperty(std::uint32_t id, bool onePush, bool onOff, bool autoMode,
                                             std::uint32_t valueA, std::uint32_t valueB, bool broadcast) {
    const PropertyRecord* r = findProperty(id);
    if (!r) return VistrelInvalidArgument;
    std::uint32_t inq = 0;
    if (!reg_.ReadQuadlet(r->inquiry, &inq)) return VistrelFailed;
    if (!bit(inq, kPresent)) return VistrelNotSupported;
    const bool whiteBalance = r->id == kWhiteBalance;
    // The range is checked only for manual mode. In automatic mode the values are still written,
    // cut to 12 bits.
    if (!autoMode) {
        if (!bit(inq, kInqManual)) return VistrelNotSupported;
        const auto lo = static_cast<std::int32_t>(field(inq, kValueBits, kValueBits));
        const auto hi = static_cast<std::int32_t>(field(inq, 0, kValueBits));
        auto inRange = [&](std::uint32_t v) {
            // The comparison is signed, so 0xFFFFFFFF counts as -1 and falls below any minimum.
            // Since both limits are 12-bit fields, a value that passes fits its field without
            // loss.
            const auto s = static_cast<std::int32_t>(v);
            return s >= lo && s <= hi;
        };
        if (!inRange(valueA) || (whiteBalance && !inRange(valueB))) return VistrelInvalidArgument;
    } else if (!bit(inq, kInqAuto)) {
        return VistrelNotSupported;
    }
    std::uint32_t ctl = 0;
    if (!reg_.ReadQuadlet(r->control, &ctl)) return VistrelFailed;
    ctl = withBit(ctl, kCtlAbsolute, false);
    ctl = withBit(ctl, kCtlOnePush, onePush);
    ctl = withBit(ctl, kCtlOn, onOff);
    ctl = withBit(ctl, kCtlAuto, autoMode);
    ctl = withField(ctl, 0, kValueBits, valueA);
    if (whiteBalance) ctl = withField(ctl, kValueBits, kValueBits, valueB);
    return reg_.WriteQuadlet(r->control, ctl, broadcast) ? VistrelOk : VistrelFailed;
}

// Lacking an absolute block is an answer, not an error: a zero or unreadable pointer gives present
// = false and success. An unknown identifier or an unreadable block fails and leaves the outputs
// alone. The unit strings point into the static property table, so the caller must not free them.
std::uint32_t ZYNCameraFeatures::queryPropertyAbs(std::uint32_t id, bool* present, float* min, float* max,
                                                  const char** unitName, const char** unitAbbreviation) {
    const PropertyRecord* r = findProperty(id);
    if (!r) return VistrelFailed;
    std::uint32_t q = 0;
    if (!reg_.ReadQuadlet(r->absolutePointer, &q) || q == 0) {
        put(present, false);
        put(min, 0.0F);
        put(max, 0.0F);
        put<const char*>(unitName, nullptr);
        put<const char*>(unitAbbreviation, nullptr);
        return VistrelOk;
    }
    std::uint32_t lo = 0, hi = 0;
    const std::uint32_t block = absoluteBlock(q);
    // The absolute block holds three floats in a row: minimum at +0, maximum at +4 and the current
    // value at +8. The absolute calls return 0 on success, the opposite sense of ReadQuadlet.
    if (reg_.ReadQuadletAbsolute(block, &lo) != 0 || reg_.ReadQuadletAbsolute(block + 4, &hi) != 0)
        return VistrelFailed;
    put(present, true);
    put(min, std::bit_cast<float>(lo) * r->scale);
    put(max, std::bit_cast<float>(hi) * r->scale);
    put(unitName, static_cast<const char*>(r->unitName));
    put(unitAbbreviation, static_cast<const char*>(r->unitAbbreviation));
    return VistrelOk;
}

// Unlike queryPropertyAbs, an unreadable pointer is a failure here, and a zero pointer gives not
// supported with the value set to 0. A shutter register of 0.02 seconds comes back as 20
// milliseconds through the scale of 1000.
std::uint32_t ZYNCameraFeatures::getPropertyAbs(std::uint32_t id, float* value) {
    if (!value) return VistrelInvalidArgument;
    const PropertyRecord* r = findProperty(id);
    if (!r) return VistrelFailed;
    std::uint32_t q = 0;
    if (!reg_.ReadQuadlet(r->absolutePointer, &q)) return VistrelFailed;
    if (q == 0) {
        *value = 0.0F;
        return VistrelNotSupported;
    }
    std::uint32_t raw = 0;
    if (reg_.ReadQuadletAbsolute(absoluteBlock(q) + 8, &raw) != 0) return VistrelFailed;
    *value = std::bit_cast<float>(raw) * r->scale;
    return VistrelOk;
}

// Takes the value in display units and compares it with the limits in the same units. The control
// register is then switched to absolute mode before the float itself is written.
std::uint32_t ZYNCameraFeatures::setPropertyAbs(std::uint32_t id, float value, bool broadcast) {
    const PropertyRecord* r = findProperty(id);
    if (!r) return VistrelFailed;
    std::uint32_t q = 0;
    if (!reg_.ReadQuadlet(r->absolutePointer, &q) || q == 0) return VistrelNotSupported;
    std::uint32_t lo = 0, hi = 0;
    const std::uint32_t block = absoluteBlock(q);
    if (reg_.ReadQuadletAbsolute(block, &lo) != 0 || reg_.ReadQuadletAbsolute(block + 4, &hi) != 0)
        return VistrelFailed;
    // A value that is not a number passes both comparisons; it is no value the camera can take.
    if (!std::isfinite(value)) return VistrelInvalidArgument;
    if (value < std::bit_cast<float>(lo) * r->scale || value > std::bit_cast<float>(hi) * r->scale)
        return VistrelInvalidArgument;
    std::uint32_t ctl = 0;
    // The pointer is read again, and the address of the value below comes from this second read,
    // not from the block used for the limits.
    if (!reg_.ReadQuadlet(r->absolutePointer, &q) || !reg_.ReadQuadlet(r->control, &ctl))
        return VistrelFailed;
    if (!reg_.WriteQuadlet(r->control, withBit(ctl, kCtlAbsolute, true), broadcast)) return VistrelFailed;
    // Undoes the display scale, so a shutter of 20 milliseconds is stored as 0.02. The float's bit
    // pattern is what travels, not a converted integer.
    const float raw = value / r->scale;
    return reg_.WriteQuadletAbsolute(absoluteBlock(q) + 8, std::bit_cast<std::uint32_t>(raw), broadcast) == 0
               ? VistrelOk
               : VistrelFailed;
}

// The lookup needs no null check because the property table contains the trigger's identifier;
// removing that record would break the three trigger methods. As in queryProperty, a failed read
// clears the outputs.
std::uint32_t ZYNCameraFeatures::queryTrigger(bool* present, bool* readOut, bool* onOff, bool* polarity,
                                              bool* valueRead, std::uint32_t* sourceMask,
                                              bool* softwareTrigger, std::uint32_t* modeMask) {
    std::uint32_t inq = 0;
    const bool ok = reg_.ReadQuadlet(findProperty(kTriggerMode)->inquiry, &inq);
    if (!ok) inq = 0;
    put(present, bit(inq, kPresent) != 0);
    put(readOut, bit(inq, kInqReadOut) != 0);
    put(onOff, bit(inq, kInqOnOff) != 0);
    put(polarity, bit(inq, kTrgPolarityInq) != 0);
    put(valueRead, bit(inq, kTrgValueReadInq) != 0);
    std::uint32_t sources = 0;
    // The register lists source 0 at bit 23 and source 3 at bit 20, so the order is reversed to
    // make bit k of the mask mean source k. Bits 23 and 21 set give a mask of 5.
    for (unsigned k = 0; k < 4; ++k) sources |= bit(inq, 23 - k) << k;
    put(sourceMask, sources);
    put(softwareTrigger, bit(inq, kTrgSoftwareInq) != 0);
    std::uint32_t modes = 0;
    // The same reversal for modes: bit 15 is mode 0, so a low half of 0xC000 gives the mask
    // 0x0003, modes 0 and 1.
    for (unsigned m = 0; m < 16; ++m) modes |= bit(inq, 15 - m) << m;
    put(modeMask, modes);
    return ok ? VistrelOk : VistrelFailed;
}

std::uint32_t ZYNCameraFeatures::getTrigger(bool* onOff, std::uint32_t* polarity, std::uint32_t* source,
                                            std::uint32_t* inputValue, std::uint32_t* mode,
                                            std::uint32_t* parameter) {
    std::uint32_t ctl = 0;
    if (!reg_.ReadQuadlet(findProperty(kTriggerMode)->control, &ctl)) return VistrelFailed;
    put(onOff, bit(ctl, kTrgOn) != 0);
    put(polarity, bit(ctl, kTrgPolarity));
    put(source, field(ctl, 21, 3));
    put(inputValue, bit(ctl, kTrgInput));
    put(mode, field(ctl, 16, 4));
    put(parameter, field(ctl, 0, kValueBits));
    return VistrelOk;
}

// Does not consult the inquiry register; source, mode and parameter are cut to 3, 4 and 12 bits,
// and only the lowest bit of polarity counts. Bits outside these fields, such as the input value
// at bit 20, are written back as read.
std::uint32_t ZYNCameraFeatures::setTrigger(bool onOff, std::uint32_t polarity, std::uint32_t source,
                                            std::uint32_t mode, std::uint32_t parameter, bool broadcast) {
    const std::uint32_t offset = findProperty(kTriggerMode)->control;
    std::uint32_t ctl = 0;
    if (!reg_.ReadQuadlet(offset, &ctl)) return VistrelFailed;
    ctl = withBit(ctl, kTrgOn, onOff);
    ctl = withBit(ctl, kTrgPolarity, (polarity & 1u) != 0);
    ctl = withField(ctl, 21, 3, source);
    ctl = withField(ctl, 16, 4, mode);
    ctl = withField(ctl, 0, kValueBits, parameter);
    return reg_.WriteQuadlet(offset, ctl, broadcast) ? VistrelOk : VistrelFailed;
}

// An inquiry value of 0x8C0A0800 means present, 3 channels, switched off, 10 bits deep and 2048
// entries. The channel count is the raw field, so it can be 0, which the geometry code treats as
// one channel.
std::uint32_t ZYNCameraFeatures::queryLookUpTable(bool* present, std::uint32_t* channels, bool* on,
                                                  std::uint32_t* bitDepth, std::uint32_t* entries) {
    std::uint32_t inq = 0;
    const bool ok = reg_.ReadQuadlet(kLutInquiry, &inq);
    if (!ok || !bit(inq, kPresent)) {
        put(present, false);
        put(channels, 0u);
        put(on, false);
        put(bitDepth, 0u);
        put(entries, 0u);
        return ok ? VistrelOk : VistrelFailed;
    }
    const std::uint32_t c = field(inq, 26, 3);
    put(present, true);
    put(channels, c);
    put(on, c == 0 || bit(inq, kLutOn) != 0);
    put(bitDepth, field(inq, 16, 8));
    put(entries, field(inq, 0, 16));
    return VistrelOk;
}

// The on switch lives in the inquiry register itself, so the value just read is written back with
// only bit 25 changed.
std::uint32_t ZYNCameraFeatures::enableLookUpTable(bool on) {
    std::uint32_t inq = 0;
    if (!reg_.ReadQuadlet(kLutInquiry, &inq)) return VistrelFailed;
    if (!bit(inq, kPresent)) return VistrelNotSupported;
    // A table without a channel field cannot be switched: it is always on.
    if (field(inq, 26, 3) == 0) return on ? VistrelOk : VistrelNotSupported;
    return reg_.WriteQuadlet(kLutInquiry, withBit(inq, kLutOn, on), false) ? VistrelOk : VistrelFailed;
}

// Three channels of 8 bits make a 3-byte row that fits one quadlet, so rows are packed: 1024
// entries take 3072 bytes, or 768 quadlets. Three channels of 10 bits need 6 bytes, so each row is
// padded to 2 quadlets and 2048 entries take 4096.
std::uint32_t ZYNCameraFeatures::lutGeometry(std::uint32_t inq, LutGeometry& g) {
    g.channels = field(inq, 26, 3);
    if (g.channels == 0) g.channels = 1;
    g.bitDepth = field(inq, 16, 8);
    g.entries = field(inq, 0, 16);
    // The shifts that align entries rely on this range; a depth of 0 would shift a 32-bit value by
    // 32 when a channel is written.
    if (g.bitDepth < 1 || g.bitDepth > 32) return VistrelNotSupported;
    g.entryBytes = (g.bitDepth + 7) / 8;
    g.rowBytes = g.entryBytes * g.channels;
    g.rowQuadlets = (g.rowBytes + 3) / 4;
    g.packed = g.rowQuadlets == 1;
    g.blockQuadlets = g.packed ? (g.entries * g.rowBytes + 3) / 4 : g.entries * g.rowQuadlets;
    return VistrelOk;
}

// Shared start of reading and writing a channel. The channel is checked against the adjusted
// count, so a table whose channel field is 0 still accepts channel 0. The address is set only on
// success.
std::uint32_t ZYNCameraFeatures::readLutGeometry(std::uint32_t channel, LutGeometry& g,
                                                 std::uint32_t& address) {
    std::uint32_t inq = 0;
    if (!reg_.ReadQuadlet(kLutInquiry, &inq)) return VistrelFailed;
    if (!bit(inq, kPresent)) return VistrelNotSupported;
    if (const std::uint32_t rc = lutGeometry(inq, g); rc != VistrelOk) return rc;
    if (channel >= g.channels) return VistrelInvalidArgument;
    std::uint32_t q = 0;
    if (!reg_.ReadQuadlet(kLutOffset, &q)) return VistrelFailed;
    address = absoluteBlock(q);
    return VistrelOk;
}

namespace {

// Block bytes are counted from each quadlet's most significant byte.
std::uint8_t byteAt(const std::vector<std::uint32_t>& block, std::uint64_t i) {
    // With a first quadlet of 0x11223344, byte 0 is 0x11 and byte 3 is 0x44, whatever the byte
    // order of the host.
    return static_cast<std::uint8_t>(block[i / 4] >> (8 * (3 - i % 4)));
}
void setByteAt(std::vector<std::uint32_t>& block, std::uint64_t i, std::uint8_t b) {
    const unsigned shift = 8 * (3 - i % 4);
    block[i / 4] = (block[i / 4] & ~(0xFFu << shift)) | (std::uint32_t(b) << shift);
}

}  // namespace

// Reads the whole block even for one channel, since channels are interleaved entry by entry, then
// picks out the channel's bytes. The caller's array must have room for the table's entry count.
std::uint32_t ZYNCameraFeatures::getLookUpTableChannel(std::uint32_t channel, std::uint32_t* values) {
    if (!values) return VistrelInvalidArgument;
    LutGeometry g;
    std::uint32_t address = 0;
    if (const std::uint32_t rc = readLutGeometry(channel, g, address); rc != VistrelOk) return rc;
    if (g.entries == 0) return VistrelOk;
    std::vector<std::uint32_t> block(g.blockQuadlets);
    if (const std::uint32_t rc = reg_.ReadBlock(address, kCsrHigh, block.data(), g.blockQuadlets);
        rc != VistrelOk)
        return rc;
    for (std::uint32_t e = 0; e < g.entries; ++e) {
        const std::uint64_t at = g.byteOf(e, channel);
        std::uint64_t number = 0;
        for (std::uint32_t k = 0; k < g.entryBytes; ++k) number = number << 8 | byteAt(block, at + k);
        // Entries are left-justified in their bytes, so the unused low bits are shifted away: a
        // 10-bit entry stored as 0xFF 0xC0 is 0xFFC0, and shifting by 6 gives 0x3FF.
        values[e] = static_cast<std::uint32_t>(number >> (g.entryBytes * 8 - g.bitDepth));
    }
    return VistrelOk;
}

namespace {

// The table's channels share quadlets, so setting one is a read-modify-write of the block. Programs
// setting different channels of one camera at once would lose one another's update: the block is
// changed under a system-wide lock of the camera (named after its device path and node).
std::string lookUpTableLockName(const ZYNCameraReg& reg) {
    // Hashing gives a name of fixed length without any characters of the path. Programs exclude
    // one another only if they compute the same name, so the constants, the order of mixing and
    // the prefix must stay alike in all of them. The result is 31 characters, well within the
    // buffer.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : std::string_view(reg.devicePath())) h = (h ^ c) * 0x100000001b3ull;
    h = (h ^ reg.nodeId()) * 0x100000001b3ull;
    char name[48];
    std::snprintf(name, sizeof name, "ZYNLookUpTable-%016llx", static_cast<unsigned long long>(h));
    return name;
}

constexpr os::Milliseconds kLookUpTableWait{5000};

}  // namespace

// The lock is taken before the geometry and the block are read and stays in scope until the write
// has returned; reading earlier could write back another program's stale channel. Failing to get
// the lock within the wait gives a failure and leaves the table as it was.
std::uint32_t ZYNCameraFeatures::setLookUpTableChannel(std::uint32_t channel, const std::uint32_t* values) {
    if (!values) return VistrelInvalidArgument;
    os::NamedMutex mutex;
    if (mutex.open(lookUpTableLockName(reg_)) != os::status::Success) return VistrelFailed;
    os::NamedMutexLock held(mutex, kLookUpTableWait);
    if (!held) return VistrelFailed;
    LutGeometry g;
    std::uint32_t address = 0;
    if (const std::uint32_t rc = readLutGeometry(channel, g, address); rc != VistrelOk) return rc;
    std::vector<std::uint32_t> block(g.blockQuadlets);
    if (const std::uint32_t rc = reg_.ReadBlock(address, kCsrHigh, block.data(), g.blockQuadlets);
        rc != VistrelOk)
        return rc;
    for (std::uint32_t e = 0; e < g.entries; ++e) {
        // Moves the value to the top of 32 bits so its bytes can be taken from the most
        // significant end: at 10 bits, 0x3FF becomes 0xFFC00000 and is stored as 0xFF 0xC0. Bits
        // above the depth are lost, so 0x400 is stored as 0.
        const std::uint32_t aligned = values[e] << (32 - g.bitDepth);
        const std::uint64_t at = g.byteOf(e, channel);
        for (std::uint32_t k = 0; k < g.entryBytes; ++k)
            setByteAt(block, at + k, static_cast<std::uint8_t>(aligned >> (24 - 8 * k)));
    }
    return reg_.WriteBlock(address, kCsrHigh, block.data(), g.blockQuadlets);
}

// Tells whether power can be switched at all; setCameraPower does not check this itself.
std::uint32_t ZYNCameraFeatures::queryCameraPower(bool* available) {
    std::uint32_t v = 0;
    if (!reg_.ReadQuadlet(kBasicFuncInq, &v)) return VistrelFailed;
    put(available, bit(v, 15) != 0);
    return VistrelOk;
}

std::uint32_t ZYNCameraFeatures::getCameraPower(bool* on) {
    std::uint32_t v = 0;
    if (!reg_.ReadQuadlet(kCameraPower, &v)) return VistrelFailed;
    put(on, bit(v, 31) != 0);
    return VistrelOk;
}

// Writes the whole register without reading it first, so bits other than the top one become 0.
std::uint32_t ZYNCameraFeatures::setCameraPower(bool on, bool broadcast) {
    return reg_.WriteQuadlet(kCameraPower, on ? 0x80000000u : 0u, broadcast) ? VistrelOk : VistrelFailed;
}

// Reports success whatever the two writes did, so the result does not show that a trigger took
// place; queryTrigger tells whether the camera offers a software trigger.
std::uint32_t ZYNCameraFeatures::fireSoftwareTrigger(bool broadcast) {
    // Cameras answer one trigger register or the other; neither refusal is an error.
    (void)reg_.WriteQuadlet(kSoftwareTrigger, 0x80000000u, broadcast);
    (void)reg_.WriteQuadlet(kSoftAsyncTrigger, 0u, broadcast);
    return VistrelOk;
}
