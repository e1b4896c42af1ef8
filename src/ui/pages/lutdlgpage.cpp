/*
 * Keeps one table in three forms: the camera's channel, the text in text_ and the curve in
 * display_. Reading goes from the camera to the text and from there to the curve, while an edit on
 * the plot goes from the curve to the text and from there to the camera. Reset and load replace
 * the text, rebuild the curve from it and then write it out. onSetActive has to run first, because
 * it sets entries_, levels_ and disabled_, on which the other methods depend. The text is the form
 * that writeTable and saveToFile use, so a changed curve has no effect until curveChanged has
 * turned it into text.
 */
#include "ui/pages/lutdlgpage.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "resources/dialogs/dialogs.h"
#include "ui/pages/luttextfile.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/services.h"

using namespace dialogs::lut;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {

constexpr int W = LUTDisplay::kWidth;
constexpr int H = LUTDisplay::kHeight;

// The result is cut at 1023 characters, so a very long path shortens a message instead of
// overrunning the buffer. Table text is therefore formatted entry by entry and appended, not built
// in one call.
std::string format(const char* pattern, auto... args) {
    char text[1024];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

// The timer and the click handlers are set up here, but the page starts with disabled_ true and
// entries_ at 0, so reading, painting and mouse input do nothing until onSetActive has found a
// table.
CLUTDlgPage::CLUTDlgPage() : GuiLibPropPage(dialogs::kLutPage), notice_(*this) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);
    route(OnOff, Notify::Clicked, [this](const Command&) { toggleTable(); });
    route(Channel, Notify::SelectionChanged, [this](const Command&) {
        readChannel();
        invalidate();
    });
    // With every channel chosen as the target, the single-channel list has no meaning for writing,
    // so it is greyed. The table on show stays that of the selected channel.
    route(AllChannels, Notify::Clicked, [this](const Command&) {
        if (toolkit::Control* list = item(Channel)) list->setEnabled(!item(AllChannels)->isChecked());
    });
    route(ResetLinear, Notify::Clicked, [this](const Command&) { resetToLinear(); });
    route(Save, Notify::Clicked, [this](const Command&) { saveToFile(); });
    route(Load, Notify::Clicked, [this](const Command&) { loadFromFile(); });
}

CLUTDlgPage::~CLUTDlgPage() = default;

// Places the plot from the right and bottom of a rectangle given in dialog units, so it follows
// the dialog font. The lower bounds win on small fonts: a width of 140 pixels would give 15, and
// x0_ becomes 24.
bool CLUTDlgPage::onInitDialog() {
    const toolkit::Rect r = mapDialogRect({0, 0, 116, 244});
    x0_ = r.width() - 125;
    y0_ = r.height() - 335;
    if (x0_ < 24) x0_ = 24;  // room for the output labels on small fonts
    if (y0_ < 40) y0_ = 40;
    return true;
}

// Keeps text_ and the edit control the same. Table changes go through here, since writing and
// saving read text_ and not the control.
void CLUTDlgPage::setText(const std::string& text) {
    text_ = text;
    if (toolkit::Control* edit = item(Table)) edit->setText(text);
}

// A missing list or one without a selection counts as channel 0, so the result can be passed on as
// an unsigned channel number.
int CLUTDlgPage::selectedChannel() const {
    const toolkit::ComboBox* list = combo(Channel);
    const int c = list ? list->current() : 0;
    return c < 0 ? 0 : c;
}

// Switches the editing controls but not the OnOff box, which must stay usable to turn the table
// back on.
void CLUTDlgPage::enableEditing(bool on) {
    for (int id : {AllChannels, Channel, ResetLinear, Load, Save, Table}) {
        if (toolkit::Control* c = item(id)) c->setEnabled(on);
    }
    // The loop has just enabled the channel list too, so it is greyed again here while AllChannels
    // is checked.
    if (on && item(AllChannels) && item(AllChannels)->isChecked()) item(Channel)->setEnabled(false);
}

