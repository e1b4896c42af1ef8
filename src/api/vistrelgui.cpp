#include "api/vistrelgui.h"

#include "ui/toolkit/windowhandle.h"

VistrelGUI::VistrelGUI() {
    family_ = GuiFamilyVistrel;
}

VistrelGUI::~VistrelGUI() {
    if (graphSheet_.exists()) graphSheet_.destroy();
}

GuiResult VistrelGUI::CreateSettingsDialog(ZYNCameraContext* camera) {
    const GuiResult result = bindSettingsCamera(camera);
    if (result != GuiOk) return result;
    // The library's page order; pages of later releases join here in their places.
    addSettingsPage(generalPage_, this);
    addSettingsPage(versionPage_, this);
    addSettingsPage(loggerPage_, this);
    addSettingsPage(formatPage_, this);
    addSettingsPage(whiteBalancePage_, this);
    addSettingsPage(registersPage_, this);
    addSettingsPage(triggerPage_, this);
    addSettingsPage(lutPage_, this);
    addSettingsPage(advImagingPage_, this);
    addSettingsPage(memStoragePage_, this);
    return GuiOk;
}

GuiResult VistrelGUI::CreateGraphWindow() {
    graphSheet_.createGraphWindow(histogramPage_, rowColPlotPage_);
    return GuiOk;
}

GuiResult VistrelGUI::ToggleGraphWindowState(GuiWindowHandle parent) {
    return graphSheet_.toggleWindowState(toolkit::WindowHandle::of(static_cast<QWidget*>(parent)));
}

GuiResult VistrelGUI::UpdateGraphWindowImage(ZYNCameraContext* camera, const ImageRecord* image) {
    return graphSheet_.updateImage(camera, image);
}

GuiResult VistrelGUI::GetGraphWindowState(std::uint32_t* shown) {
    return graphSheet_.getWindowState(shown);
}
