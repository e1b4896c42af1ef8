/*
 * Ties rows of page controls to the properties of one camera, by way of a cached row record per
 * property. attachCamera must succeed first, because it fills in the property numbers and control
 * ids that the rest looks up. A refresh reads the camera into the row and then sets the controls
 * from it; a click or slider move goes the other way, reading the camera's present flags and
 * values before writing, since one call sets them together. The cached capabilities and limits
 * decide whether a row works in integer or absolute units, so handlers rely on an earlier refresh.
 * The same property calls also serve to save settings to the registry under the camera's serial
 * number and to restore them.
 */
#include "ui/settings/propertymanager.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "os/registry.h"

#include "ui/toolkit/control.h"
#include "ui/toolkit/slider.h"
#include "ui/toolkit/window.h"

using toolkit::Control;
using toolkit::Slider;
using toolkit::Window;

namespace {

// Property numbers whose text is formatted in a way of its own.
constexpr std::uint32_t kTemperature = 11;
constexpr std::uint32_t kTriggerDelay = 13;

template <typename... Args>
std::string format(const char* pattern, Args... args) {
    // snprintf cuts a longer text to 127 characters and still terminates it. Arguments must match
    // the pattern, which is why callers convert their integers to int first.
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The text has two decimals, and a null unit becomes an empty string: 12.5 without a unit gives
// "12.50 " with the space kept.
std::string absoluteText(std::uint32_t property, float value, const char* unit) {
    return format(property == kTriggerDelay ? "%4.2f %s" : "%3.2f %s", static_cast<double>(value),
                  unit ? unit : "");
}

// A control of the row on the page: none for id 0 or a control the page lacks.
Control* control(Window& page, int id) {
    return id ? page.item(id) : nullptr;
}

// Enabled and visible change together. A missing control is skipped, so callers can pass on
// lookups unchecked.
void showControl(Control* c, bool on) {
    if (!c) return;
    c->setEnabled(on);
    c->setVisible(on);
}

// A box the camera has no use for is hidden and keeps its old check mark, which is set again once
// the capability is there.
void showBox(Control* box, bool capable, bool checked) {
    if (!box) return;
    showControl(box, capable);
    if (capable) box->setChecked(checked);
}

}  // namespace

PropertyManager::PropertyManager() = default;
PropertyManager::~PropertyManager() = default;

// A null camera is stored too, but the rows then stay as they were. Otherwise the rows are built
// afresh, so no limits or capabilities of an earlier camera remain; they are filled in by
// refreshRow.
bool PropertyManager::attachCamera(ZYNCameraContext* camera) {
    camera_ = camera;
    if (!camera) return false;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const PropertyRowControls& t = kRowTable[i];
        PropertyRow row;
        row.property = t.property;
        row.sliderA = t.sliderA;
        row.sliderB = t.sliderB;
        row.textA = t.textA;
        row.textB = t.textB;
        row.autoBox = t.autoBox;
        row.onOffBox = t.onOffBox;
        row.onePushBox = t.onePushBox;
        rows_[i] = row;
    }
    return true;
}

// The mode applies to all rows, but a row without absolute values stays in integer form. The
// capability is the one cached by the last refresh.
bool PropertyManager::isAbsoluteForm(int index) const {
    return absoluteMode_ && row(index).absCapable;
}

// Maps a value linearly to a slider position: 5 in a range of 0 to 20 lands at a quarter of
// kSliderSteps. An empty or reversed range gives 0, which also avoids the division by zero. The
// fraction is cut off, so converting to a position and back can give a slightly smaller value.
int PropertyManager::positionOfValue(float value, float min, float max) {
    const double width = static_cast<double>(max) - static_cast<double>(min);
    if (width <= 0.0) return 0;
    const double position = (static_cast<double>(value) - static_cast<double>(min)) / width * kSliderSteps;
    // Clamp before converting: a value far outside the range must not overflow the integer.
    return static_cast<int>(std::clamp(position, 0.0, static_cast<double>(kSliderSteps)));
}

// The inverse of positionOfValue: half of kSliderSteps in a range of -10 to 30 gives 10. The
// position is not clamped here, so it must already lie between 0 and kSliderSteps. An empty range
// gives 0, not min.
float PropertyManager::valueOfPosition(int position, float min, float max) {
    const double width = static_cast<double>(max) - static_cast<double>(min);
    if (width <= 0.0) return 0.0f;
    return static_cast<float>(position / static_cast<double>(kSliderSteps) * width +
                              static_cast<double>(min));
}

