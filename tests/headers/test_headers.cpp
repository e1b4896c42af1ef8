// The public records must have one layout in C99, C11 and C++ and the exact offsets that hosts,
// other processes and stored logs rely on; the codes keep their numbers in every language.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "layout_probe.h"

namespace {

// The fixed layouts, byte for byte.
const std::map<std::string, size_t> kExpected = {
    {"CameraInfo", 2084},
    {"CameraInfo.isColor", 4},
    {"CameraInfo.cameraType", 8},
    {"CameraInfo.modelName", 12},
    {"CameraInfo.sensorDescription", 524},
    {"CameraInfo.sensorResolution", 1036},
    {"CameraInfo.vendorName", 1548},
    {"CameraInfo.dcamVersion", 2060},
    {"CameraInfo.busIndex", 2064},
    {"CameraInfo.nodeNumber", 2068},
    {"CameraInfo.maximumSpeed", 2072},
    {"CameraInfo.asynchronousSpeed", 2076},
    {"CameraInfo.isochronousSpeed", 2080},
    {"CustomImageSettings", 28},
    {"CustomImageSettings.percent", 20},
    {"CustomImageSettings.pixelFormat", 24},
    {"CustomImageInfo", 32},
    {"CustomImageInfo.maxWidth", 4},
    {"CustomImageInfo.pixelFormats", 28},
    {"CustomModeRecord", 100},
    {"CustomModeRecord.available", 8},
    {"CustomModeRecord.maxWidth", 12},
    {"CustomModeRecord.packetsPerFrame", 80},
    {"CustomModeRecord.lastPixelFormat", 96},
    {"BusEventRecord", 424},
    {"BusEventRecord.body.reset.busNumber", 4},
    {"BusEventRecord.body.reset.time", 8},
    {"BusEventRecord.body.device.camera.name", 4},
    {"BusEventRecord.body.device.camera.serialNumber", 132},
    {"BusEventRecord.body.device.camera.busNumber", 136},
    {"BusEventRecord.body.device.camera.nodeNumber", 140},
    {"BusEventRecord.body.device.time", 144},
    {"BusEventRecord.body.device.errorCode", 152},
    {"BusEventRecord.body.image.sequenceNumber", 144},
    {"BusEventRecord.body.image.byteCount", 148},
    {"BusEventRecord.body.image.time", 152},
    {"BusEventRecord.body.transfer.registerOffset", 144},
    {"BusEventRecord.body.transfer.value", 148},
    {"BusEventRecord.body.transfer.status", 152},
    {"ImageRecord", 56},
    {"ImageRecord.rowIncrement", 8},
    {"ImageRecord.opaque0", 12},
    {"ImageRecord.opaque1", 16},
    {"ImageRecord.data", 40},
    {"ImageRecord.opaqueFlag", 48},
    {"ImageRecord.pixelFormat", 52},
    {"ProcessorRegisterRequest", 44},
    {"ProcessorRegisterRequest.valueLow", 8},
    {"ProcessorRegisterRequest.unused", 16},
};

// The same order as the probe's code table.
const std::vector<uint32_t> kCodes = {
    0,  1,     2,     3,     4,     5,  6,  0,  2,     5,          8,          9,           12, 13, 14,
    15, 19,    20,    21,    22,    23, 24, 25, 28,    29,         31,         0xFFFFFFFFu, 18, 18, 19,
    25, 10000, 10027, 10100, 10101, 7,  9,  10, 0x400, 0x10000001, 0x10000002, 32,          5,  8,
};

// Rows are matched by name, so the table's order is free. An unknown name ends this helper at
// once, but not the calling test, so the other standard's table is still checked.
void expectTableMatchesLayout(const LayoutEntry* table, const char* standard) {
    size_t seen = 0;
    for (const LayoutEntry* e = table; e->name != nullptr; ++e, ++seen) {
        auto it = kExpected.find(e->name);
        ASSERT_NE(it, kExpected.end()) << standard << ": no expected value for " << e->name;
        EXPECT_EQ(e->value, it->second) << standard << ": " << e->name;
    }
    // The loop catches rows kExpected lacks; this count catches rows dropped from the probe.
    EXPECT_EQ(seen, kExpected.size()) << standard;
}

uint32_t le32(const unsigned char* p) {
    // Each byte is widened before its shift: 0x82 << 24 would not fit a signed int. The bytes 10
    // 00 00 82 give 0x82000010 whatever the host's byte order.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

TEST(PublicHeaders, CLayoutsMatchTheFixedOffsetsInC99AndC11) {
    expectTableMatchesLayout(zyn_layout_c99, "C99");
    expectTableMatchesLayout(zyn_layout_c11, "C11");
}

// Here the C++ compiler works out the sizes and offsets itself. Checking members late in a record
// covers much at once, since a size change in an earlier member normally moves them too.
TEST(PublicHeaders, CppLayoutMatchesTheFixedOffsets) {
    EXPECT_EQ(sizeof(CameraInfo), kExpected.at("CameraInfo"));
    EXPECT_EQ(offsetof(CameraInfo, busIndex), kExpected.at("CameraInfo.busIndex"));
    EXPECT_EQ(offsetof(BusEventRecord, body.transfer.status),
              kExpected.at("BusEventRecord.body.transfer.status"));
    EXPECT_EQ(offsetof(BusEventRecord, body.image.time), kExpected.at("BusEventRecord.body.image.time"));
    EXPECT_EQ(offsetof(ImageRecord, pixelFormat), kExpected.at("ImageRecord.pixelFormat"));
    EXPECT_EQ(sizeof(ProcessorRegisterRequest), kExpected.at("ProcessorRegisterRequest"));
}

TEST(PublicHeaders, CodesKeepTheirNumbersInEveryLanguage) {
    // Must stop the test on a mismatch, because the loop indexes both C arrays by kCodes.size().
    // One count serves both, as they come from the same source.
    ASSERT_EQ(zyn_code_count, kCodes.size());
    for (size_t i = 0; i < kCodes.size(); ++i) {
        EXPECT_EQ(zyn_codes_c99[i], kCodes[i]) << "C99 code #" << i;
        EXPECT_EQ(zyn_codes_c11[i], kCodes[i]) << "C11 code #" << i;
    }
    // The tables hold what C saw; these lines evaluate the enumerators in C++.
    EXPECT_EQ(uint32_t(VistrelBufferTooSmall), 31u);
    EXPECT_EQ(uint32_t(GuiCameraError), 6u);
    // Read as signed, this is the same code that the table holds as 0xFFFFFFFF.
    EXPECT_EQ(int32_t(VistrelCameraTypeUnknown), -1);
}

// A record written by C code reads back field by field as little-endian bytes at the fixed offsets,
// which is what a listener in another process sees.
TEST(PublicHeaders, BusEventRecordWrittenInCReadsBackAtTheFixedBytes) {
    for (auto fill : {zyn_fill_write_record_c99, zyn_fill_write_record_c11}) {
        // Starts uninitialised, so the values checked below can only come from the C function.
        BusEventRecord record;
        fill(&record);
        unsigned char bytes[BUS_EVENT_RECORD_SIZE];
        // The copy below takes its length from the constant, so a constant larger than the record
        // would read past its end.
        static_assert(sizeof record == sizeof bytes);
        std::memcpy(bytes, &record, sizeof bytes);
        EXPECT_EQ(le32(bytes + 0), 7u);  // WRITE
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 4), "C");
        EXPECT_EQ(le32(bytes + 132), 7u);
        EXPECT_EQ(le32(bytes + 136), 1u);
        EXPECT_EQ(le32(bytes + 140), 2u);
        EXPECT_EQ(le32(bytes + 144), 0xF0F00800u);
        // Stored as 10 00 00 82; with four different positions at stake, a swapped byte order
        // cannot pass.
        EXPECT_EQ(le32(bytes + 148), 0x82000010u);
        EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 152), "Success");
        // The status text must fill the record to its last byte: with a 424-byte record, 424 - 152
        // leaves 272 for it.
        EXPECT_EQ(bytes + 152 + BUS_EVENT_STATUS_TEXT_SIZE, bytes + BUS_EVENT_RECORD_SIZE);
    }
}

// An IMAGE record's time words sit at 152, 154, 156, 158 (hour, minute, second, millisecond).
TEST(PublicHeaders, ImageRecordTimeWordsFollowTheByteCount) {
    BusEventRecord record{};
    record.kind = BusEventImage;
    // Four different values, so two swapped words would show. The time's place depends on the
    // kind: 152 for an image, but 144 in a device record and 8 in a reset.
    record.body.image.time = BusEventTime{13, 5, 7, 42};
    unsigned char bytes[BUS_EVENT_RECORD_SIZE];
    std::memcpy(bytes, &record, sizeof bytes);
    // Low byte first, so 13 is stored as 0D 00. Two bytes fit in an int, so no widening is needed
    // as in le32.
    EXPECT_EQ(bytes[152] | bytes[153] << 8, 13);
    EXPECT_EQ(bytes[154] | bytes[155] << 8, 5);
    EXPECT_EQ(bytes[156] | bytes[157] << 8, 7);
    EXPECT_EQ(bytes[158] | bytes[159] << 8, 42);
}
