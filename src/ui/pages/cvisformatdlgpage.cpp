/*
 * Shows and changes the camera's standard video mode and frame rate, and displays its bus speeds
 * and pixel clock. Everything shown is queried from the camera again on opening, on each
 * activation and, in part, after a change. A click on a radio stops the camera, writes the new
 * mode and rate, and restarts it only if the stop succeeded. Support (does the camera offer it)
 * and bandwidth (does it fit now) are separate questions: the first hides radios, the second greys
 * them.
 */
#include "ui/pages/cvisformatdlgpage.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/busspeednames.h"
#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"

using namespace dialogs::format;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {
constexpr std::uint32_t kCustomImageMode = 10100;
constexpr std::uint32_t kCustomRate = 9;
constexpr std::uint32_t kAnyRate = 10;
constexpr std::uint32_t kLastRate = 7;
}  // namespace

CVisFormatDlgPage::CVisFormatDlgPage() : GuiLibPropPage(dialogs::kFormatPage) {
    setHelpPageName(kHelpTopic);
    for (const ModeRadio& m : kModeRadios) {
        // Copied to a local so that the handler holds the mode's value itself.
        const std::uint32_t mode = m.videoMode;
        route(m.id, Notify::Clicked, [this, mode](const Command&) { selectMode(mode); });
    }
    // The index into kRateRadios is also the rate code sent to the core, so the table must stay in
    // code order, 0 to 7.
    for (std::uint32_t r = 0; r <= kLastRate; ++r) {
        route(kRateRadios[r], Notify::Clicked, [this, r](const Command&) { selectRate(r); });
    }
}

CVisFormatDlgPage::~CVisFormatDlgPage() = default;

std::string CVisFormatDlgPage::speedText(std::uint32_t speed) {
    return busSpeedName(speed, "NA");
}

// The register holds the bits of a 32-bit float in Hz, copied bytewise because reading them
// through a cast pointer would be undefined. For example 0x4B989680 is 20000000.0 and gives
// "20.000 MHz".
std::string CVisFormatDlgPage::pixelClockText(std::uint32_t raw) {
    float value = 0.0F;
    std::memcpy(&value, &raw, sizeof value);
    // NaN and positive infinity are replaced by a finite number, so the text is always numeric:
    // 99999.0 prints as "0.100 MHz". Only negative infinity is left for the next test.
    if (std::isnan(value) || (std::isinf(value) && value > 0)) value = 99999.0F;
    if (std::isinf(value)) value = -99999.0F;
    char text[64];
    std::snprintf(text, sizeof text, "%.3f MHz", static_cast<double>(value) / 1000000.0);
    return text;
}

// Ties the two speed strings to their controls; refreshBusSpeeds fills the strings first and then
// calls updateData(false) to show them.
void CVisFormatDlgPage::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.text(AsyncSpeed, asyncSpeed_);
    exchange.text(IsochSpeed, isochSpeed_);
}

bool CVisFormatDlgPage::onInitDialog() {
    refresh();
    return true;
}

bool CVisFormatDlgPage::onSetActive() {
    refresh();
    return GuiLibPropPage::onSetActive();
}

// True only when the call succeeded and the answer was yes, so a failed query reads as
// unsupported.
bool CVisFormatDlgPage::supported(std::uint32_t mode, std::uint32_t rate, bool checkBandwidth) const {
    bool answer = false;
    return coreCall(&CoreOps::IsVideoModeSupported, camera_, mode, rate, &answer, checkBandwidth) ==
               VistrelOk &&
           answer;
}

bool CVisFormatDlgPage::fits(std::uint32_t mode, std::uint32_t rate) const {
    bool answer = false;
    return coreCall(&CoreOps::CheckVideoModeBandwidth, camera_, mode, rate, &answer) == VistrelOk && answer;
}

void CVisFormatDlgPage::refresh() {
    refreshModes();
    refreshRates();
    refreshBusSpeeds();
    refreshPixelClock();
}

