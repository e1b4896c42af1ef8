#include "ui/pages/loggerdlgpage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resources/dialogs/dialogs.h"
#include "ui/pages/buscallbackrelay.h"
#include "ui/pages/messagelogtext.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/filedialog.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/messagetarget.h"
#include "ui/toolkit/services.h"

#pragma weak vistrelEnumerateCameras
#pragma weak vistrelRegisterBusCallback
#pragma weak vistrelUnregisterBusCallback
#pragma weak vistrelGetBusEventErrorText

using namespace dialogs::logger;
using settings::coreCall;
using toolkit::Command;
using toolkit::Notify;

namespace {

// Ties a filter check box to the record kind it lets through; setting up, reading the filters and
// routing the clicks all walk this one table.
struct FilterBox {
    int box;
    MessageLogRing::Counter counter;
};
constexpr FilterBox kFilterBoxes[] = {
    {FilterReads, MessageLogRing::Reads},       {FilterWrites, MessageLogRing::Writes},
    {FilterResets, MessageLogRing::Resets},     {FilterArrivals, MessageLogRing::Arrivals},
    {FilterRemovals, MessageLogRing::Removals}, {FilterErrors, MessageLogRing::Errors},
    {FilterImages, MessageLogRing::Images},
};
// Indexed by counter number in showCounters, so the order here must follow the ring's counters,
// with the total first.
constexpr int kCounterEdits[MessageLogRing::CounterCount] = {
    CountTotal, CountReads, CountWrites, CountResets, CountArrivals, CountRemovals, CountErrors, CountImages};
// What Start Logging disables and Stop Logging enables again.
constexpr int kIdleControls[] = {FilterReads,   FilterWrites, FilterResets, FilterArrivals, FilterRemovals,
                                 FilterErrors,  FilterImages, RegOffsets,   ResetLimit,     SaveLog,
                                 ClearMessages, MessageLimit, EventList,    ResetEventSort};
constexpr int kDetailEdits[] = {DetailFirstLeft, DetailFirstRight, DetailSecondLeft, DetailSecondRight,
                                DetailThird};
constexpr const char* kCsvFilter = "CSV (Comma delimited)(*.csv)|*.csv|All Files (*.*)|*.*||";

}  // namespace

CLoggerDlgPage::CLoggerDlgPage() : GuiLibPropPage(dialogs::kLoggerPage) {
    setHelpPageName(kHelpTopic);
    route(StartLogging, Notify::Clicked, [this](const Command&) { startLogging(); });
    route(StopLogging, Notify::Clicked, [this](const Command&) { stopLogging(); });
    route(ClearMessages, Notify::Clicked, [this](const Command&) { clearMessages(); });
    route(SaveLog, Notify::Clicked, [this](const Command&) { saveLog(); });
    // Probing changes the state stored with the rows, so the colours are drawn after it.
    route(RefreshDevices, Notify::Clicked, [this](const Command&) {
        probeAndListen();
        drawDeviceRows();
    });
    route(ResetLimit, Notify::Clicked, [this](const Command&) { resetLimit(); });
    // A rebuild inserts the rows in snapshot order again, which undoes any column sort.
    route(ResetEventSort, Notify::Clicked, [this](const Command&) { rebuildEventList(); });
    route(ErrorDetails, Notify::Clicked, [this](const Command&) {
        toolkit::Services::messageBox().ask(nullptr,
                                            toolkit::Question(busEventErrorTextOf(errorCode_), "Bus Error"));
    });
    for (const FilterBox& f : kFilterBoxes)
        route(f.box, Notify::Clicked, [this](const Command&) { rebuildEventList(); });
    route(RegOffsets, Notify::Clicked, [this](const Command&) { rebuildEventList(); });
    route(DeviceList, Notify::ItemClicked, [this](const Command&) { probeAndListen(); });
    route(EventList, Notify::SelectionChanged, [this](const Command&) { showDetails(); });
    route(EventList, Notify::HeaderClicked, [this](const Command& c) { sortBy(c.column); });
}

