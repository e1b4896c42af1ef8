// The identity's decoders: camera type table, IIDC version, sensor texts, tile codes, device path
// filter, and configuration ROM directories read from the simulated cameras' ROM images.
#include <gtest/gtest.h>

#include <map>

#include "core/model/zyncamerainfo.h"
#include "sim/camera/simcamera.h"

namespace {

using Info = ZYNCameraInfo;

// Packs the first character into the top byte, so "RGGB" becomes 0x52474742. The array reference
// of five accepts only four characters plus the terminator. Each character passes through uint8_t
// first, so one above 0x7F cannot sign-extend into its neighbours' bits.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
           std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint8_t(s[3]);
}

TEST(CameraType, FirstMatchingTableNameWinsWithoutRegardToCase) {
    // The longer names show why table order matters: "Trivantel-II" also contains "Trivantel" and
    // "Tessaline Express" also contains "Tessaline", yet each gets its own number, 11 and 9
    // instead of 0 and 2. "XTessaline2Y" shows that the name may stand anywhere in the model text.
    // A model that matches no name, the empty one included, gives -1.
    const std::pair<const char*, int> cases[] = {
        {"Trivantel-II TRV2", 11},
        {"Trivantel TRV-3C", 0},
        {"Lumetra MV LMV-03C", 14},
        {"Lumetra LM-1", 1},
        {"Tessaline Express X", 9},
        {"XTessaline2Y", 12},
        {"Tessaline TSL-03S2M", 2},
        {"Ixo IX-1", 3},
        {"Orbinax3 OBX", 18},
        {"Orbinax OBX-6C", 4},
        {"Zentorbal QV3", 16},
        {"Zentorbal3 ZB3-C", 16},
        {"ZENTORBAL2", 15},
        {"zentorbal z", 5},
        {"Karvodan KV-13M", 6},
        {"Marzeno MZ", 7},
        {"Orna2 O", 13},
        {"Orna OR-03S2M", 8},
        {"Bravelinto B", 10},
        {"Brevanthium BRV-20S4C", 17},
        {"", -1},
        {"Some Other Camera", -1},
    };
    for (const auto& [model, type] : cases) EXPECT_EQ(Info::cameraTypeForModel(model), type) << model;
}

TEST(DcamVersion, FromUnitSoftwareVersions) {
    // The sub-version only matters for 0x102, where 0x10 gives 131, 0x20 gives 132 and other
    // values fall back to 130. A software version outside 0x100 to 0x102 gives 0, which callers
    // can tell from a real version.
    const std::array<std::array<std::uint32_t, 3>, 8> cases = {{
        {0x100, 0, 104},
        {0x101, 0x10, 120},
        {0x102, 0x10, 131},
        {0x102, 0x20, 132},
        {0x102, 0, 130},
        {0x102, 0x30, 130},
        {0x103, 0, 0},
        {0, 0, 0},
    }};
    // The failure text prints both numbers in decimal, so 0x102 with 0x10 appears as "258 16".
    for (const auto& [sw, sub, version] : cases)
        EXPECT_EQ(Info::dcamVersion(sw, sub), version) << sw << " " << sub;
}

struct SensorCase {
    Info::SensorInputs in;
    // The texts for the two forms need not agree on the size: type 17 with sensor 18 names a
    // 640x480 sensor in the long form but gives 648x488 as its resolution.
    const char* longForm;
    // Where there is no size to give, this form repeats the long text, as with "Unknown",
    // "Unsupported" or "Symagery VCA1281M".
    const char* resolution;
};

