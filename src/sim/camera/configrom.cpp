/*
 * Assembles a camera's configuration ROM as one vector of quadlets, and walks built or raw images
 * to find the command base and the name texts. The builder fills the fixed positions, appends the
 * two text leaves, points their directory entries at them, and only then seals the fixed blocks
 * and the bus header, because a CRC must cover finished content. The readers share one path
 * through root, unit and unit dependent directory; a missing step ends in nullopt or an empty
 * string.
 */
#include "sim/camera/configrom.h"

#include "sim/camera/romcrc.h"

#include <algorithm>

namespace sim {
namespace {

constexpr std::uint32_t kBusName1394 = 0x31333934;  // "1394"
constexpr std::uint32_t kNodeCapabilities = 0x0C0083C0;

// An offset counts quadlets from the entry's own position, not from its directory: 15 - 8 = 7 in
// rom[8] leads to quadlet 15. target() reverses this.
constexpr std::uint32_t entry(std::uint32_t key, std::uint32_t value) { return key << 24 | (value & 0xFFFFFF); }

// Writes the header (length, CRC) of the block that starts at `at` and holds `length` quadlets.
void seal(std::vector<std::uint32_t>& rom, std::size_t at, std::size_t length) {
    const std::uint16_t crc = romCrc16(rom.data() + at + 1, length);
    rom[at] = static_cast<std::uint32_t>(length) << 16 | crc;
}

// A 12-character name takes 12 / 4 + 1 = 4 text quadlets, the last one all zero, so the leaf's
// length is 6. A short leaf stops after the descriptor quadlets with length 2, and text() then
// finds no characters.
std::vector<std::uint32_t> textLeaf(const std::string& text, bool shortLeaf) {
    std::vector<std::uint32_t> leaf{0, 0, 0};  // header, descriptor type/specifier, width/character set/language
    if (!shortLeaf) {
        // At least one zero byte follows the text, so readers find its end inside the leaf.
        const std::size_t quadlets = text.size() / 4 + 1;
        for (std::size_t q = 0; q < quadlets; ++q) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4; ++b) {
                const std::size_t i = q * 4 + b;
                const std::uint32_t c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
                word |= c << (24 - 8 * b);
            }
            leaf.push_back(word);
        }
    }
    seal(leaf, 0, leaf.size() - 1);
    return leaf;
}

}  // namespace

std::uint32_t ConfigRom::linkSpeedCode(std::uint32_t speedValue) {
    std::uint32_t code = 0;
    // Halves until 1 is left, so 4 gives code 2 and 32 gives 5. Both 0 and 1 give 0, and larger
    // values stop at 5.
    while (speedValue > 1 && code < 5) {
        speedValue >>= 1;
        ++code;
    }
    return code;
}

std::vector<std::uint32_t> ConfigRom::build(const ConfigRomContent& c) {
    std::vector<std::uint32_t> rom(34, 0);
    const std::uint32_t speed = linkSpeedCode(c.maxSpeed);
    const std::uint32_t maxRec = 8 + speed;  // 2^(max_rec + 1) bytes: 512 at S100 .. 4096 at S800
    rom[1] = kBusName1394;
    rom[2] = 1u << 29 | 0xFFu << 16 | maxRec << 12 | (speed & 7);
    rom[3] = (c.vendorId & 0xFFFFFF) << 8 | (c.chipIdHigh & 0xFF);
    rom[4] = c.chipIdLow;

    // Root directory, quadlets 5-10.
    rom[6] = entry(0x03, c.vendorId);
    rom[7] = kNodeCapabilities;
    rom[8] = entry(0xB8, 15 - 8);  // board leaf
    rom[9] = entry(0xB9, 29 - 9);  // information leaf
    // The fault keeps the directory at five entries but changes the key, so findEntry() meets no
    // 0xD1 and both readers return nothing.
    rom[10] = c.faults.missingUnitDirectory ? entry(0x17, 0) : entry(0xD1, 11 - 10);
    // Unit directory, 11-14.
    rom[12] = entry(0x12, c.unitSpecId);
    rom[13] = entry(0x13, c.unitSwVersion);
    rom[14] = entry(0xD4, 20 - 14);
    // Board leaf, 15-19.
    for (std::size_t i = 0; i < 4; ++i) rom[16 + i] = c.boardWords[i];
    // Unit dependent directory, 20-28; the text leaves follow the information leaf.
    const std::uint32_t commandQuadlets = c.commandOffset / 4;
    // Stored in quadlets, so the offset must be a multiple of 4 or its low bits are lost. With the
    // fault the value sits under key 0x3B: commandOffset() fails while text() still works.
    rom[21] = c.faults.missingCommandBase ? entry(0x3B, commandQuadlets) : entry(0x40, commandQuadlets);
    rom[24] = entry(0x38, c.unitSubSwVersion);
    for (std::size_t i = 0; i < 4; ++i) rom[25 + i] = entry(0x3C + static_cast<std::uint32_t>(i), c.vendorUnique[i]);
    // Information leaf, 29-33.
    for (std::size_t i = 0; i < 4; ++i) rom[30 + i] = c.infoWords[i];

    const auto vendorLeaf = textLeaf(c.vendorName, c.faults.shortLeaf == ShortLeaf::Vendor);
    const auto modelLeaf = textLeaf(c.modelName, c.faults.shortLeaf == ShortLeaf::Model);
    const std::uint32_t vendorAt = static_cast<std::uint32_t>(rom.size());
    rom.insert(rom.end(), vendorLeaf.begin(), vendorLeaf.end());
    const std::uint32_t modelAt = static_cast<std::uint32_t>(rom.size());
    rom.insert(rom.end(), modelLeaf.begin(), modelLeaf.end());
    // Written late because the model leaf's position depends on the vendor text. The vendor leaf
    // starts at 34, giving 34 - 22 = 12; if it is 7 quadlets long, the model leaf starts at 41,
    // giving 41 - 23 = 18.
    rom[22] = entry(0x81, vendorAt - 22);
    rom[23] = entry(0x82, modelAt - 23);

    seal(rom, 5, 5);
    seal(rom, 11, 3);
    seal(rom, 15, 4);
    seal(rom, 20, 8);
    seal(rom, 29, 4);
    fixBusInfoCrc(rom);
    return rom;
}

