/*
 * Drives a camera's video mode and frame rate from two radio groups through core calls on the
 * shared camera handle. A click reads the present mode and rate, stops the camera, waits, writes
 * the new pair and restarts the camera if the stop had succeeded. Both groups are then filled
 * again from what the camera reports, so a refused change shows the real state and not the clicked
 * button.
 */
#include "ui/pages/corbinaxdlgpage.h"

#include <chrono>
#include <thread>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/control.h"

using namespace dialogs::orbinax;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {
// Serves only as a query value for IsVideoModeSupported; it is never written to the camera.
constexpr std::uint32_t kAnyRate = 10;
constexpr std::uint32_t kLastRate = 7;
struct ModeButton {
    int id;
    std::uint32_t mode;
};
constexpr ModeButton kModes[] = {{Mode1024, 10023}, {Mode512, 10024}, {Mode256, 10025}, {Mode128, 10026}};
// The index is the rate code handed to the core, so the order matters: Rate7_5 is code 2.
constexpr int kRates[] = {Rate1_875, Rate3_75, Rate7_5, Rate15};
}  // namespace

COrbinaxDlgPage::COrbinaxDlgPage() : GuiLibPropPage(dialogs::kOrbinaxPage) {
    for (const ModeButton& b : kModes) {
        const std::uint32_t mode = b.mode;
        route(b.id, Notify::Clicked, [this, mode](const Command&) { changeMode(mode); });
    }
    for (std::uint32_t r = 0; r < 4; ++r) {
        route(kRates[r], Notify::Clicked, [this, r](const Command&) { changeRate(r); });
    }
}

COrbinaxDlgPage::~COrbinaxDlgPage() = default;

bool COrbinaxDlgPage::onInitDialog() {
    refreshModes();
    refreshRates();
    return true;
}

// The answer starts as false, so a call that leaves it untouched counts as not offered.
bool COrbinaxDlgPage::offered(std::uint32_t mode, std::uint32_t rate) const {
    bool answer = false;
    coreCall(&CoreOps::IsVideoModeSupported, camera_, mode, rate, &answer, true);
    return answer;
}

void COrbinaxDlgPage::refreshModes() {
    for (const ModeButton& b : kModes) {
        toolkit::Control* button = item(b.id);
        if (!button) continue;
        // Offered when the core's "any rate" query, with the bandwidth check, says so.
        button->setEnabled(offered(b.mode, kAnyRate));
        std::uint32_t mode = 0, rate = 0;
        const bool known = coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &rate) == VistrelOk;
        button->setChecked(known && mode == b.mode);
    }
}

void COrbinaxDlgPage::refreshRates() {
    for (std::uint32_t r = 0; r < 4; ++r) {
        toolkit::Control* button = item(kRates[r]);
        if (!button) continue;
        std::uint32_t mode = 0, rate = 0;
        const bool known = coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &rate) == VistrelOk;
        // Rates are judged against the mode the camera is in now, so they go stale when the mode
        // changes; without a known mode all four are disabled.
        button->setEnabled(known && offered(mode, r));
        button->setChecked(known && rate == r);
    }
}

bool COrbinaxDlgPage::stopAndSettle() {
    // The result of Stop doubles as the test for a running camera, and the callers restart only on
    // that.
    const bool wasRunning = coreCall(&CoreOps::Stop, camera_) == VistrelOk;
    // The camera needs the pause before it takes a new mode (this blocks the window thread).
    if (settleMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settleMs_));
    return wasRunning;
}

int COrbinaxDlgPage::changeRate(std::uint32_t rate) {
    std::uint32_t mode = 0, current = 0;
    coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &current);
    const bool wasRunning = stopAndSettle();
    const VistrelResult result = coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, mode, rate);
    // A camera that was not streaming stays stopped.
    if (wasRunning) coreCall(&CoreOps::Restart, camera_);
    refreshRates();
    refreshModes();
    return static_cast<int>(result);
}

int COrbinaxDlgPage::changeMode(std::uint32_t videoMode) {
    std::uint32_t mode = 0, current = 0;
    coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &current);
    // Asked before the stop; the present rate is kept when the new mode offers it.
    const bool keepsRate = offered(videoMode, current);
    const bool wasRunning = stopAndSettle();
    std::uint32_t rate = current;
    bool found = keepsRate;
    // Otherwise the highest offered rate wins: with present rate 3 and codes 0 to 2 offered, 7
    // down to 3 are refused and 2 is taken. The counter is signed so that the loop can end below
    // 0.
    for (int r = static_cast<int>(kLastRate); !found && r >= 0; --r) {
        if (offered(videoMode, static_cast<std::uint32_t>(r))) {
            rate = static_cast<std::uint32_t>(r);
            found = true;
        }
    }
    VistrelResult result = VistrelOk;
    if (found) {
        result = coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, videoMode, rate);
        if (wasRunning) coreCall(&CoreOps::Restart, camera_);
    }
    refreshModes();
    refreshRates();
    return static_cast<int>(result);
}
