/*
 * Keeps one camera bound to a settings window and runs the modal dialogs of the GUI context.
 * bindSettingsCamera has to succeed before addSettingsPage, because the pages are bound to the
 * camera_ and property manager it prepares; ToggleSettingsWindowState then creates or destroys the
 * window over the filed pages. Modal dialogs go through runModal, which records the running one so
 * that EndModal can reach it.
 */
#include "api/zyncameragui.h"

#include <cstdio>
#include <memory>
#include <new>

#include "api/dialogs/cameraselectiondlg.h"
#include "api/dialogs/modulereport.h"
#include "api/dialogs/versioninfodlg.h"
#include "ui/settings/coreoperations.h"
#include "ui/toolkit/dialog.h"
#include "ui/toolkit/windowhandle.h"

using settings::coreCall;
using settings::CoreOps;

ZYNCameraGUI::ZYNCameraGUI() = default;

ZYNCameraGUI::~ZYNCameraGUI() {
    // The window goes before the pages it shows.
    if (settingsSheet_.exists()) settingsSheet_.destroy();
}

GuiResult ZYNCameraGUI::ShowCameraSelectionModal(ZYNCameraContext* camera, std::uint32_t* selectedSerial,
                                                 std::intptr_t* dialogResult) {
    if (!selectedSerial || !dialogResult) return GuiInvalidArgument;
    std::unique_ptr<CCameraSelectionDlg> dialog(
        new (std::nothrow) CCameraSelectionDlg(camera, 0, family_, GetSettingsWindowHelpPrefix()));
    if (!dialog) return GuiCameraError;
    *dialogResult =
        runModal(*dialog, [](toolkit::Dialog& d) { return static_cast<CCameraSelectionDlg&>(d).doModal(); });
    *selectedSerial = 0;
    // dialogResult is already filled here, and the serial number stays 0 on both failure returns.
    if (*dialogResult == -1) return GuiDialogFailed;
    if (dialog->enumerationResult() != VistrelOk) return GuiCameraError;
    *selectedSerial = dialog->selectedSerial();
    return GuiOk;
}

GuiResult ZYNCameraGUI::bindSettingsCamera(ZYNCameraContext* camera) {
    if (!camera) return GuiInvalidArgument;
    // Read into a local first, so a failed query leaves the previous cameraInfo_ and camera_ in
    // place.
    CameraInfo info{};
    if (coreCall(&CoreOps::GetCameraInfo, camera, &info) != VistrelOk) return GuiCameraError;
    cameraInfo_ = info;
    camera_ = camera;
    if (!propertyManager_.attachCamera(camera)) return GuiFailed;
    // The 16 extra bytes hold the space, both brackets, up to ten digits of the serial number and
    // the terminator, 14 in all.
    char title[VISTREL_CAMERA_TEXT_SIZE + 16];
    std::snprintf(title, sizeof title, "%s (%u)", cameraInfo_.modelName, cameraInfo_.serialNumber);
    settingsSheet_.setTitle(title);
    // Runs from the last page down, so a removal does not shift the indices still to be visited.
    for (int i = settingsSheet_.pageCount() - 1; i >= 0; --i) settingsSheet_.removeSettingsPage(i);
    return GuiOk;
}

void ZYNCameraGUI::addSettingsPage(GuiLibPropPage& page, PageHost* gui) {
    page.bindCamera(camera_, &propertyManager_, gui);
    page.initializePage(camera_, &propertyManager_, gui);
    settingsSheet_.addSettingsPage(&page);
}

GuiResult ZYNCameraGUI::CreateSettingsDialog(ZYNCameraContext* camera) {
    const GuiResult result = bindSettingsCamera(camera);
    if (result != GuiOk) return result;
    addSettingsPage(generalPage_, nullptr);
    return GuiOk;
}

GuiResult ZYNCameraGUI::ToggleSettingsWindowState(GuiWindowHandle parent) {
    // An open window is closed before parent is looked at, so closing works with a null parent.
    if (settingsSheet_.exists()) {
        settingsSheet_.destroy();
        return settingsSheet_.exists() ? GuiFailed : GuiOk;
    }
    if (!parent) return GuiInvalidArgument;
    const toolkit::WindowHandle::Value owner = toolkit::WindowHandle::of(static_cast<QWidget*>(parent));
    if (!settingsSheet_.createOver(owner)) return GuiFailed;
    settingsSheet_.show(true);
    return settingsSheet_.isVisible() ? GuiOk : GuiFailed;
}

// Reports whether the window exists, not whether it is visible.
GuiResult ZYNCameraGUI::GetSettingsWindowState(std::uint32_t* shown) {
    if (!shown) return GuiInvalidArgument;
    *shown = settingsSheet_.exists() ? 1 : 0;
    return GuiOk;
}

GuiResult ZYNCameraGUI::ShowInfoDlg(ZYNCameraContext* camera, GuiWindowHandle parent, const char* extraText) {
    if (!camera) return GuiInvalidArgument;
    // moduleReport composes its text from camera_, so this must be set before the dialog text is
    // built.
    camera_ = camera;
    CVersionInfoDlg dialog(toolkit::WindowHandle::of(static_cast<QWidget*>(parent)));
    dialog.setText(ModuleReport::withExtraText(extraText, moduleReport()));
    runModal(dialog, [](toolkit::Dialog& d) {
        return static_cast<CVersionInfoDlg&>(d).doModal();
    });  // its result says nothing the host needs
    return GuiOk;
}

GuiResult ZYNCameraGUI::SetSettingsWindowHelpPrefix(const char* prefix) {
    settingsSheet_.setHelpPrefix(prefix);
    return GuiOk;
}

const char* ZYNCameraGUI::GetSettingsWindowHelpPrefix() {
    return settingsSheet_.getHelpPrefix();
}

const std::string& ZYNCameraGUI::moduleReport() {
    moduleReport_ = ModuleReport::compose(family_, camera_);
    return moduleReport_;
}

// Nested dialogs form a stack through the local outer: when A opens B, EndModal reaches B until
// B's run returns, then A again. The run function casts to the concrete dialog type, so it must
// match the object passed.
int ZYNCameraGUI::runModal(toolkit::Dialog& dialog, int (*run)(toolkit::Dialog&)) {
    toolkit::Dialog* outer = runningModal_;  // a modal dialog opened from inside another one
    runningModal_ = &dialog;
    const int code = run(dialog);
    runningModal_ = outer;
    return code;
}

bool ZYNCameraGUI::EndModal(int code) {
    if (!runningModal_ || !runningModal_->exists()) return false;
    runningModal_->end(code);
    return true;
}

// Searches the known owners first, which gives a window its earlier handle again. On failure
// *parent is left as it was.
GuiResult ZYNCameraGUI::AttachNativeWindow(GuiNativeWindow native, GuiWindowHandle* parent) {
    if (!parent) return GuiInvalidArgument;
    for (const auto& owner : nativeOwners_) {
        if (owner->native() == native) {
            *parent = owner->handle();
            return GuiOk;
        }
    }
    std::unique_ptr<api::NativeOwner> owner;
    const GuiResult result = api::NativeOwner::make(native, owner);
    if (result != GuiOk) return result;
    *parent = owner->handle();
    // The context keeps the owner, since the handle given out belongs to it.
    nativeOwners_.push_back(std::move(owner));
    return GuiOk;
}