TEST(SensorText, LongAndResolutionFormsPerCameraType) {
    // These are values for the fourth input, with the family number in the bits from 20 up: 10,
    // 37, 31 and 25 in this order.
    constexpr std::uint32_t familyA = 0x00A00000, familyB = 0x02500000, familyC = 0x01F00000,
                            familyD = 25u << 20;
    // For types 6, 13, 17 and 18 the family is checked before the sensor number. A family the type
    // does not accept gives "Unsupported", while an accepted family with an unlisted number gives
    // "Unknown sensor". The same number can mean different sizes: 5 is 1600x1200 for type 18 but
    // 1624x1224 for type 17. Type 13 also uses the low bits, so 1u << 20 | 11 carries 1 in the
    // upper part and 11 in the lower; an unlisted low part gives plain "Unknown".
    const SensorCase cases[] = {
        {{-1, false, false, 0, 0}, "640x480", "640x480"},
        {{0, true, true, 0, 0}, "1024x768", "1024x768"},
        {{15, false, false, 0, 0}, "640x480", "640x480"},
        {{3, true, true, 0, 0}, "640x480", "640x480"},
        {{2, false, false, 11, 0}, "Sony ICX084AL/ICX424AL (1/3\" 640x480 CCD)", "640x480"},
        {{2, true, false, 14, 0}, "Sony ICX084AK/ICX424AQ (1/3\" 640x480 CCD)", "640x480"},
        {{2, false, true, 12, 0}, "Sony ICX204AK (1/3\" 1024x768 CCD)", "1024x768"},
        {{2, false, false, 9, 0}, "Unknown", "Unknown"},
        {{4, true, false, 0, 0}, "", ""},
        {{10, true, false, 0, 0}, "", ""},
        {{8, false, false, 0, 0x0000000B}, "Sony ICX424AL (1/3\" 640x480 CCD)", "640x480"},
        {{8, false, false, 0, 0x0000000E}, "Unknown", "Unknown"},  // 14 is only in T12
        {{12, true, false, 0, 0x0000000E}, "Sony ICX445AQ (1/3\" 1296x964 CCD)", "1296x964"},
        {{9, false, false, 0, 0}, "Kodak KAI-0340DM (1/3\" 640x480 CCD)", "640x480"},
        {{9, true, false, 0, 0}, "Kodak KAI-0340DC (1/3\" 640x480 CCD)", "640x480"},
        {{14, true, false, 0, 0}, "Micron MT9V022177ATC (1/3\" 640x480 CMOS)", "640x480"},
        {{16, false, false, 0, 0}, "1280x960", "1280x960"},
        {{6, false, false, familyA, 1u << 20}, "Symagery VCA1281M", "Symagery VCA1281M"},
        {{6, true, false, familyA, 1u << 20}, "Symagery VCA1281C", "Symagery VCA1281C"},
        {{6, true, false, familyA, 2u << 20}, "Kodak KAC-9628 (1/3\" 640x480 CMOS)", "640x480"},
        {{6, false, false, familyA, 4u << 20}, "ASAP camera", "ASAP camera"},
        {{6, false, false, familyA, 5u << 20}, "Sony ICX274AL (1/1.8\" 1600x1200 CCD)", "1600x1200"},
        {{6, false, false, familyA, 6u << 20}, "Kodak KAI 2093 (1920x1080 CCD)", "1920x1080"},
        {{6, true, false, familyA, 9u << 20}, "Sony ICX267AK (1/2\" 1280x960 CCD)", "1280x960"},
        {{6, false, false, familyA, 10u << 20}, "Unknown sensor", "Unknown sensor"},
        {{6, false, false, familyC, 1u << 20}, "Unsupported", "Unsupported"},
        {{18, true, false, familyB, 5u << 20}, "Sony ICX274AQ (1/1.8\" 1600x1200 CCD)", "1600x1200"},
        {{18, true, false, familyC, 5u << 20}, "Unsupported", "Unsupported"},
        {{17, true, false, familyC, 5u << 20}, "Sony ICX274AQ (1/1.8\" 1624x1224 CCD)", "1624x1224"},
        {{17, false, false, familyC, 18u << 20}, "Kodak KAI-0340DM (1/3\" 640x480 CCD)", "648x488"},
        {{17, false, false, familyB, 5u << 20}, "Unsupported", "Unsupported"},
        {{17, false, false, familyC, 3u << 20}, "Unknown sensor", "Unknown sensor"},
        {{13, false, false, familyD, 1u << 20 | 11}, "Sony ICX424AL (1/3\" 648x488 CCD)", "648x488"},
        {{13, false, false, 36u << 20, 17u << 20 | 10}, "Sony ICX655AQ (2/3\" 2456x2056 CCD)", "2456x2056"},
        {{13, false, false, familyD, 1u << 20 | 9}, "Unknown", "Unknown"},
        {{13, false, false, familyD, 3u << 20 | 9}, "Unknown sensor", "Unknown sensor"},
        {{13, false, false, familyA, 1u << 20 | 11}, "Unsupported", "Unsupported"},
        {{19, false, false, 0, 0}, "Unknown sensor", "Unknown sensor"},
    };
    for (const SensorCase& c : cases) {
        // EXPECT_STREQ compares characters and treats null as different from "", so types 4 and 10
        // must return a real empty string.
        EXPECT_STREQ(Info::sensorText(c.in, false), c.longForm) << "type " << c.in.cameraType;
        EXPECT_STREQ(Info::sensorText(c.in, true), c.resolution) << "type " << c.in.cameraType;
    }
}

