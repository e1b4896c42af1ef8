// The shared row controller of the settings pages: turns rows of standard controls (slider, value
// text, auto, on/off and one-push boxes) into views of the camera's properties, reading them through
// the core's property operations and writing the user's changes back, as integer register values or,
// in absolute mode, as physical values. One per GUI context, shared by every page.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <zyn/vistrel.h>

#include "ui/settings/propertyrow.h"

namespace toolkit {
class Window;
}

class PropertyManager {
  public:
    static constexpr int kRowCount = 26;
    static constexpr int kPowerBox = 8442;
    static constexpr int kPowerText = 8443;
    static constexpr int kSliderSteps = 1000;  // slider range of a row in absolute form
    static const std::array<PropertyRowControls, kRowCount> kRowTable;

    PropertyManager();
    virtual ~PropertyManager();

    // Stores the camera; false for null. Rebuilds the row table.
    bool attachCamera(ZYNCameraContext* camera);
    ZYNCameraContext* camera() const { return camera_; }

    int refreshRow(toolkit::Window& page, int row);
    int refreshAll(toolkit::Window& page);

    int onAutoClicked(toolkit::Window& page, int row);
    int onOnOffClicked(toolkit::Window& page, int row);
    int onOnePushClicked(toolkit::Window& page, int row);
    // A horizontal scroll of the page; false when no row has that slider.
    bool onSliderMoved(toolkit::Window& page, int controlId);

    void setBroadcastContinuous(bool on) { broadcastContinuously_ = on; }
    bool broadcastContinuous() const { return broadcastContinuously_; }
    void setAbsoluteMode(bool on) { absoluteMode_ = on; }
    bool absoluteMode() const { return absoluteMode_; }

    int broadcastAllOnce();
    int togglePower();

    // The camera's property settings in this system's registry file (os::Registry, the current user's),
    // under kCameraSettingsKey + the serial number: one value per property the camera has, named by its
    // number, holding "valueA valueB onOff auto". A save replaces what was kept for the camera.
    static constexpr const char* kCameraSettingsKey = "Software\\Zynetra, Inc.\\SDKGUILib\\Camera Settings\\";
    struct RegistryTransfer {
        bool ok = false;
        int properties = 0;  // saved, or restored
        std::uint32_t serial = 0;
        std::string file;   // the registry file
        std::string error;  // when not ok
    };
    RegistryTransfer saveToRegistry();
    RegistryTransfer restoreFromRegistry();
    // The text a user sees after a transfer: what was done, with which camera, where.
    static std::string describe(const RegistryTransfer& transfer, bool save);
    int startSoftwareWhiteBalanceOnePush(toolkit::Window& page);

    const PropertyRow& row(int index) const { return rows_[static_cast<std::size_t>(index)]; }
    // Absolute form: absolute mode on and the row offers absolute control.
    bool isAbsoluteForm(int index) const;

    // Slider position 0..1000 of an absolute value, and back; a range of no width maps to 0.
    static int positionOfValue(float value, float min, float max);
    static float valueOfPosition(int position, float min, float max);

  private:
    enum class Flag { Auto, OnOff, OnePush };
    int onBoxClicked(toolkit::Window& page, int row, Flag flag);

    ZYNCameraContext* camera_ = nullptr;
    bool broadcastContinuously_ = false;
    bool absoluteMode_ = true;
    std::array<PropertyRow, kRowCount> rows_{};
};
