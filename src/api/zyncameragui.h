// The GUI context behind the exports' handle: owns the settings window with all its pages and the
// shared property manager, and remembers the host's camera context. Sibling GUI libraries of other
// camera families share this interface; the family code says which one a context serves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zyn/zynvistrelgui.h>

#include "api/nativeowner.h"
#include "ui/pages/advimagingdlgpage.h"
#include "ui/pages/busdlgpage.h"
#include "ui/pages/ccustomimagedlgpage.h"
#include "ui/pages/corbinaxdlgpage.h"
#include "ui/pages/cvisformatdlgpage.h"
#include "ui/pages/cwhitebalancedlgpage.h"
#include "ui/pages/generaldlgpage.h"
#include "ui/pages/loggerdlgpage.h"
#include "ui/pages/lutdlgpage.h"
#include "ui/pages/memstoragedlgpage.h"
#include "ui/pages/phyregisters.h"
#include "ui/pages/triggerdlgpage.h"
#include "ui/pages/versiondlgpage.h"
#include "ui/pages/visextendeddlgpage.h"
#include "ui/settings/cguipropertysheet.h"
#include "ui/settings/propertymanager.h"

class VistrelGUI;

namespace toolkit {
class Dialog;
}

class ZYNCameraGUI : public PageHost {
  public:
    ZYNCameraGUI();
    virtual ~ZYNCameraGUI();
    ZYNCameraGUI(const ZYNCameraGUI&) = delete;
    ZYNCameraGUI& operator=(const ZYNCameraGUI&) = delete;

    // The operations behind the exports, in slot order.
    virtual GuiResult ShowCameraSelectionModal(ZYNCameraContext* camera, std::uint32_t* selectedSerial,
                                               std::intptr_t* dialogResult);
    virtual GuiResult CreateSettingsDialog(ZYNCameraContext* camera);
    virtual GuiResult ToggleSettingsWindowState(GuiWindowHandle parent);
    virtual GuiResult GetSettingsWindowState(std::uint32_t* shown);
    virtual GuiResult ShowInfoDlg(ZYNCameraContext* camera, GuiWindowHandle parent, const char* extraText);
    virtual GuiResult SetSettingsWindowHelpPrefix(const char* prefix);
    virtual const char* GetSettingsWindowHelpPrefix();
    virtual GuiResult CreateGraphWindow() = 0;
    virtual GuiResult ToggleGraphWindowState(GuiWindowHandle parent) = 0;
    virtual GuiResult UpdateGraphWindowImage(ZYNCameraContext* camera, const ImageRecord* image) = 0;
    virtual GuiResult GetGraphWindowState(std::uint32_t* shown) = 0;

    // The parent handle standing for a host's native window (ZYN_GUI_NO_OWNER: none); the same one
    // for the same window. GuiInvalidWindow when there is no such window.
    GuiResult AttachNativeWindow(GuiNativeWindow native, GuiWindowHandle* parent);
    // Ends the modal dialog this context runs with code; false when none runs.
    bool EndModal(int code);
    bool InModal() const { return runningModal_ != nullptr; }

    std::uint32_t family() const { return family_; }
    ZYNCameraContext* camera() const { return camera_; }
    const CameraInfo& cameraInfo() const { return cameraInfo_; }
    CGUIPropertySheet& settingsSheet() { return settingsSheet_; }
    PropertyManager& propertyManager() { return propertyManager_; }
    CGeneralDlgPage& generalPage() { return generalPage_; }
    CVersionDlgPage& versionPage() { return versionPage_; }
    // The module report (host program, family libraries, driver), rebuilt on every request.
    const std::string& moduleReport() override;
    CLoggerDlgPage& loggerPage() { return loggerPage_; }
    CWhiteBalanceDlgPage& whiteBalancePage() { return whiteBalancePage_; }
    CVisFormatDlgPage& formatPage() { return formatPage_; }
    CBusDlgPage& busPage() { return busPage_; }
    CPhyRegisters& phyPage() { return phyPage_; }
    CCustomImageDlgPage& customImagePage() { return customImagePage_; }
    COrbinaxDlgPage& orbinaxPage() { return orbinaxPage_; }

  protected:
    // Steps shared by every family: read the identity, bind the manager, title the sheet and empty it.
    GuiResult bindSettingsCamera(ZYNCameraContext* camera);
    // Binds, prepares and files one page; the results are not reported.
    void addSettingsPage(GuiLibPropPage& page, PageHost* gui);
    int runModal(toolkit::Dialog& dialog, int (*run)(toolkit::Dialog&));

    // First, so they go last: the windows over them are destroyed before them.
    std::vector<std::unique_ptr<api::NativeOwner>> nativeOwners_;
    toolkit::Dialog* runningModal_ = nullptr;
    ZYNCameraContext* camera_ = nullptr;
    CameraInfo cameraInfo_{};
    PropertyManager propertyManager_;
    CGUIPropertySheet settingsSheet_;
    // The settings pages as members, in the family's order; pages not yet written are absent.
    CGeneralDlgPage generalPage_;
    CWhiteBalanceDlgPage whiteBalancePage_;
    CVisFormatDlgPage formatPage_;
    CVisExtendedDlgPage registersPage_;
    COrbinaxDlgPage orbinaxPage_;  // held, not filed: a window that shows it adds it
    CVersionDlgPage versionPage_;
    CAdvImagingDlgPage advImagingPage_;
    CCustomImageDlgPage customImagePage_;
    CTriggerDlgPage triggerPage_;
    CPhyRegisters phyPage_;  // shown only with the maker's "zyn1394b.sys" driver
    CLUTDlgPage lutPage_;
    CMemStorageDlgPage memStoragePage_;
    CBusDlgPage busPage_;
    CLoggerDlgPage loggerPage_;
    std::uint32_t family_ = GuiFamilyNone;
    std::string moduleReport_;
};
