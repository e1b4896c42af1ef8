/*
 * Lets the user choose a custom image mode, pixel format, region and packet size, in fields or
 * with the mouse on a sensor drawing, and applies them to the camera. The member values link the
 * parts: refresh loads them from the camera, the fields are read into and written from them, and
 * the drawing returns snapped ones. A region change ends in validate, which asks the camera and
 * sets the packet limits and the apply button. writingEdits_ must be set while the page changes
 * its own controls, or their notices would count as the user's edits.
 */
#include "ui/pages/ccustomimagedlgpage.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/painter.h"
#include "ui/toolkit/services.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::customimage;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::MouseEvent;
using toolkit::Notify;
using toolkit::Point;

namespace {

// The video mode value by which apply knows that a custom image was running, so that a failed
// start returns to those settings and not to a mode and rate.
constexpr std::uint32_t kCustomImageMode = 10100;
constexpr std::uint32_t kModeCount = 8;
// Top bit of a register: the on switch in ISO_EN, and in additionalInformation the sign that the
// feature is present.
constexpr std::uint32_t kIsoOn = 1u << 31;
// With kRegisterSpaceHigh this forms the 48-bit address 0xFFFFF0000000, where IEEE 1394 places a
// node's register space. A mode's csrBase is added to the low part.
constexpr std::uint32_t kRegisterSpace = 0xF0000000;
constexpr std::uint16_t kRegisterSpaceHigh = 0xFFFF;
constexpr std::uint32_t kImagePosition = 0x008;  // within a mode's Format 7 register block
// Marks that the earlier settings could not be read, so validate has nothing to put back.
constexpr std::uint32_t kModeNone = 0xFFFFFFFF;

// Each code is a single bit, which lets refresh test it against the mask of formats a mode offers.
struct NamedFormat {
    const char* name;
    std::uint32_t code;
};
// In the list's order.
constexpr NamedFormat kPixelFormats[] = {
    {"Mono8", 0x001},     {"Mono16", 0x020},        {"Raw8", 0x200},         {"Raw16", 0x400},
    {"4:1:1YUV8", 0x002}, {"4:2:2YUV8", 0x004},     {"4:4:4YUV8", 0x008},    {"RGB8", 0x010},
    {"RGB16", 0x040},     {"Signed Mono16", 0x080}, {"Signed RGB16", 0x100},
};

std::string decimal(std::uint32_t v) {
    return std::to_string(v);
}

}  // namespace

CCustomImageDlgPage::CCustomImageDlgPage() : GuiLibPropPage(dialogs::kCustomImagePage) {
    setHelpPageName(kHelpTopic);

    // refresh clears and refills this list itself, so selections made while writingEdits_ is set
    // are ignored.
    route(Mode, Notify::SelectionChanged, [this](const Command&) {
        if (writingEdits_) return;
        toolkit::ComboBox* list = combo(Mode);
        const int index = list ? list->current() : -1;
        if (index < 0) return;
        const std::string text = list->itemText(index);
        // The number is taken from the text, not from the index, because refresh lists only
        // available modes: with modes 0 and 2 available, index 1 reads "Mode 2" and gives 2.
        selectedMode_ =
            static_cast<std::uint32_t>(std::strtoul(text.c_str() + std::strlen("Mode "), nullptr, 10));
        readEdits();
        refresh();
        geometry();
        draw();
        validate();
    });
    route(PixelFormatList, Notify::SelectionChanged, [this](const Command&) {
        if (writingEdits_) return;
        toolkit::ComboBox* list = combo(PixelFormatList);
        const int index = list ? list->current() : -1;
        if (index < 0) return;
        pixelFormat_ = pixelFormatCode(list->itemText(index));
        // Keeps the following refresh from replacing the choice with the camera's last format;
        // apply and onDestroy clear it.
        pixelFormatChosen_ = true;
        writeEdits();
        refresh();
        validate();
    });
    for (int id : {Left, Top, Width, Height}) {
        route(id, Notify::Changed, [this](const Command&) { regionEdited(); });
    }
    route(PacketSize, Notify::Changed, [this](const Command&) { packetEdited(); });
    route(SetFormat7, Notify::Clicked, [this](const Command&) { apply(); });
}

