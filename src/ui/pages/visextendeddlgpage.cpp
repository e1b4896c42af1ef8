/*
 * Reads and writes camera registers, either one at a time or as a block shown in an editable list.
 * The four byte edits hold the single register's value: composedValue joins them, and the float
 * field and the painted bits are derived from them. A register read, a typed float or a click on a
 * bit therefore just sets the edits, and their Changed route refreshes the rest. updateData
 * carries the offset, block start, count and broadcast flag between controls and members, so
 * register and block reads call updateData(true) first. writeBlock depends on an earlier
 * successful readBlock, which records the address and count it uses.
 */
#include "ui/pages/visextendeddlgpage.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/zyncamera.h"
#include "core/zyncameracontext.h"
#include "resources/dialogs/dialogs.h"
#include "ui/pages/quadletfloat.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/image.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/services.h"

using settings::CoreOps;

using namespace dialogs::registers;
using toolkit::Command;
using toolkit::Notify;

namespace {

// Most significant byte first. composedValue, setBytes and the bit rectangles all rely on this
// order.
constexpr int kByteIds[4] = {Byte0, Byte1, Byte2, Byte3};
// Dialog units; rectangle i lies under byte edit i.
constexpr toolkit::Rect kBitRectsDu[4] = {
    {12, 84, 52, 96}, {52, 84, 92, 96}, {92, 84, 132, 96}, {132, 84, 172, 96}};

// A byte edit's value, or false when its text is not hexadecimal.
bool parseByte(const std::string& text, unsigned& value) {
    // Scanning stops at the first character that is not a hex digit, and long input is not cut:
    // "123" gives 0x123. Callers reduce the result to its low eight bits.
    return std::sscanf(text.c_str(), "%X", &value) == 1;
}

std::string hex2(unsigned v) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", v & 0xFF);
    return text;
}

// The format must take exactly one int. Text beyond 511 characters is cut off.
std::string formatted(const char* format, int code) {
    char text[512];
    std::snprintf(text, sizeof text, format, code);
    return text;
}

}  // namespace

CVisExtendedDlgPage::CVisExtendedDlgPage()
    : GuiLibPropPage(dialogs::kRegistersPage), blockEditor_(*this, BlockList, CellEditor, 1) {
    setHelpPageName(kHelpTopic);
    route(GetRegister, Notify::Clicked, [this](const Command&) { getRegister(); });
    route(SetRegister, Notify::Clicked, [this](const Command&) { setRegister(); });
    route(Broadcast, Notify::Clicked, [this](const Command&) { updateData(true); });
    route(Offset, Notify::Changed, [this](const Command&) { showName(); });
    for (int id : kByteIds) {
        route(id, Notify::Changed, [this](const Command&) {
            showFloat();
            for (const toolkit::Rect& r : bitRects_) invalidate(r);
        });
    }
    // Taken when focus leaves, not at each keystroke: setting the bytes leads to showFloat, which
    // would rewrite the field under the user's typing.
    route(Float, Notify::KillFocus, [this](const Command&) { takeFloat(); });
    route(ReadBlock, Notify::Clicked, [this](const Command&) { readBlock(); });
    route(WriteBlock, Notify::Clicked, [this](const Command&) { writeBlock(); });
    route(BlockList, Notify::ItemClicked, [this](const Command&) { blockEditor_.beginEdit(); });
    route(BlockList, Notify::Scrolled, [this](const Command&) { blockEditor_.commit(); });
    route(CellEditor, Notify::KillFocus, [this](const Command&) { blockEditor_.commit(); });
    route(CellEditor, Notify::ReturnPressed, [this](const Command&) {
        blockEditor_.commit();
        if (toolkit::Control* l = item(BlockList)) l->setFocus();
    });
}

CVisExtendedDlgPage::~CVisExtendedDlgPage() = default;

