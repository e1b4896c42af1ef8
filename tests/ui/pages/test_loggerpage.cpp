// The Message Logging page in the settings window, driven through the test driver, with a simulated
// camera on this process's bus and another process making traffic on a camera of the same serial.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTreeWidget>
#include <chrono>
#include <thread>

#include "core/buseventerrortext.h"
#include "core/support/peerprocess.h"
#include "core/zynbusmaster.h"
#include "core/zyncameracontext.h"
#include "csvreader.h"
#include "resources/dialogs/dialogs.h"
#include "sim/driver/testbus.h"
#include "ui/pages/buscallbackrelay.h"
#include "ui/pages/loggerdlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/guienvironment.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/testdriver.h"
#include "ui/toolkit/window.h"

using namespace dialogs::logger;
using namespace std::chrono_literals;

namespace {

// Follows log records from their source (a peer process or the simulated bus) through the page's
// ring to the counters, the event list, the detail texts and the saved CSV. Records and bus
// callbacks arrive outside the test's own thread, so tests poll the ring or a list with a time
// limit and then drain the driver, which delivers the posted messages that update the controls. A
// camera has to be selected, which takes its slot, before logging starts; otherwise bus records
// alone are logged. The closing tests check how the callback relay merges bursts and that core and
// page give the same error texts.
auto* const gGui = ::testing::AddGlobalTestEnvironment(new toolkit::GuiEnvironment);

// Slots are keyed by serial number, so the page's camera and the peers must use the same one. With
// different numbers the peers would send to a slot the page does not listen on.
constexpr std::uint32_t kSerial = 61020;

// Members are destroyed in reverse order: the sheet goes first, then the page, and the bus last,
// after everything that was built on it.
struct LoggerPage : ::testing::Test {
    sim::TestBus bus{{"colour-f7", kSerial}};
    ZYNCameraContext ctx;
    toolkit::TestDriver driver;
    PropertyManager manager;
    CLoggerDlgPage page;
    CGUIPropertySheet sheet;

    // Order matters: the bus is enumerated before the camera is opened by serial, and the page is
    // bound before the sheet creates it. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(ctx.busMaster->Refresh(), 0u);
        ASSERT_EQ(vistrelInitializeFromSerialNumber(&ctx, kSerial), 0u);
        ASSERT_TRUE(manager.attachCamera(&ctx));
        page.bindCamera(&ctx, &manager, nullptr);
        sheet.addSettingsPage(&page);
        ASSERT_TRUE(sheet.create());
        sheet.show(true);
        // Handles the messages posted during creation, so that a test starts with a settled page.
        driver.drain();
        ASSERT_TRUE(page.exists());
    }
    void TearDown() override {
        // The window may already be gone, as in the test that closes it while logging, or may
        // never have been created if SetUp failed early.
        if (sheet.exists()) sheet.destroy();
    }
    std::string text(int id) { return page.item(id)->text(); }
    toolkit::ListView& events() { return *page.listView(EventList); }
    toolkit::ListView& devices() { return *page.listView(DeviceList); }
    // Waits (bounded) for the ring to hold `total`, then lets the posted counters message arrive.
    void waitForTotal(std::int32_t total) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        // Ends as soon as the total is reached or passed, so one record too many fails the
        // comparison below at once instead of waiting out the ten seconds.
        while (page.ring().counters()[MessageLogRing::Total] < total &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(2ms);
        // A fatal failure leaves just this helper; the calling test carries on with its own
        // checks.
        ASSERT_EQ(page.ring().counters()[MessageLogRing::Total], total);
        // The ring is filled before the labels are. Without this drain the counter texts could
        // still show older numbers.
        driver.drain();
    }
    void traffic(const char* kind, int count) {
        // DONE means that the peer has sent its records, not that the page has received them, so
        // callers still have to wait on the ring.
        coretest::PeerProcess peer({ZYN_LOGPEER, kind, std::to_string(kSerial), std::to_string(count)});
        // A prefix test, because flood prints its time after the word. A timeout yields an empty
        // line, which fails too.
        ASSERT_EQ(peer.line(10s).value_or("").rfind("DONE", 0), 0u);
    }
    void listenToCamera() {
        ASSERT_EQ(devices().rowCount(), 1);
        // The click selects the row and takes the camera's slot. It has to come before
        // StartLogging in tests that expect the peer's records.
        ASSERT_TRUE(driver.clickListRow(page, DeviceList, 0));
        driver.drain();
        ASSERT_EQ(devices().rowData(0), CLoggerDlgPage::Listening);
    }
};

