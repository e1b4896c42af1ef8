#include "ui/pages/triggerdlgpage.h"

#include <cstdio>
#include <cstdlib>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"

using namespace dialogs::trigger;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {

constexpr std::uint32_t kPresent = 1u << 31;
constexpr std::uint32_t kModeMask = 0xFu << 16;
constexpr std::uint32_t kStrobeOn = 1u << 25;
constexpr std::uint32_t kStrobePolarity = 1u << 24;
// The same bit position as the strobe polarity, but in the trigger mode register.
constexpr std::uint32_t kTriggerPolarity = 1u << 24;
constexpr std::uint32_t kSourceShift = 21;
constexpr std::uint32_t kSourceMask = 7u << kSourceShift;

// Pins count down from the top bit: pin 0 is bit 31 and pin 3 is bit 28.
std::uint32_t pinBit(int pin) {
    return 1u << (31 - pin);
}
std::uint32_t mode(std::uint32_t ctrl) {
    return (ctrl >> 16) & 0xF;
}
// Replaces bits 16 to 19 and keeps the rest, including the level in bit 0: 0x80020001 with mode 3
// becomes 0x80030001.
std::uint32_t withMode(std::uint32_t ctrl, std::uint32_t m) {
    return (ctrl & ~kModeMask) | (m & 0xF) << 16;
}

// An edit's unsigned value: empty or unreadable text is 0.
std::uint32_t editValue(const std::string& text) {
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

}  // namespace

CTriggerDlgPage::CTriggerDlgPage() : GuiLibPropPage(dialogs::kTriggerPage) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);
    route(TriggerOnOff, Notify::Clicked, [this](const Command&) {
        toggleTrigger();
        refreshSequence();
    });
    route(FireSoftwareTrigger, Notify::Clicked,
          [this](const Command&) { coreCall(&CoreOps::FireSoftwareTrigger, camera_, broadcast_); });
    route(Broadcast, Notify::Clicked, [this](const Command&) { broadcast_ = checked(Broadcast); });
    route(Modes, Notify::SelectionChanged, [this](const Command&) { modeOrParameterChanged(); });
    // Typing in the parameter edit is the user's action; the refresh that shows the camera's parameter
    // there is not, and must not write it back.
    route(Parameter, Notify::Changed, [this](const Command&) {
        if (!showingParameter_) modeOrParameterChanged();
    });
    for (const PinIds& p : kPins) {
        for (int id : {p.input, p.output, p.high, p.low, p.source}) {
            route(id, Notify::Clicked, [this](const Command&) { refreshSequence(); });
        }
        // Delay and duration reach the camera when the user leaves the edit or presses Return.
        for (int id : {p.delay, p.duration}) {
            route(id, Notify::KillFocus, [this](const Command&) { refreshSequence(); });
            route(id, Notify::ReturnPressed, [this](const Command&) { refreshSequence(); });
        }
    }
    route(DelayOnOff, Notify::Clicked, [this](const Command&) {
        if (manager_) manager_->onOnOffClicked(*this, kTriggerDelayRow);
    });
}

CTriggerDlgPage::~CTriggerDlgPage() = default;

bool CTriggerDlgPage::read(std::uint32_t offset, std::uint32_t& value) {
    return coreCall(&CoreOps::ReadRegister, camera_, offset, &value) == VistrelOk;
}

bool CTriggerDlgPage::write(std::uint32_t offset, std::uint32_t value) {
    return coreCall(&CoreOps::WriteRegister, camera_, offset, value, broadcast_) == VistrelOk;
}

// A control that does not exist counts as unchecked.
bool CTriggerDlgPage::checked(int id) const {
    const toolkit::Control* c = item(id);
    return c && c->isChecked();
}

void CTriggerDlgPage::check(int id, bool on) {
    if (toolkit::Control* c = item(id)) c->setChecked(on);
}

void CTriggerDlgPage::enable(int id, bool on) {
    if (toolkit::Control* c = item(id)) c->setEnabled(on);
}

void CTriggerDlgPage::setEdit(int id, const std::string& text) {
    // What the user is typing is not overwritten by a refresh.
    if (toolkit::Control* c = item(id); c && !c->hasFocus()) c->setText(text);
}

// Limits a strobe time to the range read in onInitDialog(); with a range of 10 to 4000, 5 becomes
// 10 and 5000 becomes 4000.
std::uint32_t CTriggerDlgPage::clamp(std::uint32_t value) const {
    if (value < rangeMin_) return rangeMin_;
    if (value > rangeMax_) return rangeMax_;
    return value;
}