// Asks the camera again each time the page is activated, so the layout, the channel list and the
// limits match its present state. The limits are set before readChannel, which sizes its buffer
// from entries_.
bool CLUTDlgPage::onSetActive() {
    bool present = false, on = false;
    std::uint32_t channels = 0, depth = 0, entries = 0;
    const bool queried = coreCall(&CoreOps::QueryLookUpTable, camera_, &present, &channels, &on, &depth,
                                  &entries) == VistrelOk;
    toolkit::ComboBox* list = combo(Channel);
    // Moves a label while keeping its size, so only its top-left corner has to be given.
    auto place = [this](int id, int x, int y, const std::string& text, bool visible) {
        if (toolkit::Control* c = item(id)) {
            const toolkit::Rect r = c->rect();
            c->setRect({x, y, x + r.width(), y + r.height()});
            c->setText(text);
            c->setVisible(visible);
        }
    };
    // A failed query, a camera without a table and a table of no entries are treated alike.
    // Setting entries_ to 0 also stops readChannel, writeTable and resetToLinear, apart from the
    // disabled_ flag.
    if (!queried || !present || entries == 0) {
        disabled_ = true;
        if (list) list->clear();
        for (int id : {Channel, OnOff, AllChannels}) {
            if (toolkit::Control* c = item(id)) c->setEnabled(false);
        }
        place(InputRight, x0_ + W / 2, y0_ + H / 2, "n/a", true);
        for (int id : {InputLeft, OutputTop, OutputBottom}) {
            if (toolkit::Control* c = item(id)) c->setVisible(false);
        }
        enableEditing(false);
        channels_ = bitDepth_ = entries_ = 0;
        levels_ = 0;
    } else {
        toolkit::Control* box = item(OnOff);
        // A channel count of 0 is taken as one table without a switch: it counts as on, the box is
        // greyed and unchecked, and the list shows a single channel.
        if (channels == 0) {
            on = true;
            disabled_ = false;
            if (box) {
                box->setEnabled(false);
                box->setChecked(false);
            }
        } else {
            disabled_ = !on;
            if (box) {
                box->setEnabled(true);
                box->setChecked(on);
            }
        }
        const std::uint32_t shown = channels == 0 ? 1 : channels;
        if (list) {
            list->clear();
            // Three channels get colour names; another count gives numbered ones, so two channels
            // show as LUT 0 and LUT 1.
            if (shown == 3) {
                for (const char* name : {"Red", "Green", "Blue"}) list->addItem(name);
            } else {
                for (std::uint32_t c = 0; c < shown; ++c) list->addItem(format("LUT %u", c));
            }
            // The selection is set before readChannel runs below, because that reads the channel
            // selected in this list.
            list->setCurrent(0);
        }
        channels_ = shown;
        // The number of levels is two to the power of the depth: a depth of 10 gives 1024 levels,
        // with outputs from 0 to 1023.
        bitDepth_ = depth;
        // A bit depth beyond 31 cannot be a table's; it is kept at 31 so the levels stay in range.
        levels_ = std::ldexp(1.0, static_cast<int>(depth > 31 ? 31 : depth));
        entries_ = entries;
        place(InputRight, x0_ + W - 20, y0_ + H + 10, format("%u", entries), true);
        place(InputLeft, x0_ - 20, y0_ + H + 10, "0", true);
        place(OutputTop, 0, y0_, format("%.0lf", levels_), true);
        place(OutputBottom, 0, y0_ + H - 10, "0", true);
        enableEditing(on);
    }
    // The frame lies 4 pixels outside the plot on each side, so the picture drawn by onPaint does
    // not cover it.
    if (toolkit::Control* frame = item(Frame)) frame->setRect({x0_ - 4, y0_ - 4, x0_ + W + 4, y0_ + H + 4});
    display_.reset();
    if (!disabled_) readChannel();
    invalidate();
    return true;
}

// Fetches the selected channel into text_ and builds the curve from that text. On an error both
// keep their former contents and the result code is returned. A disabled page counts as success,
// so callers need no check of their own.
int CLUTDlgPage::readChannel() {
    if (disabled_ || entries_ == 0) return VistrelOk;
    std::vector<std::uint32_t> values(entries_);
    const VistrelResult result = coreCall(&CoreOps::GetLookUpTableChannel, camera_,
                                          static_cast<std::uint32_t>(selectedChannel()), values.data());
    if (result != VistrelOk) {
        notice_.show(
            format("There was an error reading the lookup table from the camera.\nPlease make sure your "
                   "camera supports a look up table and block transfers.\nError Code: %d\nAborting store.",
                   static_cast<int>(result)));
        return static_cast<int>(result);
    }
    std::string text;
    // Twelve characters are enough for an entry with four-digit numbers: "1023,1023" with its CR
    // LF takes 11. Longer entries still fit, at the cost of the string growing.
    text.reserve(entries_ * 12);
    for (std::uint32_t i = 0; i < entries_; ++i)
        text += format("%d,%d\r\n", static_cast<int>(i), static_cast<int>(values[i]));
    setText(text);
    display_.fromText(text_, entries_, levels_);
    return VistrelOk;
}

