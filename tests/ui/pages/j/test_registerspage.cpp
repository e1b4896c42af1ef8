// The Registers page against simulated cameras: register names, single reads and writes, the float and
// bit views of a quadlet, block reads and writes with the in-place list editor, and their errors.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTreeWidget>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "sim/camera/cameraprofile.h"
#include "sim/camera/simiidccamera.h"
#include "sim/driver/testbus.h"
#include "ui/pages/quadletfloat.h"
#include "ui/pages/visextendeddlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/testdriver.h"

using namespace dialogs::registers;

namespace {

// Registered during static initialisation, so it is in place before the tests run. gtest takes
// ownership of the environment, so nothing here deletes it.
auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

// The upper part of the full bus address, above the 32 bits that the register offsets reach; the
// access log records addresses with it included.
constexpr std::uint64_t kHigh = 0xFFFFull << 32;

// Builds a bus with one camera whose command registers lie elsewhere. The profile is copied out of
// the built-in list before it is changed, and the serial number has to be 1234 because open()
// looks for that one.
std::unique_ptr<sim::TestBus> busWithCommandOffset(std::uint32_t offset) {
    sim::CameraProfile profile = sim::builtInProfile("colour-f7").front();
    profile.commandOffset = offset;
    std::vector<std::unique_ptr<sim::SimCamera>> cameras;
    cameras.push_back(std::make_unique<sim::SimIidcCamera>(profile, 1234, 0));
    return std::make_unique<sim::TestBus>(std::move(cameras));
}

struct RegistersPage : ::testing::Test {
    // Members are destroyed in reverse order, so the sheet goes before the page it points to, and
    // the context before the bus it talks to. Keep this order when adding members.
    std::unique_ptr<sim::TestBus> bus =
        std::make_unique<sim::TestBus>(std::initializer_list<sim::CameraChoice>{{"colour-f7", 1234}});
    std::unique_ptr<ZYNCameraContext> ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CVisExtendedDlgPage page;
    CGUIPropertySheet sheet;

    // Called by each test rather than from SetUp, so a test can first swap the bus. The order
    // counts: the bus is scanned before the camera is looked up by serial number, and the page is
    // bound to context and manager before the sheet creates its window.
    void open() {
        ctx = std::make_unique<ZYNCameraContext>();
        ASSERT_EQ(ctx->busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(ctx.get(), 1234), 0u);
        ASSERT_TRUE(manager.attachCamera(ctx.get()));
        page.bindCamera(ctx.get(), &manager, nullptr);
        sheet.addSettingsPage(&page);
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        driver.drain();
        ASSERT_TRUE(page.exists());
    }
    void TearDown() override {
        // Takes the windows down while page, manager and context still exist. The test for
        // existence covers an open() that failed before the sheet was created.
        if (sheet.exists()) sheet.destroy();
    }
    sim::SimCamera& camera() { return bus->camera(0); }
    std::string text(int id) { return page.item(id)->text(); }
    // Byte0 is the most significant, so the joined text reads like the quadlet in hex: 3F, 80, 00,
    // 00 give "3F800000".
    std::string bytes() { return text(Byte0) + text(Byte1) + text(Byte2) + text(Byte3); }
    void setBytes(const char* b0, const char* b1, const char* b2, const char* b3) {
        driver.type(page, Byte0, b0);
        driver.type(page, Byte1, b1);
        driver.type(page, Byte2, b2);
        driver.type(page, Byte3, b3);
    }
    // Filters the log by direction, covering what was recorded since it was last cleared.
    std::vector<sim::Access> accesses(bool write) {
        std::vector<sim::Access> out;
        for (const sim::Access& a : camera().accessLog()) {
            if (a.write == write) out.push_back(a);
        }
        return out;
    }
};

TEST_F(RegistersPage, BlockListShowsNoHorizontalScrollBar) {
    open();
    // qobject_cast gives null for a widget of another type, so the check below also pins the list
    // to a QTreeWidget.
    auto* list = qobject_cast<QTreeWidget*>(page.item(BlockList)->widget());
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // Its two columns still fill the list.
    EXPECT_EQ(list->columnCount(), 2);
}

TEST_F(RegistersPage, NameFieldFollowsTheRegisterText) {
    ASSERT_STREQ(vistrelGetRegisterName(0x800), "BRIGHTNESS");  // the core's table, which the page shows
    open();
    // 802 is not a multiple of four and so no quadlet address, while 2004 is one without a name.
    // Text that is not hex counts as 0 and shows the name of register 0, but an empty field does
    // not.
    const std::pair<const char*, const char*> cases[] = {
        {"800", "BRIGHTNESS"},         {"802", "Invalid Register"},
        {"2004", "Unknown"},           {"", "Unknown"},
        {"928", "ABS_GAIN_VAL"},       {"1F68", "FIRMWARE_STRING_1"},
        {"1048", "IMAGE_DATA_FORMAT"}, {"2000", "Unknown"},
        {"zz", "INITIALIZE"},
    };
    for (const auto& [typed, name] : cases) {
        driver.type(page, Offset, "1");  // a real change each time
        driver.type(page, Offset, typed);
        EXPECT_EQ(text(Name), name) << typed;
    }
}

TEST_F(RegistersPage, GetRegisterFillsBytesFloatAndBits) {
    open();
    // Changed in the camera after the page opened, so the value can reach the edits only through
    // the Get button.
    camera().setRegister(0x800, 0x3F800000);  // also the float 1.0
    driver.type(page, Offset, "800");
    ASSERT_TRUE(driver.click(page, GetRegister));
    EXPECT_EQ(bytes(), "3F800000");
    EXPECT_EQ(text(Float), "1.000000");
    // The bits are drawn in the rectangles under the edits.
    const toolkit::Image shot = driver.render(page);
    const toolkit::Rect r = page.bitRects()[0];
    int dark = 0;
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        // The margins keep the rectangle's frame out of the count, so the dark pixels have to be
        // digits.
        for (int x = r.left + 4; x < r.right - 4; ++x) {
            if (toolkit::Colour::red(shot.pixel(x, y)) < 100) ++dark;
        }
    }
    EXPECT_GT(dark, 10);
}

