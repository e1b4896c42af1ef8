#include "ui/pages/cwhitebalancedlgpage.h"

#include "resources/dialogs/dialogs.h"
#include "ui/pages/pagecoreoperations.h"
#include "ui/settings/propertymanager.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"

using namespace dialogs::whitebalance;
using settings::coreCall;
using toolkit::Command;
using toolkit::Notify;

namespace {
constexpr int kWhiteBalanceRow = 3;
constexpr int kSoftwareWhiteBalanceRow = 25;
}  // namespace

CWhiteBalanceDlgPage::CWhiteBalanceDlgPage() : GuiLibPropPage(dialogs::kWhiteBalancePage) {
    setHelpPageName(kHelpTopic);
    setRefreshTimer(kTimerId, kTimerPeriodMs);

    route(AutoBox, Notify::Clicked, [this](const Command&) {
        if (manager_) manager_->onAutoClicked(*this, kWhiteBalanceRow);
    });
    route(OnOffBox, Notify::Clicked, [this](const Command&) {
        if (manager_) manager_->onOnOffClicked(*this, kWhiteBalanceRow);
    });
    route(OnePushBox, Notify::Clicked, [this](const Command&) {
        if (manager_) manager_->onOnePushClicked(*this, kWhiteBalanceRow);
    });
    route(OneShotAuto, Notify::Clicked, [this](const Command&) {
        if (manager_) manager_->startSoftwareWhiteBalanceOnePush(*this);
        if (toolkit::Control* note = item(OneShotNote)) note->setText(currentModeCanBeBalanced() ? "" : kNoColourToBalance);
        showGroups();
    });
    route(ProcessingMethod, Notify::SelectionChanged, [this](const Command&) {
        toolkit::ComboBox* list = combo(ProcessingMethod);
        const int index = list ? list->current() : -1;
        // Failures are not reported: the list shows the user's choice either way.
        if (index >= 0) coreCall(vistrelSetColorProcessingMethod, camera_, static_cast<std::uint32_t>(index));
    });
    route(SensorFilters, Notify::Clicked, [this](const Command&) {
        updateData(true);
        if (sensorFilters_) {
            coreCall(vistrelEnableSensorFilters, camera_);
        } else {
            coreCall(vistrelSetSensorFilters, camera_, false);
        }
    });
}

CWhiteBalanceDlgPage::~CWhiteBalanceDlgPage() = default;

bool CWhiteBalanceDlgPage::balancesInSoftware(std::int32_t modelCode) {
    return modelCode == 0 || modelCode == 11;
}

bool CWhiteBalanceDlgPage::hidesColourProcessing(std::int32_t modelCode) {
    switch (modelCode) {
        case 0:
        case 11:
        case 5:
        case 15:
        case 4:
        case 18:
        case 10:
            return true;
        default:
            return false;
    }
}

void CWhiteBalanceDlgPage::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.check(SensorFilters, sensorFilters_);
}

void CWhiteBalanceDlgPage::showControls(std::initializer_list<int> ids, bool shown) {
    for (int id : ids) {
        if (toolkit::Control* control = item(id)) control->setVisible(shown);
    }
}

bool CWhiteBalanceDlgPage::onInitDialog() {
    // The filter box is not read back from the camera: every new window starts with it off.
    sensorFilters_ = false;
    updateData(false);
    if (manager_) manager_->refreshAll(*this);

    // Without an identity record the page treats the camera as an ordinary one: hardware balance and
    // the processing choice, whose operations report their own failures.
    CameraInfo info{};
    const bool known = coreCall(vistrelGetCameraInfo, camera_, &info) == VistrelOk;
    const std::int32_t model = known ? info.cameraType : -1;

    if (hidesColourProcessing(model)) {
        showControls({ProcessingGroup, ProcessingMethod}, false);
    } else {
        std::uint32_t method = 0;
        toolkit::ComboBox* list = combo(ProcessingMethod);
        if (list && coreCall(vistrelGetColorProcessingMethod, camera_, &method) == VistrelOk &&
            method < static_cast<std::uint32_t>(list->count())) {
            list->setCurrent(static_cast<int>(method));
        }
    }
    // A colour camera without hardware white balance gets the software gains too (the two-sensor model,
    // code 15): its hardware group would have nothing to show, and the software row's refresh would show
    // its sliders under the "Hardware" caption. The multi-sensor models keep their hardware group.
    const bool multiSensor = model == 4 || model == 18 || model == 10;
    software_ = balancesInSoftware(model) || (known && info.isColor && !multiSensor && !hasHardwareWhiteBalance());
    noHardwareBalance_ = !software_ && known && !info.isColor && !hasHardwareWhiteBalance();
    if (toolkit::Control* note = item(OneShotNote)) note->setText("");
    showGroups();
    if (model == 4 || model == 18 || model == 10) showControls({SensorFilters}, false);
    return true;
}

void CWhiteBalanceDlgPage::onTimer(int timerId) {
    if (timerId != static_cast<int>(kTimerId) || !manager_) return;
    manager_->refreshAll(*this);
    // The rows show the controls of a property the camera has; only the page's own group stays visible.
    showGroups();
}

bool CWhiteBalanceDlgPage::currentModeCanBeBalanced() {
    std::uint32_t mode = 0, rate = 0;
    // Without an answer the balance is left to find out on the frames themselves.
    if (coreCall(vistrelGetVideoModeAndFrameRate, camera_, &mode, &rate) != VistrelOk) return true;
    if (mode == VideoModeCustomImage) {
        std::uint32_t custom = 0;
        CustomImageSettings s{};
        if (coreCall(vistrelGetCustomImageSettings, camera_, &custom, &s) != VistrelOk) return true;
        return s.pixelFormat == PixelFormatRaw8 || s.pixelFormat == PixelFormatRgb8;
    }
    switch (mode) {
        case VideoMode640x480Rgb:
        case VideoMode800x600Rgb:
        case VideoMode1024x768Rgb:
        case VideoMode1280x960Rgb:
        case VideoMode1600x1200Rgb:
            return true;
        default:
            return false;
    }
}

bool CWhiteBalanceDlgPage::hasHardwareWhiteBalance() {
    bool present = false, onePush = false, readOut = false, onOff = false, autoMode = false, manual = false;
    std::uint32_t min = 0, max = 0, defaultValue = 0;
    return coreCall(vistrelQueryProperty, camera_, static_cast<std::uint32_t>(kWhiteBalanceRow), &present, &onePush,
                    &readOut, &onOff, &autoMode, &manual, &min, &max, &defaultValue) == VistrelOk &&
           present;
}

void CWhiteBalanceDlgPage::showGroups() {
    showControls({SoftwareGroup, SoftwareRed, SoftwareBlue, OneShotAuto, SoftwareRedSlider, SoftwareBlueSlider,
                  SoftwareRedText, SoftwareBlueText},
                 software_);
    showControls({HardwareGroup, HardwareRed, HardwareBlue, OnOffBox, AutoBox, OnePushBox, RedSlider, BlueSlider,
                  RedText, BlueText},
                 !software_ && !noHardwareBalance_);
    showControls({OneShotNote}, software_);
}

void CWhiteBalanceDlgPage::onScroll(int controlId, int) {
    if (manager_) manager_->onSliderMoved(*this, controlId);
}