// The camera is read completely before the controls of a present property change. If one of the
// later reads fails, the method returns with the controls as they were, although the cached row
// may already hold some new values.
int PropertyManager::refreshRow(Window& page, int index) {
    if (index < 0 || index >= kRowCount) return VistrelInvalidArgument;
    PropertyRow& r = rows_[static_cast<std::size_t>(index)];
    Slider* sliderA = r.sliderA ? page.slider(r.sliderA) : nullptr;
    Slider* sliderB = r.sliderB ? page.slider(r.sliderB) : nullptr;
    Control* textA = control(page, r.textA);
    Control* textB = control(page, r.textB);
    Control* autoBox = control(page, r.autoBox);
    Control* onOffBox = control(page, r.onOffBox);
    Control* onePushBox = control(page, r.onePushBox);

    VistrelResult result =
        vistrelQueryProperty(camera_, r.property, &r.present, &r.onePushCapable, &r.readOutCapable,
                             &r.onOffCapable, &r.autoCapable, &r.manualCapable, &r.min, &r.max, &r.reserved);
    // A failed query and an absent property look the same on the page; only the result differs, as
    // an absent property returns VistrelOk.
    if (result != VistrelOk || !r.present) {
        // After a failed query the flag could still hold the answer of an earlier refresh.
        if (result != VistrelOk) r.present = false;
        showControl(sliderA, false);
        showControl(sliderB, false);
        for (Control* text : {textA, textB}) {
            if (!text) continue;
            // The texts are only disabled, not hidden, so that "n/a" can be read where the value
            // stood.
            text->setEnabled(false);
            text->setText("n/a");
        }
        showControl(autoBox, false);
        showControl(onOffBox, false);
        showControl(onePushBox, false);
        return result;
    }
    result = vistrelGetProperty(camera_, r.property, &r.onePushOn, &r.onOff, &r.autoOn, &r.valueA, &r.valueB);
    if (result != VistrelOk) return result;
    // This must come before the form is chosen below, because isAbsoluteForm looks at the
    // absCapable flag that this call fills in.
    result = vistrelQueryPropertyAbs(camera_, r.property, &r.absCapable, &r.absMin, &r.absMax, &r.unitName,
                                     &r.unitAbbrev);
    if (result != VistrelOk) return result;
    if (r.absCapable) {
        result = vistrelGetPropertyAbs(camera_, r.property, &r.absValue);
        if (result != VistrelOk) return result;
    }
    const bool absolute = isAbsoluteForm(index);

    if (sliderA) {
        if (r.manualCapable) {
            // In absolute form the slider's position is a fraction of absMin to absMax, not a
            // register value. onSliderMoved converts it back by the same rule, so both must choose
            // the form through isAbsoluteForm.
            if (absolute) {
                sliderA->setRange(0, kSliderSteps);
                sliderA->setPosition(positionOfValue(r.absValue, r.absMin, r.absMax));
            } else {
                sliderA->setRange(static_cast<int>(r.min), static_cast<int>(r.max));
                sliderA->setPosition(static_cast<int>(r.valueA));
            }
        }
        showControl(sliderA, r.manualCapable);
    }
    if (sliderB) {
        // An absolute value is a single number, so the second slider has a meaning only in integer
        // form.
        const bool used = r.manualCapable && !absolute;
        if (used) {
            sliderB->setRange(static_cast<int>(r.min), static_cast<int>(r.max));
            sliderB->setPosition(static_cast<int>(r.valueB));
        }
        showControl(sliderB, used);
    }
    showBox(autoBox, r.autoCapable, r.autoOn);
    showBox(onePushBox, r.onePushCapable, r.onePushOn);
    showBox(onOffBox, r.onOffCapable, r.onOff);

    if (absolute) {
        if (textA) {
            textA->setText(
                format("%3.2f %s", static_cast<double>(r.absValue), r.unitAbbrev ? r.unitAbbrev : ""));
            showControl(textA, true);
        }
        showControl(textB, false);
    } else {
        if (textA) {
            if (r.property == kTemperature) {
                // A register value of 2981 becomes 298 by integer division and is shown as "298.0K
                // / 24.9°C / 76.7°F".
                const std::uint32_t wholeKelvin =
                    r.valueA / 10;  // the register counts tenths; the text shows whole ones
                const double kelvin = static_cast<double>(wholeKelvin);
                const double celsius = kelvin - 273.15;
                textA->setText(
                    format("%3.1fK / %3.1f\u00B0C / %3.1f\u00B0F", kelvin, celsius, celsius * 9 / 5 + 32));
            } else {
                textA->setText(format("%d", static_cast<int>(r.valueA)));
            }
            showControl(textA, true);
        }
        if (textB) {
            textB->setText(format("%d", static_cast<int>(r.valueB)));
            showControl(textB, true);
        }
    }
    return VistrelOk;
}

