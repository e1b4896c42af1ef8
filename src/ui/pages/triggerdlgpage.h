// The GPIO/Trigger page: the external trigger (on/off, mode, parameter, source pin, software trigger,
// delay row) and the four general-purpose pins as inputs or outputs with polarity and strobe pulses,
// on cameras with the standard PIO/strobe registers or with the maker's per-pin GPIO registers.
// The camera is written only when the user acts; the timer reads it back.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ui/settings/guilibproppage.h"

// Register addresses come from the constants and static helpers here, which take a pin index. The
// page's view of the camera is kept in the members at the end: scheme and strobe flags, the tick
// range, and a delay and duration per pin. The public accessors return these members without
// touching the camera.
class CTriggerDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8364;
    static constexpr std::uint32_t kTimerId = 3;
    static constexpr std::uint32_t kTimerPeriodMs = 500;
    static constexpr int kTriggerDelayRow = 13;
    static constexpr const char* kHelpTopic = "/GPIO and Trigger.html";
    // A printf pattern that must be formatted with two unsigned values, the lower bound first. The
    // adjacent literals join into one string, so their breaks add no line breaks to the message.
    static constexpr const char* kRangeText =
        "To enable an output pin as a strobe, simply enter a duration. The Delay and Duration are specified "
        "in "
        "ticks of your camera's clock and must be within the range (%u-%u). To find your clock speed consult "
        "the "
        "ZYN IEEE-1394 Register Reference.";
    static constexpr std::uint32_t kOptFunctionInq = 0x40C;
    static constexpr std::uint32_t kTriggerMode = 0x830;
    static constexpr std::uint32_t kPioOutput = 0x11F0;
    static constexpr std::uint32_t kPioInput = 0x11F4;
    static constexpr std::uint32_t kPioDirection = 0x11F8;

    CTriggerDlgPage();
    ~CTriggerDlgPage() override;

    const char* runtimeClassName() const override { return "CTriggerDlgPage"; }
    bool standardScheme() const { return standard_; }
    bool strobesPresent() const { return strobes_; }
    std::uint32_t rangeMin() const { return rangeMin_; }
    std::uint32_t rangeMax() const { return rangeMax_; }
    // Callers must pass 0 to 3, the size of the array; the index is not range-checked here or in
    // pinDuration.
    std::uint32_t pinDelay(int pin) const { return delay_[static_cast<std::size_t>(pin)]; }
    std::uint32_t pinDuration(int pin) const { return duration_[static_cast<std::size_t>(pin)]; }

    // Pins are 0x10 apart, and a pin's second register follows its first by 4 bytes: pin 2 gives
    // 0x1130 here and 0x1134 from gpioXtra.
    static std::uint32_t gpioCtrl(int pin) { return 0x1110u + 0x10u * static_cast<std::uint32_t>(pin); }
    static std::uint32_t gpioXtra(int pin) { return 0x1114u + 0x10u * static_cast<std::uint32_t>(pin); }
    // Strobe registers are packed one quadlet per pin, so pin 3 gives 0x140C here and 0x150C from
    // strobeCnt.
    static std::uint32_t strobeInq(int pin) { return 0x1400u + 4u * static_cast<std::uint32_t>(pin); }
    static std::uint32_t strobeCnt(int pin) { return 0x1500u + 4u * static_cast<std::uint32_t>(pin); }

  protected:
    bool onInitDialog() override;
    void onTimer(int timerId) override;
    void onScroll(int controlId, int position) override;

  private:
    void toggleTrigger();
    void modeOrParameterChanged();
    void refreshSequence();
    void takeDialogValues();
    void fillModeList();
    void refreshTriggerControls();
    bool triggerModePresent();
    void applyTriggerSource();
    void showTriggerSource();
    void applyPins();
    void showPins();
    void setPinControlsEnabled(int pin, bool enabled);
    void setEdit(int id, const std::string& text);
    bool checked(int id) const;
    void check(int id, bool on);
    void enable(int id, bool on);
    bool read(std::uint32_t offset, std::uint32_t& value);
    bool write(std::uint32_t offset, std::uint32_t value);
    std::uint32_t clamp(std::uint32_t value) const;

    bool broadcast_ = false;
    bool showingParameter_ = false;
    bool standard_ = false;
    bool strobes_ = false;
    // The start values span 16 bits, 0 to 65535.
    std::uint32_t rangeMin_ = 0;
    std::uint32_t rangeMax_ = 65535;
    // Indexed by pin. The empty braces zero all four entries, so the accessors return 0 until
    // something is stored.
    std::array<std::uint32_t, 4> delay_{};
    std::array<std::uint32_t, 4> duration_{};
    std::array<bool, 4> durationPresent_{};
};