TEST_F(RegistersPage, OffsetWithItsOwnPrefixReadsRegisterZero) {
    open();
    camera().clearAccessLog();
    // The field takes bare hex digits; with the prefix the offset comes out as 0, so the one read
    // goes to the command base itself.
    driver.type(page, Offset, "0x800");
    ASSERT_TRUE(driver.click(page, GetRegister));
    const auto reads = accesses(false);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].address, kHigh | 0xF0F00000u);
}

TEST_F(RegistersPage, SetRegisterWritesTheComposedBytes) {
    open();
    driver.type(page, Offset, "1048");
    setBytes("80", "00", "0", "zz");  // an unparsable edit counts as 0
    camera().clearAccessLog();
    ASSERT_TRUE(driver.click(page, SetRegister));
    // Comparing the whole list also proves that the click wrote once and not twice.
    EXPECT_EQ(camera().writesTo(0x1048), std::vector<std::uint32_t>{0x80000000u});
}

TEST_F(RegistersPage, BroadcastWritesReachEveryCamera) {
    // Without the reset, the new bus would be built while the old one still existed, since the
    // assignment destroys the old object last.
    bus.reset();
    bus = std::make_unique<sim::TestBus>(
        std::initializer_list<sim::CameraChoice>{{"colour-f7", 1234}, {"colour-f7", 5678}});
    open();
    bus->camera(1).clearAccessLog();  // what the bus master's own set-up wrote
    driver.type(page, Offset, "1048");
    setBytes("80", "00", "01", "00");
    ASSERT_TRUE(driver.click(page, SetRegister));
    // The first click, without Broadcast, is the control: the second camera must see nothing. That
    // is why exactly one write is expected there afterwards.
    EXPECT_TRUE(bus->camera(1).writesTo(0x1048).empty());
    ASSERT_TRUE(driver.click(page, Broadcast));
    ASSERT_TRUE(driver.click(page, SetRegister));
    EXPECT_EQ(bus->camera(1).writesTo(0x1048), std::vector<std::uint32_t>{0x80000100u});
}

