#include "core/model/zyncamerainfo.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "core/zyncamerareg.h"
#include "driver/abi.h"
#include "driver/interface.h"

using namespace zyn::identity;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a signed char above 0x7F would give.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A directory entry packs its key in the top byte and a 24-bit value below: 0xD1000004 has key
// 0xD1 and value 4.
constexpr std::uint8_t keyOf(std::uint32_t entry) {
    return static_cast<std::uint8_t>(entry >> 24);
}
constexpr std::uint32_t valueOf(std::uint32_t entry) {
    return entry & 0xFFFFFF;
}
// Directory and leaf headers carry their length in the upper 16 bits, counted in quadlets after
// the header itself.
constexpr std::uint32_t lengthOf(std::uint32_t header) {
    return header >> 16;
}

// The top two bits of a key tell how to take its value: 0 (0x12, 0x13, 0x38, 0x3C) is an immediate
// number, 2 (0x81, 0x82) an offset to a leaf, 3 (0xD1, 0xD4) an offset to a directory. Immediate
// keys are read with findEntry, offset keys with follow.
constexpr std::uint8_t kKeyUnitDirectory = 0xD1;
constexpr std::uint8_t kKeyUnitDependent = 0xD4;
constexpr std::uint8_t kKeySpecId = 0x12;
constexpr std::uint8_t kKeySwVersion = 0x13;
constexpr std::uint8_t kKeySubSwVersion = 0x38;
constexpr std::uint8_t kKeyVendorUnique = 0x3C;  // 0x3C..0x3F
constexpr std::uint8_t kKeyVendorLeaf = 0x81;
constexpr std::uint8_t kKeyModelLeaf = 0x82;
// Directory lengths are 16-bit, but a ROM is 1 KiB: no directory scan goes past 256 entries.
constexpr std::uint32_t kMaxRootEntries = 256;
// These limits cap how many leading entries are searched, whatever length the header claims; a key
// placed later counts as absent.
constexpr std::uint32_t kUnitIdEntries = 4;
constexpr std::uint32_t kUnitDependentSearch = 8;
constexpr std::uint32_t kUnitDependentEntries = 16;
constexpr std::uint32_t kMaxLeafQuadlets = 256;

// Looks for `key` among the first `limit` entries of the directory at `dir`, within its length.
std::optional<std::uint32_t> findEntry(const ZYNCameraInfo::QuadletReader& read, std::uint32_t dir,
                                       std::uint8_t key, std::uint32_t limit, std::uint32_t* entryAddress) {
    std::uint32_t header = 0;
    if (!read(dir, header)) return std::nullopt;
    // The clamp bounds the number of bus reads when a header holds garbage: a length of 0xFFFF
    // with limit 4 still reads four entries.
    const std::uint32_t n = std::min(lengthOf(header), limit);
    for (std::uint32_t i = 1; i <= n; ++i) {
        std::uint32_t entry = 0;
        const std::uint32_t at = dir + 4 * i;
        // An unreadable entry is skipped, so one failed read does not hide a key further on.
        if (!read(at, entry)) continue;
        if (keyOf(entry) == key) {
            if (entryAddress) *entryAddress = at;
            return valueOf(entry);
        }
    }
    return std::nullopt;
}

// The directory or leaf an offset entry points to: the entry's address + 4 x its value.
std::optional<std::uint32_t> follow(const ZYNCameraInfo::QuadletReader& read, std::uint32_t dir,
                                    std::uint8_t key, std::uint32_t limit) {
    std::uint32_t at = 0;
    const auto offset = findEntry(read, dir, key, limit, &at);
    if (!offset) return std::nullopt;
    // The offset counts quadlets from the entry itself, not from the directory start, which is why
    // findEntry reports the address. For a directory at 0xF0000414, a match in entry 3 lies at
    // 0xF0000420, and value 4 leads to 0xF0000430.
    return at + 4 * *offset;
}

// Linear search where the first matching row wins; the pointer refers to the constant table, so it
// can be kept.
const SensorPart* find(const SensorTable& t, std::uint32_t key) {
    for (std::size_t i = 0; i < t.count; ++i)
        if (t.rows[i].key == key) return &t.rows[i].part;
    return nullptr;
}

