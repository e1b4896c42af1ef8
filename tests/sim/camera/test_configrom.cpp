// Configuration ROMs of the built-in profiles: structure the core's readers rely on, valid CRCs, the
// identity the camera type table derives from the texts, and the ROM faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "camerafixture.h"
#include "sim/camera/romcrc.h"

namespace {

using simtest::Camera;

TEST(RomCrc, MatchesTheReferenceCheckValue) {
    const std::uint32_t unitDirectory[] = {0x1200A02D, 0x13000102, 0xD4000001};
    EXPECT_EQ(sim::romCrc16(unitDirectory, 3), 0x937D);
    // A block of length zero has CRC 0, so an all-zero header passes checkBlockCrc; code that
    // needs entries has to check the length as well.
    EXPECT_EQ(sim::romCrc16(unitDirectory, 0), 0);
}

// The camera type table, searched as the identity does: first entry contained in the lower-case name.
int cameraType(std::string model, sim::DeviceKind kind) {
    // The search stops at the first name found, so a longer name has to stand before the shorter
    // one it contains: "Lumetra MV" gives 14 only because it comes before "Lumetra", which would
    // give 1.
    static const std::pair<const char*, int> table[] = {
        {"Trivantel-II", 11}, {"Trivantel", 0}, {"Lumetra MV", 14}, {"Lumetra", 1}, {"Tessaline Express", 9},
        {"Tessaline2", 12}, {"Tessaline", 2}, {"Ixo", 3}, {"Orbinax3", 18}, {"Orbinax", 4},
        {"Zentorbal QV3", 16}, {"Zentorbal3", 16}, {"Zentorbal2", 15}, {"Zentorbal", 5}, {"Karvodan", 6},
        {"Marzeno", 7}, {"Orna2", 13}, {"Orna", 8}, {"Bravelinto", 10}, {"Brevanthium", 17}};
    // This kind is type 0 whatever its model text says, so the name is not searched.
    if (kind == sim::DeviceKind::MakerFirst) return 0;
    auto lower = [](std::string s) {
        // tolower is undefined for negative values other than EOF, hence the unsigned char
        // parameter.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
        return s;
    };
    model = lower(model);
    for (const auto& [name, type] : table) {
        if (model.find(lower(name)) != std::string::npos) return type;
    }
    return -1;
}

// What a ROM reader finds, walking the image as the core and the driver do.
struct RomWalk {
    // The image in ROM order: rom[i] is what the camera serves at 0xF0000400 + 4 * i.
    std::vector<std::uint32_t> rom;
    std::size_t unitDir = 0, dependentDir = 0;
    std::string vendor, model;

    // The top two bits of the key byte are the entry type: 0x13 is an immediate value, 0x81 points
    // to a leaf and 0xD1 to a directory.
    static std::uint32_t key(std::uint32_t q) { return q >> 24; }
    // Offsets count quadlets from the entry itself, not from the start of its directory: an entry
    // at index 9 with offset 2 leads to 11. The range is checked in checkBlockCrc, not here.
    std::size_t target(std::size_t i) const { return i + (rom[i] & 0xFFFFFF); }