CCustomImageDlgPage::~CCustomImageDlgPage() = default;

// Gives null for a code not in the table, which refresh treats as a format that is not offered.
const char* CCustomImageDlgPage::pixelFormatName(std::uint32_t code) {
    for (const NamedFormat& f : kPixelFormats) {
        if (f.code == code) return f.name;
    }
    return nullptr;
}

std::uint32_t CCustomImageDlgPage::pixelFormatCode(const std::string& name) {
    for (const NamedFormat& f : kPixelFormats) {
        if (name == f.name) return f.code;
    }
    // An unknown name counts as Mono8, the same fallback refresh uses.
    return 0x1;
}

// Decodes one register value. For 0x80130090 the top bit says present, the low byte 0x90 sets bit
// 7 (vertical in the first line) and bit 4 (horizontal in the second), the other two lines read
// N/A, and the fields 1 and 3 above give "Cols: 2" and "Rows: 4".
std::string CCustomImageDlgPage::additionalInformation(bool readOk, std::uint32_t value) {
    if (!readOk || (value & kIsoOn) == 0) return "Feature not available";
    static const char* const kLabels[] = {
        "Pre color processing subsampling: ", "Post color processing subsampling: ", "Standard binning: ",
        "Bayer binning: "};
    std::string text;
    char last[64];
    // An empty low byte names no method at all, so the lines read Unknown and the counts 0, not
    // the 1 that the +1 below would give.
    if ((value & 0xFF) == 0) {
        for (const char* label : kLabels) text += std::string(label) + "Unknown\r\n";
        std::snprintf(last, sizeof last, "Cols: %i\tRows: %i", 0, 0);
        return text + last;
    }
    for (int line = 0; line < 4; ++line) {
        // Each line owns a pair of bits, vertical above horizontal: 7 and 6 for the first line,
        // down to 1 and 0 for the fourth.
        const int verticalBit = 7 - 2 * line, horizontalBit = 6 - 2 * line;
        const bool v = (value >> verticalBit & 1u) != 0, h = (value >> horizontalBit & 1u) != 0;
        text += kLabels[line];
        text += v && h ? "Vertical + Horizontal" : v ? "Vertical only" : h ? "Horizontal only" : "N/A";
        text += "\r\n";
    }
    std::snprintf(last, sizeof last, "Cols: %i\tRows: %i", static_cast<int>((value >> 20 & 0xF) + 1),
                  static_cast<int>((value >> 16 & 0xF) + 1));
    return text + last;
}

std::string CCustomImageDlgPage::percentText(int position, std::uint32_t unit, std::uint32_t max) {
    int percent = 0;
    // Worked in double from the first factor, so the product cannot overflow 32 bits. The fraction
    // is dropped: position 3, unit 1000 and maximum 4096 give 73.2, shown as 73%. A maximum of 0
    // gives 0%.
    if (max != 0) percent = static_cast<int>(static_cast<double>(position) * unit / max * 100.0);
    return std::to_string(percent) + "%";
}

void CCustomImageDlgPage::doDataExchange(toolkit::DataExchange& exchange) {
    // Values outside the fields' ranges are refused: the member keeps what it had.
    auto field = [&](int id, std::uint32_t& member, std::uint32_t max) {
        // Starts from the member, so a field that yields no number leaves it unchanged.
        std::uint32_t v = member;
        exchange.unsignedInteger(id, v);
        if (!exchange.saving() || v <= max) member = v;
    };
    field(Height, height_, kMaxRegion);
    field(Width, width_, kMaxRegion);
    field(Left, left_, kMaxRegion);
    field(Top, top_, kMaxRegion);
    field(PacketSize, packetSize_, kMaxPacket);
    // The packet limits are exchanged like the editable values, so a read takes back what the
    // fields last showed. After packetUnit_ or packetMax_ changes, writeEdits must run before the
    // next readEdits or the new limit is lost.
    field(PacketMin, packetUnit_, kMaxPacket);
    field(PacketMax, packetMax_, kMaxPacket);
}