// The long form of a part, composed once per part and colour and kept for the process's life.
const char* longText(const SensorPart& p, bool colour) {
    // Built on first use and not changed afterwards, so the c_str pointers handed out stay valid.
    // The key is the part's address, so callers must pass the table's own object, not a copy.
    static const std::map<std::pair<const SensorPart*, bool>, std::string> texts = [] {
        std::map<std::pair<const SensorPart*, bool>, std::string> m;
        auto add = [&m](const SensorPart& part) {
            for (bool c : {false, true}) {
                // A part without a separate colour name gets its mono name under both keys, so the
                // lookup needs no fallback.
                const char* name = c && part.colour ? part.colour : part.mono;
                std::string s = name;
                if (part.format)
                    s += std::string(" (") + part.format + "\" " + part.pixels + " " + part.technology + ")";
                m.emplace(std::make_pair(&part, c), std::move(s));
            }
        };
        for (const SensorTable* t : {&kSensorT2, &kSensorT12, &kSensorA, &kSensorB, &kSensorC, &kSensorD})
            for (std::size_t i = 0; i < t->count; ++i) add(t->rows[i].part);
        add(kSensorType9);
        add(kSensorType14);
        return m;
    }();
    return texts.at({&p, colour}).c_str();
}

const char* partText(const SensorPart& p, bool colour, bool resolutionOnly) {
    if (!resolutionOnly) return longText(p, colour);
    if (p.resolution) return p.resolution;
    return colour && p.colour ? p.colour : p.mono;  // parts without a size name themselves in both forms
}

constexpr const char* kUnknown = "Unknown";
constexpr const char* kUnknownSensor = "Unknown sensor";
constexpr const char* kUnsupported = "Unsupported";

// The caller chooses the text for a missing key, because the camera types differ in what they
// report for it.
const char* fromTable(const SensorTable& t, std::uint32_t key, const char* missing, bool colour,
                      bool resolutionOnly) {
    const SensorPart* p = find(t, key);
    return p ? partText(*p, colour, resolutionOnly) : missing;
}

}  // namespace

std::int32_t ZYNCameraInfo::cameraTypeForModel(std::string_view modelName) {
    if (modelName.empty()) return -1;  // "Warning: Camera model name not set.  Camera type unknown."
    const std::string model = lower(modelName);
    // The first hit wins, so table order decides between overlapping names. The loop must stop at
    // the empty end name, since an empty string is found in every model name.
    for (const CameraTypeEntry* e = kCameraTypes; e->name[0] != '\0'; ++e)
        if (model.find(lower(e->name)) != std::string::npos) return e->type;
    return -1;
}

std::uint32_t ZYNCameraInfo::dcamVersion(std::uint32_t sw, std::uint32_t subSw) {
    // The result is the version times 100. For 0x102 the sub-version refines it: 0x10 gives 131,
    // 0x20 gives 132, and anything else, including an absent 0, gives 130.
    switch (sw) {
        case 0x100:
            return 104;
        case 0x101:
            return 120;
        case 0x102:
            return subSw == 0x10 ? 131 : subSw == 0x20 ? 132 : 130;
        default:
            return 0;
    }
}

