/*
 * Shows and edits a camera's raw image options, test patterns and four HDR gain and shutter pairs
 * by reading and writing its registers directly. Opening the dialog reads the camera's colour flag
 * and model name, then sets the controls up from the registers; after that a timer reads them
 * again, so changes made elsewhere show up. Clicks and slider moves are read-modify-write steps on
 * the same registers, apart from the test pattern, whose register is replaced whole. The camera
 * holds the truth: the cached gain and shutter values are only copies of the last successful read.
 */
#include "ui/pages/advimagingdlgpage.h"

#include <cstring>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/slider.h"

using namespace dialogs::advimaging;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {
// The value part of an HDR shutter or gain register. The bits above it are not shown, and a slider
// move must carry them over unchanged.
constexpr std::uint32_t kLow12 = 0xFFF;
}  // namespace

// The row order matters: row i belongs to the register pair at hdrBase_ + 0x20 x (i + 1), so
// swapping rows would make sliders drive another image's registers.
const std::array<CAdvImagingDlgPage::HdrImageIds, 4> CAdvImagingDlgPage::kHdrIds = {{
    {Gain1, GainValue1, Shutter1, ShutterValue1},
    {Gain2, GainValue2, Shutter2, ShutterValue2},
    {Gain3, GainValue3, Shutter3, ShutterValue3},
    {Gain4, GainValue4, Shutter4, ShutterValue4},
}};

// The click handlers take the box's state as already switched by the click: they read isChecked()
// as the wanted state. Three of the boxes are bits of one register and differ only in bit and
// error texts.
CAdvImagingDlgPage::CAdvImagingDlgPage() : GuiLibPropPage(dialogs::kAdvImagingPage), notice_(*this) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);
    route(RawBayer, Notify::Clicked, [this](const Command&) {
        toggleImageDataBit(RawBayer, kRawBayerBit, "Error reading bayer control register!",
                           "Error writing bayer control register!");
    });
    route(Mirror, Notify::Clicked, [this](const Command&) {
        toggleImageDataBit(Mirror, kMirrorBit, "Error reading mirror image register!",
                           "Error writing mirror image register!");
    });
    route(Y16Endianness, Notify::Clicked, [this](const Command&) {
        toggleImageDataBit(Y16Endianness, kBigEndianBit, "Error reading Y16 alignment register!",
                           "Error writing Y16 alignment register!");
    });
    route(TestPattern1, Notify::Clicked,
          [this](const Command&) { toggleTestPattern(TestPattern1, TestPattern2, 1); });
    route(TestPattern2, Notify::Clicked,
          [this](const Command&) { toggleTestPattern(TestPattern2, TestPattern1, 2); });
    route(EnableHdr, Notify::Clicked, [this](const Command&) { toggleHdr(); });
}

CAdvImagingDlgPage::~CAdvImagingDlgPage() = default;

// Finds the name anywhere in the model string, case-sensitively. Null, or a name left empty
// because the camera information could not be read, gives 0x1800.
std::uint32_t CAdvImagingDlgPage::hdrBaseFor(const char* modelName) {
    return modelName && std::strstr(modelName, "Zentorbal") ? 0x1400 : 0x1800;
}

// The value counts only when this returns true; callers must test the result before using it.
bool CAdvImagingDlgPage::read(std::uint32_t offset, std::uint32_t& value) {
    return coreCall(&CoreOps::ReadRegister, camera_, offset, &value) == VistrelOk;
}

bool CAdvImagingDlgPage::write(std::uint32_t offset, std::uint32_t value) {
    return coreCall(&CoreOps::WriteRegister, camera_, offset, value, false) == VistrelOk;
}

bool CAdvImagingDlgPage::onInitDialog() {
    CameraInfo info{};
    if (coreCall(&CoreOps::GetCameraInfo, camera_, &info) == VistrelOk) {
        colour_ = info.isColor;
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        modelName_.assign(info.modelName, strnlen(info.modelName, sizeof info.modelName));
    } else {
        colour_ = false;
        modelName_.clear();
    }
    // Both calls depend on what was just stored: showOptions on colour_, setUpHdr on modelName_,
    // which picks the HDR register base.
    showOptions(true, false);
    setUpHdr();
    return true;
}

void CAdvImagingDlgPage::onTimer(int timerId) {
    if (timerId != static_cast<int>(kTimerId)) return;
    showOptions(false, true);
    refreshHdr(true);
}

void CAdvImagingDlgPage::setY16Caption(bool bigEndian) {
    if (toolkit::Control* box = item(Y16Endianness))
        box->setText(bigEndian ? kBigEndianCaption : kLittleEndianCaption);
}