void ConfigRom::fixBusInfoCrc(std::vector<std::uint32_t>& rom) {
    if (rom.empty()) return;
    // build() leaves quadlet 0 at zero, which marks a fresh image here; a nonzero info length
    // keeps the lengths already in the header. The CRC length field has eight bits, hence the
    // limit of 255.
    if (rom.size() >= 5 && (rom[0] >> 24) == 0) {
        // A fresh image: info length 4, CRC over the whole ROM after the first quadlet.
        const std::size_t crcLength = std::min<std::size_t>(rom.size() - 1, 255);
        rom[0] = 4u << 24 | static_cast<std::uint32_t>(crcLength) << 16;
    }
    std::size_t crcLength = (rom[0] >> 16) & 0xFF;
    crcLength = std::min(crcLength, rom.size() - 1);
    rom[0] = (rom[0] & 0xFFFF0000) | romCrc16(rom.data() + 1, crcLength);
}

namespace {

// The block that the entry at `index` points to, or nullopt when it lies outside the image.
std::optional<std::size_t> target(const std::vector<std::uint32_t>& rom, std::size_t index) {
    const std::size_t t = index + (rom[index] & 0xFFFFFF);
    if (t >= rom.size()) return std::nullopt;
    return t;
}

std::optional<std::size_t> findEntry(const std::vector<std::uint32_t>& rom, std::size_t directory,
                                     std::uint8_t key) {
    if (directory >= rom.size()) return std::nullopt;
    const std::size_t length = rom[directory] >> 16;
    // Bounded by the stated length and by the image, so a raw ROM whose directory claims too many
    // entries is not read past its end. The first match wins.
    for (std::size_t i = directory + 1; i <= directory + length && i < rom.size(); ++i) {
        if ((rom[i] >> 24) == key) return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> unitDependentDirectory(const std::vector<std::uint32_t>& rom) {
    if (rom.size() < 6) return std::nullopt;
    // The info length does not count quadlet 0, so a length of 4 puts the root directory at 5.
    const std::size_t root = 1 + ((rom[0] >> 24) & 0xFF);
    auto unit = findEntry(rom, root, 0xD1);
    if (!unit) return std::nullopt;
    auto unitDir = target(rom, *unit);
    if (!unitDir) return std::nullopt;
    auto dependent = findEntry(rom, *unitDir, 0xD4);
    if (!dependent) return std::nullopt;
    return target(rom, *dependent);
}

}  // namespace

std::optional<std::uint32_t> ConfigRom::commandOffset(const std::vector<std::uint32_t>& rom) {
    auto udd = unitDependentDirectory(rom);
    if (!udd) return std::nullopt;
    auto base = findEntry(rom, *udd, 0x40);
    if (!base) return std::nullopt;
    return (rom[*base] & 0xFFFFFF) * 4;
}

std::string ConfigRom::text(const std::vector<std::uint32_t>& rom, std::uint8_t key) {
    auto udd = unitDependentDirectory(rom);
    if (!udd) return {};
    auto e = findEntry(rom, *udd, key);
    if (!e) return {};
    auto leaf = target(rom, *e);
    if (!leaf) return {};
    const std::size_t length = rom[*leaf] >> 16;
    std::string s;
    // Starts after the header and the two descriptor quadlets. Text without a zero byte ends with
    // the leaf or the image, whichever comes first.
    for (std::size_t i = *leaf + 3; i <= *leaf + length && i < rom.size(); ++i) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            const char ch = static_cast<char>((rom[i] >> shift) & 0xFF);
            if (ch == 0) return s;
            s.push_back(ch);
        }
    }
    return s;
}

}  // namespace sim