void CCustomImageDlgPage::readEdits() {
    updateData(true);
}

void CCustomImageDlgPage::writeEdits() {
    // Writing the fields fires their change notices; those are the page's own, not the user's.
    writingEdits_ = true;
    updateData(false);
    // The flag is a plain bool, not a count: a call inside another guarded section would end that
    // section early. refresh therefore calls this only after closing its own.
    writingEdits_ = false;
}

bool CCustomImageDlgPage::onInitDialog() {
    std::uint32_t mode = 0;
    CustomImageSettings current{};
    // Begins with the mode the camera has set; if that cannot be read or lies outside 0 to 7, with
    // mode 0.
    selectedMode_ =
        coreCall(&CoreOps::GetCustomImageSettings, camera_, &mode, &current) == VistrelOk && mode < kModeCount
            ? mode
            : 0;
    const toolkit::Rect frame = mapDialogRect(kDrawingFrame);
    // Centred across the frame, with the height counted from its bottom edge. Painting and mouse
    // positions both start from this point, so they must share it.
    origin_ = {frame.left + (frame.right - frame.left - CustomImageDrawing::kWidth) / 2, frame.bottom - 225};
    if (offscreen_.isNull())
        offscreen_ = toolkit::Image(CustomImageDrawing::kWidth, CustomImageDrawing::kHeight);
    return true;
}

// Reads the camera again at each showing, so changes made elsewhere appear. validate is not
// called, so showing the page sends no trial settings.
void CCustomImageDlgPage::onShow(bool shown) {
    GuiLibPropPage::onShow(shown);
    if (!shown) return;
    refresh();
    geometry();
    draw();
}

void CCustomImageDlgPage::onDestroy() {
    GuiLibPropPage::onDestroy();
    // A window created later starts with the camera's format and with no gesture half done.
    pixelFormatChosen_ = false;
    drawingNew_ = movingRoi_ = false;
}

void CCustomImageDlgPage::setApplyEnabled(bool on) {
    if (toolkit::Control* button = item(SetFormat7)) button->setEnabled(on);
}

void CCustomImageDlgPage::showPercent() {
    toolkit::Slider* slider = this->slider(PacketSlider);
    if (toolkit::Control* text = item(PacketPercent)) {
        text->setText(percentText(slider ? slider->position() : 0, packetUnit_, packetMax_));
    }
}

// The slider counts packet units, not bytes: unit 4, maximum 4096 and size 1024 give a range of 1
// to 1024 and position 256. A unit of 0 is kept out of the divisions; the range is then 1 to 1 and
// the slider is disabled.
void CCustomImageDlgPage::setPacketControls() {
    toolkit::Slider* slider = this->slider(PacketSlider);
    if (!slider) return;
    const int top = packetUnit_ ? static_cast<int>(packetMax_ / packetUnit_) : 0;
    slider->setRange(1, top < 1 ? 1 : top);
    slider->setPosition(packetUnit_ ? static_cast<int>(packetSize_ / packetUnit_) : 0);
    slider->setEnabled(top >= 1);
    // Must come after the position is set, as the percentage is worked out from the slider.
    showPercent();
}

