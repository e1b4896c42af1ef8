// How records are shown and saved: columns, offsets, colours, sort keys, details, error texts and
// the log file read back by a CSV reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/buseventerrortext.h"
#include "core/events/zynmessagemanager.h"
#include "csvreader.h"
#include "driver/busslotsender.h"
#include "ui/pages/messagelogtext.h"

namespace {

// Pins down how a record turns into text: list columns, row colour, sort keys, the details pane
// and the saved CSV. Transfer records come from the message manager and device or reset records
// from the simulated bus sender, so the formatting is checked against records built by the code
// that sends them. The functions under test take a record and a flag for full or short register
// offsets. The last test writes a file and parses it again to compare it field by field.
BusEventRecord transfer(BusEventKind kind, std::uint32_t offset, std::uint32_t value,
                        std::uint32_t result = 0, const char* name = "Cam") {
    return ZYNMessageManager::registerRecord(kind, name, 1234, 1, 5, offset, value, result);
}

// Falls back to /tmp when the variable is unset. The folder is not created here, which the failing
// write at the end of the CSV test relies on.
std::string tempPath(const char* name) {
    const char* dir = std::getenv("ZYN_TEST_TMP");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

TEST(MessageLogText, OffsetsFollowTheRegOffsetsBox) {
    const BusEventRecord r = transfer(BusEventRead, 0xF0F00614, 0x80000000);
    auto c = MessageLogText::columns(r, false);
    EXPECT_EQ(c[0], "READ");
    EXPECT_EQ(c[1], "1234");
    // With the box off only the low 16 bits are shown, so 0xF0F00614 becomes 0x0614; with it on
    // the whole address appears.
    EXPECT_EQ(c[2], "0x0614");
    EXPECT_EQ(c[3], "0x80000000");
    EXPECT_EQ(MessageLogText::columns(r, true)[2], "0xF0F00614");
    const auto block = MessageLogText::columns(transfer(BusEventReadBlock, 0xF0F00800, 2), false);
    EXPECT_EQ(block[0], "RDBLOCK");
    // For a block transfer the value is the number of quadlets, so it is shown in decimal and not
    // as a hexadecimal register value.
    EXPECT_EQ(block[3], "2");
}

TEST(MessageLogText, ColoursByKindAndStatus) {
    struct Case {
        BusEventKind kind;
        std::uint32_t result;
        std::uint32_t colour;
    };
    // results: 0 "Success", SemTimeout "Busy"
    for (Case c : {Case{BusEventWrite, 0, 0xFF0000}, Case{BusEventWrite, os::status::SemTimeout, 0x0000FF},
                   Case{BusEventRead, 0, 0x640000}, Case{BusEventReadBlock, 5, 0x0000FF},
                   Case{BusEventWriteBlock, 0, 0xFF0000}})
        EXPECT_EQ(MessageLogText::colour(transfer(c.kind, 0x800, 1, c.result)), c.colour) << c.kind;
    EXPECT_EQ(MessageLogText::colour(zyn::driver::BusSlotSender::resetRecord(0)), 0xFF3EBFu);
    EXPECT_EQ(MessageLogText::colour(zyn::driver::BusSlotSender::deviceRecord(BusEventError, "c", 1, 0, 2, 4)), 0u);
    BusEventRecord image{};
    image.kind = BusEventImage;
    EXPECT_EQ(MessageLogText::colour(image), 0x006400u);
}

TEST(MessageLogText, SortKeysPerColumn) {
    const BusEventRecord error = zyn::driver::BusSlotSender::deviceRecord(BusEventError, "c", 77, 0, 2, 29);
    EXPECT_EQ(MessageLogText::sortKey(error, 0), 3u);
    EXPECT_EQ(MessageLogText::sortKey(error, 1), 0u);
    EXPECT_EQ(MessageLogText::sortKey(error, 2), 0u);
    EXPECT_EQ(MessageLogText::sortKey(error, 3), 29u);
    const BusEventRecord w = transfer(BusEventWrite, 0xF0F00800, 0x10);
    EXPECT_EQ(MessageLogText::sortKey(w, 1), 1234u);
    EXPECT_EQ(MessageLogText::sortKey(w, 2), 0xF0F00800u);
    EXPECT_EQ(MessageLogText::sortKey(w, 3), 0x10u);
    EXPECT_EQ(MessageLogText::sortKey(zyn::driver::BusSlotSender::deviceRecord(BusEventArrival, "c", 9, 0, 2), 3),
              0u);
}

TEST(MessageLogText, DetailsPerKindAndErrorTexts) {
    const auto read = MessageLogText::details(transfer(BusEventRead, 0xF0F00800, 0x82000000), false);
    EXPECT_EQ(read.lines[0], "Serial#: 1234");
    EXPECT_EQ(read.lines[1], "Value: 0x82000000");
    EXPECT_EQ(read.lines[2], "Register: 0x0800");
    EXPECT_EQ(read.lines[3], "Error: Success");
    EXPECT_EQ(read.lines[4], "Name: BRIGHTNESS");
    EXPECT_FALSE(read.errorDetails);
    // The CSR space below the command registers shares only the low bits with their offsets.
    for (const auto& [address, name] : {std::pair<std::uint32_t, const char*>{0xF000040C, "Name: Configuration ROM"},
                                        {0xF0000200, "Name: CSR"},
                                        {0xF0F0040C, "Name: OPT_FUNCTION_INQ"}})
        EXPECT_EQ(MessageLogText::details(transfer(BusEventReadBlock, address, 1), false).lines[4], name) << address;

    const BusEventRecord e = zyn::driver::BusSlotSender::deviceRecord(BusEventError, "c", 77, 1, 3, 17);
    const auto error = MessageLogText::details(e, false);
    EXPECT_TRUE(error.errorDetails);
    EXPECT_EQ(error.lines[1], "Error Code: 17");
    EXPECT_EQ(error.lines[4], "Node: 3");
    EXPECT_EQ(error.lines[3].rfind("Time: ", 0), 0u);
    EXPECT_EQ(std::string(busEventErrorText(17)).rfind("For asynchronous request and response packets", 0),
              0u);
    EXPECT_STREQ(busEventErrorText(40), "Invalid Error Code");
}

TEST(MessageLogText, SavedLogReadsBackWithTheSameFields) {
    std::vector<BusEventRecord> records = {
        transfer(BusEventRead, 0xF0F00614, 0x80000000, 0, "Cam, \"quoted\"\r\nname"),
        transfer(BusEventReadBlock, 0xF0F00800, 2, os::status::SemTimeout),
        zyn::driver::BusSlotSender::resetRecord(2),
        zyn::driver::BusSlotSender::deviceRecord(BusEventError, "Err,cam", 55, 1, 4, 29),
    };
    std::vector<const BusEventRecord*> rows;
    for (const auto& r : records) rows.push_back(&r);
    const std::string path = tempPath("messagelog.csv");
    ASSERT_TRUE(MessageLogText::writeCsv(path, rows, true));
    const std::string text = pagestest::readFile(path);
    EXPECT_EQ(text.rfind("Event,Device,Serial#,Bus,Node,Register,Name,Value,Quadlets,Error,Sequence,Bytes,"
                         "Time,Error Code\r\n",
                         0),
              0u);
    const auto parsed = pagestest::parseCsv(text);
    ASSERT_EQ(parsed.size(), records.size() + 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const auto expected = MessageLogText::csvFields(records[i], true);
        ASSERT_EQ(parsed[i + 1].size(), MessageLogText::kCsvFields) << i;
        for (std::size_t f = 0; f < expected.size(); ++f)
            EXPECT_EQ(parsed[i + 1][f], expected[f]) << i << "," << f;
    }
    EXPECT_EQ(parsed[1][1], "Cam, \"quoted\"\r\nname");
    EXPECT_EQ(parsed[1][5], "0xF0F00614");
    EXPECT_EQ(parsed[1][7], "0x80000000");
    // A block transfer: quadlets and status, no value.
    EXPECT_EQ(parsed[2][7], "");
    EXPECT_EQ(parsed[2][8], "2");
    EXPECT_EQ(parsed[2][9], "Busy");
    EXPECT_EQ(parsed[3][3], "2");
    EXPECT_EQ(parsed[4][13], "29");

    ASSERT_TRUE(MessageLogText::writeCsv(path, {}, false));
    EXPECT_EQ(pagestest::parseCsv(pagestest::readFile(path)).size(), 1u);
    EXPECT_FALSE(MessageLogText::writeCsv(tempPath("no/such/folder/log.csv"), rows, false));
}

}  // namespace