// Results of single rows are dropped so that one failing property does not keep the others from
// being refreshed. The returned code therefore speaks only of the camera power, and a page without
// both power controls gets VistrelOk.
int PropertyManager::refreshAll(Window& page) {
    for (int i = 0; i < kRowCount; ++i) refreshRow(page, i);
    Control* box = page.item(kPowerBox);
    Control* text = page.item(kPowerText);
    if (!box || !text) return VistrelOk;
    bool available = false;
    VistrelResult result = vistrelQueryCameraPower(camera_, &available);
    if (result != VistrelOk) return result;
    // The box and the text take turns: without power control the text shows "n/a" and the box is
    // hidden, otherwise the box shows the state and the text is hidden.
    if (!available) {
        text->setText("n/a");
        text->setEnabled(false);
        text->setVisible(true);
        showControl(box, false);
        return VistrelOk;
    }
    bool on = false;
    result = vistrelGetCameraPower(camera_, &on);
    if (result != VistrelOk) return result;
    box->setChecked(on);
    showControl(box, true);
    text->setVisible(false);
    return VistrelOk;
}

// Changes one flag by reading all flags and values, replacing that one and writing the whole set
// back. The box must already show its new state, since its check mark is taken as the wish. The
// result is that of the read or the write, not of the refresh that follows.
int PropertyManager::onBoxClicked(Window& page, int index, Flag flag) {
    if (index < 0 || index >= kRowCount) return VistrelInvalidArgument;
    const PropertyRow& r = rows_[static_cast<std::size_t>(index)];
    const int id = flag == Flag::Auto ? r.autoBox : flag == Flag::OnOff ? r.onOffBox : r.onePushBox;
    Control* box = control(page, id);
    if (!box) return VistrelOk;
    const bool checked = box->isChecked();
    bool onePush = false, onOff = false, autoMode = false;
    std::uint32_t a = 0, b = 0;
    VistrelResult result = vistrelGetProperty(camera_, r.property, &onePush, &onOff, &autoMode, &a, &b);
    // The conditional selects one of the three variables itself, not a copy, so the assignment
    // changes just that flag. With Flag::OnOff and a checked box, onOff becomes true while onePush
    // and autoMode keep what the camera reported.
    if (result == VistrelOk) {
        (flag == Flag::Auto ? autoMode : flag == Flag::OnOff ? onOff : onePush) = checked;
        result =
            vistrelSetProperty(camera_, r.property, onePush, onOff, autoMode, a, b, broadcastContinuously_);
    }
    // Whatever happened, the row shows the camera's real state.
    refreshRow(page, index);
    return result;
}

int PropertyManager::onAutoClicked(Window& page, int row) {
    return onBoxClicked(page, row, Flag::Auto);
}
int PropertyManager::onOnOffClicked(Window& page, int row) {
    return onBoxClicked(page, row, Flag::OnOff);
}
int PropertyManager::onOnePushClicked(Window& page, int row) {
    return onBoxClicked(page, row, Flag::OnePush);
}