const char* ZYNCameraInfo::sensorText(const SensorInputs& in, bool res) {
    const bool colour = in.isColor;
    const std::uint32_t s = in.sensorBoardInfo;
    // The low four bits select a variant and the top twelve a sensor code: 0x01200003 gives v = 3
    // and code = 0x012. The main board's top twelve bits give the family, which several types
    // check before trusting the sensor code.
    const std::uint32_t v = s & 0xF;
    const std::uint32_t code = s >> 20;
    const std::uint32_t family = in.mainBoardInfo >> 20;
    switch (in.cameraType) {
        case -1:
        case 0:
        case 5:
        case 7:
        case 11:
        case 15:
            // These types have no part table here, so the text is a plain size even when the long
            // form is asked for.
            return in.isHighResolution ? "1024x768" : "640x480";
        case 1:
        case 3:
            return "640x480";
        case 2:
            return fromTable(kSensorT2, in.mainBoardInfo & 0xF, kUnknown, colour, res);
        case 4:
        case 10:
            return "";
        case 6:
            if (family != 0x00A) return kUnsupported;
            return fromTable(kSensorA, code, kUnknownSensor, colour, res);
        case 8:
            return fromTable(kSensorT8, v, kUnknown, colour, res);
        case 9:
            return partText(kSensorType9, colour, res);
        case 12:
            return fromTable(kSensorT12, v, kUnknown, colour, res);
        case 13: {
            if (family != 25 && family != 33 && family != 36) return kUnsupported;
            // The key joins both fields: code 0x012 with v = 3 looks up 0x1203.
            if (const SensorPart* p = find(kSensorD, code << 8 | v)) return partText(*p, colour, res);
            // No exact row matched. A code listed with other variants gives "Unknown", while a
            // code not listed at all gives "Unknown sensor".
            for (std::size_t i = 0; i < kSensorD.count; ++i)
                if (kSensorD.rows[i].key >> 8 == code) return kUnknown;
            return kUnknownSensor;
        }
        case 14:
            return partText(kSensorType14, colour, res);
        case 16:
            return "1280x960";
        case 17:
            if (family != 0x01F) return kUnsupported;
            return fromTable(kSensorC, code, kUnknownSensor, colour, res);
        case 18:
            if (family != 0x025) return kUnsupported;
            return fromTable(kSensorB, code, kUnknownSensor, colour, res);
        default:
            return kUnknownSensor;
    }
}

ZYNCameraInfo::TileKind ZYNCameraInfo::classifyTile(std::uint32_t fourcc) {
    // The first character sits in the highest byte, so 0x52474742 reads as "RGGB". The view below
    // is given length 4 to leave out the terminator.
    const char c[5] = {static_cast<char>(fourcc >> 24), static_cast<char>(fourcc >> 16),
                       static_cast<char>(fourcc >> 8), static_cast<char>(fourcc), '\0'};
    const std::string_view code(c, 4);
    if (code == "RGGB" || code == "BGGR" || code == "GBRG" || code == "GRBG") return TileKind::Colour;
    if (code == "Y800" || code == "YYYY") return TileKind::Monochrome;
    return TileKind::Unknown;
}

std::uint32_t ZYNCameraInfo::videoModeIdentifier(std::uint32_t format, std::uint32_t mode) {
    // Format 7 has one identifier for all its modes, so the mode is ignored and the table is not
    // searched.
    if (format == 7) return 10100;
    for (std::size_t i = 0; i < kModeIdentifierCount; ++i)
        if (kModeIdentifiers[i].format == format && kModeIdentifiers[i].mode == mode)
            return kModeIdentifiers[i].id;
    return 0;
}

ZYNCameraInfo::RomDirectories ZYNCameraInfo::decodeRomDirectories(const QuadletReader& read) {
    RomDirectories r;
    std::uint32_t q = 0;
    // The vendor id is the upper 24 bits and the chip id's high byte the rest: 0x12345678 splits
    // into 0x123456 and 0x78.
    if (read(kRomVendorQuadlet, q)) {
        r.vendorId = q >> 8;
        r.chipIdHigh = q & 0xFF;
    }
    if (read(kRomChipIdLow, q)) r.chipIdLow = q;

    // The root directory follows the bus information block; only its entries are searched.
    const auto unit = follow(read, kRomRootDirectory, kKeyUnitDirectory, kMaxRootEntries);
    // Returning early keeps what was read so far; fields behind a missing directory stay 0, and
    // the caller gets no separate error.
    if (!unit) return r;
    if (auto v = findEntry(read, *unit, kKeySpecId, kUnitIdEntries, nullptr)) r.unitSpecId = *v;
    if (auto v = findEntry(read, *unit, kKeySwVersion, kUnitIdEntries, nullptr)) r.unitSwVersion = *v;

    const auto dependent = follow(read, *unit, kKeyUnitDependent, kUnitDependentSearch);
    if (!dependent) return r;
    if (auto v = findEntry(read, *dependent, kKeySubSwVersion, kUnitDependentEntries, nullptr))
        r.unitSubSwVersion = *v;
    // Keys 0x3C to 0x3F fill slots 0 to 3 by key, not by position in the directory, so a missing
    // key leaves its own slot 0.
    for (std::uint8_t k = 0; k < 4; ++k)
        if (auto v = findEntry(read, *dependent, static_cast<std::uint8_t>(kKeyVendorUnique + k),
                               kUnitDependentEntries, nullptr))
            r.vendorUniqueInfo[k] = *v;
    return r;
}

