#include "ui/pages/generaldlgpage.h"

#include <string>

#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/services.h"

using namespace dialogs::general;
using settings::coreCall;
using settings::CoreOps;
using toolkit::Command;
using toolkit::Notify;

namespace {
// The property rows of the page, by property; the manager's row table gives their control ids.
constexpr int kPageRows[] = {0, 1, 2, 4, 5, 6, 9, 10, 16, 17, 18, 7, 8, 15, 11};
}  // namespace

CGeneralDlgPage::CGeneralDlgPage() : GuiLibPropPage(dialogs::kGeneralPage) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);

    // The row number is captured by value, so the three handlers of a row keep it after the loop
    // has ended. The control ids come from the manager's table, which is indexed by the same
    // number.
    for (int row : kPageRows) {
        const PropertyRowControls& ids = PropertyManager::kRowTable[static_cast<std::size_t>(row)];
        route(ids.autoBox, Notify::Clicked,
              [this, row](const Command&) { manager_->onAutoClicked(*this, row); });
        route(ids.onOffBox, Notify::Clicked,
              [this, row](const Command&) { manager_->onOnOffClicked(*this, row); });
        route(ids.onePushBox, Notify::Clicked,
              [this, row](const Command&) { manager_->onOnePushClicked(*this, row); });
    }
    route(PowerBox, Notify::Clicked, [this](const Command&) {
        manager_->togglePower();
        // The box shows what the camera reports, not what the click made of it.
        manager_->refreshAll(*this);
    });
    route(BroadcastOnce, Notify::Clicked, [this](const Command&) { manager_->broadcastAllOnce(); });
    route(BroadcastContinuous, Notify::Clicked, [this](const Command&) {
        // Copies the box into continuous_ first; without this the manager would get the state from
        // before the click.
        updateData(true);
        manager_->setBroadcastContinuous(continuous_);
    });
    route(AbsoluteMode, Notify::Clicked, [this](const Command&) {
        // As with broadcasting, the field must take the box's state before it is passed on. The
        // refresh then redraws the rows under the new setting.
        updateData(true);
        manager_->setAbsoluteMode(absoluteMode_);
        manager_->refreshAll(*this);
    });
    route(RegistrySave, Notify::Clicked, [this](const Command&) {
        const PropertyManager::RegistryTransfer t = manager_->saveToRegistry();
        tellRegistryResult(t, true);
    });
    route(RegistryRestore, Notify::Clicked, [this](const Command&) {
        const PropertyManager::RegistryTransfer t = manager_->restoreFromRegistry();
        // Refreshed before the message box opens, so the rows behind it already show the restored
        // values.
        manager_->refreshAll(*this);
        tellRegistryResult(t, false);
    });
    route(MemorySave, Notify::Clicked, [this](const Command&) { saveToMemoryChannel(); });
    route(MemoryRestore, Notify::Clicked, [this](const Command&) { restoreFromMemoryChannel(); });
}

CGeneralDlgPage::~CGeneralDlgPage() = default;

void CGeneralDlgPage::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.check(BroadcastContinuous, continuous_);
    exchange.check(AbsoluteMode, absoluteMode_);
}

bool CGeneralDlgPage::onInitDialog() {
    // The page's flags survive closing the window; the boxes start from them.
    updateData(false);
    if (manager_) manager_->refreshAll(*this);
    return true;
}

bool CGeneralDlgPage::onSetActive() {
    // Queried at activation rather than once at creation, so the list follows the camera's current
    // channel and count.
    fillMemoryChannels();
    return true;
}

void CGeneralDlgPage::onTimer(int timerId) {
    if (timerId == static_cast<int>(kTimerId) && manager_) manager_->refreshAll(*this);
}

void CGeneralDlgPage::onScroll(int controlId, int) {
    if (manager_) manager_->onSliderMoved(*this, controlId);
}

void CGeneralDlgPage::fillMemoryChannels() {
    toolkit::ComboBox* list = combo(MemoryChannel);
    if (!list) return;
    std::uint32_t current = 0, count = 0;
    const VistrelResult result = coreCall(&CoreOps::GetMemoryChannel, camera_, &current, &count);
    list->clear();
    const bool usable = result == VistrelOk && count > 0;
    if (usable) {
        list->addItem("Default");
        for (std::uint32_t i = 1; i <= count; ++i) list->addItem(std::to_string(i));
        list->setCurrent(static_cast<int>(current));
    }
    list->setEnabled(usable);
    for (int id : {MemorySave, MemoryRestore}) {
        if (toolkit::Control* button = item(id)) button->setEnabled(usable);
    }
}

void CGeneralDlgPage::tellRegistryResult(const PropertyManager::RegistryTransfer& transfer, bool save) {
    toolkit::Question question;
    question.text = PropertyManager::describe(transfer, save);
    question.title = "Windows Registry";
    question.icon = transfer.ok ? toolkit::Icon::Information : toolkit::Icon::Warning;
    toolkit::Services::messageBox().ask(widget(), question);
}

int CGeneralDlgPage::saveToMemoryChannel() {
    toolkit::ComboBox* list = combo(MemoryChannel);
    const int index = list ? list->current() : -1;
    if (index < 0) return VistrelInvalidArgument;
    if (index == 0) {
        toolkit::Question question;
        question.text = kDefaultChannelWarning;
        question.buttons = toolkit::Buttons::YesNo;
        question.icon = toolkit::Icon::Information;
        if (toolkit::Services::messageBox().ask(widget(), question) != toolkit::Answer::Yes) return VistrelOk;
    }
    return static_cast<int>(
        coreCall(&CoreOps::SaveToMemoryChannel, camera_, static_cast<std::uint32_t>(index)));
}

int CGeneralDlgPage::restoreFromMemoryChannel() {
    // An SDK without streams has no camera to stop: that counts as not started.
    // Without streams in the SDK no camera can be streaming.
    const VistrelResult stopped =
        settings::coreCallOr(VistrelResult{VistrelNotStarted}, &CoreOps::Stop, camera_);
    if (stopped != VistrelOk && stopped != VistrelNotStarted) return static_cast<int>(stopped);
    toolkit::ComboBox* list = combo(MemoryChannel);
    const int index = list ? list->current() : -1;
    if (index >= 0) coreCall(&CoreOps::RestoreFromMemoryChannel, camera_, static_cast<std::uint32_t>(index));
    // The restored channel may carry another video mode; setting it again lets the core take it over.
    std::uint32_t mode = 0, rate = 0;
    if (coreCall(&CoreOps::GetVideoModeAndFrameRate, camera_, &mode, &rate) == VistrelOk) {
        coreCall(&CoreOps::SetVideoModeAndFrameRate, camera_, mode, rate);
    }
    if (stopped == VistrelOk) return static_cast<int>(coreCall(&CoreOps::Restart, camera_));
    return VistrelOk;
}