TEST(SensorText, TextsStayTheSameConstantAcrossCalls) {
    const Info::SensorInputs in{12, false, false, 0, 15};
    // On two character pointers EXPECT_EQ compares addresses, not characters. Text built at a new
    // address on each call would fail here even with equal contents.
    EXPECT_EQ(Info::sensorText(in, false), Info::sensorText(in, false));
}

TEST(TileCode, FourCharacterCodesDecideColour) {
    using K = Info::TileKind;
    // Matching is case-sensitive, unlike the model names: "rggb" is Unknown. Zero and all ones are
    // Unknown too, so a register without a proper code is not mistaken for a monochrome camera.
    const std::pair<std::uint32_t, K> cases[] = {
        {fourcc("RGGB"), K::Colour},     {fourcc("BGGR"), K::Colour},
        {fourcc("GBRG"), K::Colour},     {fourcc("GRBG"), K::Colour},
        {fourcc("Y800"), K::Monochrome}, {fourcc("YYYY"), K::Monochrome},
        {fourcc("rggb"), K::Unknown},    {0, K::Unknown},
        {0xFFFFFFFF, K::Unknown},
    };
    for (const auto& [code, kind] : cases) EXPECT_EQ(Info::classifyTile(code), kind) << std::hex << code;
}

TEST(VideoModeIdentifier, FollowsTheModeTableNumbering) {
    // Within the first group the identifier is simply 10000 plus the second argument, but that
    // does not carry over to the others, as the next checks show.
    EXPECT_EQ(Info::videoModeIdentifier(0, 0), 10000u);
    EXPECT_EQ(Info::videoModeIdentifier(0, 4), 10004u);
    EXPECT_EQ(Info::videoModeIdentifier(1, 3), 10011u);
    // Mode 6 of group 1 is numbered below mode 3 of the same group, so the identifiers need a
    // lookup and cannot be computed by counting modes upwards.
    EXPECT_EQ(Info::videoModeIdentifier(1, 6), 10010u);
    EXPECT_EQ(Info::videoModeIdentifier(2, 5), 10021u);
    EXPECT_EQ(Info::videoModeIdentifier(5, 1), 10027u);
    EXPECT_EQ(Info::videoModeIdentifier(7, 3), 10100u);
    // Zero marks a pair without an identifier. It cannot clash with a real one, since those
    // checked here start at 10000.
    EXPECT_EQ(Info::videoModeIdentifier(0, 7), 0u);
    EXPECT_EQ(Info::videoModeIdentifier(3, 0), 0u);
}

TEST(DevicePath, SynchronisersAndOtherVendorsUsbDevicesAreNotUsable) {
    // Two rules meet here. A USB path is decided by its vendor id alone, 1e7a and 1e7b being
    // accepted, and this comes before the synchroniser rule. Other paths are refused only when
    // they name a synchroniser. Both ignore case, and an empty path counts as usable.
    const std::pair<const char*, bool> cases[] = {
        {"\\\\?\\1394#zynetra&trv-3c#00a5f30100000001#{4f1c2a91}", true},
        {"\\\\?\\1394#ZYNETRA&CAMERA_SYNCHRONIZER#00B2D50000000A01#{4f1c2a91}", false},
        {"\\\\?\\1394#zynetra&camera_synchronizer#x", false},
        {"\\\\?\\usb#vid_046d&pid_0825#6&1f2e3d4c&0&2#{4f1c2a94}", false},
        {"\\\\?\\USB#VID_1E7A&PID_0001#123#{4f1c2a94}", true},
        {"\\\\?\\usb#vid_1e7b&pid_0002#124#{4f1c2a94}", true},
        {"\\\\?\\usb#vid_1e7a&camera_synchronizer", true},  // a maker's USB device is taken at once
        {"", true},
    };
    for (const auto& [path, usable] : cases) EXPECT_EQ(Info::isUsableDevicePath(path), usable) << path;
}

