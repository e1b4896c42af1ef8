// The Format and Frame Rate page of the six-sensor spherical cameras: their four multi-sensor video
// modes and four frame rates. A change stops the camera, lets it settle, writes the new mode and rate
// and restarts the camera when it was running. The GUI context holds one; a settings window that
// wants it adds it.
#pragma once

#include "ui/settings/guilibproppage.h"

class COrbinaxDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8013;
    static constexpr int kSettleTimeMs = 2000;

    COrbinaxDlgPage();
    ~COrbinaxDlgPage() override;

    const char* runtimeClassName() const override { return "COrbinaxDlgPage"; }

    // The radios' actions; each returns the set's result (0 when no rate is offered and nothing was set).
    int changeMode(std::uint32_t videoMode);
    int changeRate(std::uint32_t rate);

    // How long a stopped camera is left before the new mode is written (kSettleTimeMs).
    void setSettleTime(int ms) { settleMs_ = ms; }
    int settleTime() const { return settleMs_; }

  protected:
    bool onInitDialog() override;

  private:
    void refreshModes();
    void refreshRates();
    bool offered(std::uint32_t mode, std::uint32_t rate) const;
    // Stops the camera and waits; true when it was running.
    bool stopAndSettle();

    int settleMs_ = kSettleTimeMs;
};
