// Twin cameras (profile "iidc"): malformed clone files are refused with the place named, and ROM
// images (a hand-made one and the profiles' own), served by a twin, decode to the identity they decode
// to when a camera serves them.
#include <gtest/gtest.h>


#include "core/zynbusmaster.h"
#include "sim/camera/iidcprofile.h"
#include "sim/camera/simiidccamera.h"
#include "sim/driver/testbus.h"

namespace {

// A hand-made ROM: bus information block, root directory, unit directory, unit dependent directory
// with the command base at 0xF0F00000 (key 0x40), vendor and model leaves.
std::vector<std::uint32_t> handMadeRom() {
    // The tests assemble bus descriptions as JSON text, build simulated cameras from them, and
    // check either the error text or the camera that results. A ROM and a small register image are
    // the shared raw material: the refusal cases drop or replace single entries, while the good
    // cases use them whole. For the identity test the cameras go onto a test bus and are read back
    // through the bus master, the way a client would see them. The last test skips the bus and
    // talks to one twin directly.
    return {0x04040000, 0x31333934, 0xE0FF8003, 0x00C0FE07, 0x00012345,  // bus information block
            0x00030000, 0x0300C0FE, 0x0C0083C0, 0xD1000001,              // root directory
            0x00030000, 0x1200A02D, 0x13000102, 0xD4000001,              // unit directory
            0x00030000, 0x403C0000, 0x81000002, 0x82000006,              // unit dependent directory
            0x00040000, 0,          0,          0x41636D65, 0x00000000,  // "Acme"
            0x00040000, 0,          0,          0x54573100, 0x00000000}; // "TW1"
}

// Writes the words as decimal numbers, since JSON has no hexadecimal ones: 0x10 and 2 become "[16,
// 2]".
std::string quadlets(const std::vector<std::uint32_t>& words) {
    std::string text;
    for (std::uint32_t w : words) text += (text.empty() ? "" : ", ") + std::to_string(w);
    return "[" + text + "]";
}

// The smallest consistent image: one fixed mode at one rate, and Brightness 0..255.
const char* const kImage =
    R"("0x0100": "0x80000000", "0x0180": "0x40000000", "0x0204": "0x10000000", "0x0400": "0x00000000",
       "0x0404": "0x80000000", "0x0500": "0x890000FF", "0x0800": "0x82000040")";

// The registers text goes inside the braces of the image and must not bring its own. The other
// argument lands behind the closing brace, as further keys of the camera, so it has to start with
// a comma.
std::string twinFile(const std::string& registers, const std::string& more = "") {
    return R"({"cameras": [{"profile": "iidc", "config_rom": )" + quadlets(handMadeRom()) + R"(, "registers": {)" +
           registers + "}" + more + "}]}";
}

// An empty list means failure, with the reason in the error string, whether parsing or building
// refused the file.
std::vector<std::unique_ptr<sim::SimCamera>> build(const std::string& json, std::string* error) {
    auto description = sim::parseBusDescription(json, "twin.json", error);
    if (!description) return {};
    return sim::buildCameras(*description, error);
}