// The byte edits and the float field are absent here, so updateData leaves them alone; they are
// read and set directly.
void CVisExtendedDlgPage::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.text(Offset, offsetText_);
    exchange.text(BlockStart, blockStartText_);
    exchange.integer(BlockCount, quadletCount_);
    exchange.check(Broadcast, broadcast_);
}

bool CVisExtendedDlgPage::onInitDialog() {
    updateData(false);
    if (toolkit::ListView* list = listView(BlockList)) {
        const int width = list->rect().width();
        list->showHorizontalScrollBar(false);
        list->insertColumn(0, "Register", (width - 20) / 2);
        list->insertColumn(1, "Value", width - (width - 20) / 2);
    }
    // Converted once to the page's own coordinates; onPaint and onMouse both use the result.
    for (int i = 0; i < 4; ++i) bitRects_[static_cast<std::size_t>(i)] = mapDialogRect(kBitRectsDu[i]);
    // The scratch image exists only to measure text, so its size is unimportant. The font must be
    // the one onPaint uses, or clicks would be matched to the wrong bits.
    toolkit::Image scratch(8, 8);
    toolkit::Painter measure(scratch);
    measure.setFont(bitFont_);
    bitTextExtent_ = measure.textExtent("00000000");
    showName();
    showFloat();
    return true;
}

// The added prefix makes plain digits hexadecimal: "1F20" gives 0x1F20, and empty text gives 0.
// Parsing in 64 bits lets a value that is too large be noticed and held at 0xFFFFFFFF instead of
// wrapping.
std::uint32_t CVisExtendedDlgPage::parseOffset(const std::string& text) {
    const std::string prefixed = "0x" + text;
    const unsigned long long value = std::strtoull(prefixed.c_str(), nullptr, 0);
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// An edit that is missing or does not parse counts as zero: "12", "34", "", "78" give 0x12340078.
std::uint32_t CVisExtendedDlgPage::composedValue() const {
    std::uint32_t value = 0;
    for (int id : kByteIds) {
        unsigned byte = 0;
        const toolkit::Control* edit = item(id);
        if (!edit || !parseByte(edit->text(), byte)) byte = 0;
        // A byte edit holds one byte; more digits must not spill into the neighbours.
        value = (value << 8) | (byte & 0xFF);
    }
    return value;
}

// readBlock adds this base to the typed start. getRegister and setRegister pass the typed offset
// to the core as it stands.
std::uint32_t CVisExtendedDlgPage::registerBase() const {
    // Block addresses are absolute: the camera's own command base, the standard one while unknown.
    if (camera_ && camera_->boundCamera()) {
        const std::uint32_t base = camera_->boundCamera()->reg().commandBase();
        if (base != ZYNCameraReg::kUnreadBase) return base;
    }
    return kIidcBase;
}

// A negative code means the format is a finished sentence and is shown unformatted; writeBlock
// passes -1 for this.
void CVisExtendedDlgPage::showError(const char* format, int code, bool warning) {
    toolkit::Services::messageBox().ask(
        widget(), toolkit::Question(code < 0 ? format : formatted(format, code), {}, toolkit::Buttons::Ok,
                                    warning ? toolkit::Icon::Warning : toolkit::Icon::Error));
}

// Shifts by 24, 16, 8 and 0, with hex2 keeping the low byte each time: 0x3F800000 fills the edits
// with "3F", "80", "00", "00".
void CVisExtendedDlgPage::setBytes(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        if (toolkit::Control* edit = item(kByteIds[i])) edit->setText(hex2(value >> (24 - 8 * i)));
    }
}

int CVisExtendedDlgPage::getRegister() {
    updateData(true);
    std::uint32_t value = 0;
    const VistrelResult result =
        settings::coreCall(&CoreOps::ReadRegister, camera_, parseOffset(offsetText_), &value);
    if (result != VistrelOk) {
        showError(kGetError, static_cast<int>(result));
        return static_cast<int>(result);
    }
    // Reached only after a successful read, so a failure leaves the former bytes in place.
    setBytes(value);
    updateData(false);
    return VistrelOk;
}

