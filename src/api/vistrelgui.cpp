/*
 * Extends the shared GUI context for one camera family: it files that family's settings pages in
 * the sheet inherited from the base class and passes the graph window calls on to graphSheet_.
 */
#include "api/vistrelgui.h"

#include <strings.h>

#include <initializer_list>

#include "ui/settings/coreoperations.h"
#include "ui/toolkit/windowhandle.h"

VistrelGUI::VistrelGUI() {
    // Assigned in the body because a derived constructor cannot initialise a base class member.
    family_ = GuiFamilyVistrel;
}

VistrelGUI::~VistrelGUI() {
    if (graphSheet_.exists()) graphSheet_.destroy();
}

GuiResult VistrelGUI::CreateSettingsDialog(ZYNCameraContext* camera) {
    // Must come first: it sets the camera_ that addSettingsPage hands to each page, and empties
    // the sheet so that a second call does not file the pages twice.
    const GuiResult result = bindSettingsCamera(camera);
    if (result != GuiOk) return result;
    // The library's page order; the PHY Registers page joins last, and only with the maker's 1394b
    // driver (any letter case).
    for (GuiLibPropPage* page : std::initializer_list<GuiLibPropPage*>{
             &generalPage_, &formatPage_, &whiteBalancePage_, &registersPage_, &versionPage_,
             &advImagingPage_, &customImagePage_, &triggerPage_, &lutPage_, &memStoragePage_, &busPage_,
             &loggerPage_})
        addSettingsPage(*page, this);
    // A null driver name ends the condition before strcasecmp, which needs a real string.
    if (const char* driver =
            settings::coreCallOr<const char*>(nullptr, &settings::CoreOps::GetDriverName, camera);
        driver && strcasecmp(driver, "zyn1394b.sys") == 0)
        addSettingsPage(phyPage_, this);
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