// Sends what text_ holds, to the selected channel or to each one in turn. Entries the text lacks
// go out as 0, so text_ should hold a full table before this is called.
int CLUTDlgPage::writeTable() {
    if (entries_ == 0) return VistrelOk;
    const std::vector<std::uint32_t> values = LUTTextFile::values(text_, entries_);
    VistrelResult result = VistrelOk;
    const bool all = item(AllChannels) && item(AllChannels)->isChecked();
    if (all) {
        // The loop ends at the first channel that fails. Channels before it already have the new
        // table, and nothing is rolled back.
        for (std::uint32_t c = 0; c < channels_ && result == VistrelOk; ++c) {
            result = coreCall(&CoreOps::SetLookUpTableChannel, camera_, c,
                              static_cast<const std::uint32_t*>(values.data()));
        }
    } else {
        result =
            coreCall(&CoreOps::SetLookUpTableChannel, camera_, static_cast<std::uint32_t>(selectedChannel()),
                     static_cast<const std::uint32_t*>(values.data()));
    }
    if (result != VistrelOk) {
        notice_.show(
            format("There was an error writing to the camera.\nPlease make sure your camera supports a look "
                   "up table and block transfers.\nError Code: %d\nAborting store.",
                   static_cast<int>(result)));
    }
    return static_cast<int>(result);
}

// Called after each edit of the curve, including each mouse move of a drag. When the points do not
// span the table, toText gives nothing; text_ then stays as it was and is written again.
void CLUTDlgPage::curveChanged() {
    if (std::optional<std::string> text = display_.toText(entries_, levels_)) setText(*text);
    writeTable();
    invalidate();
}

// The box has already changed when this runs, so its state is the one wanted.
void CLUTDlgPage::toggleTable() {
    toolkit::Control* box = item(OnOff);
    if (!box) return;
    const bool wanted = box->isChecked();
    const VistrelResult result = coreCall(&CoreOps::EnableLookUpTable, camera_, wanted);
    // The camera refuses the switch, so the box goes back to its former state and disabled_ is set
    // to match it.
    if (result == VistrelNotSupported) {
        box->setChecked(!wanted);
        disabled_ = !box->isChecked();
    } else if (result != VistrelOk) {
        disabled_ = true;
    } else {
        disabled_ = !wanted;
        enableEditing(wanted);
        // The table is read again on switching on, as nothing is read while disabled_ is set.
        if (wanted) readChannel();
    }
    invalidate();
}

int CLUTDlgPage::resetToLinear() {
    if (disabled_ || entries_ == 0) return VistrelOk;
    // The identity: input i gives output i, scaled from the inputs to the output levels.
    const double top = levels_ - 1.0;
    std::string text;
    for (std::uint32_t i = 0; i < entries_; ++i) {
        // Adding 0.5 before floor rounds to the nearest level. With 256 entries and 1024 levels,
        // input 128 gives 128 * 1023 / 255 = 513.5, stored as 514, and input 255 gives exactly
        // 1023. A table of one entry would divide by zero, hence the separate case.
        const double v = entries_ > 1 ? std::floor(static_cast<double>(i) * top / (entries_ - 1) + 0.5) : 0.0;
        text += format("%u,%u\r\n", i, static_cast<unsigned>(v < 0 ? 0 : v));
    }
    setText(text);
    display_.fromText(text_, entries_, levels_);
    const int result = writeTable();
    invalidate();
    return result;
}

// Writes text_ to the chosen file without asking the camera. A cancelled dialog counts as success.
// When an entry cannot be read, the lines written so far stay in the file.
int CLUTDlgPage::saveToFile() {
    toolkit::FileRequest request("Save to Textfile", "txt", "",
                                 "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", true);
    const std::optional<std::string> path = toolkit::Services::fileDialog().saveFile(widget(), request);
    if (!path) return VistrelOk;
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        notice_.show(
            format("The requested text file ('%s') could not be created.\nAborting save.", path->c_str()));
        return VistrelInvalidArgument;
    }
    const char* at = text_.c_str();
    const std::size_t length = text_.size();
    std::size_t position = 0;
    int result = VistrelOk;
    for (std::uint32_t i = 0; i < entries_; ++i) {
        int input = 0, output = 0;
        if (std::sscanf(at + position, "%d,%d", &input, &output) != 2) {
            notice_.show(
                format("There has been an error after saving %d entries to the file ('%s').\nAborting save "
                       "- please try again.",
                       static_cast<int>(i), path->c_str()),
                toolkit::Icon::Warning);
            result = VistrelInvalidArgument;
            break;
        }
        const std::string line = format("%d,%d\n", input, output);
        // Steps by the length of the rewritten line, which works because the text holds plain
        // numbers without spaces or leading zeros. "5,10" with CR LF takes 6 characters; the
        // rewritten line has 5, and one more makes 6.
        position += line.size() + 1;  // the buffer's lines end in CR LF
        // Going past the end means the last entry lacked its full line ending. The test comes
        // before the next sscanf, which would otherwise start beyond the text.
        if (position > length) {
            notice_.show(
                format("There has been an error. The LUT buffer contained an insufficient number of "
                       "entries.\nPlease reload and try again.\nSaving to file ('%s') is incomplete.",
                       path->c_str()));
            result = VistrelInvalidArgument;
            break;
        }
        std::fputs(line.c_str(), file);
    }
    std::fclose(file);
    return result;
}