int CVisExtendedDlgPage::setRegister() {
    updateData(true);
    const VistrelResult result = settings::coreCall(&CoreOps::WriteRegister, camera_,
                                                    parseOffset(offsetText_), composedValue(), broadcast_);
    if (result != VistrelOk) showError(kSetError, static_cast<int>(result));
    return static_cast<int>(result);
}

void CVisExtendedDlgPage::showName() {
    toolkit::Control* offset = item(Offset);
    toolkit::Control* name = item(Name);
    if (!offset || !name) return;
    // Read from the control itself, because offsetText_ is not updated while the user types. Only
    // the low 16 bits select the name, so 10600 and 0600 show the same one.
    const std::string text = offset->text();
    name->setText(text.empty()
                      ? "Unknown"
                      : settings::registerName(static_cast<std::uint16_t>(parseOffset(text) & 0xFFFF)));
}

void CVisExtendedDlgPage::showFloat() {
    toolkit::Control* field = item(Float);
    if (!field) return;
    char text[64];
    std::snprintf(text, sizeof text, "%f", QuadletFloat::toDouble(composedValue()));
    field->setText(text);
}

void CVisExtendedDlgPage::takeFloat() {
    toolkit::Control* field = item(Float);
    if (!field) return;
    // Text that is not a number counts as 0.0.
    setBytes(QuadletFloat::fromDouble(std::strtod(field->text().c_str(), nullptr)));
}

void CVisExtendedDlgPage::onPaint(toolkit::Painter& painter) {
    painter.setFont(bitFont_);
    painter.setTransparentBackground(true);
    painter.setTextColour(toolkit::Colour::rgb(0, 0, 0));
    painter.setBrush(toolkit::Brush(toolkit::Brush::Style::Null));
    for (int i = 0; i < 4; ++i) {
        const toolkit::Rect& r = bitRects_[static_cast<std::size_t>(i)];
        // Neighbouring rectangles share an edge, so the inset of 2 on each side leaves a gap of 4
        // between frames.
        painter.rectangle({r.left + 2, r.top, r.right - 2, r.bottom});
        unsigned byte = 0;
        const toolkit::Control* edit = item(kByteIds[i]);
        // An edit that does not parse leaves its frame empty.
        if (!edit || !parseByte(edit->text(), byte)) continue;
        std::string bits;
        for (int b = 7; b >= 0; --b) bits += ((byte >> b) & 1) ? '1' : '0';
        painter.text(r, bits, toolkit::align::HCentre | toolkit::align::VCentre);
    }
}

void CVisExtendedDlgPage::onMouse(const toolkit::MouseEvent& event) {
    if (event.kind != toolkit::MouseEvent::Kind::Down || event.button != toolkit::MouseEvent::Button::Left)
        return;
    // The bits are drawn centred, so dx and dy are the margins around them. All four rectangles
    // are taken to be as large as the first.
    const int dx = (bitRects_[0].width() - bitTextExtent_.width) / 2;
    const int dy = (bitRects_[0].height() - bitTextExtent_.height) / 2;
    for (int i = 0; i < 4; ++i) {
        const toolkit::Rect& r = bitRects_[static_cast<std::size_t>(i)];
        if (!(event.x > r.left + dx && event.x < r.right - dx && event.y > r.top + dy &&
              event.y < r.bottom - dy)) {
            continue;
        }
        // With a width of 80 and text 64 wide, dx is 8 and a cell is 8 wide; a click 27 from the
        // left edge gives j = 2. The test on cell prevents a division by zero in very narrow
        // rectangles.
        const int cell = (r.right - r.left - 2 * dx) / 8;
        if (cell <= 0) return;
        const int j = (event.x - r.left - dx) / cell;
        // The rounded-down cell width can leave a remainder at the right, where j becomes 8: text
        // 66 wide has cells of 8 and two positions left over.
        if (j < 0 || j > 7) return;
        toolkit::Control* edit = item(kByteIds[i]);
        unsigned byte = 0;
        if (!edit || !parseByte(edit->text(), byte)) return;
        // Cell 0 is the leftmost and so bit 7. Clicking it turns "0F" into "8F".
        edit->setText(hex2(byte ^ (1u << (7 - j))));
        updateData(false);
        return;
    }
}

