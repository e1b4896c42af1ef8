// The Custom Image (Format 7) page: the custom mode, pixel format, region of interest and packet size,
// the region drawn to scale over the sensor (drawn anew with the left mouse button, moved with the right
// one), every change checked with the camera at once, and "Set Format7" applying the settings,
// restarting a running camera in the new mode or falling back to the previous one.
#pragma once

#include <cstdint>
#include <string>

#include <zyn/vistrel.h>

#include "ui/pages/customimagedrawing.h"
#include "ui/settings/guilibproppage.h"
#include "ui/toolkit/image.h"

class CCustomImageDlgPage : public GuiLibPropPage {
  public:
    static constexpr int kTemplateId = 8017;
    static constexpr const char* kHelpTopic = "/Custom Image.html";
    static constexpr std::uint32_t kIsoEnable = 0x614;
    static constexpr std::uint32_t kPixelClockRegister = 0x1AF0;
    static constexpr std::uint32_t kSubsamplingRegister = 0x1AC8;
    static constexpr std::uint32_t kMaxRegion = 100000;
    static constexpr std::uint32_t kMaxPacket = 999999;
    static constexpr const char* kGetIsoEnFailed =
        "The camera reported that there was an\nerror when trying to get the ISO_EN register.";
    static constexpr const char* kSetIsoEnFailed =
        "The camera reported that there was an\nerror when trying to set the ISO_EN register.";
    static constexpr const char* kInvalidParameters =
        "The camera reported that the requested custom image parameters are invalid.\nAttempting to restart "
        "in previous mode.";
    static constexpr const char* kStartFailed =
        "There was an error starting the camera.\nAttempting to restart in previous mode.";
    static constexpr const char* kRestartFailed = "Unexpected error restarting camera.";
    static constexpr const char* kSetFailed =
        "There was an unexpected error when setting the Format 7 values!";

    CCustomImageDlgPage();
    ~CCustomImageDlgPage() override;

    const char* runtimeClassName() const override { return "CCustomImageDlgPage"; }

    // "Set Format7"; returns the start's or the set's result.
    int apply();
    // Checks the page's region and pixel format with the camera; false when the camera rejected them
    // or ISO_EN could not be handled.
    bool validate();

    std::uint32_t selectedMode() const { return selectedMode_; }
    std::uint32_t pixelFormat() const { return pixelFormat_; }
    std::uint32_t left() const { return left_; }
    std::uint32_t top() const { return top_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t packetSize() const { return packetSize_; }
    std::uint32_t packetUnit() const { return packetUnit_; }
    std::uint32_t packetMax() const { return packetMax_; }
    const CustomImageDrawing& drawing() const { return drawing_; }
    // The drawing area's top-left corner in the page's pixels.
    toolkit::Point drawingOrigin() const { return origin_; }

    // The pixel format list's names and codes, in the list's order.
    static const char* pixelFormatName(std::uint32_t code);
    static std::uint32_t pixelFormatCode(const std::string& name);
    // The text of the subsampling and binning register (readOk false: the read failed).
    static std::string additionalInformation(bool readOk, std::uint32_t value);
    // "%d%%" of the packet size in percent of the maximum; "0%" without a maximum.
    static std::string percentText(int position, std::uint32_t unit, std::uint32_t max);

  protected:
    bool onInitDialog() override;
    void onShow(bool shown) override;
    void onDestroy() override;
    void onScroll(int controlId, int position) override;
    void onPaint(toolkit::Painter& painter) override;
    void onMouse(const toolkit::MouseEvent& event) override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    void refresh();
    void geometry();
    void draw();
    void readEdits();
    void writeEdits();
    void setPacketControls();
    void showPercent();
    void setApplyEnabled(bool on);
    void report(const char* text);
    void regionEdited();
    void packetEdited();
    void leftButton(const toolkit::MouseEvent& event);
    void rightButton(const toolkit::MouseEvent& event);
    toolkit::Point drawingPoint(const toolkit::MouseEvent& event) const;
    void takeRegionFromDrawing(bool size);
    bool writeImagePosition();

    std::uint32_t selectedMode_ = 0;
    std::uint32_t pixelFormat_ = 0x1;
    bool pixelFormatChosen_ = false;
    std::uint32_t height_ = 0, width_ = 0, left_ = 0, top_ = 0;
    std::uint32_t sizeStepHeight_ = 0, sizeStepWidth_ = 0, positionStepWidth_ = 0, positionStepHeight_ = 0;
    std::uint32_t packetSize_ = 0, packetUnit_ = 0, packetMax_ = 0;
    CustomImageInfo modeInfo_{};

    CustomImageDrawing drawing_;
    toolkit::Image offscreen_;
    toolkit::Point origin_;
    toolkit::Point anchor_;
    bool drawingNew_ = false;
    bool movingRoi_ = false;
    // A gesture's checks report a failure once; the page's own edit writes are not user edits.
    bool gestureReported_ = false;
    bool writingEdits_ = false;
};