CLoggerDlgPage::~CLoggerDlgPage() {
    // A page freed with its window still up: no callback may reach it, and no reader its ring.
    BusCallbackRelay::remove(this);
    // onDestroy clears the flag after unregistering, so a page whose window went first does not
    // unregister twice.
    if (callbackRegistered_) coreCall(vistrelUnregisterBusCallback, camera_, &BusCallbackRelay::relay);
    reader_.reset();
}

// The function is a weak symbol and is null when the loaded library does not provide it, hence the
// test before the call.
const char* CLoggerDlgPage::busEventErrorTextOf(std::uint32_t code) {
    return vistrelGetBusEventErrorText ? vistrelGetBusEventErrorText(code) : "Invalid Error Code";
}

void CLoggerDlgPage::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.integer(MessageLimit, limit_);
}

// A missing box counts as unchecked, which gives the short form of the offsets.
bool CLoggerDlgPage::fullOffsets() const {
    const toolkit::Control* box = item(RegOffsets);
    return box && box->isChecked();
}

bool CLoggerDlgPage::onInitDialog() {
    logging_ = false;
    item(ErrorDetails)->setVisible(false);
    target_ = messageTarget();
    std::shared_ptr<toolkit::MessageTarget> target = target_;
    reader_ =
        std::make_unique<MessageLogReader>(ring_, filter_, [target] { target->post(kCountersMessage); });

    for (const FilterBox& f : kFilterBoxes) {
        item(f.box)->setChecked(true);
        filter_.set(f.counter, true);
    }
    item(RegOffsets)->setChecked(false);

    toolkit::ListView* events = listView(EventList);
    // Columns that share the area inside the frame: an empty list needs no horizontal scroll bar.
    const int eventWidth = events->clientWidth() / 4;
    for (const char* title : {"Event", "Serial#", "Param", "Value"})
        events->insertColumn(events->columnCount(), title, eventWidth);
    toolkit::ListView* devices = listView(DeviceList);
    const int deviceWidth = devices->clientWidth() / 5;
    for (const char* title : {"Device", "Serial#", "Resolution", "Color", "Bus/Node"})
        devices->insertColumn(devices->columnCount(), title, deviceWidth);

    BusCallbackRelay::add(this, target_, kDevicesMessage,
                          1u << VistrelBusMessageBusReset | 1u << VistrelBusMessageDeviceArrival |
                              1u << VistrelBusMessageDeviceRemoval);
    callbackRegistered_ = coreCall(vistrelRegisterBusCallback, camera_, &BusCallbackRelay::relay,
                                   static_cast<void*>(this)) == VistrelOk;

    fillDeviceList();
    for (int row = 0; row < devices->rowCount(); ++row) devices->setSelected(row, false);
    drawDeviceRows();

    limit_ = ring_.resetLimit(limit_);
    showCounters();
    item(StopLogging)->setEnabled(false);
    updateData(false);
    char size[32];
    std::snprintf(size, sizeof size, "%d Mb", ring_.megabytes());
    item(RingSize)->setText(size);
    return true;
}

// Takes the page apart in the reverse direction: events are cut off first, then logging ends, then
// the reader goes and the records are dropped. The base class comes last because the steps before
// it still use the window's controls.
void CLoggerDlgPage::onDestroy() {
    BusCallbackRelay::remove(this);
    if (callbackRegistered_) coreCall(vistrelUnregisterBusCallback, camera_, &BusCallbackRelay::relay);
    callbackRegistered_ = false;
    // stopLogging writes to controls, so it is skipped when the window no longer exists; clearing
    // the flag below covers that case.
    if (logging_ && exists()) stopLogging();
    logging_ = false;
    // The readers end before the slots close and before the ring can go.
    reader_.reset();
    ring_.clear();
    shown_.clear();
    // With logging_ false and the ring cleared, this empties the list, so no row is left pointing
    // into the cleared shown_.
    if (exists()) rebuildEventList();
    GuiLibPropPage::onDestroy();
}