TEST_F(LoggerPage, InitialState) {
    EXPECT_EQ(devices().cell(0, 1), std::to_string(kSerial));
    EXPECT_EQ(devices().cell(0, 3), "Color");
    EXPECT_EQ(devices().rowData(0), CLoggerDlgPage::Available);
    EXPECT_FALSE(devices().isSelected(0));
    for (int id : {FilterReads, FilterWrites, FilterResets, FilterArrivals, FilterRemovals, FilterErrors,
                   FilterImages})
        EXPECT_TRUE(page.item(id)->isChecked()) << id;
    EXPECT_FALSE(page.item(RegOffsets)->isChecked());
    EXPECT_FALSE(page.item(StopLogging)->isEnabled());
    EXPECT_FALSE(page.item(ErrorDetails)->isVisible());
    EXPECT_EQ(text(MessageLimit), "15000");
    // The size is shown in whole megabytes, so a very small limit such as 3 reads "0 Mb".
    EXPECT_EQ(text(RingSize), "6 Mb");
    EXPECT_EQ(text(CountTotal), "0");
    EXPECT_EQ(text(CountLost), "0");
}

// The columns of both lists fit inside them as the window opens: no horizontal scroll bar.
TEST_F(LoggerPage, TheListsColumnsFitWithoutAHorizontalScrollBar) {
    for (toolkit::ListView* list : {&events(), &devices()}) {
        auto* view = qobject_cast<QTreeWidget*>(list->widget());
        ASSERT_NE(view, nullptr);
        int total = 0;
        for (int c = 0; c < list->columnCount(); ++c) total += list->columnWidth(c);
        EXPECT_LE(total, view->viewport()->width());
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
    }
    EXPECT_EQ(events().rowCount(), 0);
}