    // A header holds the block's length in its upper half and the CRC in its lower half; the CRC
    // covers the quadlets after the header. The function returns void because the ASSERT macros
    // leave through a plain return.
    void checkBlockCrc(std::size_t at, const char* what) const {
        ASSERT_LT(at, rom.size()) << what;
        const std::size_t length = rom[at] >> 16;
        // The block's last quadlet has to lie inside the image: with 34 quadlets, a block at 30
        // may have length 3 but not 4.
        ASSERT_LE(at + length, rom.size() - 1) << what;
        EXPECT_EQ(rom[at] & 0xFFFF, sim::romCrc16(rom.data() + at + 1, length)) << what;
    }
    // Text begins at the third quadlet after the header, so a leaf of length 3 carries at most
    // four characters and one of length 2 gives an empty string.
    std::string leafText(std::size_t leaf) const {
        std::string s;
        const std::size_t length = rom[leaf] >> 16;
        for (std::size_t i = leaf + 3; i <= leaf + length; ++i) {
            // Most significant byte first: 0x31333934 would read "1394". The first zero byte ends
            // the text; without one it ends with the leaf.
            for (int shift = 24; shift >= 0; shift -= 8) {
                const char c = static_cast<char>((rom[i] >> shift) & 0xFF);
                if (c == 0) return s;
                s.push_back(c);
            }
        }
        return s;
    }
};

class ProfileRom : public ::testing::TestWithParam<std::pair<std::string, std::size_t>> {};

TEST_P(ProfileRom, HasTheDirectoriesAndCrcsTheReadersNeed) {
    const auto& [profile, index] = GetParam();
    Camera camera(profile, 5000, index);
    ASSERT_TRUE(camera.cam);
    RomWalk w;
    w.rom = camera->configRom();
    const auto& rom = w.rom;
    ASSERT_GE(rom.size(), 34u);

    // Bus information block: lengths, "1394", vendor and chip id, CRC.
    EXPECT_EQ(rom[0] >> 24, 4u);
    // Only eight bits count here, unlike the 16-bit length of a directory; without the mask the 4
    // in the top byte would add 0x400.
    const std::size_t crcLength = (rom[0] >> 16) & 0xFF;
    ASSERT_LT(crcLength, rom.size());
    EXPECT_EQ(rom[0] & 0xFFFF, sim::romCrc16(rom.data() + 1, crcLength));
    EXPECT_EQ(rom[1], 0x31333934u);
    EXPECT_EQ(rom[3] >> 8, camera->identity().vendorId);
    EXPECT_EQ(rom[3] & 0xFF, camera->identity().chipIdHigh);
    EXPECT_EQ(rom[4], camera->identity().chipIdLow);
    // The index is added to the given serial number, so index 2 of the adapter answers with 5002.
    EXPECT_EQ(rom[4], 5000u + index);

    // Root directory: the unit directory entry among the first five entries (0x418..0x428).
    w.checkBlockCrc(5, "root directory");
    // Index 0 is the bus information header and cannot hold an entry, so it can stand for "not
    // found".
    std::size_t d1 = 0;
    for (std::size_t i = 6; i <= 10; ++i) {
        if (RomWalk::key(rom[i]) == 0xD1) d1 = i;
    }
    ASSERT_NE(d1, 0u);
    w.unitDir = w.target(d1);
    w.checkBlockCrc(w.unitDir, "unit directory");
    EXPECT_EQ(rom[w.unitDir + 1], 0x1200A02Du);
    EXPECT_EQ(RomWalk::key(rom[w.unitDir + 2]), 0x13u);
    // Fatal, unlike the two checks before it, because the next step follows this entry's offset.
    ASSERT_EQ(RomWalk::key(rom[w.unitDir + 3]), 0xD4u);

    // Unit dependent directory: the command base first, the text leaves among the first four entries.
    w.dependentDir = w.target(w.unitDir + 3);
    w.checkBlockCrc(w.dependentDir, "unit dependent directory");
    // The length is the upper half, so this demands at least one entry before the first one is
    // read.
    ASSERT_GE(rom[w.dependentDir], 0x10000u);
    EXPECT_EQ(RomWalk::key(rom[w.dependentDir + 1]), 0x40u);
    // The ROM counts in quadlets, the identity in bytes: 0x3C0000 in the entry would be 0xF00000
    // here.
    EXPECT_EQ((rom[w.dependentDir + 1] & 0xFFFFFF) * 4, camera->identity().commandBase);
    // Indexed by key, with room for immediate entries only; the k < 0x40 test keeps 0x40, 0x81 and
    // 0x82 from indexing past the end.
    bool sawKeys[0x40] = {};
    for (std::size_t i = w.dependentDir + 1; i <= w.dependentDir + (rom[w.dependentDir] >> 16); ++i) {
        const std::uint32_t k = RomWalk::key(rom[i]);
        if (k < 0x40) sawKeys[k] = true;
        if (k == 0x81 || k == 0x82) {
            EXPECT_LE(i, w.dependentDir + 4);
            const std::size_t leaf = w.target(i);
            w.checkBlockCrc(leaf, "text leaf");
            EXPECT_GE(rom[leaf] >> 16, 3u);
            (k == 0x81 ? w.vendor : w.model) = w.leafText(leaf);
        }
    }
    for (std::uint32_t k : {0x38u, 0x3Cu, 0x3Du, 0x3Eu, 0x3Fu}) EXPECT_TRUE(sawKeys[k]) << std::hex << k;
    EXPECT_EQ(w.vendor, camera->identity().vendorName);
    EXPECT_EQ(w.model, camera->identity().modelName);

    // Every other block the root directory points to is sealed too.
    for (std::size_t i = 6; i <= 10; ++i) {
        // Only types 2 and 3, leaf and directory, point to a block; the low 24 bits of other
        // entries are not followed.
        if ((rom[i] >> 30) >= 2) w.checkBlockCrc(w.target(i), "root leaf");
    }
    // The ROM is served quadlet by quadlet at 0xF0000400 on.
    for (std::size_t i = 0; i < rom.size(); ++i) {
        EXPECT_EQ(camera.readAbs(sim::kConfigRomBase + 4 * static_cast<std::uint32_t>(i)), rom[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    AllProfiles, ProfileRom,
    ::testing::Values(std::pair<std::string, std::size_t>{"colour-f7", 0}, std::pair<std::string, std::size_t>{"mono-fixed", 0},
                      std::pair<std::string, std::size_t>{"stereo3", 0}, std::pair<std::string, std::size_t>{"stereo2", 0},
                      std::pair<std::string, std::size_t>{"adapter", 0}, std::pair<std::string, std::size_t>{"adapter", 1},
                      std::pair<std::string, std::size_t>{"adapter", 2}, std::pair<std::string, std::size_t>{"guid-device", 0},
                      std::pair<std::string, std::size_t>{"usb", 0}));

struct IdentityCase {
    const char* profile;
    std::size_t index;
    sim::DeviceKind kind;
    // What cameraType has to derive from the model name and the kind.
    int type;
    std::uint32_t maxSpeed;
    std::uint32_t swVersion, subSwVersion;
};

TEST(ProfileIdentity, ModelNamesAndKindsGiveTheTypesOfTheProfiles) {
    const IdentityCase cases[] = {
        {"colour-f7", 0, sim::DeviceKind::ImageClass, 17, 8, 0x102, 0x10},
        {"mono-fixed", 0, sim::DeviceKind::MakerSecond, 2, 4, 0x102, 0x00},
        {"stereo3", 0, sim::DeviceKind::MakerFirst, 0, 4, 0x101, 0x00},
        {"stereo2", 0, sim::DeviceKind::ImageClass, 15, 4, 0x102, 0x00},
        {"adapter", 0, sim::DeviceKind::Adapter, 6, 8, 0x102, 0x00},
        {"adapter", 1, sim::DeviceKind::Adapter, 4, 8, 0x102, 0x00},
        {"adapter", 2, sim::DeviceKind::Adapter, 8, 8, 0x102, 0x00},
        {"guid-device", 0, sim::DeviceKind::InterfaceGuid, 16, 4, 0x102, 0x00},
        {"usb", 0, sim::DeviceKind::Usb, 14, 4, 0x102, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " #" + std::to_string(c.index));
        Camera camera(c.profile, 100, c.index);
        ASSERT_TRUE(camera.cam);
        const auto& id = camera->identity();
        EXPECT_EQ(id.profile, c.profile);
        EXPECT_EQ(id.kind, c.kind);
        EXPECT_EQ(cameraType(id.modelName, id.kind), c.type) << id.modelName;
        EXPECT_EQ(id.maxSpeed, c.maxSpeed);
        EXPECT_EQ(id.serial, 100u + c.index);
        EXPECT_EQ(id.vendorId, sim::kMakerVendorId);
        EXPECT_EQ(id.commandBase, sim::kStandardCommandOffset);
        const auto rom = camera->configRom();
        // Fixed positions instead of a walk: the unit directory header is at 11, and the eight
        // entries of the dependent directory are at 21 to 28.
        const std::size_t unitDir = 11;
        EXPECT_EQ(rom[unitDir + 2] & 0xFFFFFF, c.swVersion);
        // A 24-bit value can never equal this start value, so a missing 0x38 entry fails the
        // comparison.
        std::uint32_t sub = 0xFFFFFFFF;
        for (std::size_t i = 21; i <= 28; ++i) {
            if ((rom[i] >> 24) == 0x38) sub = rom[i] & 0xFFFFFF;
        }
        EXPECT_EQ(sub, c.subSwVersion);
    }
}

TEST(ProfileIdentity, StereoCameraKeepsItsBoardWordsInTheRom) {
    Camera camera("stereo3", 777);
    EXPECT_EQ(camera.readAbs(0xF0000448), 777u);          // serial number
    const std::uint32_t board = camera.readAbs(0xF000044C);
    EXPECT_EQ(board & 0xF, 8u);                           // colour
    EXPECT_EQ((board >> 4) & 0xF, 2u);                    // 1024 x 768
    EXPECT_EQ(camera.readAbs(0xF0000444), camera.read(0x100C));
}

TEST(ProfileIdentity, SphericalCameraDecidesColourFromTheRomBayerQuadlet) {
    Camera orbinax("adapter", 900, 1);
    EXPECT_EQ(orbinax.read(0x1040), 0u);  // no pattern in the register
    // Read through the register base as the core does: offset 0xFF100484 wraps onto the ROM.
    EXPECT_EQ(orbinax.read(0xFF100484), 0x42474752u);  // "BGGR"
    EXPECT_EQ(orbinax.readAbs(0xF0F01F80), 901u);     // serial number where the unit cameras keep it
    EXPECT_EQ(orbinax.read(0x1F20), 901u + 1000000u);  // the base unit's own
}

TEST(RomFaults, EachFaultRemovesWhatTheReadersLookFor) {
    sim::ProfileOptions noBase;
    noBase.romFaults.missingCommandBase = true;
    Camera a("colour-f7", 1, 0, noBase);
    auto rom = a->configRom();
    for (std::size_t i = 21; i <= 28; ++i) EXPECT_NE(rom[i] >> 24, 0x40u);
    // The directory still has a matching CRC over eight quadlets, so a reader that checks CRCs
    // gets as far as the missing key.
    EXPECT_EQ(rom[20] & 0xFFFF, sim::romCrc16(rom.data() + 21, 8));

    sim::ProfileOptions noUnit;
    noUnit.romFaults.missingUnitDirectory = true;
    Camera b("colour-f7", 1, 0, noUnit);
    rom = b->configRom();
    for (std::size_t i = 6; i <= 10; ++i) EXPECT_NE(rom[i] >> 24, 0xD1u);

    sim::ProfileOptions shortLeaf;
    shortLeaf.romFaults.shortLeaf = sim::ShortLeaf::Model;
    Camera c("colour-f7", 1, 0, shortLeaf);
    rom = c->configRom();
    const std::size_t modelLeaf = 23 + (rom[23] & 0xFFFFFF);
    // Length 2 covers just the two quadlets before the text, so leafText would return an empty
    // string for this leaf.
    EXPECT_EQ(rom[modelLeaf] >> 16, 2u);
    EXPECT_EQ(rom[modelLeaf] & 0xFFFF, sim::romCrc16(rom.data() + modelLeaf + 1, 2));
    const std::size_t vendorLeaf = 22 + (rom[22] & 0xFFFFFF);
    EXPECT_GE(rom[vendorLeaf] >> 16, 3u);
}

}  // namespace
