#include "api/dialogs/cameraselectiondlg.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdio>

#include "core/busspeednames.h"
#include "resources/dialogs/dialogs.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/combobox.h"
#include "ui/toolkit/dataexchange.h"
#include "ui/toolkit/listview.h"
#include "ui/toolkit/messagebox.h"
#include "ui/toolkit/messagetarget.h"
#include "ui/toolkit/services.h"

using settings::coreCall;
using settings::CoreOps;

using namespace dialogs::cameraselection;

namespace {

// The order must match the cells array in fillCameraList and the two column constants below.
constexpr std::array<const char*, 4> kColumns = {"Camera", "Serial", "Resolution", "Color"};
constexpr int kSerialColumn = 1;
constexpr int kResolutionColumn = 2;

// The spherical family's GUI lists only its own cameras.
bool isSphericalCamera(std::int32_t type) {
    return type == VistrelCameraTypeOrbinax || type == VistrelCameraTypeBravelinto ||
           type == VistrelCameraTypeOrbinax3;
}

int textWidth(const toolkit::ListView& list, const std::string& text) {
    return QFontMetrics(list.widget()->font()).horizontalAdvance(QString::fromStdString(text));
}

// From the list's own frame: the viewport is laid out only once the dialog is shown.
int clientWidth(const toolkit::ListView& list) {
    const int frame = 2 * qobject_cast<QAbstractScrollArea*>(list.widget())->frameWidth();
    return list.rect().width() - frame;
}

// "%d" of a row's serial text, as the row shows it.
std::uint32_t parseSerial(const std::string& text) {
    return static_cast<std::uint32_t>(toolkit::DataExchange::parseInteger(text));
}

}  // namespace

// The record buffer gets its full size here and is never resized, so enumeration can always be
// offered kMaxCameras places.
CCameraSelectionDlg::CCameraSelectionDlg(ZYNCameraContext* camera, toolkit::WindowHandle::Value parent,
                                         std::uint32_t family, const char* helpPrefix)
    : Dialog(dialogs::kCameraSelectionDlg),
      family_(family),
      camera_(camera),
      parent_(parent),
      cameras_(kMaxCameras) {
    if (helpPrefix && *helpPrefix) helpPrefix_ = helpPrefix;
    route(ConfigureSelected, toolkit::Notify::Clicked,
          [this](const toolkit::Command&) { configureSelected(); });
    route(CameraList, toolkit::Notify::ItemClicked,
          [this](const toolkit::Command&) { showSelectedCamera(); });
    // Keyboard moves change the selection too; the details follow it as they follow a click.
    route(CameraList, toolkit::Notify::SelectionChanged,
          [this](const toolkit::Command&) { showSelectedCamera(); });
    route(CameraList, toolkit::Notify::DoubleClicked, [this](const toolkit::Command&) { onOk(); });
    route(AsyncSpeed, toolkit::Notify::SelectionChanged, [this](const toolkit::Command&) { storeSpeeds(); });
    route(IsochSpeed, toolkit::Notify::SelectionChanged, [this](const toolkit::Command&) { storeSpeeds(); });
}

CCameraSelectionDlg::~CCameraSelectionDlg() {
    // Called here, not left to the base destructor, because a virtual onDestroy reached from this
    // body still resolves to this class.
    destroy();
    unregisterBusCallback();
}

int CCameraSelectionDlg::doModal() {
    return runModalOver(parent_);
}

bool CCameraSelectionDlg::onInitDialog() {
    toolkit::ListView* list = listView(CameraList);
    // Provisional widths; fillCameraList replaces them once it has measured the cells.
    const int quarter = clientWidth(*list) / 4;
    for (int c = 0; c < static_cast<int>(kColumns.size()); ++c) list->insertColumn(c, kColumns[c], quarter);
    // Registered before the first enumeration, so a camera that arrives in between still triggers
    // a refill.
    registerBusCallback();
    fillCameraList();
    return true;
}

void CCameraSelectionDlg::onDestroy() {
    unregisterBusCallback();
    if (embeddedGui_) {
        zyncamguiDestroyContext(embeddedGui_);
        embeddedGui_ = nullptr;
        configuredSerial_ = 0;  // a later run binds its new GUI context again
    }
}