// True means that the control belongs to a row, not that the camera accepted the value; false lets
// the caller treat the id as something else.
bool PropertyManager::onSliderMoved(Window& page, int controlId) {
    // Rows without a slider hold 0 as its id, so a search for 0 would match one of them.
    if (controlId == 0) return false;
    int index = -1;
    for (int i = 0; i < kRowCount && index < 0; ++i) {
        const PropertyRow& r = rows_[static_cast<std::size_t>(i)];
        if (r.sliderA == controlId || r.sliderB == controlId) index = i;
    }
    if (index < 0) return false;
    const PropertyRow& r = rows_[static_cast<std::size_t>(index)];
    bool onePush = false, onOff = false, autoMode = false;
    std::uint32_t a = 0, b = 0;
    // Writing back flags that were never read would switch the camera's modes at random.
    if (vistrelGetProperty(camera_, r.property, &onePush, &onOff, &autoMode, &a, &b) != VistrelOk) {
        // Without a successful read nothing is written; the refresh tries to bring the row back to
        // the camera's state.
        refreshRow(page, index);
        return true;
    }
    Slider* sliderA = r.sliderA ? page.slider(r.sliderA) : nullptr;
    Slider* sliderB = r.sliderB ? page.slider(r.sliderB) : nullptr;
    const int positionA = sliderA ? sliderA->position() : 0;
    const std::uint32_t valueA = static_cast<std::uint32_t>(positionA);
    const std::uint32_t valueB = sliderB ? static_cast<std::uint32_t>(sliderB->position()) : 0;
    Control* textA = control(page, r.textA);
    Control* textB = control(page, r.textB);
    // The integer form sends the flags just read along with the slider positions, while the
    // absolute form sends only the converted value.
    if (!isAbsoluteForm(index)) {
        vistrelSetProperty(camera_, r.property, onePush, onOff, autoMode, valueA, valueB,
                           broadcastContinuously_);
        if (textA) textA->setText(format("%d", static_cast<int>(valueA)));
        if (textB) textB->setText(format("%d", static_cast<int>(valueB)));
    } else {
        vistrelSetPropertyAbs(camera_, r.property, valueOfPosition(positionA, r.absMin, r.absMax),
                              broadcastContinuously_);
        // The value is read back so that the text shows what the camera holds, which can differ
        // from the position asked for. If that read fails, the old text stays.
        float value = 0.0f;
        if (vistrelGetPropertyAbs(camera_, r.property, &value) == VistrelOk && textA) {
            textA->setText(absoluteText(r.property, value, r.unitAbbrev));
        }
    }
    return true;
}

int PropertyManager::broadcastAllOnce() {
    return static_cast<int>(vistrelBroadcastAllProperties(camera_));
}

// The new state is the opposite of what the camera reports now, not of what the box shows. A
// camera that has no power control, or does not answer that query, counts as nothing to do. The
// page is not refreshed here.
int PropertyManager::togglePower() {
    bool available = false;
    if (vistrelQueryCameraPower(camera_, &available) != VistrelOk || !available) return VistrelOk;
    bool on = false;
    VistrelResult result = vistrelGetCameraPower(camera_, &on);
    if (result != VistrelOk) return result;
    return static_cast<int>(vistrelSetCameraPower(camera_, !on, broadcastContinuously_));
}

namespace {
// Properties a user sets: the standard ones and the software white balance, not the trigger mode row.
bool keptInRegistry(std::uint32_t property) {
    // Saving and restoring share this filter, so a value put by hand under an excluded number is
    // not restored either.
    return property != 12 && property != 14 && property < PropertyManager::kRowCount;
}

std::string cameraKey(std::uint32_t serial) {
    return PropertyManager::kCameraSettingsKey + std::to_string(serial);
}

// Which camera and which file a transfer is about; an error when the camera does not answer.
PropertyManager::RegistryTransfer startTransfer(ZYNCameraContext* camera) {
    PropertyManager::RegistryTransfer t;
    // The path is set before the camera is asked, so that the message about a failure can name the
    // file too.
    t.file = os::Registry::filePath(os::Hive::CurrentUser);
    CameraInfo info{};
    if (!camera || vistrelGetCameraInfo(camera, &info) != VistrelOk) {
        t.error = "the camera cannot be read";
    } else {
        t.serial = info.serialNumber;
    }
    return t;
}
}  // namespace

// Properties that are absent or cannot be read are skipped without an error, so a transfer can be
// ok with a count of 0. Only a registry failure ends it early, and values written up to then
// remain in the key.
PropertyManager::RegistryTransfer PropertyManager::saveToRegistry() {
    RegistryTransfer t = startTransfer(camera_);
    if (!t.error.empty()) return t;
    const std::string key = cameraKey(t.serial);
    // Removing the old key first keeps values of an earlier save from surviving for properties
    // that are skipped this time. The result is ignored because a first save has no key to delete;
    // createKey decides whether the registry can be used.
    os::Registry::deleteKey(os::Hive::CurrentUser, key);
    if (os::Registry::createKey(os::Hive::CurrentUser, key) != os::status::Success) {
        t.error = "the registry file cannot be written";
        return t;
    }
    for (std::uint32_t p = 0; p < kRowCount; ++p) {
        if (!keptInRegistry(p)) continue;
        bool present = false, onePushCap = false, readOut = false, onOffCap = false, autoCap = false,
             manual = false;
        std::uint32_t min = 0, max = 0, def = 0;
        if (vistrelQueryProperty(camera_, p, &present, &onePushCap, &readOut, &onOffCap, &autoCap, &manual, &min,
                                 &max, &def) != VistrelOk ||
            !present) {
            continue;
        }
        bool onePush = false, onOff = false, autoMode = false;
        std::uint32_t a = 0, b = 0;
        if (vistrelGetProperty(camera_, p, &onePush, &onOff, &autoMode, &a, &b) != VistrelOk) continue;
        // The order is value A, value B, on/off, auto: "512 300 1 0" means 512 and 300, switched
        // on, not automatic. restoreFromRegistry parses exactly this order, so the two must change
        // together. One-push is not stored.
        const std::string value = std::to_string(a) + " " + std::to_string(b) + " " + (onOff ? "1" : "0") + " " +
                                  (autoMode ? "1" : "0");
        if (os::Registry::setString(os::Hive::CurrentUser, key, std::to_string(p), value) != os::status::Success) {
            t.error = "the registry file cannot be written";
            return t;
        }
        ++t.properties;
    }
    t.ok = true;
    return t;
}