// Rebuilds the lists, fields and limits from the camera for selectedMode_. It leaves the drawing
// alone, so callers that change the mode or region run geometry and draw afterwards.
void CCustomImageDlgPage::refresh() {
    writingEdits_ = true;
    toolkit::ComboBox* modes = combo(Mode);
    if (modes) {
        modes->clear();
        for (std::uint32_t m = 0; m < kModeCount; ++m) {
            CustomImageInfo info{};
            if (coreCall(&CoreOps::GetCustomImageInfo, camera_, m, &info) == VistrelOk && info.available) {
                modes->addItem("Mode " + decimal(m));
            }
        }
    }
    // Emptied first, so that a failed read leaves limits of 0 and an empty format mask rather than
    // those of the mode shown before.
    modeInfo_ = {};
    const bool infoRead =
        coreCall(&CoreOps::GetCustomImageInfo, camera_, selectedMode_, &modeInfo_) == VistrelOk;
    const CustomModeRecord* record = settings::coreCallOr<const CustomModeRecord*>(
        nullptr, &CoreOps::GetCustomImageModeRecord, camera_, selectedMode_);
    // The record is used without further tests below, so its pointer is part of the condition.
    const bool available = infoRead && modeInfo_.available && record != nullptr;

    bool packetUsable = false;
    if (!available) {
        for (int id : {PacketSlider, PacketPercent, Left, Top, Width, Height, PacketSize, SetFormat7}) {
            if (toolkit::Control* c = item(id)) c->setEnabled(false);
        }
        packetSize_ = packetUnit_ = packetMax_ = 0;
        left_ = top_ = width_ = height_ = 0;
        sizeStepHeight_ = sizeStepWidth_ = positionStepWidth_ = positionStepHeight_ = 0;
    } else {
        const std::pair<int, std::uint32_t> shown[] = {
            {MaxHeight, modeInfo_.maxHeight},           {MaxWidth, modeInfo_.maxWidth},
            {UnitWidth, modeInfo_.unitWidth},           {UnitHeight, modeInfo_.unitHeight},
            {OffsetWidth, modeInfo_.positionUnitWidth}, {OffsetHeight, modeInfo_.positionUnitHeight}};
        for (const auto& [id, value] : shown) {
            if (toolkit::Control* c = item(id)) c->setText(decimal(value));
        }
        for (int id : {Left, Top, Width, Height, PacketSize}) {
            if (toolkit::Control* c = item(id)) c->setEnabled(true);
        }
        if (!pixelFormatChosen_) pixelFormat_ = record->lastPixelFormat;
        // The region comes from the mode's record, which replaces edits that were not applied.
        height_ = record->height;
        width_ = record->width;
        left_ = record->left;
        top_ = record->top;
        sizeStepWidth_ = modeInfo_.unitWidth;
        sizeStepHeight_ = modeInfo_.unitHeight;
        positionStepWidth_ = modeInfo_.positionUnitWidth;
        positionStepHeight_ = modeInfo_.positionUnitHeight;
        if (record->packetUnit == 0 || record->packetMax == 0) {
            setApplyEnabled(false);
        } else {
            packetUsable = true;
            packetUnit_ = record->packetUnit;
            packetMax_ = record->packetMax;
            // A packet size that is not a whole number of units gives way to the maximum: with
            // unit 8, 1024 stays, but 1020 leaves a remainder of 4 and becomes packetMax_.
            packetSize_ = record->bytesPerPacket % packetUnit_ == 0 ? record->bytesPerPacket : packetMax_;
        }
    }
    if (packetUsable) {
        setPacketControls();
        if (toolkit::Control* c = item(PacketPercent)) c->setEnabled(true);
        setApplyEnabled(true);
    }

    toolkit::ComboBox* formats = combo(PixelFormatList);
    if (formats) {
        formats->clear();
        for (const NamedFormat& f : kPixelFormats) {
            if (modeInfo_.pixelFormats & f.code) formats->addItem(f.name, f.code);
        }
        const char* name = pixelFormatName(pixelFormat_);
        int index = name ? formats->find(name) : -1;
        // The wanted format is not among those this mode offers, so the selection falls back to
        // Mono8.
        if (index < 0) {
            index = formats->find("Mono8");
            pixelFormat_ = 0x1;
        }
        formats->setCurrent(index);
        formats->setEnabled(true);
    }
    if (modes) {
        modes->setCurrent(modes->find("Mode " + decimal(selectedMode_)));
        modes->setEnabled(true);
        if (!available) {
            // Besides blocking input, the disabled list tells geometry that the mode is not
            // supported.
            modes->setEnabled(false);
            if (formats) formats->setEnabled(false);
            setApplyEnabled(false);
        }
    }
    // The guard ends before writeEdits, which sets and clears the same flag itself.
    writingEdits_ = false;
    writeEdits();

    std::uint32_t subsampling = 0;
    const bool read =
        coreCall(&CoreOps::ReadRegister, camera_, kSubsamplingRegister, &subsampling) == VistrelOk;
    if (toolkit::Control* c = item(AdditionalInformation))
        c->setText(additionalInformation(read, subsampling));
    std::uint32_t raw = 0;
    if (coreCall(&CoreOps::ReadRegister, camera_, kPixelClockRegister, &raw) == VistrelOk) {
        float value = 0.0F;
        // The register holds the bits of a float, so they are copied, not converted: 0x4C3EBC20 is
        // 50000000.0 and shows as "50.000 MHz".
        std::memcpy(&value, &raw, sizeof value);
        // NaN and the infinities become finite numbers, so the field never reads nan or inf.
        if (std::isnan(value) || (std::isinf(value) && value > 0)) value = 99999.0F;
        if (std::isinf(value)) value = -99999.0F;
        char text[64];
        std::snprintf(text, sizeof text, "%.3f MHz", static_cast<double>(value) / 1000000.0);
        if (toolkit::Control* c = item(PixelClock)) c->setText(text);
    }
}