TEST(Twin, MalformedCloneFilesAreRefusedWithThePlaceNamed) {
    const std::string image = kImage;
    // Cuts one entry out of the image, from the quote before its key to the comma after its value.
    // A case that wants another value for a key removes it this way first and then appends the new
    // entry, so the key does not occur twice.
    auto without = [&](const std::string& key) {
        std::string r = image;
        const auto at = r.find("\"" + key + "\"");
        const auto end = r.find(',', at);
        r.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        if (!r.empty() && r.back() == ',') r.pop_back();
        return r;
    };
    // An image that offers Format 7 alone, mode 0. No fixed mode is offered, so no frame rate
    // inquiry is asked for and the checks reach the Format 7 block.
    const std::string f7 = R"("0x0100": "0x01000000", "0x019C": "0x80000000", "0x0400": "0", "0x0404": "0")";
    // Within a group each case supplies what the one before lacked and so reaches the next check.
    // Pointers count quadlets from 0xF0000000: 0x003C0240 times 4 is 0xF00900, which is offset
    // 0x0900 behind the command base, while 0x00000010 gives 0x40, before it. The element inquiry
    // 0x89100005 holds the minimum 0x100 and the maximum 5. The absolute range 0x40000000 to
    // 0x3F800000 is 2.0 to 1.0 as floats. A maximum width of 640 is no multiple of the unit 3.
    const struct {
        std::string json, error;
    } cases[] = {
        {R"({"cameras": [{"profile": "iidc", "registers": {"0x0400": 0}}]})",
         "twin.json: cameras[0].config_rom: missing: a twin (profile \"iidc\") serves its camera's ROM"},
        {R"({"cameras": [{"profile": "iidc", "config_rom": ["0x04040000", "0x31333934"], "registers": {"0x0400": 0}}]})",
         "twin.json: cameras[0].config_rom: the ROM has no command register base (key 0x40 of its unit directory)"},
        {twinFile(""), "twin.json: cameras[0].registers: the image is empty: a twin needs the registers its camera answered"},
        {twinFile(without("0x0400")),
         "twin.json: cameras[0].registers.0x0400: missing: the basic function inquiry is not in the image"},
        {twinFile(without("0x0100")),
         "twin.json: cameras[0].registers.0x0100: missing: the video format inquiry is not in the image"},
        {twinFile(without("0x0180")),
         "twin.json: cameras[0].registers.0x0180: missing: format 0's mode inquiry is not in the image"},
        // A mode without its rates: absent, or offered with none.
        {twinFile(without("0x0204")),
         "twin.json: cameras[0].registers.0x0204: missing: format 0 mode 1's frame rate inquiry is not in the image"},
        {twinFile(without("0x0204") + R"(, "0x0204": "0x00FFFFFF")"),
         "twin.json: cameras[0].registers.0x0204: format 0 mode 1 is offered without a frame rate"},
        {twinFile(without("0x0500")),
         "twin.json: cameras[0].registers.0x0500: missing: Brightness's element inquiry is not in the image"},
        {twinFile(without("0x0500") + R"(, "0x0500": "0x09000005")"),
         "twin.json: cameras[0].registers.0x0500: Brightness is present in the feature inquiry but its element "
         "inquiry says it is not"},
        {twinFile(without("0x0500") + R"(, "0x0500": "0x89100005")"),
         "twin.json: cameras[0].registers.0x0500: Brightness's range has min 256 above max 5"},
        // Absolute control: the block pointer and the block's range.
        {twinFile(without("0x0500") + R"(, "0x0500": "0xC90000FF")"),
         "twin.json: cameras[0].registers.0x0700: missing: Brightness's absolute value CSR offset is not in the image"},
        {twinFile(without("0x0500") + R"(, "0x0500": "0xC90000FF", "0x0700": "0x003C0240", "0x0900": "0x40000000")"),
         "twin.json: cameras[0].registers.0x0904: missing: Brightness's absolute maximum is not in the image"},
        {twinFile(without("0x0500") +
                  R"(, "0x0500": "0xC90000FF", "0x0700": "0x003C0240", "0x0900": "0x40000000", "0x0904": "0x3F800000")"),
         "twin.json: cameras[0].registers.0x0900: Brightness's absolute range has its minimum above its maximum"},
        // Format 7: the CSR offset, then the block's inquiries.
        {twinFile(f7), "twin.json: cameras[0].registers.0x02E0: missing: Format 7 mode 0's CSR offset is not in the image"},
        {twinFile(f7 + R"(, "0x02E0": "0x003C0280")"),
         "twin.json: cameras[0].registers.0x0A00: missing: Format 7 mode 0's maximum image size is not in the image"},
        {twinFile(f7 + R"(, "0x02E0": "0x003C0280", "0x0A00": "0x02800200", "0x0A04": "0x00030002", "0x0A14": "0x80000000", "0x0A40": "0x00040100")"),
         "twin.json: cameras[0].registers.0x0A04: Format 7 mode 0's unit size does not divide its maximum size"},
        {twinFile(f7 + R"(, "0x02E0": "0x003C0280", "0x0A00": "0x02800200", "0x0A04": "0x00080002", "0x0A14": "0x00000000", "0x0A40": "0x00040100")"),
         "twin.json: cameras[0].registers.0x0A14: Format 7 mode 0 offers no colour coding"},
        {twinFile(f7 + R"(, "0x02E0": "0x00000010")"),
         "twin.json: cameras[0].registers.0x02E0: Format 7 mode 0's CSR does not lie after the command base"},
        // The look-up table: a usable inquiry and its data.
        {twinFile(kImage + std::string(R"(, "0x1A40": "0x84000100")")),
         "twin.json: cameras[0].registers.0x1A40: the look-up table has no entries or a bit depth outside 1 to 16"},
        {twinFile(kImage + std::string(R"(, "0x1A40": "0x84080100")")),
         "twin.json: cameras[0].registers.0x1A44: missing: the look-up table's data offset is not in the image"},
        {twinFile(kImage, R"(, "device": 6)"), "twin.json: cameras[0].device: device kind 6 is not one of 0 to 5"},
        {R"({"cameras": [{"profile": "usb", "kept": ["0x1EFC"]}]})",
         "twin.json: cameras[0].kept: only a twin (profile \"iidc\") takes this key"},
        {twinFile(kImage + std::string(R"(, "0x10000000": 1)")),
         "twin.json: cameras[0].registers.0x10000000: register offset lies beyond the register space"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_TRUE(build(c.json, &error).empty()) << c.json;
        // The whole text is compared, so a rewording or a different path to the register fails the
        // case. It also shows which check fired when several could have.
        EXPECT_EQ(error, c.error) << c.json;
    }
}

// The identity the core decodes of a camera, as the camera pages and the SDK show it.
struct Decoded {
    std::string vendor, model;
    std::uint32_t serial = 0, type = 0, iidc = 0, commandBase = 0, vendorId = 0, chipHigh = 0, unitSw = 0;
    // The defaulted comparison covers every field, so one added here is compared without further
    // work, provided that decode fills it.
    bool operator==(const Decoded&) const = default;
};
// Takes the cameras over, because the bus owns them from here on. The master is declared after the
// bus and so is released before it; in the other order it would outlive the cameras it refers to.
Decoded decode(std::vector<std::unique_ptr<sim::SimCamera>> cameras) {
    sim::TestBus bus(std::move(cameras));
    ZYNSingletonRef<ZYNBusMaster> master;
    EXPECT_EQ(master->Refresh(), 0u);
    EXPECT_EQ(master->GetCameraCount(), 1u);
    // An EXPECT does not stop the function, so this check keeps the code below from asking for a
    // camera that is not there. The caller then gets an empty result, which it detects by the
    // empty model name.
    if (master->GetCameraCount() != 1) return {};
    ZYNCamera* cam = master->GetCamera(0);
    CameraInfo info;
    EXPECT_EQ(cam->GetCameraInfo(&info), 0u);
    const auto& d = cam->info().romDirectories();
    // Filled by position: the order has to follow the fields of Decoded, and two swapped numbers
    // would still compile.
    return {info.vendorName, info.modelName, info.serialNumber, static_cast<std::uint32_t>(info.cameraType),
            info.dcamVersion, cam->reg().commandBase(), d.vendorId, d.chipIdHigh, d.unitSwVersion};
}

TEST(Twin, FixtureRomsDecodeAsTheOriginalsDo) {
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> roms = {{"hand-made", handMadeRom()}};
    for (const char* profile : {"colour-f7", "stereo3", "mono-fixed", "mono-5mp"}) {
        // Cameras are made here just to borrow their ROMs; the words are copied into the list and
        // the cameras are dropped at the end of each round.
        auto made = sim::makeProfileCameras(profile, 4242, nullptr);
        roms.emplace_back(profile, made.at(0)->configRom());
    }
    for (const auto& [name, rom] : roms) {
        SCOPED_TRACE(name);
        // The fifth word is read below, so a shorter ROM must end the test here.
        ASSERT_GE(rom.size(), 5u);
        std::string error;
        // The same ROM is given to a camera of an ordinary profile and to a twin. The two differ
        // in everything else, so equal results show that the identity is taken from the ROM and
        // not from the profile.
        auto original = build(R"({"cameras": [{"profile": "stereo2", "config_rom": )" + quadlets(rom) + "}]}", &error);
        ASSERT_EQ(original.size(), 1u) << error;
        auto twin = build(R"({"cameras": [{"profile": "iidc", "config_rom": )" + quadlets(rom) + R"(, "registers": {)" +
                              kImage + "}}]}",
                          &error);
        ASSERT_EQ(twin.size(), 1u) << error;
        // The twin's serial is the last word of the bus information block, 0x00012345 for the
        // hand-made ROM.
        EXPECT_EQ(twin[0]->identity().serial, rom[4]);
        // The first decode finishes, and its bus is gone, before the second one starts, so the
        // master finds one camera each time.
        const Decoded a = decode(std::move(original)), b = decode(std::move(twin));
        // Two failed decodes would both be empty and compare equal; this check rules that out.
        EXPECT_FALSE(a.model.empty());
        EXPECT_EQ(a, b) << a.model << " / " << b.model;
    }
}

// What the generic camera has no behaviour for is kept as read; what it has keeps its rules.
TEST(Twin, UnknownRegistersAreKeptAsReadAndInquiriesAreHonoured) {
    std::string error;
    auto description = sim::parseBusDescription(twinFile(kImage + std::string(R"(, "0x1EFC": "0x12345678")")),
                                                "twin.json", &error);
    ASSERT_TRUE(description) << error;
    const sim::CameraSpec& described = description->cameras.at(0);
    // A map of the described registers, offset to value, is what the twin is built from.
    std::map<std::uint32_t, std::uint32_t> image(described.registers.begin(), described.registers.end());
    std::vector<std::uint32_t> kept;
    // Built directly instead of through buildCameras, because this call also reports which
    // registers were merely kept.
    auto camera = sim::makeIidcTwin(*described.twin, 0, 0, described.configRom, false, image, &kept);
    // Only the added register is listed; the entries of the small image all belong to behaviour
    // that the camera has.
    EXPECT_EQ(kept, std::vector<std::uint32_t>{0x1EFC});
    EXPECT_EQ(camera->registerValue(0x1EFC), 0x12345678u);
    EXPECT_EQ(camera->registerValue(0x800), 0x82000040u);
    // Reads and writes take a full address, whereas registerValue above takes the bare offset.
    const std::uint32_t base = 0xF0F00000;
    std::uint32_t v = 0;
    // Brightness takes a value in its range; the image's own inquiries read as they were.
    ASSERT_EQ(camera->writeQuadlet(0xFFFF, base + 0x800, 0x820000FF), 0u);
    ASSERT_EQ(camera->readQuadlet(0xFFFF, base + 0x800, v), 0u);
    // The value is in the lower 12 bits and the flags lie above it, hence the mask. 0xFF is the
    // top of the range 0 to 255, so it has to be taken unchanged.
    EXPECT_EQ(v & 0xFFF, 0xFFu);
    ASSERT_EQ(camera->readQuadlet(0xFFFF, base + 0x204, v), 0u);
    EXPECT_EQ(v, 0x10000000u);
    // Only the offered mode and rate: format 0 mode 1 at rate 3 is offered, rate 2 is not.
    camera->writeQuadlet(0xFFFF, base + 0x608, 0);
    // The selector is a number in the top three bits, while an inquiry has one bit per choice
    // counted from the top: mode 1 is bit 0x40000000 in 0x0180, and rate 3 is bit 0x10000000 in
    // 0x0204.
    camera->writeQuadlet(0xFFFF, base + 0x604, 1u << 29);
    camera->writeQuadlet(0xFFFF, base + 0x600, 3u << 29);
    // Checked only once format, mode and rate are all written, since the three together make the
    // combination that is judged.
    EXPECT_FALSE(camera->streamState().modeError);
    // Rate 2 would need bit 0x20000000 of the rate inquiry, which the image leaves clear.
    camera->writeQuadlet(0xFFFF, base + 0x600, 2u << 29);
    EXPECT_TRUE(camera->streamState().modeError);
}

}  // namespace