void CCameraSelectionDlg::onOk() {
    // With no row selected the confirmed serial is 0, the same value as before any confirmation.
    selectedSerial_ = selectedRowSerial().value_or(0);
    unregisterBusCallback();
    // Must come before end, while the boxes can still be read.
    storeSpeeds();
    end(kOk);
}

// Leaves selectedSerial_ alone, but does not take back speeds: a change in either box has already
// been stored in the camera context.
void CCameraSelectionDlg::onCancel() {
    unregisterBusCallback();
    end(kCancel);
}

std::intptr_t CCameraSelectionDlg::onMessage(unsigned message, std::intptr_t, std::intptr_t) {
    if (message == kBusChangedMessage) fillCameraList();
    return 0;
}

void CCameraSelectionDlg::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.text(Sensor, sensorText_);
    exchange.text(BusNode, busNodeText_);
    exchange.text(MaxSpeed, maxSpeedText_);
    exchange.text(CameraCount, countText_);
}

void CCameraSelectionDlg::busCallback(void* user, std::int32_t code, std::uint32_t) {
    if (code != VistrelBusMessageBusReset && code != VistrelBusMessageDeviceArrival &&
        code != VistrelBusMessageDeviceRemoval)
        return;
    // The user pointer is the address of the member busTarget_, not a copy, so that member must
    // not be reassigned while the callback is registered.
    auto* target = static_cast<std::shared_ptr<toolkit::MessageTarget>*>(user);
    (*target)->post(kBusChangedMessage);
}

bool CCameraSelectionDlg::registerBusCallback() {
    if (callbackRegistered_ || !camera_) return callbackRegistered_;
    busTarget_ = messageTarget();
    callbackRegistered_ =
        coreCall(&CoreOps::RegisterBusCallback, camera_, busCallback, &busTarget_) == VistrelOk;
    return callbackRegistered_;
}

void CCameraSelectionDlg::unregisterBusCallback() {
    if (!callbackRegistered_) return;
    coreCall(&CoreOps::UnregisterBusCallback, camera_, busCallback);
    callbackRegistered_ = false;
}

void CCameraSelectionDlg::fillCameraList() {
    std::uint32_t count = kMaxCameras;
    enumerationResult_ = coreCall(&CoreOps::EnumerateCameras, cameras_.data(), &count);
    // A failed enumeration may leave any count behind; only what fits is ever read.
    cameraCount_ = std::min(count, kMaxCameras);
    if (family_ == GuiFamilySpherical) {
        auto end = std::stable_partition(cameras_.begin(), cameras_.begin() + cameraCount_,
                                         [](const CameraInfo& c) { return isSphericalCamera(c.cameraType); });
        cameraCount_ = static_cast<std::uint32_t>(end - cameras_.begin());
    }

    toolkit::ListView* list = listView(CameraList);
    list->clear();
    std::array<int, 4> widest{};
    for (std::uint32_t i = 0; i < cameraCount_; ++i) {
        const CameraInfo& c = cameras_[i];
        const int row = list->insertRow(static_cast<int>(i), c.modelName);
        if (i == 0) list->setSelected(row, true);
        const std::array<std::string, 4> cells = {c.modelName, std::to_string(c.serialNumber),
                                                  c.sensorResolution, c.isColor ? "Color" : "B/W"};
        for (int col = 1; col < 4; ++col) list->setCell(row, col, cells[col]);
        for (int col = 0; col < 4; ++col) widest[col] = std::max(widest[col], textWidth(*list, cells[col]));
    }
    if (cameraCount_ == 0)
        for (int col = 0; col < 4; ++col) widest[col] = textWidth(*list, kColumns[col]);

    if (embeddedGui_ && configuredSerial_ != 0 && settingsWindowOpen()) {
        const bool listed =
            std::any_of(cameras_.begin(), cameras_.begin() + cameraCount_,
                        [&](const CameraInfo& c) { return c.serialNumber == configuredSerial_; });
        if (!listed) zyncamguiToggleSettingsWindowState(embeddedGui_, nullptr);
    }

    int others = 0;
    for (int col = 0; col < 4; ++col) {
        if (col == kResolutionColumn) continue;
        list->setColumnWidth(col, widest[col] + kColumnPadding);
        others += widest[col];
    }
    list->setColumnWidth(kResolutionColumn, std::max(0, clientWidth(*list) - others - 3 * kColumnPadding));

    countText_ = std::to_string(cameraCount_);
    showSelectedCamera();
}