// Hands the mode's limits, the region and the steps to the drawing, which then works out its
// layout from them. It has to follow refresh, which fills modeInfo_ and sets whether the Mode list
// is enabled.
void CCustomImageDlgPage::geometry() {
    toolkit::ComboBox* modes = combo(Mode);
    drawing_.supported = modes && modes->isEnabled();
    drawing_.maxWidth = modeInfo_.maxWidth;
    drawing_.maxHeight = modeInfo_.maxHeight;
    drawing_.left = left_;
    drawing_.top = top_;
    drawing_.width = width_;
    drawing_.height = height_;
    drawing_.positionStepWidth = positionStepWidth_;
    drawing_.positionStepHeight = positionStepHeight_;
    drawing_.sizeStepWidth = sizeStepWidth_;
    drawing_.sizeStepHeight = sizeStepHeight_;
    drawing_.geometry();
}

// Copies the region but not the limits or steps, so after a change of mode geometry must have run
// first.
void CCustomImageDlgPage::draw() {
    drawing_.left = left_;
    drawing_.top = top_;
    drawing_.width = width_;
    drawing_.height = height_;
    offscreen_ = drawing_.render();
    invalidate();
}

void CCustomImageDlgPage::onPaint(toolkit::Painter& painter) {
    if (offscreen_.isNull()) return;
    const toolkit::Rect source = drawing_.sourceRect();
    const Point offset = drawing_.sensorOffset();
    // The target has the size of the source, so the picture is copied without scaling.
    const toolkit::Rect target = {origin_.x + offset.x, origin_.y + offset.y,
                                  origin_.x + offset.x + source.width(),
                                  origin_.y + offset.y + source.height()};
    painter.stretchBlit(target, offscreen_, source);
}

// Runs at each change in a region field. The typed values go to the drawing as they are; if the
// camera accepts them, validate writes the fields again under the guard, so no second round
// starts.
void CCustomImageDlgPage::regionEdited() {
    if (writingEdits_) return;
    readEdits();
    drawing_.left = left_;
    drawing_.top = top_;
    drawing_.width = width_;
    drawing_.height = height_;
    drawing_.regionFromValues();
    draw();
    validate();
}