std::optional<std::string> ZYNCameraInfo::readLeafText(const QuadletReader& read, std::uint32_t leaf) {
    std::uint32_t header = 0;
    if (!read(leaf, header)) return std::nullopt;
    const std::uint32_t length = lengthOf(header);
    // Two quadlets of descriptor type and language come before the text.
    if (length < 2 || length > kMaxLeafQuadlets) return std::nullopt;
    std::string text;
    // Quadlets 1 and 2 are the descriptor words, so text starts at 3. A length of 4 gives up to
    // eight characters; a length of 2 gives an empty text, which is not an error.
    for (std::uint32_t i = 3; i <= length; ++i) {
        std::uint32_t q = 0;
        if (!read(leaf + 4 * i, q)) return std::nullopt;
        // Characters are packed from the high byte down, and the first NUL ends the text because
        // the last quadlet may be padded.
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char c = static_cast<char>(q >> shift);
            if (c == '\0') return text;
            text.push_back(c);
        }
    }
    return text;
}

bool ZYNCameraInfo::readRomTexts(const QuadletReader& read, std::string& vendor, std::string& model) {
    const auto unit = follow(read, kRomRootDirectory, kKeyUnitDirectory, kMaxRootEntries);
    if (!unit) return false;
    const auto dependent = follow(read, *unit, kKeyUnitDependent, kUnitDependentSearch);
    if (!dependent) return false;
    const auto vendorLeaf = follow(read, *dependent, kKeyVendorLeaf, kUnitDependentEntries);
    const auto modelLeaf = follow(read, *dependent, kKeyModelLeaf, kUnitDependentEntries);
    if (!vendorLeaf || !modelLeaf) return false;
    // Both texts go into temporaries first, so the caller's strings stay untouched unless vendor
    // and model can both be read.
    auto v = readLeafText(read, *vendorLeaf);
    auto m = readLeafText(read, *modelLeaf);
    if (!v || !m) return false;
    vendor = std::move(*v);
    model = std::move(*m);
    return true;
}

bool ZYNCameraInfo::isUsableDevicePath(std::string_view path) {
    constexpr std::size_t kMaxPath = 512;
    // Only the first 512 characters are examined. Just the path is lower-cased, so the exclusion
    // texts must be lower case to match.
    const std::string p = lower(path.substr(0, std::min(path.size(), kMaxPath)));
    bool usable = true;
    for (const PathExclusion& e : kPathExclusions) {
        if (p.find(e.first) == std::string::npos) continue;
        // A matching second text accepts the path at once, even if an earlier entry had already
        // ruled it out; otherwise the loop goes on, since a later entry may still accept it.
        if (!e.second.empty() && p.find(e.second) != std::string::npos) return true;
        usable = false;
    }
    return usable;
}

// --- the identity part of one camera ---

ZYNCameraInfo::ZYNCameraInfo(ZYNCameraReg& reg) : reg_(reg) {}

ZYNCameraInfo::~ZYNCameraInfo() = default;

std::uint32_t ZYNCameraInfo::setDeviceKind(std::uint32_t kind) {
    // A refused kind leaves the stored one unchanged. Set the kind before the identity steps, as
    // the ROM and type steps branch on it.
    if (kind > kMaxDeviceKind) return 8;
    deviceKind_ = kind;
    return 0;
}

bool ZYNCameraInfo::readAbsolute(std::uint32_t address, std::uint32_t& value) const {
    // Absolute reads return a status code to compare with Success, unlike ReadQuadlet, whose
    // result is used directly as true on success.
    return reg_.ReadQuadletAbsolute(address, &value) == os::status::Success;
}