std::intptr_t CLoggerDlgPage::onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) {
    if (message == kCountersMessage) {
        if (reader_) reader_->acknowledge();  // records after this point notify again
        showCounters();
        return 0;
    }
    if (message == kDevicesMessage) {
        BusCallbackRelay::taken(this);
        fillDeviceList();
        drawDeviceRows();
        return 0;
    }
    return GuiLibPropPage::onMessage(message, wParam, lParam);
}

// Can be called with the window gone, in which case it does nothing. The lost count belongs to the
// reader and is shown as 0 when there is none.
void CLoggerDlgPage::showCounters() {
    if (!exists()) return;
    const MessageLogRing::Counters c = ring_.counters();
    for (int k = 0; k < MessageLogRing::CounterCount; ++k)
        item(kCounterEdits[k])->setText(std::to_string(c[k]));
    item(CountLost)->setText(std::to_string(reader_ ? reader_->dropped() : 0));
}

// Enumerates the cameras again and rebuilds the rows, carrying state and selection over from the
// old ones. A camera that is gone loses its row, and a failed enumeration leaves the list empty.
void CLoggerDlgPage::fillDeviceList() {
    toolkit::ListView* list = listView(DeviceList);
    if (!list) return;
    // The serial number is the key because row numbers shift when a camera is added or removed.
    struct Remembered {
        std::string serial;
        std::uintptr_t state;
        bool selected;
    };
    std::vector<Remembered> before;
    before.reserve(static_cast<std::size_t>(list->rowCount()));
    for (int row = 0; row < list->rowCount(); ++row)
        before.push_back({list->cell(row, 1), list->rowData(row), list->isSelected(row)});

    std::vector<CameraInfo> cameras(kMaxCameras);
    // Passes the array's capacity in and receives the number of cameras.
    std::uint32_t count = kMaxCameras;
    if (coreCall(vistrelEnumerateCameras, cameras.data(), &count) != VistrelOk) count = 0;
    // The reported count may exceed the capacity passed in; the limit keeps the loop inside the
    // array.
    cameraCount_ = std::min(count, kMaxCameras);
    list->clear();
    for (std::uint32_t i = 0; i < cameraCount_; ++i) {
        const CameraInfo& info = cameras[i];
        const int row = list->insertRow(list->rowCount(), info.modelName);
        const std::string serial = std::to_string(info.serialNumber);
        list->setCell(row, 1, serial);
        list->setCell(row, 2, info.sensorResolution);
        list->setCell(row, 3, info.isColor ? "Color" : "B/W");
        char busNode[32];
        std::snprintf(busNode, sizeof busNode, "%d/%d", info.busIndex, static_cast<int>(info.nodeNumber));
        list->setCell(row, 4, busNode);
        // The default for a camera not seen before; a match on the serial number below replaces it
        // with the remembered state.
        list->setRowData(row, Available);
        list->setSelected(row, false);
        for (const Remembered& r : before)
            if (r.serial == serial) {
                list->setRowData(row, r.state);
                list->setSelected(row, r.selected);
            }
    }
    for (int column = 0; column < list->columnCount(); ++column) list->autoSizeColumn(column);
}

// Derives the text colour from the stored state, so it has to run after anything that changes row
// data. Available and Listening rows share the normal colour 0.
void CLoggerDlgPage::drawDeviceRows() {
    toolkit::ListView* list = listView(DeviceList);
    if (!list) return;
    for (int row = 0; row < list->rowCount(); ++row)
        list->setRowTextColour(row, list->rowData(row) == Unavailable ? kUnavailableColour : 0);
}