TEST_F(RegistersPage, FailedReadAndWriteShowTheirCodes) {
    open();
    // Known bytes are typed first, so it shows if the failed read overwrites them.
    setBytes("12", "34", "56", "78");
    sim::RequestFaults faults;
    faults.refuseAll = os::Status{31};
    // Set after open(), which itself needs a camera that answers.
    camera().setFaults(faults);
    driver.type(page, Offset, "800");
    driver.answer(toolkit::Answer::Ok, "problem getting the register value from the camera.\nError code: ");
    ASSERT_TRUE(driver.click(page, GetRegister));
    EXPECT_EQ(bytes(), "12345678");  // left as they were
    driver.answer(toolkit::Answer::Ok, "error while setting the camera register.\nError code: ");
    ASSERT_TRUE(driver.click(page, SetRegister));
    EXPECT_EQ(driver.questions().size(), 2u);
}

TEST_F(RegistersPage, TypedFloatBecomesItsPattern) {
    open();
    // 0.1 has no exact single pattern. Rounding to nearest would end in CD; the page cuts the
    // extra bits off and ends in CC.
    const std::pair<const char*, const char*> cases[] = {
        {"1.0", "3F800000"}, {"-2", "C0000000"}, {"0", "00000000"}, {"0.1", "3DCCCCCC"},  // truncated
    };
    for (const auto& [typed, pattern] : cases) {
        driver.type(page, Float, typed);
        // Leaving the field ends the edit, as moving on to another control would.
        driver.leave(page, Float);
        EXPECT_EQ(bytes(), pattern) << typed;
    }
}

TEST(QuadletFloat, PatternsAtTheEdgesOfTheSingleRange) {
    // Values beyond the largest single, about 3.4e38, become infinity with their sign kept, while
    // the largest single itself stays 7F7FFFFF.
    EXPECT_EQ(QuadletFloat::fromDouble(1e39), 0x7F800000u);
    EXPECT_EQ(QuadletFloat::fromDouble(-1e39), 0xFF800000u);
    EXPECT_EQ(QuadletFloat::fromDouble(3.4028234663852886e38), 0x7F7FFFFFu);
    EXPECT_EQ(QuadletFloat::fromDouble(std::nan("")), 0x7FC00000u);
    EXPECT_EQ(QuadletFloat::fromDouble(std::ldexp(1.0, -126)), 0x00800000u);  // smallest normal
    // Subnormal patterns count steps of 2^-149, so three steps give the pattern 3. Below one step,
    // as with 1e-50, the result is zero.
    EXPECT_EQ(QuadletFloat::fromDouble(std::ldexp(3.0, -149)), 0x00000003u);  // subnormal
    EXPECT_EQ(QuadletFloat::fromDouble(-std::ldexp(1.0, -149)), 0x80000001u);
    EXPECT_EQ(QuadletFloat::fromDouble(1e-50), 0x00000000u);
    EXPECT_EQ(QuadletFloat::toDouble(0x00000003u), std::ldexp(3.0, -149));
    // -0.0 and 0.0 compare equal, so this does not check the sign of the zero.
    EXPECT_EQ(QuadletFloat::toDouble(0x80000000u), 0.0);
    // A double holds each single value exactly, so the truncation in fromDouble has nothing to cut
    // and the pattern must come back unchanged, subnormals included.
    for (std::uint32_t q : {0x3F800000u, 0xC0000000u, 0x00800000u, 0x7F7FFFFFu, 0x00000001u, 0x3DCCCCCCu}) {
        EXPECT_EQ(QuadletFloat::fromDouble(QuadletFloat::toDouble(q)), q) << std::hex << q;
    }
}

TEST_F(RegistersPage, InfinitiesAndNotANumberShowAsNinetyNineThousand) {
    open();
    // FFC00000 has the sign bit set but is not a number, so it is shown without a minus. Negative
    // zero likewise shows as plain 0.000000.
    const std::pair<std::vector<const char*>, const char*> cases[] = {
        {{"7F", "80", "00", "00"}, "99999.000000"},
        {{"FF", "80", "00", "00"}, "-99999.000000"},
        {{"FF", "C0", "00", "00"}, "99999.000000"},
        {{"80", "00", "00", "00"}, "0.000000"},
    };
    for (const auto& [b, shown] : cases) {
        setBytes(b[0], b[1], b[2], b[3]);
        EXPECT_EQ(text(Float), shown);
    }
}

