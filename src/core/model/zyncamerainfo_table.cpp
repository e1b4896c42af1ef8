// The identity's constant tables: camera model families, sensor parts per board value, the device
// path exclusions and the fixed video mode numbers.
#include "core/model/zyncamerainfo.h"
#include "driver/abi.h"

namespace zyn::identity {

// Longer names stand before the shorter names they begin with, so a front-to-back prefix match
// meets "Trivantel-II" (11) before "Trivantel" (0); a new name has to go above any name that is
// its prefix. The empty name closes the list. Its code 0 is also Trivantel's code, so the end can
// only be told by the name.
const CameraTypeEntry kCameraTypes[] = {
    {"Trivantel-II", 11},
    {"Trivantel", 0},
    {"Lumetra MV", 14},
    {"Lumetra", 1},
    {"Tessaline Express", 9},
    {"Tessaline2", 12},
    {"Tessaline", 2},
    {"Ixo", 3},
    {"Orbinax3", 18},
    {"Orbinax", 4},
    {"Zentorbal QV3", 16},
    {"Zentorbal3", 16},
    {"Zentorbal2", 15},
    {"Zentorbal", 5},
    {"Karvodan", 6},
    {"Marzeno", 7},
    {"Orna2", 13},
    {"Orna", 8},
    {"Bravelinto", 10},
    {"Brevanthium", 17},
    {"", 0},
};

namespace {

constexpr const char* kCcd = "CCD";
constexpr const char* kCmos = "CMOS";

// The keys are out of order (10, 14, 11, 15, 12, 13), so a row has to be found by comparing keys,
// not by position or binary search. Codes 10 and 14 share one part, as do 11 and 15. The second
// name is null because the key already settles which single part is meant.
constexpr SensorRow kT2Rows[] = {
    {10, {"Sony ICX084AK/ICX424AQ", nullptr, "1/3", "640x480", kCcd, "640x480"}},
    {14, {"Sony ICX084AK/ICX424AQ", nullptr, "1/3", "640x480", kCcd, "640x480"}},
    {11, {"Sony ICX084AL/ICX424AL", nullptr, "1/3", "640x480", kCcd, "640x480"}},
    {15, {"Sony ICX084AL/ICX424AL", nullptr, "1/3", "640x480", kCcd, "640x480"}},
    {12, {"Sony ICX204AK", nullptr, "1/3", "1024x768", kCcd, "1024x768"}},
    {13, {"Sony ICX204AL", nullptr, "1/3", "1024x768", kCcd, "1024x768"}},
};

// Rows 14 and 15 must stay last: kSensorT8 takes the first four rows of this array, so a row
// inserted above them would change that table too.
constexpr SensorRow kT12Rows[] = {
    {10, {"Sony ICX424AQ", nullptr, "1/3", "640x480", kCcd, "640x480"}},
    {11, {"Sony ICX424AL", nullptr, "1/3", "640x480", kCcd, "640x480"}},
    {12, {"Sony ICX204AK", nullptr, "1/3", "1024x768", kCcd, "1024x768"}},
    {13, {"Sony ICX204AL", nullptr, "1/3", "1024x768", kCcd, "1024x768"}},
    {14, {"Sony ICX445AQ", nullptr, "1/3", "1296x964", kCcd, "1296x964"}},
    {15, {"Sony ICX445AL", nullptr, "1/3", "1296x964", kCcd, "1296x964"}},
};

// Family table A: main board family 0x00A, keyed by the sensor code.
constexpr SensorRow kARows[] = {
    {1, {"Symagery VCA1281M", "Symagery VCA1281C", nullptr, nullptr, nullptr, nullptr}},
    {2, {"Kodak KAC-9618", "Kodak KAC-9628", "1/3", "640x480", kCmos, "640x480"}},
    {3, {"FillFactory IBIS5", nullptr, "2/3", "1280x1024", kCmos, "1280x1024"}},
    {4, {"ASAP camera", nullptr, nullptr, nullptr, nullptr, nullptr}},
    // The same part as in tables B and C, whose optical format is 1/1.8".
    {5, {"Sony ICX274AL", "Sony ICX274AQ", "1/1.8", "1600x1200", kCcd, "1600x1200"}},
    {6, {"Kodak KAI 2093 (1920x1080 CCD)", nullptr, nullptr, nullptr, nullptr, "1920x1080"}},
    {7, {"Rockwell Scientific Procam 3530", nullptr, "2/3", "1936x1086", kCmos, "1936x1086"}},
    {8, {"Sony ICX414AL", "Sony ICX414AQ", "1/2", "640x480", kCcd, "640x480"}},
    {9, {"Sony ICX267AL", "Sony ICX267AK", "1/2", "1280x960", kCcd, "1280x960"}},
};

// One row is enough for a table; table() takes the length 1 from the array like that of any other.
constexpr SensorRow kBRows[] = {
    {5, {"Sony ICX274AL", "Sony ICX274AQ", "1/1.8", "1600x1200", kCcd, "1600x1200"}},
};

// The same code can name the same part as table A and still give another size: code 8 is 640x480
// there and 648x488 here. Row 18 is the one whose two size fields differ, so neither field can be
// derived from the other.
constexpr SensorRow kCRows[] = {
    {5, {"Sony ICX274AL", "Sony ICX274AQ", "1/1.8", "1624x1224", kCcd, "1624x1224"}},
    {8, {"Sony ICX414AL", "Sony ICX414AQ", "1/2", "648x488", kCcd, "648x488"}},
    {9, {"Sony ICX267AL", "Sony ICX267AK", "1/2", "1384x1032", kCcd, "1384x1032"}},
    {15, {"Sony ICX445AL", "Sony ICX445AQ", "1/3", "1288x964", kCcd, "1288x964"}},
    {16, {"Sony ICX285AL", "Sony ICX285AQ", "2/3", "1384x1036", kCcd, "1384x1036"}},
    {17, {"Sony ICX625AL", "Sony ICX625AQ", "2/3", "2448x2048", kCcd, "2448x2048"}},
    {18, {"Kodak KAI-0340DM", "Kodak KAI-0340DC", "1/3", "640x480", kCcd, "648x488"}},
    {19, {"Kodak KAI-01050DM", "Kodak KAI-01050DC", "1/2", "1024x1024", kCcd, "1024x1024"}},
};

// Family table D: keyed by sensor code << 8 | the low four bits of the sensor board value.
constexpr std::uint32_t d(std::uint32_t code, std::uint32_t v) {
    // The shift binds tighter than the or, so d(2, 14) is 0x200 | 0xE = 0x20E. A v above 255 would
    // spill into the code's bits and could collide with another row.
    return code << 8 | v;
}
// The board bits pick the variant within one sensor code: 0x10A is the ICX424AQ and 0x10B the
// ICX424AL. Each row therefore names one part and leaves the second name null.
constexpr SensorRow kDRows[] = {
    {d(1, 10), {"Sony ICX424AQ", nullptr, "1/3", "648x488", kCcd, "648x488"}},
    {d(1, 11), {"Sony ICX424AL", nullptr, "1/3", "648x488", kCcd, "648x488"}},
    {d(1, 12), {"Sony ICX204AK", nullptr, "1/3", "1032x776", kCcd, "1032x776"}},
    {d(1, 13), {"Sony ICX204AL", nullptr, "1/3", "1032x776", kCcd, "1032x776"}},
    {d(2, 8), {"Sony ICX274AQ", nullptr, "1/1.8", "1624x1224", kCcd, "1624x1224"}},
    {d(2, 9), {"Sony ICX274AL", nullptr, "1/1.8", "1624x1224", kCcd, "1624x1224"}},
    {d(2, 14), {"Sony ICX267AK", nullptr, "1/2", "1392x1032", kCcd, "1392x1032"}},
    {d(2, 15), {"Sony ICX267AL", nullptr, "1/2", "1392x1032", kCcd, "1392x1032"}},
    {d(15, 14), {"Sony ICX445AQ", nullptr, "1/3", "1288x964", kCcd, "1288x964"}},
    {d(15, 15), {"Sony ICX445AL", nullptr, "1/3", "1288x964", kCcd, "1288x964"}},
    {d(17, 10), {"Sony ICX655AQ", nullptr, "2/3", "2456x2056", kCcd, "2456x2056"}},
    {d(17, 11), {"Sony ICX655AL", nullptr, "2/3", "2456x2056", kCcd, "2456x2056"}},
};

// Taking the array by reference lets the compiler deduce N, so the count follows when rows are
// added. The result only points at the rows, which must have static storage.
template <std::size_t N>
constexpr SensorTable table(const SensorRow (&rows)[N]) {
    return {rows, N};
}

}  // namespace

// T8 is T12 without the last two rows.
const SensorTable kSensorT2 = table(kT2Rows);
// The count is written by hand here: codes 10 to 13 are covered, while 14 and 15 are in kSensorT12
// alone.
const SensorTable kSensorT8 = {kT12Rows, 4};
const SensorTable kSensorT12 = table(kT12Rows);
const SensorTable kSensorA = table(kARows);
const SensorTable kSensorB = table(kBRows);
const SensorTable kSensorC = table(kCRows);
const SensorTable kSensorD = table(kDRows);
// A single part without a key, for a type that needs no row lookup.
const SensorPart kSensorType9 = {"Kodak KAI-0340DM", "Kodak KAI-0340DC", "1/3", "640x480", kCcd, "640x480"};
const SensorPart kSensorType14 = {
    "Micron MT9V022177ATM", "Micron MT9V022177ATC", "1/3", "640x480", kCmos, "640x480"};

// "usb" appears twice because a row holds one vendor value. The first row leaves its second field
// empty and has only the path text.
const PathExclusion kPathExclusions[3] = {
    {"camera_synchronizer", {}},
    {"usb", zyn::abi::kUsbVendorFirst},
    {"usb", zyn::abi::kUsbVendorSecond},
};

// Each row is format, mode, identifier. The identifier can't be computed from the other two:
// format 1 mode 2 is 10009, mode 3 is 10011 and mode 6 is 10010. Format 5 likewise gives mode 1
// the last number, 10027.
const ModeIdentifier kModeIdentifiers[] = {
    {0, 0, 10000}, {0, 1, 10001}, {0, 2, 10002}, {0, 3, 10003}, {0, 4, 10004}, {0, 5, 10005}, {0, 6, 10006},
    {1, 0, 10007}, {1, 1, 10008}, {1, 2, 10009}, {1, 3, 10011}, {1, 4, 10012}, {1, 5, 10013}, {1, 6, 10010},
    {1, 7, 10014}, {2, 0, 10015}, {2, 1, 10016}, {2, 2, 10017}, {2, 3, 10019}, {2, 4, 10020}, {2, 5, 10021},
    {2, 6, 10018}, {2, 7, 10022}, {5, 0, 10023}, {5, 2, 10024}, {5, 3, 10025}, {5, 4, 10026}, {5, 1, 10027},
};
// The list has no closing row, unlike kCameraTypes, so a reader needs this count (28) to stop.
const std::size_t kModeIdentifierCount = sizeof kModeIdentifiers / sizeof kModeIdentifiers[0];

}  // namespace zyn::identity