// Serves a ROM image (quadlets from 0xF0000400 on) the way absolute reads see it.
Info::QuadletReader romReader(const std::vector<std::uint32_t>& rom) {
    // The reader holds a reference to the image, not a copy, so the vector must outlive it. That
    // is why the tests keep each image in a named local instead of passing a temporary.
    return [&rom](std::uint32_t address, std::uint32_t& value) {
        // Addresses below the image are refused before the subtraction, which would otherwise wrap
        // round in unsigned arithmetic. Unaligned addresses are refused because the division by 4
        // would silently round them down.
        if (address < 0xF0000400 || (address & 3) != 0) return false;
        // Address 0xF0000410, for example, becomes index 4, the low chip id.
        const std::size_t i = (address - 0xF0000400) / 4;
        if (i >= rom.size()) return false;
        value = rom[i];
        return true;
    };
}

// Holds only what is common to a profile's cameras; ids and names are compared with each camera's
// own identity.
struct ProfileRom {
    const char* profile;
    std::uint32_t swVersion, subSwVersion, dcam;
};

TEST(RomDirectories, EveryProfileRomDecodesToItsIdentity) {
    const ProfileRom cases[] = {
        {"colour-f7", 0x102, 0x10, 131}, {"mono-fixed", 0x102, 0, 130}, {"stereo3", 0x101, 0, 120},
        {"stereo2", 0x102, 0, 130},      {"adapter", 0x102, 0, 130},    {"guid-device", 0x102, 0, 130},
        {"usb", 0x102, 0x10, 131},
    };
    for (const ProfileRom& c : cases) {
        std::string error;
        auto cameras = sim::makeProfileCameras(c.profile, 500, &error);
        ASSERT_FALSE(cameras.empty()) << error;
        for (const auto& cam : cameras) {
            // Kept as a local because both readers made from it below refer to it.
            const auto rom = cam->configRom();
            const auto& id = cam->identity();
            const auto d = Info::decodeRomDirectories(romReader(rom));
            SCOPED_TRACE(c.profile);
            EXPECT_EQ(d.vendorId, id.vendorId);
            EXPECT_EQ(d.chipIdHigh, id.chipIdHigh);
            EXPECT_EQ(d.chipIdLow, id.chipIdLow);
            EXPECT_EQ(d.unitSpecId, Info::kIidcSpecId);
            EXPECT_EQ(d.unitSwVersion, c.swVersion);
            EXPECT_EQ(d.unitSubSwVersion, c.subSwVersion);
            // Feeds the decoded values, not the expected ones, into the version lookup, so the two
            // steps are checked as a chain: stereo3 decodes to 0x101 and 0, which gives 120.
            EXPECT_EQ(Info::dcamVersion(d.unitSwVersion, d.unitSubSwVersion), c.dcam);
            std::string vendor, model;
            ASSERT_TRUE(Info::readRomTexts(romReader(rom), vendor, model));
            EXPECT_EQ(vendor, id.vendorName);
            EXPECT_EQ(model, id.modelName);
        }
    }
}