// Brings the slots in line with the selection in two passes: the first marks which cameras can be
// listened to and deselects the others, the second takes a slot for the rows still selected. It
// does nothing before the reader exists.
void CLoggerDlgPage::probeAndListen() {
    toolkit::ListView* list = listView(DeviceList);
    if (!list || !reader_) return;
    // Stop listening: readers first, then their slots.
    reader_->releaseSlots();
    // Reads back the decimal text that fillDeviceList put in the serial column, so that column's
    // format must stay a plain number.
    auto serialOf = [&](int row) {
        return static_cast<std::uint32_t>(std::strtoul(list->cell(row, 1).c_str(), nullptr, 10));
    };
    for (int row = 0; row < list->rowCount(); ++row) {
        if (reader_->slotAvailable(serialOf(row))) {
            list->setRowData(row, Available);
        } else {
            list->setRowData(row, Unavailable);
            list->setSelected(row, false);
        }
    }
    for (int row : list->selectedRows()) {
        // Another user can take the slot between the two passes, so the result is checked here
        // even though the first pass found it free.
        if (reader_->holdSlot(serialOf(row))) {
            list->setRowData(row, Listening);
        } else {
            list->setRowData(row, Unavailable);
            list->setSelected(row, false);
        }
    }
    // Outside a log the slots are just held; the readers start when logging begins and calls this
    // method again.
    if (logging_) reader_->startCameraReaders();
    drawDeviceRows();
}

// Start and Stop are never enabled together, and the filter and limit controls are locked while
// records come in.
void CLoggerDlgPage::setLoggingControls(bool logging) {
    for (int id : kIdleControls) item(id)->setEnabled(!logging);
    item(StartLogging)->setEnabled(!logging);
    item(StopLogging)->setEnabled(logging);
}

void CLoggerDlgPage::clearDetails() {
    for (int id : kDetailEdits) item(id)->setText("");
    item(ErrorDetails)->setVisible(false);
}

// The old rows and their snapshot go first, then the filters are read, and the readers start last,
// so the first record already meets the chosen filter.
void CLoggerDlgPage::startLogging() {
    if (logging_ || !reader_) return;
    setLoggingControls(true);
    listView(EventList)->clear();
    shown_.clear();
    clearDetails();
    filtersFromBoxes();
    // Must be set before probeAndListen, which starts the camera readers only when it sees this
    // flag.
    logging_ = true;
    // The notice appears when the bus reader did start but no camera is selected; a failed start
    // gives no such message.
    if (reader_->startBusReader() && listView(DeviceList)->selectedRows().empty())
        toolkit::Services::messageBox().ask(widget(), toolkit::Question(kOnlyBusText));
    probeAndListen();
}

// Ends the readers before the list is rebuilt, so the snapshot holds the finished log.
void CLoggerDlgPage::stopLogging() {
    if (!reader_) return;
    // Cleared first because rebuildEventList returns early while it is set, and the list would
    // stay empty.
    logging_ = false;
    reader_->stopCameraReaders();
    reader_->stopBusReader();
    toolkit::ListView* list = listView(DeviceList);
    // Rows marked Unavailable keep their state; just those that were being listened to go back to
    // Available.
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->rowData(row) == Listening) list->setRowData(row, Available);
    setLoggingControls(false);
    showCounters();
    rebuildEventList();
}

void CLoggerDlgPage::filtersFromBoxes() {
    for (const FilterBox& f : kFilterBoxes) filter_.set(f.counter, item(f.box)->isChecked());
}