bool CTriggerDlgPage::onInitDialog() {
    // Broadcasting starts switched off each time the dialog is initialised.
    broadcast_ = false;
    check(Broadcast, false);
    if (manager_) manager_->refreshRow(*this, kTriggerDelayRow);
    std::uint32_t opt = 0;
    // An unreadable inquiry counts as 0, which selects the non-standard scheme without strobes.
    if (!read(kOptFunctionInq, opt)) opt = 0;
    standard_ = (opt & (1u << 30)) != 0;
    strobes_ = (opt & (1u << 28)) != 0;
    for (const PinIds& p : kPins) {
        if (toolkit::Control* c = item(p.source)) {
            // The standard scheme has one source field in the trigger register, so the choice is
            // exclusive. In the other scheme each pin has its own mode and several may be marked
            // as source.
            c->setButtonKind(standard_ ? toolkit::ControlKind::RadioButton : toolkit::ControlKind::CheckBox);
        }
    }
    // The full 16-bit range stands unless the strobe inquiry below gives a narrower one. The range
    // read for pin 0 then serves all four pins.
    rangeMin_ = 0;
    rangeMax_ = 65535;
    if (strobes_) {
        // The strobe inquiry is read as it stands: opening the page must not turn pin 0 into an output.
        std::uint32_t inq = 0;
        if (read(strobeInq(0), inq)) {
            // Minimum and maximum are 12-bit fields: low bits 0x001FFF give 1 and 4095.
            rangeMin_ = (inq >> 12) & 0xFFF;
            rangeMax_ = inq & 0xFFF;
        }
    }
    char text[512];
    std::snprintf(text, sizeof text, kRangeText, rangeMin_, rangeMax_);
    if (toolkit::Control* help = item(Help)) help->setText(text);
    for (std::size_t n = 0; n < 4; ++n) {
        delay_[n] = duration_[n] = 0;
        durationPresent_[n] = false;
    }
    fillModeList();
    // This sets the on/off box that the next two calls read.
    refreshTriggerControls();
    showTriggerSource();
    showPins();
    return true;
}

void CTriggerDlgPage::onTimer(int timerId) {
    if (timerId != static_cast<int>(kTimerId)) return;
    refreshTriggerControls();
    showTriggerSource();
    showPins();
    if (manager_) manager_->refreshRow(*this, kTriggerDelayRow);
}

void CTriggerDlgPage::onScroll(int controlId, int) {
    if (manager_) manager_->onSliderMoved(*this, controlId);
}

// Copies the edits into the fields applyPins() works from. An empty duration and a typed 0 both
// give 0, and only durationPresent_ tells them apart: empty means a steady level, 0 a pulse
// setting.
void CTriggerDlgPage::takeDialogValues() {
    broadcast_ = checked(Broadcast);
    for (std::size_t n = 0; n < 4; ++n) {
        const PinIds& p = kPins[n];
        const toolkit::Control* delay = item(p.delay);
        const toolkit::Control* duration = item(p.duration);
        delay_[n] = delay ? editValue(delay->text()) : 0;
        duration_[n] = duration ? editValue(duration->text()) : 0;
        durationPresent_[n] = duration && !duration->text().empty();
    }
}

// The source is written and shown before the pins. With the trigger on, showing it checks the
// source pin's input box and clears its output box, and applyPins() goes by those boxes. In the
// reverse order a pin just chosen as source could still be written as an output.
void CTriggerDlgPage::refreshSequence() {
    if (triggerModePresent()) applyTriggerSource();
    showTriggerSource();
    takeDialogValues();
    applyPins();
    showPins();
}

void CTriggerDlgPage::toggleTrigger() {
    bool onOff = false;
    std::uint32_t polarity = 0, source = 0, raw = 0, mode = 0, parameter = 0;
    if (coreCall(&CoreOps::GetTrigger, camera_, &onOff, &polarity, &source, &raw, &mode, &parameter) ==
        VistrelOk) {
        coreCall(&CoreOps::SetTrigger, camera_, !onOff, polarity, source, mode, parameter, broadcast_);
    }
    refreshTriggerControls();
}