// With enabling set, also decides which boxes can be used, from each register's presence bit.
// Timer calls leave that alone and only renew check marks and the caption. A failed read returns
// at once, so the controls keep their last state.
void CAdvImagingDlgPage::showOptions(bool enabling, bool fromTimer) {
    static constexpr const char* kFormatError = "Error reading image data format register!";
    static constexpr const char* kPatternError = "Error reading test pattern register!";
    std::uint32_t format = 0, pattern = 0;
    if (!read(kImageDataFormat, format)) {
        // The cast gives both branches type void, which the conditional operator needs here. Timer
        // failures go through failed(), paired with succeeded() under the same text, while a
        // direct call shows its message.
        fromTimer ? notice_.failed(kFormatError) : static_cast<void>(notice_.show(kFormatError));
        return;
    }
    notice_.succeeded(kFormatError);
    if (!read(kTestPattern, pattern)) {
        fromTimer ? notice_.failed(kPatternError) : static_cast<void>(notice_.show(kPatternError));
        return;
    }
    notice_.succeeded(kPatternError);
    if (enabling) {
        const bool formatPresent = (format & kPresent) != 0;
        const bool patternPresent = (pattern & kPresent) != 0;
        for (int id : {RawBayer, Mirror, Y16Endianness}) {
            if (toolkit::Control* c = item(id)) c->setEnabled(formatPresent);
        }
        for (int id : {TestPattern1, TestPattern2}) {
            if (toolkit::Control* c = item(id)) c->setEnabled(patternPresent);
        }
        // Must follow the loop above, which enables the raw Bayer box along with the others
        // whenever the register is present.
        if (!colour_) {
            if (toolkit::Control* c = item(RawBayer)) c->setEnabled(false);
        }
    }
    if (colour_) {
        if (toolkit::Control* c = item(RawBayer)) c->setChecked((format & kRawBayerBit) != 0);
    }
    if (toolkit::Control* c = item(Mirror)) c->setChecked((format & kMirrorBit) != 0);
    if (toolkit::Control* c = item(Y16Endianness)) c->setChecked((format & kBigEndianBit) != 0);
    setY16Caption((format & kBigEndianBit) != 0);
    if (toolkit::Control* c = item(TestPattern1)) c->setChecked((pattern & 1u) != 0);
    if (toolkit::Control* c = item(TestPattern2)) c->setChecked((pattern & 2u) != 0);
}

void CAdvImagingDlgPage::toggleImageDataBit(int boxId, std::uint32_t bit, const char* readError,
                                            const char* writeError) {
    toolkit::Control* box = item(boxId);
    if (!box) return;
    std::uint32_t value = 0;
    if (!read(kImageDataFormat, value)) {
        notice_.show(readError);
        return;
    }
    const bool checked = box->isChecked();
    // Only this box's bit changes; the other options share the register and keep the bits just
    // read.
    value = checked ? (value | bit) : (value & ~bit);
    if (bit == kBigEndianBit) setY16Caption(checked);
    if (!write(kImageDataFormat, value)) notice_.show(writeError);
}

// The two patterns exclude each other: the register receives 1, 2 or 0 as a whole. Checking the
// second while the first is on clears the first box and writes 2. The value read is not used, but
// a failed read prevents the write.
void CAdvImagingDlgPage::toggleTestPattern(int boxId, int otherId, std::uint32_t value) {
    static constexpr const char* kError = "Error writing test pattern register!";
    toolkit::Control* box = item(boxId);
    toolkit::Control* other = item(otherId);
    if (!box) return;
    if (other && other->isChecked()) other->setChecked(false);
    std::uint32_t old = 0;
    if (!read(kTestPattern, old) || !write(kTestPattern, box->isChecked() ? value : 0)) notice_.show(kError);
}

// Disabling overwrites the value texts with "n/a"; enabling does not bring the numbers back, so
// refreshHdr has to follow.
void CAdvImagingDlgPage::enableHdrControls(bool enabled) {
    for (const HdrImageIds& ids : kHdrIds) {
        for (int id : {ids.gain, ids.gainValue, ids.shutter, ids.shutterValue}) {
            if (toolkit::Control* c = item(id)) c->setEnabled(enabled);
        }
        if (!enabled) {
            for (int id : {ids.gainValue, ids.shutterValue}) {
                if (toolkit::Control* c = item(id)) c->setText("n/a");
            }
        }
    }
}

void CAdvImagingDlgPage::queryRange(std::uint32_t property, std::uint32_t& min, std::uint32_t& max) {
    bool present = false, onePush = false, readOut = false, onOff = false, autoMode = false, manual = false;
    std::uint32_t defaultValue = 0;
    if (coreCall(&CoreOps::QueryProperty, camera_, property, &present, &onePush, &readOut, &onOff, &autoMode,
                 &manual, &min, &max, &defaultValue) != VistrelOk ||
        !present) {
        // A failed query may have left partial results, so both ends are zeroed and the slider
        // gets the range 0 to 0.
        min = max = 0;
    }
}

