// "Select Camera": the cameras on the bus with the selected one's details and bus speeds. The list
// follows bus changes while the dialog runs; "Configure Selected" opens a settings window for the
// selected camera without leaving the dialog, owned by it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

#include "ui/toolkit/dialog.h"
#include "ui/toolkit/windowhandle.h"

namespace toolkit {
class MessageTarget;
}

class CCameraSelectionDlg : public toolkit::Dialog {
  public:
    static constexpr std::uint32_t kMaxCameras = 1024;
    static constexpr unsigned kBusChangedMessage = 0x0400 + 42;  // WM_USER + 42
    static constexpr int kColumnPadding = 13;

    // helpPrefix may be null; the dialog keeps its own copy.
    CCameraSelectionDlg(ZYNCameraContext* camera, toolkit::WindowHandle::Value parent, std::uint32_t family,
                        const char* helpPrefix);
    ~CCameraSelectionDlg() override;

    int doModal();

    // 0 until the user confirms a selection.
    std::uint32_t selectedSerial() const { return selectedSerial_; }
    // The core code of the last enumeration.
    std::uint32_t enumerationResult() const { return enumerationResult_; }
    std::uint32_t configuredSerial() const { return configuredSerial_; }
    GuiContext embeddedGui() const { return embeddedGui_; }
    std::uint32_t cameraCount() const { return cameraCount_; }
    const CameraInfo& cameraRecord(std::uint32_t i) const { return cameras_[i]; }

  protected:
    bool onInitDialog() override;
    void onDestroy() override;
    void onOk() override;
    void onCancel() override;
    std::intptr_t onMessage(unsigned message, std::intptr_t wParam, std::intptr_t lParam) override;
    void doDataExchange(toolkit::DataExchange& exchange) override;

  private:
    static void busCallback(void* user, std::int32_t code, std::uint32_t parameter);

    void fillCameraList();
    void showSelectedCamera();
    void storeSpeeds();
    void configureSelected();
    std::optional<std::uint32_t> selectedRowSerial() const;
    bool registerBusCallback();
    void unregisterBusCallback();
    // The speed value of a box's selected item; none when nothing is selected.
    std::optional<std::uint32_t> selectedSpeed(int boxId) const;
    bool settingsWindowOpen() const;

    std::string sensorText_;
    std::string busNodeText_;
    std::string extraText_;  // exchanged with no control
    std::string maxSpeedText_;
    std::string countText_;
    std::uint32_t selectedSerial_ = 0;
    std::uint32_t configuredSerial_ = 0;
    std::uint32_t enumerationResult_ = 0;
    std::uint32_t family_;
    ZYNCameraContext* camera_;
    toolkit::WindowHandle::Value parent_;
    GuiContext embeddedGui_ = nullptr;
    std::vector<CameraInfo> cameras_;
    std::uint32_t cameraCount_ = 0;
    std::optional<std::string> helpPrefix_;

    // What the delivery thread posts through; set before the callback is registered and kept until
    // it is unregistered (which waits for a running call).
    std::shared_ptr<toolkit::MessageTarget> busTarget_;
    bool callbackRegistered_ = false;
};
