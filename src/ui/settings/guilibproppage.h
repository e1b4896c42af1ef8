// The base of every settings page: the camera it works on, the shared property manager, the GUI
// context, its refresh timer (running only while the page is shown) and its help topic.
#pragma once

#include <cstdint>
#include <string>

#include <zyn/vistrel.h>

#include "ui/toolkit/propertypage.h"

class PropertyManager;

// What a page may ask of the GUI context that holds it; the GUI context implements it.
class PageHost {
  public:
    // The module report: the libraries with their versions, the driver and the host program.
    virtual const std::string& moduleReport() = 0;

  protected:
    ~PageHost() = default;
};

class GuiLibPropPage : public toolkit::PropertyPage {
  public:
    static constexpr std::size_t kHelpNameSize = 256;

    explicit GuiLibPropPage(const toolkit::DialogTemplate& dialogTemplate);
    ~GuiLibPropPage() override;

    // Stores the three in order; false at the first null one (those before it stay stored).
    bool bindCamera(ZYNCameraContext* camera, PropertyManager* manager, PageHost* gui);
    // The page's own preparation once bound.
    virtual bool initializePage(ZYNCameraContext* camera, PropertyManager* manager, PageHost* gui);

    // At most 256 characters are kept; the name is null when empty.
    void setHelpPageName(const char* name);
    const char* getHelpPageName() const;

    // The page class's name, by which the settings sheet files the page in its tree.
    virtual const char* runtimeClassName() const { return "GuiLibPropPage"; }

    ZYNCameraContext* camera() const { return camera_; }
    PropertyManager* propertyManager() const { return manager_; }
    PageHost* gui() const { return gui_; }
    bool refreshesPeriodically() const { return refreshesPeriodically_; }
    std::uint32_t timerId() const { return timerId_; }
    std::uint32_t timerPeriod() const { return timerPeriod_; }

  protected:
    // Pages with a refresh timer set it in their constructor.
    void setRefreshTimer(std::uint32_t id, std::uint32_t periodMs);
    void onShow(bool shown) override;
    void onDestroy() override;

    ZYNCameraContext* camera_ = nullptr;
    PropertyManager* manager_ = nullptr;
    PageHost* gui_ = nullptr;
    bool refreshesPeriodically_ = false;
    std::uint32_t timerId_ = 0;
    bool shownBefore_ = false;  // since the window was made
    std::uint32_t timerPeriod_ = 0;
    std::string helpPageName_;
};
