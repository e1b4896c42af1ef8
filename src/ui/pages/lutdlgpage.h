// The Look Up Table page: switches the camera's output look-up table, shows a channel as an editable
// curve and as text, resets it to the identity, and saves it to or loads it from a text file. Every
// change is written to the camera at once.
#pragma once

#include <cstdint>
#include <string>

#include "ui/pages/lutdisplay.h"
#include "ui/pages/readfailurenotice.h"
#include "ui/settings/guilibproppage.h"

class CLUTDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 102;
    static constexpr std::uint32_t kTimerId = 2;
    static constexpr std::uint32_t kTimerPeriodMs = 500;
    static constexpr const char* kHelpTopic = "/Look Up Table.html";

    CLUTDlgPage();
    ~CLUTDlgPage() override;

    const char* runtimeClassName() const override { return "CLUTDlgPage"; }
    const std::string& tableText() const { return text_; }
    const LUTDisplay& display() const { return display_; }
    bool disabled() const { return disabled_; }
    std::uint32_t entries() const { return entries_; }
    double levels() const { return levels_; }
    // The plot's top-left corner in page pixels.
    int plotX() const { return x0_; }
    int plotY() const { return y0_; }

    int resetToLinear();
    int saveToFile();
    int loadFromFile();

  protected:
    bool onInitDialog() override;
    bool onSetActive() override;
    void onTimer(int timerId) override;
    void onPaint(toolkit::Painter& painter) override;
    void onMouse(const toolkit::MouseEvent& event) override;

  private:
    void toggleTable();
    void enableEditing(bool on);
    int readChannel();
    int writeTable();
    void curveChanged();
    void setText(const std::string& text);
    int selectedChannel() const;
    std::string fileName(const std::string& path) const { return path; }

    ReadFailureNotice notice_;
    std::string text_;
    LUTDisplay display_;
    bool disabled_ = true;
    bool mouseDrag_ = false;
    std::uint32_t channels_ = 0;
    std::uint32_t bitDepth_ = 0;
    double levels_ = 0;
    std::uint32_t entries_ = 0;
    int x0_ = 0;
    int y0_ = 0;
};