void CCameraSelectionDlg::showSelectedCamera() {
    toolkit::ListView* list = listView(CameraList);
    const int row = list->selectedRow();
    if (row < 0 || static_cast<std::uint32_t>(row) >= cameraCount_) {
        sensorText_.clear();
        busNodeText_.clear();
        maxSpeedText_.clear();
        updateData(false);
        return;
    }
    const CameraInfo& c = cameras_[static_cast<std::size_t>(row)];
    sensorText_ = c.sensorDescription;
    busNodeText_ = std::to_string(c.busIndex) + "/" + std::to_string(c.nodeNumber);
    toolkit::ComboBox* boxes[] = {combo(AsyncSpeed), combo(IsochSpeed)};
    for (toolkit::ComboBox* box : boxes) box->clear();
    const auto top = std::find_if(kBusSpeedNames.begin(), kBusSpeedNames.end(),
                                  [&](const BusSpeedName& s) { return s.value == c.maximumSpeed; });
    if (top != kBusSpeedNames.end()) {
        maxSpeedText_ = top->text;
        for (auto s = std::make_reverse_iterator(top + 1); s != kBusSpeedNames.rend(); ++s)
            for (toolkit::ComboBox* box : boxes) box->addItem(s->text, s->value);
        for (toolkit::ComboBox* box : boxes) box->setCurrent(box->find(maxSpeedText_));
    }
    updateData(false);
}

std::optional<std::uint32_t> CCameraSelectionDlg::selectedSpeed(int boxId) const {
    const toolkit::ComboBox* box = combo(boxId);
    if (!box || box->current() < 0) return std::nullopt;
    return static_cast<std::uint32_t>(box->itemData(box->current()));
}

void CCameraSelectionDlg::storeSpeeds() {
    const auto async = selectedSpeed(AsyncSpeed);
    const auto isoch = selectedSpeed(IsochSpeed);
    // Empty boxes have no speed to store; the context keeps the speeds it has.
    if (!async || !isoch || !camera_) return;
    coreCall(&CoreOps::SetBusSpeeds, camera_, *async, *isoch);
}

std::optional<std::uint32_t> CCameraSelectionDlg::selectedRowSerial() const {
    const toolkit::ListView* list = listView(CameraList);
    if (!list || cameraCount_ == 0) return std::nullopt;
    const int row = list->selectedRow();
    if (row < 0) return std::nullopt;
    // The serial is read back from the cell text, so that column must hold the bare number.
    return parseSerial(list->cell(row, kSerialColumn));
}

// A failed query counts as closed.
bool CCameraSelectionDlg::settingsWindowOpen() const {
    std::uint32_t shown = 0;
    return embeddedGui_ && zyncamguiGetSettingsWindowState(embeddedGui_, &shown) == GuiOk && shown != 0;
}

void CCameraSelectionDlg::configureSelected() {
    const auto serial = selectedRowSerial();
    if (!serial || !camera_) return;
    storeSpeeds();
    if (coreCall(&CoreOps::InitializeFromSerialNumber, camera_, *serial) != VistrelOk) {
        char text[96];
        std::snprintf(text, sizeof text, "ERROR: Couldn't initialize with camera s/n: %u", *serial);
        toolkit::Services::messageBox().ask(widget(), toolkit::Question{text});
        return;
    }
    if (!embeddedGui_) {
        if (zyncamguiCreateContext(&embeddedGui_) != GuiOk) return;
        if (helpPrefix_) zyncamguiSetSettingsWindowHelpPrefix(embeddedGui_, helpPrefix_->c_str());
    }
    if (*serial != configuredSerial_) {
        if (settingsWindowOpen()) zyncamguiToggleSettingsWindowState(embeddedGui_, nullptr);
        configuredSerial_ = *serial;
        zyncamguiInitializeSettingsDialog(embeddedGui_, camera_);
    }
    if (!settingsWindowOpen()) zyncamguiToggleSettingsWindowState(embeddedGui_, widget());
}