// Missing values, malformed ones and those the camera refuses are passed over, and only accepted
// ones are counted. The transfer is ok even if that count is 0.
PropertyManager::RegistryTransfer PropertyManager::restoreFromRegistry() {
    RegistryTransfer t = startTransfer(camera_);
    if (!t.error.empty()) return t;
    const std::string key = cameraKey(t.serial);
    if (!os::Registry::keyExists(os::Hive::CurrentUser, key)) {
        t.error = "nothing was saved for this camera";
        return t;
    }
    for (std::uint32_t p = 0; p < kRowCount; ++p) {
        if (!keptInRegistry(p)) continue;
        std::string value;
        if (os::Registry::getString(os::Hive::CurrentUser, key, std::to_string(p), value) != os::status::Success)
            continue;
        unsigned long a = 0, b = 0;
        int onOff = 0, autoMode = 0;
        // Catches text after the fourth number: "512 300 1 0" converts four items and is accepted,
        // "512 300 1 0 x" converts five and "512 300" only two, so both are skipped.
        char rest = 0;
        // A value edited by hand into something else is left alone.
        if (std::sscanf(value.c_str(), "%lu %lu %d %d %c", &a, &b, &onOff, &autoMode, &rest) != 4) continue;
        // One-push is sent as false because it was not saved, and the last argument keeps the
        // write from being broadcast, whatever broadcastContinuously_ says.
        if (vistrelSetProperty(camera_, p, false, onOff != 0, autoMode != 0, static_cast<std::uint32_t>(a),
                               static_cast<std::uint32_t>(b), false) == VistrelOk) {
            ++t.properties;
        }
    }
    t.ok = true;
    return t;
}

std::string PropertyManager::describe(const RegistryTransfer& t, bool save) {
    const std::string camera = "camera " + std::to_string(t.serial);
    if (!t.ok) {
        // The serial number is left out here, since a transfer that failed at the start does not
        // have one.
        return std::string(save ? "The settings were not saved: " : "The settings were not restored: ") + t.error +
               ".\n\nRegistry file: " + t.file;
    }
    // Only a count of 1 takes the singular, so an empty transfer reads "0 settings".
    const std::string count = std::to_string(t.properties) + (t.properties == 1 ? " setting" : " settings");
    return (save ? "Saved " + count + " of " + camera + " to the registry."
                 : "Restored " + count + " of " + camera + " from the registry.") +
           "\n\nRegistry file: " + t.file + "\nKey: HKEY_CURRENT_USER\\" + cameraKey(t.serial);
}

int PropertyManager::startSoftwareWhiteBalanceOnePush(Window& page) {
    // The balance starts from the gains the user has, which stay when it cannot run (a mode without
    // the colour it measures); asking with gains of 0 would leave 0 behind.
    bool onePush = false, onOff = false, autoMode = false;
    // These gains are used when the camera's own cannot be read.
    std::uint32_t red = 100, blue = 100;
    // A failed read may have changed one of the two, so both are set again.
    if (vistrelGetProperty(camera_, 25u, &onePush, &onOff, &autoMode, &red, &blue) != VistrelOk) red = blue = 100;
    const VistrelResult result = vistrelSetProperty(camera_, 25u, true, true, true, red, blue, false);
    // The refresh comes after the write so that the page shows its effect; its own result is
    // dropped in favour of the write's.
    refreshAll(page);
    return static_cast<int>(result);
}