void CTriggerDlgPage::modeOrParameterChanged() {
    broadcast_ = checked(Broadcast);
    if (manager_) manager_->refreshRow(*this, kTriggerDelayRow);
    int chosen = 0;
    if (toolkit::ComboBox* list = combo(Modes); list && list->current() >= 0) {
        std::sscanf(list->itemText(list->current()).c_str(), "Mode %d", &chosen);
    }
    int parameter = 0;
    if (const toolkit::Control* edit = item(Parameter)) {
        if (std::sscanf(edit->text().c_str(), "%d", &parameter) != 1) parameter = 0;
    }
    bool onOff = false;
    std::uint32_t polarity = 0, source = 0, raw = 0, mode = 0, oldParameter = 0;
    if (coreCall(&CoreOps::GetTrigger, camera_, &onOff, &polarity, &source, &raw, &mode, &oldParameter) ==
        VistrelOk) {
        coreCall(&CoreOps::SetTrigger, camera_, onOff, polarity, source, static_cast<std::uint32_t>(chosen),
                 static_cast<std::uint32_t>(parameter) & 0xFFF, broadcast_);
    }
    refreshTriggerControls();
    fillModeList();
}

void CTriggerDlgPage::fillModeList() {
    toolkit::ComboBox* list = combo(Modes);
    if (!list) return;
    bool present = false, readOut = false, onOff = false, polarity = false, valueRead = false,
         software = false;
    std::uint32_t sources = 0, modes = 0;
    const bool queried = coreCall(&CoreOps::QueryTrigger, camera_, &present, &readOut, &onOff, &polarity,
                                  &valueRead, &sources, &software, &modes) == VistrelOk;
    list->clear();
    if (!queried || !present) {
        enable(TriggerOnOff, false);
        check(TriggerOnOff, false);
        list->setEnabled(false);
        return;
    }
    bool on = false;
    std::uint32_t pol = 0, source = 0, raw = 0, current = 0, parameter = 0;
    coreCall(&CoreOps::GetTrigger, camera_, &on, &pol, &source, &raw, &current, &parameter);
    int selected = -1;
    for (std::uint32_t m = 0; m < 16; ++m) {
        if ((modes & (1u << m)) == 0) continue;
        list->addItem("Mode " + std::to_string(m));
        if (m == current) selected = list->count() - 1;
    }
    list->setCurrent(selected);
    list->setEnabled(true);
}

void CTriggerDlgPage::refreshTriggerControls() {
    bool present = false, readOut = false, onOff = false, polarity = false, valueRead = false,
         software = false;
    std::uint32_t sources = 0, modes = 0;
    const bool usable = coreCall(&CoreOps::QueryTrigger, camera_, &present, &readOut, &onOff, &polarity,
                                 &valueRead, &sources, &software, &modes) == VistrelOk &&
                        present && readOut && onOff;
    bool on = false;
    std::uint32_t pol = 0, source = 0, raw = 0, mode = 0, parameter = 0;
    if (usable &&
        coreCall(&CoreOps::GetTrigger, camera_, &on, &pol, &source, &raw, &mode, &parameter) == VistrelOk) {
        if (toolkit::Control* edit = item(Parameter); edit && !edit->hasFocus()) {
            int shown = 0;
            if (std::sscanf(edit->text().c_str(), "%d", &shown) != 1 ||
                shown != static_cast<int>(parameter)) {
                showingParameter_ = true;
                edit->setText(std::to_string(parameter));
                showingParameter_ = false;
            }
        }
        enable(TriggerOnOff, true);
        check(TriggerOnOff, on);
        for (int id : {FireSoftwareTrigger, Parameter, Broadcast}) enable(id, true);
        return;
    }
    if (usable) return;  // a failed read leaves the controls as they were
    enable(TriggerOnOff, false);
    check(TriggerOnOff, false);
    for (int id : {FireSoftwareTrigger, Parameter, Broadcast}) enable(id, false);
}

bool CTriggerDlgPage::triggerModePresent() {
    std::uint32_t value = 0;
    return read(kTriggerMode, value) && (value & kPresent) != 0;
}