int CLUTDlgPage::loadFromFile() {
    toolkit::FileRequest request("Load from Textfile", "txt", "",
                                 "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", false);
    const std::optional<std::string> path = toolkit::Services::fileDialog().openFile(widget(), request);
    if (!path) return VistrelOk;
    std::FILE* file = std::fopen(path->c_str(), "r");
    if (!file) {
        notice_.show(
            format("The requested text file ('%s') could not be found.\nAborting load.", path->c_str()));
        return VistrelInvalidArgument;
    }
    // The file is parsed into a separate object, so text_ and the curve stay untouched until the
    // whole table is accepted. finish must follow read, since only the end of the file shows
    // whether entries are missing.
    LUTTextFile table(entries_, levels_);
    table.read(file);
    std::fclose(file);
    table.finish();
    switch (table.refusal()) {
        case LUTTextFile::Refusal::None:
            break;
        case LUTTextFile::Refusal::BadInput:
            notice_.show(
                format("The requested text file ('%s') contained an invalid entry.\nAt line %u: %s\nValid "
                       "range for inputs are (0-%u)\nAborting load.",
                       path->c_str(), table.accepted(), table.line().c_str(), entries_));
            break;
        case LUTTextFile::Refusal::BadOutput:
            notice_.show(
                format("The requested text file ('%s') contained an invalid entry.\nAt line %u: %s\nValid "
                       "range for results are (0-%.0lf)\nAborting load.",
                       path->c_str(), table.accepted(), table.line().c_str(), levels_));
            break;
        case LUTTextFile::Refusal::Incomplete:
            notice_.show(
                format("The requested text file ('%s') was incomplete.\nIt had %u of the %u required "
                       "entries\nAborting load.",
                       path->c_str(), table.accepted(), entries_));
            break;
    }
    // A file that is refused changes nothing, neither here nor on the camera.
    if (table.refusal() != LUTTextFile::Refusal::None) return VistrelInvalidArgument;
    setText(table.text());
    display_.fromText(text_, entries_, levels_);
    const int result = writeTable();
    invalidate();
    return result;
}

// Redraws just the plot's rectangle, and not while the table is off.
void CLUTDlgPage::onTimer(int timerId) {
    if (timerId == static_cast<int>(kTimerId) && !disabled_) invalidate({x0_, y0_, x0_ + W, y0_ + H});
}

void CLUTDlgPage::onPaint(toolkit::Painter& painter) {
    if (disabled_) return;
    painter.drawImage(x0_, y0_, display_.render());
}

// Works in plot pixels: with x0_ at 24, a click at page x 30 is plot x 6. A disabled table ignores
// the mouse.
void CLUTDlgPage::onMouse(const toolkit::MouseEvent& event) {
    if (disabled_) return;
    const int x = event.x - x0_;
    const int y = event.y - y0_;
    using Kind = toolkit::MouseEvent::Kind;
    using Button = toolkit::MouseEvent::Button;
    if (event.kind == Kind::Down && event.button == Button::Left) {
        // A left press counts for x from 1 to 249 and y from 1 to 324, which leaves out the
        // columns of the two fixed end points.
        if (!(x > 0 && x < W && y >= 1 && y < H)) return;
        // Capture keeps the moves and the release coming when the pointer leaves the page.
        // mouseDrag_ records that it is held, so a release whose press was outside the plot is
        // ignored.
        setCapture();
        mouseDrag_ = true;
        display_.beginDrag(x, y);
        curveChanged();
    } else if (event.kind == Kind::Move && display_.dragging()) {
        display_.dragTo(x, y);
        curveChanged();
    } else if (event.kind == Kind::Up && event.button == Button::Left && mouseDrag_) {
        releaseCapture();
        mouseDrag_ = false;
        display_.endDrag(x, y);
        curveChanged();
    } else if (event.kind == Kind::Down && event.button == Button::Right) {
        // Unlike a left press, a right click also counts on the plot's edges. Fixed points there
        // are kept by removeAt.
        if (!(x >= 0 && x <= W && y >= 0 && y < H)) return;
        display_.removeAt(x, y);
        curveChanged();
    }
}
