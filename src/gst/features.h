// The element's camera features (brightness, gain, shutter, white balance, trigger) as properties,
// checked against what the camera offers and written through the vistrel* operations.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gst/gst.h>
#include <zyn/vistrel.h>

namespace zyngst {

enum class FeatureMode { Unchanged, Manual, Auto, OnePush };
enum class Switch { Unchanged, Off, On };

// The features, in the order their properties are installed.
enum Feature : std::uint32_t { Brightness, Gain, Shutter, WhiteBalance, Trigger, FeatureCount };

struct FeatureSettings {
    struct Value {
        gint a = -1;  // -1: as the camera has it (white balance: the blue value)
        gint b = -1;  // white balance: the red value
        FeatureMode mode = FeatureMode::Unchanged;
    };
    std::array<Value, Trigger> values;
    Switch trigger = Switch::Unchanged;
    gint triggerMode = -1;
    gint triggerSource = -1;
    gint triggerPolarity = -1;
};

// Installs the feature properties with ids from firstId on.
void installFeatureProperties(GObjectClass* klass, guint firstId);
// offset: the property's id less firstId. The feature that changed; nullopt for no feature property.
std::optional<Feature> setFeatureProperty(FeatureSettings& settings, guint offset, const GValue* value);
bool getFeatureProperty(const FeatureSettings& settings, guint offset, GValue* value);

// Writes what the settings ask of one feature, or of all; the problem in words (the value and the
// camera's range), empty when done.
std::string applyFeature(ZYNCameraContext* ctx, std::uint32_t serial, const FeatureSettings& settings,
                         Feature feature);
std::string applyFeatures(ZYNCameraContext* ctx, std::uint32_t serial, const FeatureSettings& settings);

// A result code's name and number, "VistrelTransferTimeout (29)".
std::string resultText(VistrelResult r);

}  // namespace zyngst