int CVisExtendedDlgPage::readBlock() {
    updateData(true);
    if (quadletCount_ <= 0) {
        quadletCount_ = 0;
        updateData(false);
        return VistrelOk;
    }
    // The limit bounds both the buffer and the request; the final updateData shows the reduced
    // count to the user.
    if (quadletCount_ > kMaxBlockQuadlets) quadletCount_ = kMaxBlockQuadlets;
    const std::uint32_t offset = parseOffset(blockStartText_);
    const std::uint32_t address = registerBase() + offset;  // wraps in 32 bits
    std::vector<std::uint32_t> values(static_cast<std::size_t>(quadletCount_));
    const VistrelResult result = settings::coreCall(&CoreOps::ReadRegisterBlock, camera_, address, kCsrHigh,
                                                    values.data(), static_cast<std::uint32_t>(quadletCount_));
    // The list, blockCount_ and blockAddress_ stay as they were, so a block read earlier can still
    // be written.
    if (result != VistrelOk) {
        quadletCount_ = 0;
        updateData(false);
        showError(kBlockReadError, static_cast<int>(result));
        return static_cast<int>(result);
    }
    // A cell edit still open is finished before its row is cleared away.
    blockEditor_.commit();
    // Kept apart from the entry fields, which the user may change after the read; writeBlock must
    // return the values to where they came from.
    blockCount_ = quadletCount_;
    blockAddress_ = address;
    if (toolkit::ListView* list = listView(BlockList)) {
        list->clear();
        char text[32];
        for (int i = 0; i < blockCount_; ++i) {
            // Shows offsets from the base, not absolute addresses, in steps of four bytes per
            // quadlet: a start of 600 lists 0x600, 0x604, 0x608.
            std::snprintf(text, sizeof text, "0x%X", offset + 4u * static_cast<std::uint32_t>(i));
            const int row = list->insertRow(i, text);
            // writeBlock scans for this same "0x" prefix, so the two formats must change together.
            std::snprintf(text, sizeof text, "0x%08X", values[static_cast<std::size_t>(i)]);
            list->setCell(row, 1, text);
        }
        const int width = (list->rect().width() - 20) / 2;
        list->setColumnWidth(0, width);
        list->setColumnWidth(1, width);
    }
    updateData(false);
    return VistrelOk;
}

int CVisExtendedDlgPage::writeBlock() {
    if (blockCount_ <= 0) return VistrelOk;
    toolkit::ListView* list = listView(BlockList);
    if (!list) return VistrelOk;
    // Brings a value still being typed into the list before the cells are read.
    blockEditor_.commit();
    std::vector<std::uint32_t> values;
    for (int row = 0; row < list->rowCount() && static_cast<int>(values.size()) < blockCount_; ++row) {
        unsigned value = 0;
        const std::string cell = list->cell(row, 1).substr(0, EditableList::kCellTextSize);
        // The prefix is required: "0x1F" gives 31, while "1F" is refused. Every cell is parsed
        // before the core is called, so one bad entry means that nothing is written.
        if (std::sscanf(cell.c_str(), "0x%X", &value) != 1) {
            showError(kInvalidEntry, -1, true);
            return VistrelInvalidArgument;
        }
        values.push_back(value);
    }
    if (values.empty()) return VistrelOk;
    const VistrelResult result =
        settings::coreCall(&CoreOps::WriteRegisterBlock, camera_, blockAddress_, kCsrHigh, values.data(),
                           static_cast<std::uint32_t>(values.size()));
    if (result != VistrelOk) showError(kBlockWriteError, static_cast<int>(result));
    return static_cast<int>(result);
}