// Fills the list from a fresh snapshot, leaving out the kinds whose box is unchecked. It also
// serves as the way to apply a changed filter or offset format and to drop a sort order.
void CLoggerDlgPage::rebuildEventList() {
    toolkit::ListView* list = listView(EventList);
    if (!list) return;
    list->clear();
    clearDetails();
    filtersFromBoxes();
    if (logging_) return;  // the list stays empty while the readers fill the ring
    // A copy, so the rows and the details do not depend on what later happens to the ring.
    shown_ = ring_.snapshot();
    const bool full = fullOffsets();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const BusEventRecord& r = shown_[i];
        if (!filter_.accepts(r.kind)) continue;
        const auto columns = MessageLogText::columns(r, full);
        const int row = list->insertRow(list->rowCount(), columns[0]);
        for (int c = 1; c < 4; ++c) list->setCell(row, c, columns[static_cast<std::size_t>(c)]);
        // Stores the record's index in shown_, which differs from the row once something is
        // filtered out: with record 1 of 0 to 2 rejected, rows 0 and 1 carry 0 and 2. Details,
        // sorting and saving rely on this number.
        list->setRowData(row, i);
        list->setRowTextColour(row, MessageLogText::colour(r));
    }
    for (int column = 0; column < list->columnCount(); ++column) list->autoSizeColumn(column);
}

// The comparison receives row data, that is indices into shown_, and compares the records' keys
// and not the displayed text. Column numbers outside the four columns are ignored.
void CLoggerDlgPage::sortBy(int column) {
    toolkit::ListView* list = listView(EventList);
    if (!list || column < 0 || column > 3) return;
    list->sortRows([this, column](std::uintptr_t a, std::uintptr_t b) {
        return MessageLogText::sortKey(shown_[a], column) < MessageLogText::sortKey(shown_[b], column);
    });
}

// Clears the fields first, so a lost selection or an index beyond the snapshot leaves them empty.
void CLoggerDlgPage::showDetails() {
    clearDetails();
    toolkit::ListView* list = listView(EventList);
    const int row = list ? list->selectedRow() : -1;
    if (row < 0 || list->rowData(row) >= shown_.size()) return;
    const BusEventRecord& r = shown_[list->rowData(row)];
    const MessageLogText::Details d = MessageLogText::details(r, fullOffsets());
    for (std::size_t i = 0; i < d.lines.size(); ++i) item(kDetailEdits[i])->setText(d.lines[i]);
    toolkit::Control* third = item(DetailThird);
    const toolkit::Rect at = third->rect();
    // The third field is 100 wide when the error button is shown beside it and 257 otherwise. It
    // is set on each call because the previous record may have left the other width.
    third->setRect({at.left, at.top, at.left + (d.errorDetails ? 100 : 257), at.top + 20});
    if (d.errorDetails) {
        // Kept for the button's handler, which turns it into text when clicked; the device part of
        // the record is read just for records with error details.
        errorCode_ = r.body.device.errorCode;
        item(ErrorDetails)->setVisible(true);
    }
}

// Empties the ring before the counters and the list are redrawn from it.
void CLoggerDlgPage::clearMessages() {
    ring_.clear();
    showCounters();
    rebuildEventList();
}

// Reads the typed limit, lets the ring apply it and writes the accepted value back, since the two
// may differ. The size, the counters and the list are then redrawn from the ring.
void CLoggerDlgPage::resetLimit() {
    updateData(true);
    limit_ = ring_.resetLimit(limit_);
    updateData(false);
    char size[32];
    std::snprintf(size, sizeof size, "%d Mb", ring_.megabytes());
    item(RingSize)->setText(size);
    showCounters();
    rebuildEventList();
}

void CLoggerDlgPage::saveLog() {
    const toolkit::FileRequest request("", "csv", MessageLogText::kCsvFileName, kCsvFilter, true);
    const std::optional<std::string> path = toolkit::Services::fileDialog().saveFile(widget(), request);
    // No path means the dialog was cancelled, and nothing is written.
    if (!path) return;
    toolkit::ListView* list = listView(EventList);
    std::vector<const BusEventRecord*> rows;
    // Walks the rows and not shown_, so the file has the filtered records in the order on screen.
    // The pointers stay valid because shown_ is not changed before the write.
    for (int row = 0; row < list->rowCount(); ++row)
        if (list->rowData(row) < shown_.size()) rows.push_back(&shown_[list->rowData(row)]);
    MessageLogText::writeCsv(*path, rows, fullOffsets());  // silently nothing when it cannot be made
}