void CAdvImagingDlgPage::setUpHdr() {
    hdrBase_ = hdrBaseFor(modelName_.c_str());
    toolkit::Control* box = item(EnableHdr);
    std::uint32_t control = 0;
    if (!read(hdrBase_, control)) {
        notice_.show("There was an error reading the HDR register!");
        return;
    }
    if ((control & kPresent) == 0) {
        enableHdrControls(false);
        if (box) {
            box->setChecked(false);
            box->setEnabled(false);
        }
        // The box is now unchecked and disabled, which also keeps the timer's refreshHdr from
        // reading HDR registers on this camera.
        return;
    }
    if (box) box->setEnabled(true);
    if ((control & kHdrOn) == 0) {
        if (box) box->setChecked(false);
        enableHdrControls(false);
    } else {
        if (box) box->setChecked(true);
        enableHdrControls(true);
    }
    // Done even with HDR off, because toggleHdr does not set ranges when the user turns it on
    // later.
    gainMin_ = gainMax_ = shutterMin_ = shutterMax_ = 0;
    queryRange(CameraPropertyGain, gainMin_, gainMax_);
    queryRange(CameraPropertyShutter, shutterMin_, shutterMax_);
    for (std::size_t i = 0; i < 4; ++i) {
        // Each image has a shutter register with its gain 4 bytes after it. With base 0x1800 the
        // first image uses 0x1820 and 0x1824, the fourth 0x1880 and 0x1884.
        const std::uint32_t at = hdrBase_ + 0x20u * static_cast<std::uint32_t>(i + 1);
        std::uint32_t value = 0;
        if (read(at, value)) shutter_[i] = value & kLow12;
        if (read(at + 4, value)) gain_[i] = value & kLow12;
        if (toolkit::Slider* s = slider(kHdrIds[i].gain))
            s->setRange(static_cast<int>(gainMin_), static_cast<int>(gainMax_));
        if (toolkit::Slider* s = slider(kHdrIds[i].shutter)) {
            s->setRange(static_cast<int>(shutterMin_), static_cast<int>(shutterMax_));
        }
    }
    refreshHdr(false);
}

// Does nothing unless the HDR box is checked, so callers set the box first. A failure part way
// leaves the earlier images updated and the rest as they were.
void CAdvImagingDlgPage::refreshHdr(bool fromTimer) {
    static constexpr const char* kError = "Error reading HDR register!";
    toolkit::Control* box = item(EnableHdr);
    if (!box || !box->isChecked()) return;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t at = hdrBase_ + 0x20u * static_cast<std::uint32_t>(i + 1);
        std::uint32_t s = 0, g = 0;
        if (!read(at, s) || !read(at + 4, g)) {
            fromTimer ? notice_.failed(kError) : static_cast<void>(notice_.show(kError));
            return;
        }
        shutter_[i] = s & kLow12;
        gain_[i] = g & kLow12;
        const HdrImageIds& ids = kHdrIds[i];
        if (toolkit::Slider* sl = slider(ids.shutter)) sl->setPosition(static_cast<int>(shutter_[i]));
        if (toolkit::Slider* sl = slider(ids.gain)) sl->setPosition(static_cast<int>(gain_[i]));
        if (toolkit::Control* c = item(ids.shutterValue)) c->setText(std::to_string(shutter_[i]));
        if (toolkit::Control* c = item(ids.gainValue)) c->setText(std::to_string(gain_[i]));
    }
    notice_.succeeded(kError);
}

void CAdvImagingDlgPage::toggleHdr() {
    toolkit::Control* box = item(EnableHdr);
    if (!box) return;
    std::uint32_t control = 0;
    if (!read(hdrBase_, control)) {
        notice_.show("Error reading HDR register!");
        return;
    }
    if (box->isChecked()) {
        control |= kHdrOn;
        enableHdrControls(true);
        // Replaces the "n/a" texts; the box is already checked, so the refresh goes ahead.
        refreshHdr(false);
    } else {
        control &= ~kHdrOn;
        enableHdrControls(false);
    }
    if (!write(hdrBase_, control)) notice_.show("Error writing HDR register!");
}

void CAdvImagingDlgPage::onScroll(int controlId, int position) {
    for (std::size_t i = 0; i < 4; ++i) {
        const HdrImageIds& ids = kHdrIds[i];
        if (controlId != ids.gain && controlId != ids.shutter) continue;
        const std::uint32_t at =
            hdrBase_ + 0x20u * static_cast<std::uint32_t>(i + 1) + (controlId == ids.gain ? 4u : 0u);
        std::uint32_t value = 0;
        if (!read(at, value)) {
            notice_.show("Error reading HDR register!");
        } else if (!write(at, (value & ~kLow12) | (static_cast<std::uint32_t>(position) & kLow12))) {
            notice_.show("Error writing HDR register!");
        }
        break;
    }
    // Reads back what the camera now holds, so after a refused or adjusted write the slider and
    // its number return to the real value.
    refreshHdr(false);
}