TEST_F(LoggerPage, LogsAnotherProcesssTrafficAndShowsItOnStop) {
    listenToCamera();
    ASSERT_TRUE(driver.click(page, StartLogging));
    // The list and the save button stay locked until logging stops.
    EXPECT_FALSE(page.item(EventList)->isEnabled());
    EXPECT_FALSE(page.item(SaveLog)->isEnabled());
    traffic("traffic", 30);
    waitForTotal(30);
    EXPECT_EQ(text(CountTotal), "30");
    // Of 30 transfers, the peer makes ten single reads, ten writes and ten block reads in turn.
    // Block reads count as reads, hence 20 and 10.
    EXPECT_EQ(text(CountReads), "20");
    EXPECT_EQ(text(CountWrites), "10");
    EXPECT_EQ(events().rowCount(), 0);  // shown once logging stops
    ASSERT_TRUE(driver.click(page, StopLogging));
    // Stopping also gives the camera's slot back, so the row returns to Available and has to be
    // selected again before another run.
    EXPECT_EQ(devices().rowData(0), CLoggerDlgPage::Available);
    ASSERT_EQ(events().rowCount(), 30);
    EXPECT_EQ(events().cell(0, 0), "READ");
    EXPECT_EQ(events().cell(0, 2), "0x0400");
    EXPECT_EQ(events().rowTextColour(0), 0x640000u);
    EXPECT_EQ(events().cell(1, 0), "WRITE");
    EXPECT_EQ(events().rowTextColour(1), 0xFF0000u);
    EXPECT_EQ(events().cell(2, 0), "RDBLOCK");
    // For a block read this column holds the number of quadlets, not a value; the peer asks for 2.
    EXPECT_EQ(events().cell(2, 3), "2");

    // Sorting by kind keeps equal kinds in ring order; Reset Event Sort brings ring order back.
    ASSERT_TRUE(driver.clickListHeader(page, EventList, 0));
    // Ten READ rows come first (0 to 9), then ten RDBLOCK (10 to 19), then ten WRITE (20 to 29).
    // By spelling RDBLOCK would precede READ, so the order comes from the kind itself and not from
    // its text.
    EXPECT_EQ(events().cell(9, 0), "READ");
    EXPECT_EQ(events().cell(10, 0), "RDBLOCK");
    EXPECT_EQ(events().cell(20, 0), "WRITE");
    ASSERT_TRUE(driver.click(page, ResetEventSort));
    // Row 1 is a write again, as the peer sent it. The row clicked next relies on this restored
    // order.
    EXPECT_EQ(events().cell(1, 0), "WRITE");

    ASSERT_TRUE(driver.clickListRow(page, EventList, 0));
    EXPECT_EQ(text(DetailFirstLeft), "Serial#: " + std::to_string(kSerial));
    EXPECT_EQ(text(DetailSecondLeft), "Register: 0x0400");
    EXPECT_EQ(text(DetailSecondRight), "Error: Success");
    EXPECT_FALSE(page.item(ErrorDetails)->isVisible());
    ASSERT_TRUE(driver.click(page, RegOffsets));
    // The same record with the full address: 0xF0F00000 + 0x400. The rows are rewritten in place,
    // without logging again.
    EXPECT_EQ(events().cell(0, 2), "0xF0F00400");

    // Unchecking a filter after logging only hides.
    ASSERT_TRUE(driver.click(page, FilterReads));
    // Both READ and RDBLOCK rows disappear, leaving the ten writes. The counter keeps 20 because
    // the ring still holds the records.
    EXPECT_EQ(events().rowCount(), 10);
    EXPECT_EQ(text(CountReads), "20");

    // ZYN_TEST_TMP has to be set for this test, as the path is built straight from it.
    const std::string path = std::string(std::getenv("ZYN_TEST_TMP")) + "/pagelog.csv";
    // The answer is queued before the click, because the file question is asked while the click is
    // being handled.
    driver.answerFile(path);
    ASSERT_TRUE(driver.click(page, SaveLog));
    ASSERT_EQ(driver.fileRequests().size(), 1u);
    EXPECT_EQ(driver.fileRequests()[0].defaultName, "ZYNMessageLog.csv");
    EXPECT_EQ(driver.fileRequests()[0].defaultExtension, "csv");
    const auto rows = pagestest::parseCsv(pagestest::readFile(path));
    // One heading row plus the ten writes still shown: the saved file follows the current filter,
    // not the whole ring.
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[1][0], "WRITE");
    // The comma and the quotes inside the name must come back unchanged, which shows that the
    // writer quotes and escapes the field.
    EXPECT_EQ(rows[1][1], "Peer, camera \"one\"");
    EXPECT_EQ(rows[1][2], std::to_string(kSerial));
    EXPECT_EQ(rows[1][5], "0xF0F00800");
    EXPECT_EQ(rows[1][6], "BRIGHTNESS");
    EXPECT_EQ(rows[1][9], "Success");

    ASSERT_TRUE(driver.click(page, ClearMessages));
    EXPECT_EQ(events().rowCount(), 0);
    // Clearing empties the ring as well as the list, unlike a filter, which leaves the counters
    // alone.
    EXPECT_EQ(text(CountTotal), "0");
}

TEST_F(LoggerPage, WritesUncheckedBeforeStartAreDroppedAtReceipt) {
    listenToCamera();
    // Unticked before logging starts, so it decides what enters the ring. The same box clicked
    // after logging merely changes what is shown.
    ASSERT_TRUE(driver.click(page, FilterWrites));
    ASSERT_TRUE(driver.click(page, StartLogging));
    traffic("traffic", 30);
    // 30 transfers less the ten writes.
    waitForTotal(20);
    // The wait above returns the moment 20 records are in, so a write that slipped through could
    // still be on its way. The pause gives it time to show up.
    std::this_thread::sleep_for(50ms);
    driver.drain();
    EXPECT_EQ(text(CountWrites), "0");
    ASSERT_TRUE(driver.click(page, StopLogging));
    // Ticking the box again brings nothing back: the writes were not kept, so the list stays at 20
    // rows.
    ASSERT_TRUE(driver.click(page, FilterWrites));
    EXPECT_EQ(events().rowCount(), 20);
}