TEST_F(RegistersPage, ClickingABitInvertsIt) {
    open();
    setBytes("00", "00", "00", "00");
    // The image serves only to measure text. The font has to match the one the page draws its bits
    // with, or the clicks below miss the digits.
    toolkit::Image scratch(8, 8);
    toolkit::Painter measure(scratch);
    measure.setFont(toolkit::Font("Arial", 11));
    const toolkit::Size extent = measure.textExtent("00000000");
    const auto& rects = page.bitRects();
    // The eight digits are centred in the rectangle, so dx is the margin on either side and cell
    // the width of one digit. With a width of 100 and a text 64 wide, dx is 18 and cell is 8, so
    // the middle of the first digit is 22 from the left and that of the last is 78.
    const int dx = (rects[0].width() - extent.width) / 2;
    const int cell = (rects[0].width() - 2 * dx) / 8;
    const int y = (rects[0].top + rects[0].bottom) / 2;
    driver.clickAt(page, rects[0].left + dx + cell / 2, y);
    EXPECT_EQ(bytes(), "80000000");  // bit 31 of the quadlet
    // The last digit of the fourth byte is bit 0 of the quadlet.
    driver.clickAt(page, rects[3].left + dx + 7 * cell + cell / 2, y);
    EXPECT_EQ(bytes(), "80000001");
    // A second click on the same digit clears it and leaves bit 0 alone.
    driver.clickAt(page, rects[0].left + dx + cell / 2, y);
    EXPECT_EQ(bytes(), "00000001");
    driver.clickAt(page, rects[0].left + 1, y);  // outside the bits
    EXPECT_EQ(bytes(), "00000001");
}

TEST_F(RegistersPage, BlockReadIsCappedAtFiftyAndZeroReadsNothing) {
    open();
    // The look-up table's data: a long run of plain memory, where its pointer register says.
    const std::uint32_t start = camera().registerValue(0x1A44) * 4 + 0xF0000000u - 0xF0F00000u;
    // The page wants a hex offset from the command base, so start was converted above: the pointer
    // register counts quadlets from 0xF0000000, hence the factor 4, and the base 0xF0F00000 is
    // taken off again.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%X", start);
    driver.type(page, BlockStart, buf);
    driver.type(page, BlockCount, "60");
    camera().clearAccessLog();
    ASSERT_TRUE(driver.click(page, ReadBlock));
    EXPECT_EQ(text(BlockCount), "50");
    // One logged read per quadlet: the cap limits what is asked of the camera, not just the rows
    // shown.
    EXPECT_EQ(accesses(false).size(), 50u);
    toolkit::ListView* list = page.listView(BlockList);
    ASSERT_EQ(list->rowCount(), 50);
    // Rows step by four bytes, so the last one, row 49, lies 196 bytes after the start.
    std::snprintf(buf, sizeof buf, "0x%X", start + 49 * 4);
    EXPECT_EQ(list->cell(49, 0), buf);
    std::snprintf(buf, sizeof buf, "0x%08X", camera().registerValue(start + 4));
    EXPECT_EQ(list->cell(1, 1), buf);
    EXPECT_EQ(page.blockAddress(), 0xF0F00000u + start);
    EXPECT_EQ(page.blockCount(), 50);

    driver.type(page, BlockCount, "0");
    camera().clearAccessLog();
    ASSERT_TRUE(driver.click(page, ReadBlock));
    EXPECT_TRUE(camera().accessLog().empty());
    // A count of 0 leaves the rows of the earlier read standing instead of clearing the list.
    EXPECT_EQ(list->rowCount(), 50);
}

TEST_F(RegistersPage, FailedBlockReadKeepsTheOldRows) {
    open();
    driver.type(page, BlockStart, "800");
    driver.type(page, BlockCount, "2");
    ASSERT_TRUE(driver.click(page, ReadBlock));
    sim::RequestFaults faults;
    faults.blockTimeouts = true;
    camera().setFaults(faults);
    // A count other than the first 2 shows whether the failed read altered the list.
    driver.type(page, BlockCount, "4");
    driver.answer(
        toolkit::Answer::Ok,
        "There was an error during the block transfer.\nPlease make sure block transfers are supported "
        "by your camera\nError code: 29");
    ASSERT_TRUE(driver.click(page, ReadBlock));
    // Only the count field falls to 0; the two rows and the page's own count still belong to the
    // earlier read.
    EXPECT_EQ(text(BlockCount), "0");
    EXPECT_EQ(page.listView(BlockList)->rowCount(), 2);
    EXPECT_EQ(page.blockCount(), 2);
    // Those two rows can still be written, so the click does reach the camera and meets the same
    // fault.
    driver.answer(toolkit::Answer::Ok, "error during the block transfer to the camera.");
    ASSERT_TRUE(driver.click(page, WriteBlock));
}