bool ZYNCameraInfo::readConfigurationRom() {
    std::uint32_t offset = 0;
    std::string vendor, model;
    if (deviceKind_ == 5) {
        // Interface-GUID devices have no ROM request: the ROM is read quadlet by quadlet through the
        // register part, whose requests go out as the device's own register reads.
        const QuadletReader read = [this](std::uint32_t a, std::uint32_t& v) { return readAbsolute(a, v); };
        if (!readRomTexts(read, vendor, model)) return false;  // "Could not read device."
        // This path reads only the texts, so the vendor id is a constant and the command base the
        // standard one.
        rom_.vendorId = zyn::abi::kMakerVendorId;
        offset = kStandardCommandOffset;
    } else {
        const char* path = reg_.devicePath();
        std::uint32_t vendorSize = 0, modelSize = 0;
        // Status 1: "Could not read device.  You need the latest version of the the driver."
        if (DriverGetConfigRomParts(path, reg_.nodeId(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &vendorSize, &modelSize) != os::status::Success)
            return false;
        // The extra zeroed byte ends a text that fills its whole reported size, as the buffers are
        // later read as C strings.
        std::vector<char> vendorText(vendorSize + 1, '\0'), modelText(modelSize + 1, '\0');
        std::uint32_t vendorId = 0, chipIdLow = 0;
        if (DriverGetConfigRomParts(path, reg_.nodeId(), &offset, &vendorId, &chipIdLow, vendorText.data(),
                                    modelText.data(), &vendorSize, &modelSize) != os::status::Success)
            return false;
        rom_.vendorId = vendorId;
        rom_.chipIdLow = chipIdLow;
        vendor = vendorText.data();
        model = modelText.data();
    }
    // The names are stored before the command base, so a refused name returns with the base
    // unchanged. Steps that use ReadQuadlet offsets depend on this base and must come later.
    if (!reg_.setCameraName(model.c_str()) || !reg_.setVendorName(vendor.c_str())) return false;
    reg_.setCommandBase(kRegisterSpace + offset);  // 32-bit sum
    return true;
}

bool ZYNCameraInfo::readBoardInfo() {
    std::uint32_t v = 0;
    // A failed read counts as 0, and the step still reports success.
    mainBoardInfo_ = reg_.ReadQuadlet(kMainBoardInfo, &v) ? v : 0;
    // Clears bit 0 and keeps the other bits, which is why the write happens only after a
    // successful read.
    if (reg_.ReadQuadlet(kImageDataFormat, &v)) reg_.WriteQuadlet(kImageDataFormat, v & ~1u, false);
    return true;
}

bool ZYNCameraInfo::detectCameraType() {
    // Kind 0 is type 0 whatever its name; other kinds need the name that readConfigurationRom
    // stored.
    cameraType_ = deviceKind_ == 0 ? 0 : cameraTypeForModel(reg_.GetCameraName());
    return true;
}

bool ZYNCameraInfo::readSerialNumber() {
    std::uint32_t v = 0;
    if (cameraType_ == 0) {
        // An unreadable board word is tolerated as 0 here, but detectColour then finds image size
        // code 0 and fails for this type.
        mainBoardInfo_ = readAbsolute(kRomMainBoard, v) ? v : 0;
        // Without its serial number the camera would pass as serial 0.
        if (!readAbsolute(kRomSerial, v)) return false;
        serialNumber_ = v;
        // This read is also required; when it fails, the serial number above has already been
        // stored.
        if (!readAbsolute(kRomBoardExtra, v)) return false;
        boardExtraInfo_ = v;
        return true;
    }
    // Types 4 and 10 keep the serial number in a register of their own; the others use the low
    // word of the chip id.
    const std::uint32_t serialAt = (cameraType_ == 4 || cameraType_ == 10) ? kSphericalSerial : kRomChipIdLow;
    if (!readAbsolute(serialAt, v)) return false;  // "Error(0x%x): %s"
    serialNumber_ = v;
    mainBoardInfo_ = reg_.ReadQuadlet(kMainBoardInfo, &v) ? v : 0;
    boardExtraInfo_ = reg_.ReadQuadlet(kBoardExtraInfo, &v) ? v : 0;
    return true;
}

bool ZYNCameraInfo::readRomDirectories() {
    // The decode below replaces the whole structure, so the vendor id set by readConfigurationRom
    // is saved first and restored for kind 5 when the ROM gives 0.
    const std::uint32_t kind5Vendor = rom_.vendorId;
    rom_ = decodeRomDirectories([this](std::uint32_t a, std::uint32_t& v) { return readAbsolute(a, v); });
    if (rom_.vendorId == 0 && deviceKind_ == 5) rom_.vendorId = kind5Vendor;
    return true;
}

std::uint32_t ZYNCameraInfo::currentVideoMode() const {
    std::uint32_t format = 0, mode = 0;
    // A failed read gives 0, which lies outside each mode range that detectColour tests.
    if (!reg_.ReadQuadlet(kCurVFormat, &format) || !reg_.ReadQuadlet(kCurVMode, &mode)) return 0;
    // Both registers hold their number in the top three bits: 0xE0000000 >> 29 is 7, Format 7.
    return videoModeIdentifier(format >> 29, mode >> 29);
}

bool ZYNCameraInfo::decideTileColour(bool& colour) const {
    std::uint32_t v = 0;
    TileKind kind = reg_.ReadQuadlet(kBayerTileMapping, &v) ? classifyTile(v) : TileKind::Unknown;
    // The second location is tried when the first is unreadable and also when it holds an
    // unrecognised code. If neither decides, the output is left untouched.
    if (kind == TileKind::Unknown)
        kind = reg_.ReadQuadlet(kRomBayerOffset, &v) ? classifyTile(v) : TileKind::Unknown;
    if (kind == TileKind::Unknown) return false;
    colour = kind == TileKind::Colour;
    return true;
}

bool ZYNCameraInfo::detectColour() {
    std::uint32_t v = 0;
    switch (cameraType_) {
        case 0: {
            // Needs the board word from readSerialNumber. For example 0x28 has low digit 8, so
            // colour, and size code 2, so high resolution.
            isColor_ = (mainBoardInfo_ & 0xF) == 8;
            isHighResolution_ = imageSizeCode() == 2;
            return imageSizeCode() == 1 || imageSizeCode() == 2;
        }
        case 2:
        case 5:
            // The bits are inverted: a clear bit 0 means colour and a clear bit 1 high resolution,
            // so 0x1 is monochrome with high resolution.
            isColor_ = (mainBoardInfo_ & 1) == 0;
            isHighResolution_ = (mainBoardInfo_ & 2) == 0;
            return true;
        case 1:
        case 3:
        case 4:
        case 7:
        case 9:
        case 10:
        case 11:
        case 14: {
            const std::uint32_t mode = currentVideoMode();
            bool colour = false;
            // The tile code takes precedence; the current video mode is only a substitute when no
            // code is recognised, so the flag then depends on the mode selected at that moment.
            isColor_ = decideTileColour(colour) ? colour : (mode >= 10000 && mode <= 10004);
            isHighResolution_ = (mode >= 10011 && mode <= 10014) || mode == 10017 || mode == 10021;
            return true;
        }
        default: {
            // A failed read is treated as 0, and with both bits clear that sets both flags.
            if (!reg_.ReadQuadlet(kSensorBoardInfo, &v)) v = 0;
            isColor_ = (v & 1) == 0;
            isHighResolution_ = (v & 2) == 0;
            return true;
        }
    }
}

const char* ZYNCameraInfo::getSensorText(bool resolutionOnly) const {
    std::uint32_t s = 0;
    // With 0 after a failed read, table-based types look up code or variant 0. The other inputs
    // are members, so the identity steps must have run first.
    if (!reg_.ReadQuadlet(kSensorBoardInfo, &s)) s = 0;
    return sensorText({cameraType_, isColor_, isHighResolution_, mainBoardInfo_, s}, resolutionOnly);
}