void CCustomImageDlgPage::packetEdited() {
    if (writingEdits_) return;
    readEdits();
    if (packetUnit_ == 0) return;
    if (toolkit::Slider* slider = this->slider(PacketSlider)) {
        // The division rounds down: 1030 bytes with unit 8 put the slider at 128, while
        // packetSize_ keeps the 1030 typed.
        slider->setPosition(static_cast<int>(packetSize_ / packetUnit_));
    }
    showPercent();
}

// The slider writes the field and the field is read into packetSize_: position 5 with unit 8 gives
// 40. The guard keeps packetEdited from moving the slider in answer.
void CCustomImageDlgPage::onScroll(int controlId, int position) {
    if (controlId != PacketSlider) return;
    showPercent();
    writingEdits_ = true;
    if (toolkit::Control* c = item(PacketSize)) {
        c->setText(decimal(static_cast<std::uint32_t>(position) * packetUnit_));
    }
    writingEdits_ = false;
    readEdits();
}

void CCustomImageDlgPage::report(const char* text) {
    // Within one mouse gesture the user hears of a failure once, not at every move.
    if (drawingNew_ || movingRoi_) {
        // The flag is cleared at the button press that begins the next gesture.
        if (gestureReported_) return;
        gestureReported_ = true;
    }
    toolkit::Services::messageBox().ask(widget(), toolkit::Question(text));
}

// Asks the camera whether the wanted settings fit the selected mode. The order matters: ISO_EN
// off, earlier settings saved, query, earlier settings put back, ISO_EN on. Between the switch-off
// and the switch-on there must be no early return, or the camera would stay without its stream.
bool CCustomImageDlgPage::validate() {
    std::uint32_t iso = 0;
    if (coreCall(&CoreOps::ReadRegister, camera_, kIsoEnable, &iso) != VistrelOk) {
        report(kGetIsoEnFailed);
        return false;
    }
    const bool wasOn = (iso & kIsoOn) != 0;
    // Written only if the bit was on; the other bits of the register keep their values.
    if (wasOn && coreCall(&CoreOps::WriteRegister, camera_, kIsoEnable, iso & ~kIsoOn, false) != VistrelOk) {
        report(kSetIsoEnFailed);
        return false;
    }
    std::uint32_t previousMode = kModeNone;
    CustomImageSettings previous{};
    // Must be read before the query, which overwrites what the camera holds.
    if (coreCall(&CoreOps::GetCustomImageSettings, camera_, &previousMode, &previous) != VistrelOk) {
        previousMode = kModeNone;
    }
    const CustomImageSettings wanted{left_, top_, width_, height_, packetSize_, 0.0F, pixelFormat_};
    std::uint32_t packetInfo[3] = {};
    const bool accepted =
        coreCall(&CoreOps::QueryCustomImage, camera_, selectedMode_, &wanted, packetInfo) == VistrelOk;
    if (accepted) {
        packetUnit_ = packetInfo[0];
        packetMax_ = packetInfo[1];
        // With unit 8 and maximum 4096, a size of 1024 stays, while 5000 (too large) and 1020 (no
        // multiple) become 4096. The test for a unit of 0 stands before the remainder, which would
        // otherwise divide by zero.
        if (packetSize_ > packetMax_ || packetUnit_ == 0 || packetSize_ % packetUnit_ != 0)
            packetSize_ = packetMax_;
        writeEdits();
        setPacketControls();
        setApplyEnabled(true);
    } else {
        // A refusal leaves the values and fields as they are for the user to correct; only
        // applying is blocked.
        setApplyEnabled(false);
    }
    // The query wrote the mode's registers: put back what they held.
    if (previousMode != kModeNone) {
        // Separate storage, so that the limits of the earlier mode do not replace those just
        // learned.
        std::uint32_t ignored[3] = {};
        coreCall(&CoreOps::QueryCustomImage, camera_, previousMode, &previous, ignored);
    }
    if (wasOn) {
        // ISO_EN goes back on even when it cannot be read again first.
        std::uint32_t now = iso;
        // Read again so that other bits changed meanwhile are kept; if that fails, the value from
        // the start serves.
        if (coreCall(&CoreOps::ReadRegister, camera_, kIsoEnable, &now) != VistrelOk) {
            report(kGetIsoEnFailed);
            now = iso;
        }
        if (coreCall(&CoreOps::WriteRegister, camera_, kIsoEnable, now | kIsoOn, false) != VistrelOk) {
            report(kSetIsoEnFailed);
            // Failing to switch ISO_EN back on counts as failure even when the settings were
            // accepted.
            return false;
        }
    }
    return accepted;
}