// Writes the source choice from the check boxes. Standard cameras take the first checked pin; on
// others each pin is written, and only while the trigger is on.
void CTriggerDlgPage::applyTriggerSource() {
    if (standard_) {
        for (int n = 0; n < 4; ++n) {
            if (!checked(kPins[n].source)) continue;
            std::uint32_t ctrl = 0;
            // The pin is put into mode 0, the mode applyPins() uses for inputs, before the trigger
            // is pointed at it.
            if (read(gpioCtrl(n), ctrl)) write(gpioCtrl(n), withMode(ctrl, 0));
            std::uint32_t trigger = 0;
            if (read(kTriggerMode, trigger)) {
                // The pin number goes into bits 21 to 23, so pin 2 sets 0x400000. The other bits
                // are kept, apart from the polarity set next.
                trigger = (trigger & ~kSourceMask) | static_cast<std::uint32_t>(n) << kSourceShift;
                trigger =
                    checked(kPins[n].high) ? (trigger | kTriggerPolarity) : (trigger & ~kTriggerPolarity);
                write(kTriggerMode, trigger);
            }
            break;
        }
        return;
    }
    if (!checked(TriggerOnOff)) return;
    for (int n = 0; n < 4; ++n) {
        std::uint32_t ctrl = 0;
        if (!read(gpioCtrl(n), ctrl)) continue;
        if (checked(kPins[n].source)) {
            // Mode 2 marks a trigger source, and bit 0 then holds its polarity.
            ctrl = withMode(ctrl, 2);
            ctrl = checked(kPins[n].high) ? (ctrl | 1u) : (ctrl & ~1u);
        } else {
            // This also takes output pins to mode 0; applyPins() has to follow to give them mode 1
            // or 3 again.
            ctrl = withMode(ctrl, 0);
        }
        write(gpioCtrl(n), ctrl);
    }
}

void CTriggerDlgPage::setPinControlsEnabled(int pin, bool enabled) {
    const PinIds& p = kPins[pin];
    for (int id : {p.input, p.output, p.source, p.high, p.low, p.delay, p.duration}) enable(id, enabled);
}

// Shows which pin is the source and frees the direction boxes of the others. Without a trigger on
// the camera, all source boxes are cleared and disabled.
void CTriggerDlgPage::showTriggerSource() {
    std::uint32_t trigger = 0;
    if (!read(kTriggerMode, trigger)) return;
    if ((trigger & kPresent) == 0) {
        for (const PinIds& p : kPins) {
            check(p.source, false);
            enable(p.source, false);
        }
        return;
    }
    const bool on = checked(TriggerOnOff);
    // A source pin is displayed as a fixed input: High and Low stay enabled because they choose
    // the polarity, while delay and duration do not apply.
    auto showAsSource = [this](int n, bool high) {
        const PinIds& p = kPins[n];
        check(p.input, true);
        enable(p.input, false);
        check(p.output, false);
        enable(p.output, false);
        enable(p.high, true);
        enable(p.low, true);
        check(p.high, high);
        check(p.low, !high);
        enable(p.delay, false);
        enable(p.duration, false);
    };
    if (standard_) {
        // Source values 4 to 7 match none of the four pins, so no source box gets checked then.
        const int source = static_cast<int>((trigger & kSourceMask) >> kSourceShift);
        for (int n = 0; n < 4; ++n) {
            const PinIds& p = kPins[n];
            if (n == source) {
                check(p.source, true);
                if (on) showAsSource(n, (trigger & kTriggerPolarity) != 0);
            } else if (const toolkit::Control* c = item(p.source); c && c->isEnabled()) {
                check(p.source, false);
                enable(p.input, true);
                enable(p.output, true);
            }
        }
        return;
    }
    for (int n = 0; n < 4; ++n) {
        const PinIds& p = kPins[n];
        // The mode decides the source box only while the trigger is on. With it off, the box keeps
        // the user's choice and just the direction boxes are released.
        if (on) {
            std::uint32_t ctrl = 0;
            if (!read(gpioCtrl(n), ctrl)) continue;
            if (mode(ctrl) == 2) {
                check(p.source, true);
                showAsSource(n, (ctrl & 1u) != 0);
            } else {
                check(p.source, false);
                enable(p.input, true);
                enable(p.output, true);
            }
        } else if (const toolkit::Control* c = item(p.source); c && c->isEnabled()) {
            enable(p.input, true);
            enable(p.output, true);
        }
    }
}

