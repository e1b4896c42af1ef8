#include "api/zyncameragui.h"

#include <cstdio>

#include "ui/toolkit/windowhandle.h"

ZYNCameraGUI::ZYNCameraGUI() = default;

ZYNCameraGUI::~ZYNCameraGUI() {
    // The window goes before the pages it shows.
    if (settingsSheet_.exists()) settingsSheet_.destroy();
}

GuiResult ZYNCameraGUI::ShowCameraSelectionModal(ZYNCameraContext*, std::uint32_t* selectedSerial,
                                                 std::intptr_t* dialogResult) {
    if (!selectedSerial || !dialogResult) return GuiInvalidArgument;
    // This library has no camera selection dialog yet: report it as a dialog that could not be made.
    *dialogResult = -1;
    *selectedSerial = 0;
    return GuiDialogFailed;
}

GuiResult ZYNCameraGUI::bindSettingsCamera(ZYNCameraContext* camera) {
    if (!camera) return GuiInvalidArgument;
    CameraInfo info{};
    if (vistrelGetCameraInfo(camera, &info) != VistrelOk) return GuiCameraError;
    cameraInfo_ = info;
    camera_ = camera;
    if (!propertyManager_.attachCamera(camera)) return GuiFailed;
    char title[VISTREL_CAMERA_TEXT_SIZE + 16];
    std::snprintf(title, sizeof title, "%s (%u)", cameraInfo_.modelName, cameraInfo_.serialNumber);
    settingsSheet_.setTitle(title);
    for (int i = settingsSheet_.pageCount() - 1; i >= 0; --i) settingsSheet_.removeSettingsPage(i);
    return GuiOk;
}

void ZYNCameraGUI::addSettingsPage(GuiLibPropPage& page, VistrelGUI* gui) {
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

GuiResult ZYNCameraGUI::GetSettingsWindowState(std::uint32_t* shown) {
    if (!shown) return GuiInvalidArgument;
    *shown = settingsSheet_.exists() ? 1 : 0;
    return GuiOk;
}

GuiResult ZYNCameraGUI::ShowInfoDlg(ZYNCameraContext* camera, GuiWindowHandle, const char*) {
    if (!camera) return GuiInvalidArgument;
    camera_ = camera;
    // The version information dialog is not part of this library yet: no modal dialog can be run.
    return GuiDialogFailed;
}

GuiResult ZYNCameraGUI::SetSettingsWindowHelpPrefix(const char* prefix) {
    settingsSheet_.setHelpPrefix(prefix);
    return GuiOk;
}

const char* ZYNCameraGUI::GetSettingsWindowHelpPrefix() {
    return settingsSheet_.getHelpPrefix();
}