// Acts on how Stop ends. A running camera is started with the new settings, and on failure put
// back to what ran before; a camera that was not started just has the settings stored; with
// another error nothing is set and that error is returned.
int CCustomImageDlgPage::apply() {
    readEdits();
    // What is running has to be noted before Stop, since the way back after a failed start depends
    // on it.
    std::uint32_t mode = 0, rate = 0;
    coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &rate);
    std::uint32_t previousCustom = 0;
    CustomImageSettings previous{};
    if (mode == kCustomImageMode)
        coreCall(&CoreOps::GetCustomImageSettings, camera_, &previousCustom, &previous);

    const VistrelResult stopped = coreCall(&CoreOps::Stop, camera_);
    VistrelResult result = VistrelOk;
    if (stopped == VistrelOk) {
        result = coreCall(&CoreOps::StartCustomImage, camera_, selectedMode_, left_, top_, width_, height_,
                          packetSize_, pixelFormat_);
        if (result != VistrelOk) {
            toolkit::Services::messageBox().ask(
                widget(),
                toolkit::Question(result == VistrelCustomImageRejected ? kInvalidParameters : kStartFailed));
            VistrelResult restarted = VistrelOk;
            // A standard mode is set again with its rate before the restart; a custom image is
            // started directly from its saved mode and settings.
            if (mode != kCustomImageMode) {
                coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, mode, rate);
                restarted = coreCall(&CoreOps::Restart, camera_);
            } else {
                restarted =
                    coreCall(&CoreOps::StartCustomImageLockLatest, camera_, previousCustom, &previous);
            }
            if (restarted != VistrelOk)
                toolkit::Services::messageBox().ask(widget(), toolkit::Question(kRestartFailed));
        }
    } else if (stopped == VistrelNotStarted) {
        const CustomImageSettings settings{left_, top_, width_, height_, packetSize_, 0.0F, pixelFormat_};
        result = coreCall(&CoreOps::SetCustomImageSettings, camera_, selectedMode_, &settings);
        if (result != VistrelOk) toolkit::Services::messageBox().ask(widget(), toolkit::Question(kSetFailed));
    } else {
        result = stopped;
    }
    // From here the camera's own format counts again, so refresh shows what it really holds,
    // whether or not applying worked.
    pixelFormatChosen_ = false;
    refresh();
    geometry();
    draw();
    return static_cast<int>(result);
}

Point CCustomImageDlgPage::drawingPoint(const MouseEvent& event) const {
    return drawing_.toDrawing({event.x - origin_.x, event.y - origin_.y});
}

// Takes over either the size or the position from the drawing's rectangle, snapped to the mode's
// steps, and leaves the other pair alone. Each call ends in a query to the camera.
void CCustomImageDlgPage::takeRegionFromDrawing(bool size) {
    if (size) {
        drawing_.snapSize();
        width_ = drawing_.width;
        height_ = drawing_.height;
    } else {
        drawing_.snapPosition();
        left_ = drawing_.left;
        top_ = drawing_.top;
    }
    writeEdits();
    draw();
    validate();
}