// Writes direction, level and pulse times from the boxes and the values taken by
// takeDialogValues(). It corrects those values to the permitted range, so the edits may change
// after a write.
void CTriggerDlgPage::applyPins() {
    if (standard_) {
        for (int n = 0; n < 4; ++n) {
            std::uint32_t ctrl = 0;
            if (!read(gpioCtrl(n), ctrl)) continue;
            if (checked(kPins[n].output)) {
                write(gpioCtrl(n), withMode(ctrl, 8));
            } else if (checked(kPins[n].input)) {
                write(gpioCtrl(n), withMode(ctrl, 0));
            }
        }
        // One read and one write cover all four pins, and the remaining bits keep their values.
        // Outputs on pins 0 and 2 set 0xA0000000.
        std::uint32_t direction = 0;
        if (read(kPioDirection, direction)) {
            for (int n = 0; n < 4; ++n) {
                if (checked(kPins[n].output)) direction |= pinBit(n);
                if (checked(kPins[n].input)) direction &= ~pinBit(n);
            }
            write(kPioDirection, direction);
        }
        if (!strobes_) return;
        for (int n = 0; n < 4; ++n) {
            const auto i = static_cast<std::size_t>(n);
            if (!checked(kPins[n].output)) continue;
            std::uint32_t inq = 0, cnt = 0;
            if (!read(strobeInq(n), inq) || !read(strobeCnt(n), cnt)) continue;
            // Bit 25 of the inquiry tells whether the polarity can be set; showPins() enables High
            // and Low by the same bit.
            if (inq & (1u << 25))
                cnt = checked(kPins[n].high) ? (cnt | kStrobePolarity) : (cnt & ~kStrobePolarity);
            delay_[i] = clamp(delay_[i]);
            duration_[i] = clamp(duration_[i]);
            // Keeps the polarity and the top six bits, clears the strobe switch and fills in both
            // times. Delay 2 and duration 100 give 0x2064 in the low 24 bits.
            cnt =
                (cnt & (kStrobePolarity | 0xFC000000u)) | (delay_[i] & 0xFFF) << 12 | (duration_[i] & 0xFFF);
            if (durationPresent_[i]) {
                cnt |= kStrobeOn;
            } else {
                // Without a duration the pin holds a steady level, which goes into the output
                // register before the strobe is switched off below.
                std::uint32_t output = 0;
                if (read(kPioOutput, output)) {
                    output = checked(kPins[n].high) ? (output | pinBit(n)) : (output & ~pinBit(n));
                    write(kPioOutput, output);
                }
            }
            write(strobeCnt(n), cnt);
            if (durationPresent_[i]) {
                setEdit(kPins[n].delay, std::to_string(delay_[i]));
                setEdit(kPins[n].duration, std::to_string(duration_[i]));
            }
        }
        return;
    }
    const bool triggerOn = checked(TriggerOnOff);
    for (int n = 0; n < 4; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const PinIds& p = kPins[n];
        std::uint32_t ctrl = 0;
        // Inputs are handled here only with the trigger off. With it on, applyTriggerSource() has
        // already given them mode 0 or 2, and writing mode 0 again would undo a source.
        if (checked(p.input) && !triggerOn) {
            if (!read(gpioCtrl(n), ctrl)) continue;
            check(p.high, (ctrl & 1u) != 0);
            check(p.low, (ctrl & 1u) == 0);
            write(gpioCtrl(n), withMode(ctrl, 0));
        } else if (checked(p.output)) {
            if (!read(gpioCtrl(n), ctrl)) continue;
            std::uint32_t xtra = 0;
            // A duration selects mode 3 with pulse times, an empty one mode 1 with a steady level.
            if (durationPresent_[i]) {
                delay_[i] = clamp(delay_[i]);
                duration_[i] = clamp(duration_[i]);
                ctrl = withMode(ctrl, 3);
                // The delay fills the upper half and the duration the lower: 5 and 10 make
                // 0x0005000A.
                xtra = delay_[i] << 16 | (duration_[i] & 0xFFFF);
            } else {
                ctrl = withMode(ctrl, 1);
            }
            ctrl = checked(p.high) ? (ctrl | 1u) : (ctrl & ~1u);
            write(gpioCtrl(n), ctrl);
            if (xtra != 0) {
                write(gpioXtra(n), xtra);
                setEdit(p.delay, std::to_string(delay_[i]));
                setEdit(p.duration, std::to_string(duration_[i]));
            }
        }
    }
}