TEST(RomDirectories, VendorUniqueWordsComeFromTheUnitDependentDirectory) {
    std::string error;
    auto cams = sim::makeProfileCameras("colour-f7", 1, &error);
    // The assertion ends the test when the profile yields no camera, so the indexing below cannot
    // run past the end.
    ASSERT_EQ(cams.size(), 1u) << error;
    const auto rom = cams[0]->configRom();
    const auto d = Info::decodeRomDirectories(romReader(rom));
    EXPECT_EQ(d.vendorUniqueInfo, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
}

// A hand-made image: bus information block, a root directory of two entries, a unit directory
// and a unit dependent directory, with the keys where a reader must find them.
std::vector<std::uint32_t> handMadeRom(std::uint32_t chipIdLow, bool withDependent) {
    // Directory offsets count quadlets from the entry itself. The entry 0xD1000001 at index 7
    // leads to index 8, address 0xF0000420, and 0xD4000001 at index 11 leads to index 12. Each
    // header's upper half is its length, so inserting a quadlet means adjusting both. Without the
    // dependent entry, key 0x17 takes its place and the last directory stays in the image with
    // nothing leading to it.
    std::vector<std::uint32_t> rom = {
        0x04040000,  0x31333934, 0xE0FF8000,
        0x00A5F3'01,  // vendor id 0x00A5F3, chip id high 1
        chipIdLow,
        0x00020000,  // root directory: 2 entries
        0x0300A5F3,
        0xD1000001,  // unit directory right after
        0x00030000,  // unit directory: 3 entries
        0x1200A02D,  0x13000102, withDependent ? 0xD4000001u : 0x17000000u,
        0x00020000,  // unit dependent directory: 2 entries
        0x40003C00,  0x38000020,
    };
    return rom;
}

TEST(RomDirectories, OnlyTheRootDirectoryIsSearchedForTheUnitDirectory) {
    // A chip id whose top byte looks like a unit directory entry must not be taken for one.
    const auto rom = handMadeRom(0xD1000004, true);
    const auto d = Info::decodeRomDirectories(romReader(rom));
    EXPECT_EQ(d.vendorId, 0x00A5F3u);
    EXPECT_EQ(d.chipIdHigh, 1u);
    EXPECT_EQ(d.chipIdLow, 0xD1000004u);
    EXPECT_EQ(d.unitSpecId, 0x00A02Du);
    EXPECT_EQ(d.unitSwVersion, 0x102u);
    // Comes from the last quadlet, 0x38000020: key 0x38 in the top byte, value 0x20 below it.
    // Together with 0x102 it selects version 132.
    EXPECT_EQ(d.unitSubSwVersion, 0x20u);
    EXPECT_EQ(Info::dcamVersion(d.unitSwVersion, d.unitSubSwVersion), 132u);
}

TEST(RomDirectories, NoUnitDependentEntryMeansNoSubVersion) {
    // The length of the unit directory stays 3, so only the key of its last entry differs from the
    // full image.
    const auto rom = handMadeRom(0x12345678, false);
    const auto d = Info::decodeRomDirectories(romReader(rom));
    EXPECT_EQ(d.unitSwVersion, 0x102u);
    EXPECT_EQ(d.unitSubSwVersion, 0u);
}

TEST(RomDirectories, NoUnitDirectoryLeavesTheUnitValuesZero) {
    auto rom = handMadeRom(0x12345678, true);
    // Index 7 is the root directory's unit directory entry. Changing its key hides the unit
    // directory, while the chip id is still read because it lies in the bus information block.
    rom[7] = 0x17000000;
    const auto d = Info::decodeRomDirectories(romReader(rom));
    EXPECT_EQ(d.chipIdLow, 0x12345678u);
    EXPECT_EQ(d.unitSpecId, 0u);
    EXPECT_EQ(d.unitSwVersion, 0u);
}

TEST(RomDirectories, UnreadableRomGivesZeros) {
    // The reader fails without touching its output argument, so the zeros must come from the
    // decoder's own starting values.
    const auto d = Info::decodeRomDirectories([](std::uint32_t, std::uint32_t&) { return false; });
    EXPECT_EQ(d.vendorId, 0u);
    EXPECT_EQ(d.unitSwVersion, 0u);
}

TEST(RomTexts, ShortLeafIsNoText) {
    std::vector<std::uint32_t> rom(8, 0);
    rom[0] = 0x00020000;  // a leaf of length 2: type and language only
    // Needs no lower bound check: an address below the base wraps to a huge index, which the size
    // test refuses.
    const Info::QuadletReader read = [&rom](std::uint32_t a, std::uint32_t& v) {
        const std::size_t i = (a - 0xF0000400) / 4;
        if (i >= rom.size()) return false;
        v = rom[i];
        return true;
    };
    // Comparing with a string also requires that the optional holds a value: a leaf with room for
    // type and language but no characters is a present, empty text.
    EXPECT_EQ(Info::readLeafText(read, 0xF0000400), std::string());
    // The reader sees this change through its reference. Length 1 cannot even hold type and
    // language, so the result is no value at all, not an empty text.
    rom[0] = 0x00010000;
    EXPECT_FALSE(Info::readLeafText(read, 0xF0000400).has_value());
}

}  // namespace
