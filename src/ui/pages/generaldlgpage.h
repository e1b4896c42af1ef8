// The General Settings page: one row of controls per standard camera property, the camera's power,
// broadcasting all settings to the bus, absolute units, and saving or restoring the camera's settings
// in its memory channels. The rows are the property manager's; the page routes its controls to it.
#pragma once

#include "ui/settings/guilibproppage.h"
#include "ui/settings/propertymanager.h"

class CGeneralDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 106;
    static constexpr std::uint32_t kTimerId = 1;
    static constexpr std::uint32_t kTimerPeriodMs = 500;
    static constexpr const char* kHelpTopic = "/General Settings.html";
    static constexpr const char* kDefaultChannelWarning =
        "Warning: Writing to the default memory channel will cause the camera to switch back to using the "
        "factory defaults. Do you wish to continue?";

    CGeneralDlgPage();
    ~CGeneralDlgPage() override;

    const char* runtimeClassName() const override { return "CGeneralDlgPage"; }
    bool continuous() const { return continuous_; }
    bool absoluteMode() const { return absoluteMode_; }

    // The memory channel actions (the Save and Restore buttons beside the channel list).
    // Shows what a registry save or restore did, or why it did not.
    void tellRegistryResult(const PropertyManager::RegistryTransfer& transfer, bool save);
    int saveToMemoryChannel();
    int restoreFromMemoryChannel();

  protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    void onTimer(int timerId) override;
    void onScroll(int controlId, int position) override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    void fillMemoryChannels();

    bool continuous_ = false;
    bool absoluteMode_ = true;
};