bool CCustomImageDlgPage::writeImagePosition() {
    // The mode's own IMAGE_POSITION register, wherever its Format 7 block lies.
    const CustomModeRecord* record = settings::coreCallOr<const CustomModeRecord*>(
        nullptr, &CoreOps::GetCustomImageModeRecord, camera_, selectedMode_);
    // csrBase is used only for an available mode; otherwise nothing is written.
    if (!record || !record->available) return false;
    // Left takes the upper 16 bits and top the lower: 320 and 240 give 0x014000F0. The mask keeps
    // a large top from running into left.
    const std::uint32_t value = left_ << 16 | (top_ & 0xFFFF);
    return coreCall(&CoreOps::WriteRegisterBlock, camera_, kRegisterSpace + record->csrBase + kImagePosition,
                    kRegisterSpaceHigh, &value, 1u) == VistrelOk;
}

// Draws a new region from the point of the press to the pointer. A press outside the sensor starts
// nothing, so the moves and the release after it are ignored too.
void CCustomImageDlgPage::leftButton(const MouseEvent& event) {
    const Point p = drawingPoint(event);
    if (event.kind == MouseEvent::Kind::Down) {
        if (!drawing_.insideSensor(p)) return;
        // Captured so that the drag still gets its moves and release when the pointer leaves the
        // window.
        setCapture();
        anchor_ = p;
        // An empty rectangle at the press; the first snapping turns it into a valid region.
        drawing_.roiRect = {p.x, p.y, p.x, p.y};
        drawingNew_ = true;
        gestureReported_ = false;
        takeRegionFromDrawing(false);
        takeRegionFromDrawing(true);
        return;
    }
    if (!drawingNew_) return;
    const Point q = drawing_.clampToSensor(p);
    // Ordered by minimum and maximum, so dragging in any direction works: anchor (100, 80) and
    // pointer (60, 120) give left 60, top 80, right 100, bottom 120.
    drawing_.roiRect = {std::min(anchor_.x, q.x), std::min(anchor_.y, q.y), std::max(anchor_.x, q.x),
                        std::max(anchor_.y, q.y)};
    takeRegionFromDrawing(false);
    takeRegionFromDrawing(true);
    if (event.kind == MouseEvent::Kind::Up) {
        releaseCapture();
        // Cleared after the last validation, so a failure there still counts as part of this
        // gesture in report.
        drawingNew_ = false;
    }
}

void CCustomImageDlgPage::rightButton(const MouseEvent& event) {
    const Point p = drawingPoint(event);
    if (event.kind == MouseEvent::Kind::Down) {
        if (!drawing_.insideSensor(p)) return;
        setCapture();
        movingRoi_ = true;
        gestureReported_ = false;
        drawing_.moveRegionTo(p);
        // Only the position is taken; the width and height keep their values throughout the move.
        takeRegionFromDrawing(false);
        return;
    }
    if (!movingRoi_) return;
    if (event.kind == MouseEvent::Kind::Move) writeImagePosition();
    // Clamped to the sensor, since with the mouse captured the pointer may be far outside it.
    drawing_.moveRegionTo(drawing_.clampToSensor(p));
    takeRegionFromDrawing(false);
    if (event.kind == MouseEvent::Kind::Up) {
        releaseCapture();
        movingRoi_ = false;
    }
}

void CCustomImageDlgPage::onMouse(const MouseEvent& event) {
    // Without a usable scale or steps the drawing takes no mouse work.
    if (!drawing_.usable()) return;
    const bool left = event.button == MouseEvent::Button::Left ||
                      (event.button == MouseEvent::Button::None && event.leftHeld && drawingNew_);
    const bool right = event.button == MouseEvent::Button::Right ||
                       (event.button == MouseEvent::Button::None && event.rightHeld && movingRoi_);
    // A move belongs to the gesture in progress, whatever button it reports, and is dropped if
    // there is none. With both begun, drawing a new region goes first.
    if (event.kind == MouseEvent::Kind::Move) {
        if (drawingNew_)
            leftButton(event);
        else if (movingRoi_)
            rightButton(event);
        return;
    }
    if (left)
        leftButton(event);
    else if (right)
        rightButton(event);
}
