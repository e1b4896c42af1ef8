// The Format/Frame Rate page: the camera's fixed video modes as a grid of radios and its frame rates as
// a row of them, showing what the camera offers and enabling what fits the bus; a change stops a
// running camera and restarts it in the new mode. Also the bus speeds and the camera's pixel clock.
#pragma once

#include <string>

#include "ui/settings/guilibproppage.h"

class CVisFormatDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8011;
    static constexpr const char* kHelpTopic = "/Format and Frame Rate.html";
    static constexpr std::uint32_t kPixelClockRegister = 0x1AF0;

    CVisFormatDlgPage();
    ~CVisFormatDlgPage() override;

    const char* runtimeClassName() const override { return "CVisFormatDlgPage"; }

    // The mode and rate radios' actions; each returns the core's result of the set (0 when nothing
    // was set because the camera offers no rate that fits).
    int selectMode(std::uint32_t videoMode);
    int selectRate(std::uint32_t rate);

    // "S100" to "S3200" for the speed values 1 to 32, "NA" for others.
    static std::string speedText(std::uint32_t speed);
    // PIXEL_CLOCK_FREQ as an IEEE single in Hz, shown as "%.3f MHz".
    static std::string pixelClockText(std::uint32_t raw);

  protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    void refresh();
    void refreshModes();
    void refreshRates();
    void refreshBusSpeeds();
    void refreshPixelClock();
    bool supported(std::uint32_t mode, std::uint32_t rate, bool checkBandwidth) const;
    bool fits(std::uint32_t mode, std::uint32_t rate) const;

    std::string asyncSpeed_;
    std::string isochSpeed_;
};