void CVisFormatDlgPage::refreshModes() {
    std::uint32_t current = 0, rate = 0;
    const bool known = coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &current, &rate) == VistrelOk;
    for (const ModeRadio& m : kModeRadios) {
        toolkit::Control* radio = item(m.id);
        if (!radio) continue;
        // Finds the lowest rate the mode supports within the bandwidth. If none of 0 to 6
        // qualifies, r stops at 7 untested, and the bandwidth check below decides with that rate.
        std::uint32_t r = 0;
        while (r < kLastRate && !supported(m.videoMode, r, true)) ++r;
        radio->setEnabled(fits(m.videoMode, r));
        // Asked without bandwidth, so a mode the camera has but the bus cannot carry now stays
        // visible, though greyed.
        radio->setVisible(supported(m.videoMode, kAnyRate, false));
        radio->setChecked(known && current == m.videoMode);
    }
    if (toolkit::Control* custom = item(CustomMode)) custom->setChecked(known && current == kCustomImageMode);
}

void CVisFormatDlgPage::refreshRates() {
    std::uint32_t mode = 0, rate = 0;
    const bool known = coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &rate) == VistrelOk;
    const bool custom = known && mode == kCustomImageMode;
    for (std::uint32_t r = 0; r <= kLastRate; ++r) {
        toolkit::Control* radio = item(kRateRadios[r]);
        if (!radio) continue;
        // In the custom mode, or when the mode is unknown, the fixed rates cannot be chosen; their
        // visibility is left as it was.
        if (custom || !known) {
            radio->setEnabled(false);
        } else {
            radio->setEnabled(fits(mode, r));
            radio->setVisible(supported(mode, r, false));
        }
        radio->setChecked(known && rate == r);
    }
    if (toolkit::Control* customRate = item(CustomRate)) {
        if (custom) customRate->setEnabled(false);
        customRate->setChecked(known && rate == kCustomRate);
    }
}

void CVisFormatDlgPage::refreshBusSpeeds() {
    std::uint32_t async = 0, isoch = 0;
    coreCall(&CoreOps::GetBusSpeeds, camera_, &async, &isoch);
    asyncSpeed_ = speedText(async);
    isochSpeed_ = speedText(isoch);
    updateData(false);
}

void CVisFormatDlgPage::refreshPixelClock() {
    std::uint32_t raw = 0;
    // A failed read leaves the previous text standing.
    if (coreCall(&CoreOps::ReadRegister, camera_, kPixelClockRegister, &raw) != VistrelOk) return;
    if (toolkit::Control* text = item(PixelClock)) text->setText(pixelClockText(raw));
}

int CVisFormatDlgPage::selectMode(std::uint32_t videoMode) {
    std::uint32_t mode = 0, rate = 0;
    coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &rate);
    // Asked before the stop, with the rate the camera reports now. Coming from the custom mode
    // that may be 9, which the search from 7 down to 0 never tries.
    const bool keepsRate = supported(videoMode, rate, true);
    const VistrelResult stopped = coreCall(&CoreOps::Stop, camera_);
    VistrelResult result = VistrelOk;
    bool set = false;
    if (keepsRate) {
        result = coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, videoMode, rate);
        set = true;
    } else {
        // The highest rate of the new mode that fits.
        for (int r = static_cast<int>(kLastRate); r >= 0 && !set; --r) {
            // The first rate that passes ends the search, even if writing it then fails; that
            // result is what the method returns.
            if (!supported(videoMode, static_cast<std::uint32_t>(r), true)) continue;
            result = coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, videoMode,
                              static_cast<std::uint32_t>(r));
            set = true;
        }
    }
    // Without a usable rate the camera stays stopped: there is no mode to restart it in.
    if (set && stopped == VistrelOk) coreCall(&CoreOps::Restart, camera_);
    // The rates depend on the mode, so both groups are filled again, along with the pixel clock.
    refreshModes();
    refreshRates();
    refreshPixelClock();
    return static_cast<int>(result);
}

int CVisFormatDlgPage::selectRate(std::uint32_t rate) {
    std::uint32_t mode = 0, current = 0;
    coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &current);
    const VistrelResult stopped = coreCall(&CoreOps::Stop, camera_);
    // Mode and rate are written together, so the mode just read goes back with the new rate.
    const VistrelResult result = coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, mode, rate);
    if (stopped == VistrelOk) coreCall(&CoreOps::Restart, camera_);
    // The mode radios are left alone here, since only the rate was meant to change.
    refreshRates();
    refreshPixelClock();
    return static_cast<int>(result);
}