TEST_F(RegistersPage, CellEditorTakesOnlyPrefixedHexAndBlockWriteSendsTheRows) {
    open();
    driver.type(page, BlockStart, "1048");
    driver.type(page, BlockCount, "2");
    ASSERT_TRUE(driver.click(page, ReadBlock));
    toolkit::ListView* list = page.listView(BlockList);
    const std::string before = list->cell(0, 1);

    // Clicking the value column opens the editor over the cell, filled with the cell's text.
    ASSERT_TRUE(driver.clickListRow(page, BlockList, 0, 1));
    ASSERT_TRUE(page.item(CellEditor)->isVisible());
    EXPECT_EQ(text(CellEditor), before);
    // Valid hex digits, but without the 0x prefix, so leaving the editor reports it and the cell
    // keeps its old value.
    driver.type(page, CellEditor, "123");
    driver.answer(toolkit::Answer::Ok,
                  "The input was incorrect.\nValid format is \"0xABCDEDF1\"\nPlease try again.");
    driver.leave(page, CellEditor);
    EXPECT_EQ(list->cell(0, 1), before);
    EXPECT_FALSE(page.item(CellEditor)->isVisible());

    ASSERT_TRUE(driver.clickListRow(page, BlockList, 0, 1));
    driver.type(page, CellEditor, "0x80");
    driver.leave(page, CellEditor);
    // A short value is accepted and padded to eight digits.
    EXPECT_EQ(list->cell(0, 1), "0x00000080");
    EXPECT_EQ(driver.questions().size(), 1u);

    camera().clearAccessLog();
    ASSERT_TRUE(driver.click(page, WriteBlock));
    EXPECT_EQ(camera().writesTo(0x1048), std::vector<std::uint32_t>{0x80u});
    EXPECT_EQ(camera().registerValue(0x1048) & 0x1FFu, 0x80u);  // the presence bit is the camera's

    // setCell goes round the editor and its format check, so the refusal has to come from the
    // block write. Row 0 is still valid, and yet nothing may be written: the rows are checked
    // before the first one is sent.
    list->setCell(1, 1, "junk");
    driver.answer(toolkit::Answer::Ok, "Write failed because of an invalid entry.");
    camera().clearAccessLog();
    ASSERT_TRUE(driver.click(page, WriteBlock));
    EXPECT_TRUE(accesses(true).empty());
}

TEST_F(RegistersPage, WriteBlockBeforeAnyReadDoesNothing) {
    open();
    camera().clearAccessLog();
    // With no block read there are no rows to send, so the click is ignored without even a
    // message.
    ASSERT_TRUE(driver.click(page, WriteBlock));
    EXPECT_TRUE(camera().accessLog().empty());
    EXPECT_TRUE(driver.questions().empty());
}

TEST_F(RegistersPage, BlocksUseTheCamerasOwnCommandBase) {
    bus.reset();
    // Any camera at the usual base 0xF0F00000 would hide a page that assumes it.
    bus = busWithCommandOffset(0x100000);  // command registers at 0xF0100000
    open();
    std::uint32_t single = 0;
    // Read through the library, which gives the expected value without using the page.
    ASSERT_EQ(vistrelReadRegister(ctx.get(), 0x400, &single), 0u);
    driver.type(page, BlockStart, "400");
    driver.type(page, BlockCount, "1");
    ASSERT_TRUE(driver.click(page, ReadBlock));
    // The address is the moved base plus the typed offset: 0xF0100000 + 0x400.
    EXPECT_EQ(page.blockAddress(), 0xF0100400u);
    char value[16];
    std::snprintf(value, sizeof value, "0x%08X", single);
    EXPECT_EQ(page.listView(BlockList)->cell(0, 1), value);
}

}  // namespace