// Reads the pins back and sets the boxes, the edits and the stored times from them. A pin whose
// register cannot be read keeps its display, and one without the present bit has its controls
// disabled.
void CTriggerDlgPage::showPins() {
    const bool triggerOn = checked(TriggerOnOff);
    if (standard_) {
        std::uint32_t direction = 0, output = 0, input = 0;
        if (!read(kPioDirection, direction) || !read(kPioOutput, output) || !read(kPioInput, input)) return;
        for (int n = 0; n < 4; ++n) {
            const auto i = static_cast<std::size_t>(n);
            const PinIds& p = kPins[n];
            std::uint32_t ctrl = 0;
            if (!read(gpioCtrl(n), ctrl)) continue;
            if ((ctrl & kPresent) == 0) {
                setPinControlsEnabled(n, false);
                continue;
            }
            if (direction & pinBit(n)) {
                check(p.output, true);
                check(p.input, false);
                enable(p.delay, true);
                enable(p.duration, true);
                std::uint32_t inq = 0, cnt = 0;
                // The tests run left to right, so a true result means both registers were read,
                // and only then does the strobe branch below use them.
                const bool strobeOn =
                    strobes_ && read(strobeInq(n), inq) && read(strobeCnt(n), cnt) && (cnt & kStrobeOn) != 0;
                if (!strobeOn) {
                    enable(p.high, true);
                    enable(p.low, true);
                    check(p.high, (output & pinBit(n)) != 0);
                    check(p.low, (output & pinBit(n)) == 0);
                    delay_[i] = duration_[i] = 0;
                    // The edits are blanked only on the change from strobe to steady level. A
                    // delay typed before its duration therefore survives the timer ticks.
                    if (durationPresent_[i]) {
                        setEdit(p.delay, "");
                        setEdit(p.duration, "");
                        durationPresent_[i] = false;
                    }
                } else {
                    const bool settable = (inq & (1u << 25)) != 0;
                    enable(p.high, settable);
                    enable(p.low, settable);
                    check(p.high, (cnt & kStrobePolarity) != 0);
                    check(p.low, (cnt & kStrobePolarity) == 0);
                    delay_[i] = (cnt >> 12) & 0xFFF;
                    duration_[i] = cnt & 0xFFF;
                    // The edits show what the camera holds (a value clamped on the way in, too), except
                    // while the user is typing in one.
                    durationPresent_[i] = true;
                    setEdit(p.delay, std::to_string(delay_[i]));
                    setEdit(p.duration, std::to_string(duration_[i]));
                }
            } else {
                check(p.input, true);
                check(p.output, false);
                // For an active source, High and Low show the polarity set by showTriggerSource(),
                // so the measured level must not overwrite them.
                if (!(triggerOn && checked(p.source))) {
                    check(p.high, (input & pinBit(n)) != 0);
                    check(p.low, (input & pinBit(n)) == 0);
                    enable(p.high, false);
                    enable(p.low, false);
                    enable(p.delay, false);
                    enable(p.duration, false);
                    enable(p.input, true);
                    enable(p.output, true);
                }
            }
        }
        return;
    }
    for (int n = 0; n < 4; ++n) {
        const auto i = static_cast<std::size_t>(n);
        const PinIds& p = kPins[n];
        std::uint32_t ctrl = 0;
        if (!read(gpioCtrl(n), ctrl)) continue;
        if ((ctrl & kPresent) == 0) {
            setPinControlsEnabled(n, false);
            continue;
        }
        const std::uint32_t m = mode(ctrl);
        if (m == 2 && triggerOn) continue;  // shown by the trigger source display
        // Modes above 3 have no display here, so the pin's controls stay as they are.
        if (m > 3) continue;
        check(p.high, (ctrl & 1u) != 0);
        check(p.low, (ctrl & 1u) == 0);
        // Mode 1 is a steady output. As in the standard scheme, the edits are blanked only if a
        // duration was shown before.
        if (m == 1) {
            check(p.output, true);
            check(p.input, false);
            for (int id : {p.high, p.low, p.delay, p.duration}) enable(id, true);
            delay_[i] = duration_[i] = 0;
            if (durationPresent_[i]) {
                setEdit(p.delay, "");
                setEdit(p.duration, "");
                durationPresent_[i] = false;
            }
        } else if (m == 3) {
            check(p.output, true);
            check(p.input, false);
            std::uint32_t xtra = 0;
            // If this read fails, the earlier times stay and are shown again.
            if (read(gpioXtra(n), xtra)) {
                delay_[i] = xtra >> 16;
                duration_[i] = xtra & 0xFFFF;
            }
            durationPresent_[i] = true;
            setEdit(p.delay, std::to_string(delay_[i]));
            setEdit(p.duration, std::to_string(duration_[i]));
            // High and Low are locked during pulse output, but the times stay editable: emptying
            // the duration makes applyPins() return the pin to mode 1.
            enable(p.high, false);
            enable(p.low, false);
            enable(p.delay, true);
            enable(p.duration, true);
        } else {
            // Reached by mode 0, and by mode 2 while the trigger is off; both appear as a plain
            // input whose level is only displayed.
            check(p.input, true);
            check(p.output, false);
            for (int id : {p.high, p.low, p.delay, p.duration}) enable(id, false);
        }
    }
}
