// The White Balance/Colour page: the camera's hardware white balance, or on the three-sensor stereo
// models and on colour cameras without hardware white balance the core's software white balance, the core's colour processing method and the sensor filters.
#pragma once

#include "ui/settings/guilibproppage.h"

class CWhiteBalanceDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8003;
    static constexpr std::uint32_t kTimerId = 2;
    static constexpr std::uint32_t kTimerPeriodMs = 500;
    static constexpr const char* kHelpTopic = "/White Balance and Color.html";

    CWhiteBalanceDlgPage();
    ~CWhiteBalanceDlgPage() override;

    const char* runtimeClassName() const override { return "CWhiteBalanceDlgPage"; }
    bool sensorFilters() const { return sensorFilters_; }
    // The window shows the software gains rather than the hardware white balance.
    bool showsSoftwareBalance() const { return software_; }

    // Model codes whose colour is balanced in software (the three-sensor stereo models).
    static bool balancesInSoftware(std::int32_t modelCode);
    // Model codes without the core's colour processing choice (the stereo and multi-sensor models).
    static bool hidesColourProcessing(std::int32_t modelCode);
    // What the page says under "Do One-Shot Auto" when the current mode's frames have no colour the
    // automatic balance can measure (it measures Raw8 mosaics and RGB).
    static constexpr const char* kNoColourToBalance =
        "The current video mode sends no colour the automatic balance can measure (Y8, Y16 or YUV): "
        "the gains stay as they are.";

  protected:
    bool onInitDialog() override;
    void onTimer(int timerId) override;
    void onScroll(int controlId, int position) override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    void showControls(std::initializer_list<int> ids, bool shown);
    bool hasHardwareWhiteBalance();
    void showGroups();
    bool currentModeCanBeBalanced();

    bool sensorFilters_ = false;
    bool software_ = false;
    bool noHardwareBalance_ = false;  // a monochrome camera: neither group has anything to show
};
