// The thirteen C exports: each checks the GUI context handle (4 when null) and forwards to one
// operation of the context, returning its result unchanged. Exports that make windows first make sure
// the calling thread has a Qt application (a host without Qt gets one) and the library's resources.
#include <memory>
#include <new>

#include <zyn/zynvistrelgui.h>

#include "api/vistrelgui.h"
#include "ui/settings/settingsresources.h"
#include "ui/toolkit/application.h"

namespace {
bool prepareWindows() {
    settings::initResources();
    return toolkit::Application::ensure();
}
}  // namespace

extern "C" {

GuiResult zyncamguiCreateContext(GuiContext* out) {
    if (!out) return GuiInvalidArgument;
    std::unique_ptr<VistrelGUI> gui(new (std::nothrow) VistrelGUI);
    if (!gui) return GuiOutOfMemory;
    *out = gui.release();  // the host's until zyncamguiDestroyContext
    return GuiOk;
}

GuiResult zyncamguiDestroyContext(GuiContext gui) {
    if (!gui) return GuiInvalidContext;
    const std::unique_ptr<ZYNCameraGUI> owned(gui);  // taken back from the host
    return GuiOk;
}

GuiResult zyncamguiShowCameraSelectionModal(GuiContext gui, ZYNCameraContext* camera,
                                            uint32_t* selectedSerial, intptr_t* dialogResult) {
    if (!gui) return GuiInvalidContext;
    return gui->ShowCameraSelectionModal(camera, selectedSerial, dialogResult);
}

GuiResult zyncamguiCreateSettingsDialog(GuiContext gui, intptr_t, ZYNCameraContext* camera) {
    if (!gui) return GuiInvalidContext;
    return gui->CreateSettingsDialog(camera);
}

GuiResult zyncamguiInitializeSettingsDialog(GuiContext gui, ZYNCameraContext* camera) {
    if (!gui) return GuiInvalidContext;
    return gui->CreateSettingsDialog(camera);
}

GuiResult zyncamguiToggleSettingsWindowState(GuiContext gui, GuiWindowHandle parent) {
    if (!gui) return GuiInvalidContext;
    if (!prepareWindows()) return GuiFailed;
    return gui->ToggleSettingsWindowState(parent);
}

GuiResult zyncamguiGetSettingsWindowState(GuiContext gui, uint32_t* shown) {
    if (!gui) return GuiInvalidContext;
    return gui->GetSettingsWindowState(shown);
}

GuiResult zyncamguiSetSettingsWindowHelpPrefix(GuiContext gui, const char* prefix) {
    if (!gui) return GuiInvalidContext;
    return gui->SetSettingsWindowHelpPrefix(prefix);
}

GuiResult zyncamguiShowInfoDlg(GuiContext gui, ZYNCameraContext* camera, GuiWindowHandle parent,
                               const char* extraText) {
    if (!gui) return GuiInvalidContext;
    return gui->ShowInfoDlg(camera, parent, extraText);
}

GuiResult zyncamguiCreateGraphWindow(GuiContext gui) {
    if (!gui) return GuiInvalidContext;
    return gui->CreateGraphWindow();
}

GuiResult zyncamguiToggleGraphWindowState(GuiContext gui, GuiWindowHandle parent) {
    if (!gui) return GuiInvalidContext;
    if (!prepareWindows()) return GuiDialogFailed;
    return gui->ToggleGraphWindowState(parent);
}

GuiResult zyncamguiUpdateGraphWindowImage(GuiContext gui, ZYNCameraContext* camera,
                                          const ImageRecord* image) {
    if (!gui) return GuiInvalidContext;
    return gui->UpdateGraphWindowImage(camera, image);
}

GuiResult zyncamguiGetGraphWindowState(GuiContext gui, uint32_t* shown) {
    if (!gui) return GuiInvalidContext;
    return gui->GetGraphWindowState(shown);
}

}  // extern "C"