TEST_F(LoggerPage, RingOfThreeShowsTheNewestThreeOldestFirst) {
    ASSERT_TRUE(driver.type(page, MessageLimit, "3"));
    // Typing alone does not change the ring; the button applies the limit.
    ASSERT_TRUE(driver.click(page, ResetLimit));
    EXPECT_EQ(text(MessageLimit), "3");
    EXPECT_EQ(text(RingSize), "0 Mb");
    listenToCamera();
    ASSERT_TRUE(driver.click(page, StartLogging));
    traffic("flood", 5);  // READ records with values 0 to 4
    const auto end = std::chrono::steady_clock::now() + 10s;
    // The counters describe what the ring holds, so with five records sent they stop at 3 and
    // waiting for 5 would time out.
    while (page.ring().counters()[MessageLogRing::Reads] < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    // Reads reaches 3 with the third record already. The pause lets the fourth and fifth arrive
    // and push out the oldest two.
    std::this_thread::sleep_for(100ms);
    driver.drain();
    EXPECT_EQ(text(CountTotal), "3");
    EXPECT_EQ(text(CountReads), "3");
    ASSERT_TRUE(driver.click(page, StopLogging));
    ASSERT_EQ(events().rowCount(), 3);
    // Values 0 to 4 pass through three places: 3 replaces 0 and 4 replaces 1, which leaves 2, 3
    // and 4. The list starts at the oldest survivor, not at the first place in the ring.
    EXPECT_EQ(events().cell(0, 3), "0x00000002");
    EXPECT_EQ(events().cell(1, 3), "0x00000003");
    EXPECT_EQ(events().cell(2, 3), "0x00000004");

    // The limit never goes below 1 nor above 500000.
    ASSERT_TRUE(driver.type(page, MessageLimit, "0"));
    ASSERT_TRUE(driver.click(page, ResetLimit));
    EXPECT_EQ(text(MessageLimit), "1");
    // Applying a limit also empties the ring, so the three records from before are gone.
    EXPECT_EQ(text(CountTotal), "0");
    EXPECT_EQ(events().rowCount(), 0);
    ASSERT_TRUE(driver.type(page, MessageLimit, "900000"));
    ASSERT_TRUE(driver.click(page, ResetLimit));
    EXPECT_EQ(text(MessageLimit), "500000");
    EXPECT_EQ(text(RingSize), "212 Mb");
}

TEST_F(LoggerPage, ACameraAnotherListenerHoldsIsShownUnavailable) {
    coretest::PeerProcess other({ZYN_LOGPEER, "hold", std::to_string(kSerial)});
    // The peer prints READY after it has taken the slot, so waiting for the line makes sure that
    // the click below meets an occupied one.
    ASSERT_EQ(other.line().value_or(""), "READY");
    // The click tries to take the slot and is turned down. The row is then marked and must not
    // stay selected.
    ASSERT_TRUE(driver.clickListRow(page, DeviceList, 0));
    EXPECT_EQ(devices().rowData(0), CLoggerDlgPage::Unavailable);
    EXPECT_FALSE(devices().isSelected(0));
    EXPECT_EQ(devices().rowTextColour(0), CLoggerDlgPage::kUnavailableColour);
    // End of input is the peer's signal to close its slot. Waiting for it to exit ensures that the
    // slot is free before the devices are refreshed.
    other.closeInput();
    other.wait();
    ASSERT_TRUE(driver.click(page, RefreshDevices));
    EXPECT_EQ(devices().rowData(0), CLoggerDlgPage::Available);
    EXPECT_EQ(devices().rowTextColour(0), 0u);
    // Selected but not logging, this page holds the slot: another listener is refused.
    listenToCamera();
    coretest::PeerProcess later({ZYN_LOGPEER, "hold", std::to_string(kSerial)});
    // The peer adds an error number after REFUSED, so just the start of the line is compared.
    EXPECT_EQ(later.line().value_or("").rfind("REFUSED", 0), 0u);
}

TEST_F(LoggerPage, WithoutCamerasOnlyBusRecordsAreLogged) {
    // Starting without a selected camera asks for confirmation first. The answer has to be waiting
    // before the click, and the question's text is checked along with it.
    driver.answer(toolkit::Answer::Ok, CLoggerDlgPage::kOnlyBusText);
    ASSERT_TRUE(driver.click(page, StartLogging));
    ASSERT_EQ(driver.questions().size(), 1u);
    ASSERT_TRUE(bus.unplug(kSerial));  // removal, reset
    ASSERT_TRUE(bus.replug(kSerial));  // reset, arrival
    ASSERT_TRUE(bus.injectBusError(kSerial, 17));
    // Unplugging gives two records, replugging two more and the injected error one, which makes
    // five.
    waitForTotal(5);
    EXPECT_EQ(text(CountRemovals), "1");
    EXPECT_EQ(text(CountResets), "2");
    EXPECT_EQ(text(CountArrivals), "1");
    EXPECT_EQ(text(CountErrors), "1");
    ASSERT_TRUE(driver.click(page, StopLogging));
    ASSERT_EQ(events().rowCount(), 5);
    EXPECT_EQ(events().cell(0, 0), "REMOVAL");
    EXPECT_EQ(events().cell(0, 1), std::to_string(kSerial));
    EXPECT_EQ(events().rowTextColour(0), 0xFF3EBFu);
    EXPECT_EQ(events().cell(4, 0), "ERROR");
    // An error record puts its code in this column, where a read or write shows its value.
    EXPECT_EQ(events().cell(4, 3), "17");

    ASSERT_TRUE(driver.clickListRow(page, EventList, 4));
    EXPECT_EQ(text(DetailFirstRight), "Error Code: 17");
    // The details button belongs to error rows. Selecting the reset in row 1 further down hides it
    // again.
    ASSERT_TRUE(page.item(ErrorDetails)->isVisible());
    driver.answer(toolkit::Answer::Ok, "For asynchronous request and response packets");
    ASSERT_TRUE(driver.click(page, ErrorDetails));
    // The question about logging bus records alone is still first in the list, so the newest entry
    // is the one to look at.
    EXPECT_EQ(driver.questions().back().title, "Bus Error");
    ASSERT_TRUE(driver.clickListRow(page, EventList, 1));
    EXPECT_FALSE(page.item(ErrorDetails)->isVisible());
    // A bus reset concerns no single camera, so the detail names the bus where other records give
    // a serial number.
    EXPECT_EQ(text(DetailFirstLeft), "Bus: 0");
}

TEST_F(LoggerPage, ClosingTheWindowWhileLoggingEndsTheReaders) {
    listenToCamera();
    ASSERT_TRUE(driver.click(page, StartLogging));
    // A long unpaced run, so that the window is likely to close while records are still coming in.
    coretest::PeerProcess peer({ZYN_LOGPEER, "flood", std::to_string(kSerial), "20000"});
    std::this_thread::sleep_for(5ms);
    // Closing without StopLogging must end the logging and give up the slot by itself.
    sheet.destroy();
    driver.drain();
    EXPECT_FALSE(page.logging());
    // The slot is free again for others.
    coretest::PeerProcess later({ZYN_LOGPEER, "hold", std::to_string(kSerial)});
    // A slot still held by this page would make the peer answer REFUSED.
    EXPECT_EQ(later.line().value_or(""), "READY");
}

TEST_F(LoggerPage, BusChangesRefillTheDeviceList) {
    // Through the core's delivery thread: the unplugged camera leaves the list.
    ASSERT_TRUE(bus.unplug(kSerial));
    // The removal reaches the page through another thread and a posted message, so the list is
    // polled for up to about a second (200 rounds of 5 ms) instead of being checked at once.
    for (int i = 0; i < 200 && devices().rowCount() > 0; ++i) {
        std::this_thread::sleep_for(5ms);
        driver.drain();
    }
    EXPECT_EQ(devices().rowCount(), 0);
    ASSERT_TRUE(bus.replug(kSerial));
    for (int i = 0; i < 200 && devices().rowCount() == 0; ++i) {
        std::this_thread::sleep_for(5ms);
        driver.drain();
    }
    ASSERT_EQ(devices().rowCount(), 1);
    // A late refill would overwrite the "stale" marker set below and make the ignored calls look
    // as if they had been answered.
    std::this_thread::sleep_for(200ms);  // the replug's later messages
    driver.drain();

    // The relay answers codes 2 to 4 for listed pages only.
    devices().setCell(0, 0, "stale");
    // Code 1 is outside the answered range, and the next call passes an address that was not
    // registered as a page. Neither may cause a refill, so the marker has to survive both.
    BusCallbackRelay::relay(&page, 1, 0);
    BusCallbackRelay::relay(reinterpret_cast<void*>(&driver), VistrelBusMessageDeviceArrival, 0);
    driver.drain();
    EXPECT_EQ(devices().cell(0, 0), "stale");
    BusCallbackRelay::relay(&page, VistrelBusMessageDeviceArrival, 0);
    driver.drain();
    // A refill rewrites the row, so the marker disappearing proves that this call got through.
    EXPECT_NE(devices().cell(0, 0), "stale");
}

// A window that counts the relay's messages and takes each one as the pages do.
class RelayListener : public toolkit::Window {
  public:
    static constexpr unsigned kMessage = 0x7F01;
    RelayListener() : Window(toolkit::DialogTemplate(9001, "Relay", {60, 40})) {}
    int received = 0;

  protected:
    std::intptr_t onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override {
        // Everything but the relay's message goes to the base window, which still needs it for its
        // own work.
        if (message != kMessage) return Window::onMessage(message, wParam, lParam);
        // Tells the relay that the pending message has been handled. Without this call later
        // events would post nothing, and the final count of 2 would not be reached.
        BusCallbackRelay::taken(this);
        ++received;
        return 0;
    }
};

// A bus that resets many times a second must not bury the window thread in one refill per reset: a
// burst posts one message, and a message after the page took it posts again.
TEST(BusCallbackRelayBurst, PostsOneMessageUntilThePageTakesIt) {
    toolkit::TestDriver driver;
    RelayListener window;
    // The window has to exist before its message target is handed to the relay.
    ASSERT_TRUE(window.create());
    // The mask has one bit per message code. Resets and arrivals are asked for; removals are not,
    // which the later check relies on.
    BusCallbackRelay::add(&window, window.messageTarget(), RelayListener::kMessage,
                          1u << VistrelBusMessageBusReset | 1u << VistrelBusMessageDeviceArrival);
    // Calls from a second thread, as bus callbacks do, while this thread handles no messages.
    std::thread delivery([&] {
        for (int i = 0; i < 500; ++i) {
            BusCallbackRelay::relay(&window, VistrelBusMessageBusReset, 0);
            BusCallbackRelay::relay(&window, VistrelBusMessageDeviceArrival, 0);
        }
    });
    // Joined before draining, so nothing is taken during the burst. That makes the count exact:
    // 1000 calls with two different codes collapse into one message.
    delivery.join();
    driver.drain();
    EXPECT_EQ(window.received, 1);
    BusCallbackRelay::relay(&window, VistrelBusMessageDeviceRemoval, 0);  // not asked for
    driver.drain();
    EXPECT_EQ(window.received, 1);
    // The first message has been taken by now, so a new event posts again instead of being merged
    // into the old one.
    BusCallbackRelay::relay(&window, VistrelBusMessageBusReset, 0);
    driver.drain();
    EXPECT_EQ(window.received, 2);
    // Taken off the relay's list before the window goes, so that no event can be posted to a
    // window that is gone.
    BusCallbackRelay::remove(&window);
    window.destroy();
}

// The bus error texts, as the "Bus Error" box shows them: one table for the core's operation and for
// the page that asks it.
constexpr const char* kBusErrorTexts[] = {
    /* 0 */ "No event status.",
    /* 1 */ "reserved",
    /* 2 */ "The received data length was greater than the buffer\u2019s data_length.",
    /* 3 */ "A subaction gap was detected before an ack arrived or the received ack had a parity error.",
    /* 4 */ "Underrun on the corresponding FIFO. The packet was truncated.",
    /* 5 */ "A receive FIFO overflowed during the reception of an isochronous packet.",
    /* 6 */ "An unrecoverable error occurred while the Host Controller was reading a descriptor block.",
    /* 7 */
    "An error occurred while the Host Controller was attempting to read from host memory in the data stage "
    "of descriptor processing.",
    /* 8 */
    "An error occurred while the Host Controller was attempting to write to host memory either in the data "
    "stage of descriptor processing (AR, IR), or when processing a single 16-bit host memory write (IT).",
    /* 9 */ "Identifies a PHY packet in the receive buffer as being the synthesized bus reset packet.",
    /* 10 */
    "Indicates that the asynchronous transmit response packet expired and was not transmitted, or that an IT "
    "DMA context experienced a skip processing overflow",
    /* 11 */ "A bad tCode is associated with this packet. The packet was flushed.",
    /* 12 */ "reserved",
    /* 13 */ "reserved",
    /* 14 */
    "An error condition has occurred that cannot be represented by any other event codes defined herein.",
    /* 15 */
    "Sent by the link side of the output FIFO when asynchronous packets are being flushed due to a bus "
    "reset.",
    /* 16 */ "for definition by future 1394 standards.",
    /* 17 */
    "For asynchronous request and response packets, this event indicates the destination node has "
    "successfully accepted the packet. If the packet was a request subaction, the destination node has "
    "successfully completed the transaction and no response subaction shall follow. The event code for "
    "transmitted or received PHY, isochronous, asynchronous stream and broadcast packets, none of which "
    "yield a 1394 ack code, shall be set by hardware to ack_complete unless an event occurs.",
    /* 18 */
    "The destination node has successfully accepted the packet. If the packet was a request subaction, a "
    "response subaction should follow at a later time. This code is not returned for a response subaction.",
    /* 19 */ "for definition by future 1394 standards.",
    /* 20 */
    "The packet could not be accepted after max ATRetries (see section 5.4) attempts, and the last ack "
    "received was ack_busy_X.",
    /* 21 */
    "The packet could not be accepted after max ATRetries (see section 5.4) attempts, and the last ack "
    "received was ack_busy_A.",
    /* 22 */
    "The packet could not be accepted after max AT Retries (see section 5.4) attempts, and the last ack "
    "received was ack_busy_B.",
    /* 23 */ "for definition by future 1394 standards.",
    /* 24 */ "for definition by future 1394 standards.",
    /* 25 */ "for definition by future 1394 standards.",
    /* 26 */ "for definition by future 1394 standards.",
    /* 27 */
    "The destination node could not accept the packet because the link and higher layers are in a suspended "
    "state.",
    /* 28 */ "for definition by future 1394 standards.",
    /* 29 */
    "An AT context received an ack_data_error, or an IR context in packet-per-buffer mode detected a data "
    "field CRC or data_length error.",
    /* 30 */
    "A field in the request packet header was set to an unsupported or incorrect value, or an invalid "
    "transaction was attempted (e.g., a write to a read-only address).",
    /* 31 */ "for definition by future 1394 standards.",
};

TEST(LoggerPageTexts, BusErrorTextsOfTheCoreAndOfThePageAreTheTable) {
    // Runs past the end of the table: codes 0 to 31 are its entries, 32 is a case of its own, and
    // 33 and 34 are the first ones reported as invalid.
    for (std::uint32_t code = 0; code < 35; ++code) {
        // Adds the code to a failure message; without it a mismatch in the loop would not say
        // which entry was wrong.
        SCOPED_TRACE(code);
        const char* want = code < 32 ? kBusErrorTexts[code] : code == 32 ? "" : "Invalid Error Code";
        EXPECT_STREQ(busEventErrorText(code), want);
        EXPECT_STREQ(CLoggerDlgPage::busEventErrorTextOf(code), want);
    }
    // The largest 32-bit value, which would be -1 as a signed number, must be treated as too large
    // and not used as an index.
    EXPECT_STREQ(CLoggerDlgPage::busEventErrorTextOf(0xFFFFFFFF), "Invalid Error Code");
}

}  // namespace
