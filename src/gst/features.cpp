/*
 * Declares the camera's features as GObject properties, keeps what the application sets in a
 * FeatureSettings, and carries those wishes to the camera. The install, set and get functions meet
 * on one numbering, a property's id less the first feature id, so the offsets and the install
 * order must agree. Setting a property only stores it; the apply functions query what the camera
 * supports, check the wish against that, read the present state and write the merged result back.
 * Problems travel as text, and an empty string means success. Nothing here locks, so callers guard
 * the settings and the camera context themselves.
 */
#include "gst/features.h"

namespace zyngst {

namespace {

// What the three single-value features and white balance have in common. The name doubles as the
// property's name and as the subject of the error messages.
struct ValueFeature {
    const char* name;
    CameraProperty property;
    // Null for white balance, whose two values are installed by hand with blurbs of their own.
    const char* valueBlurb;
};

// Indexed by Feature in applyFeature, so the entries must stay in the order Brightness, Gain,
// Shutter, WhiteBalance.
constexpr ValueFeature kValueFeatures[] = {
    {"brightness", CameraPropertyBrightness, "Brightness (black level) in the camera's units; -1 leaves it"},
    {"gain", CameraPropertyGain, "Gain in the camera's units; -1 leaves it"},
    {"shutter", CameraPropertyShutter, "Shutter (exposure) in the camera's units; -1 leaves it"},
    {"white-balance", CameraPropertyWhiteBalance, nullptr},
};

// Property offsets from the first feature id.
enum : guint {
    // The first six come in pairs of value and mode, so offset / 2 is the Feature and offset % 2
    // tells value from mode: kShutterAuto is 5, giving feature 2 (Shutter) and remainder 1 (mode).
    // A new single-value feature has to keep this pairing and come before kWhiteBlue.
    kBrightness, kBrightnessAuto, kGain, kGainAuto, kShutter, kShutterAuto,
    kWhiteBlue, kWhiteRed, kWhiteAuto,
    kTrigger, kTriggerMode, kTriggerSource, kTriggerPolarity, kPropertyCount
};

// Registers the enum type on the first call and returns the same type afterwards;
// g_once_init_enter lets one thread register while others wait, since a type name can be
// registered only once.
GType featureModeType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        // GLib keeps a pointer to this table instead of copying it, hence static; the all-null
        // entry ends it.
        static const GEnumValue values[] = {
            {static_cast<gint>(FeatureMode::Unchanged), "As the camera has it", "unchanged"},
            {static_cast<gint>(FeatureMode::Manual), "The value set", "manual"},
            {static_cast<gint>(FeatureMode::Auto), "The camera's automatic control", "auto"},
            {static_cast<gint>(FeatureMode::OnePush), "One automatic adjustment, then manual", "one-push"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("GstZynFeatureMode", values));
    }
    return type;
}

// Works as featureModeType does, for the trigger's three-way switch; Unchanged lets the element
// leave the camera's own trigger setting alone.
GType switchType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {static_cast<gint>(Switch::Unchanged), "As the camera has it", "unchanged"},
            {static_cast<gint>(Switch::Off), "Off: free-running", "off"},
            {static_cast<gint>(Switch::On), "On: a frame per trigger", "on"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("GstZynTriggerSwitch", values));
    }
    return type;
}

// G_PARAM_STATIC_STRINGS makes GObject keep the name and blurb pointers without copying, so every
// string passed with these flags must live as long as the class.
constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS |
                                                 GST_PARAM_MUTABLE_PLAYING);

// The upper bound is G_MAXINT because the camera's range is unknown when the class is set up;
// applyValue checks the real range once a camera is bound.
void installValue(GObjectClass* klass, guint id, const char* name, const char* blurb) {
    g_object_class_install_property(klass, id, g_param_spec_int(name, name, blurb, -1, G_MAXINT, -1, kFlags));
}

void installMode(GObjectClass* klass, guint id, const char* name, const char* blurb) {
    g_object_class_install_property(
        klass, id, g_param_spec_enum(name, name, blurb, featureModeType(), static_cast<gint>(FeatureMode::Unchanged), kFlags));
}

std::string range(std::uint32_t min, std::uint32_t max) {
    return std::to_string(min) + " to " + std::to_string(max);
}

// Lists the set bits of a capability mask for error messages: 0x4001 gives "0, 14", and an empty
// mask gives "none".
std::string maskWords(std::uint32_t mask) {
    std::string words;
    for (std::uint32_t i = 0; i < 32; ++i)
        if (mask >> i & 1u) words += (words.empty() ? "" : ", ") + std::to_string(i);
    return words.empty() ? "none" : words;
}

// Checks one feature's wish against the camera before writing, so a refused wish leaves the
// feature as it was. White balance uses both a and b; for the others b stays at -1 and the value
// read from the camera is written back.
std::string applyValue(ZYNCameraContext* ctx, std::uint32_t serial, const ValueFeature& f,
                       const FeatureSettings::Value& v) {
    // Nothing was asked, so the camera is not touched and a missing feature is no error.
    if (v.mode == FeatureMode::Unchanged && v.a < 0 && v.b < 0) return {};
    const std::string camera = "camera " + std::to_string(serial);
    bool present = false, onePush = false, readOut = false, onOff = false, autoMode = false, manual = false;
    std::uint32_t min = 0, max = 0, def = 0;
    // A result converts to true when it is not VistrelOk, so the branch is the failure path; the
    // same idiom is used for every call below.
    if (VistrelResult r = vistrelQueryProperty(ctx, f.property, &present, &onePush, &readOut, &onOff, &autoMode,
                                               &manual, &min, &max, &def))
        return std::string(f.name) + " cannot be read from " + camera + ": " + resultText(r);
    if (!present) return camera + " has no " + f.name;
    // Both white balance values share the one min and max the query returned, but the message must
    // name the property that was wrong.
    const bool pair = f.property == CameraPropertyWhiteBalance;
    auto outOfRange = [&](const char* name, gint value) {
        return std::string(name) + "=" + std::to_string(value) + " is out of range: " + camera + " takes " +
               range(min, max);
    };
    // The sign is tested before the cast, as -1 would otherwise become 4294967295 and count as out
    // of range.
    if (v.a >= 0 && (static_cast<std::uint32_t>(v.a) < min || static_cast<std::uint32_t>(v.a) > max))
        return outOfRange(pair ? "white-balance-blue" : f.name, v.a);
    if (pair && v.b >= 0 && (static_cast<std::uint32_t>(v.b) < min || static_cast<std::uint32_t>(v.b) > max))
        return outOfRange("white-balance-red", v.b);
    const std::string modeName = std::string(f.name) + "-auto";
    if (v.mode == FeatureMode::Auto && !autoMode) return modeName + "=auto: " + camera + " has no automatic " + f.name;
    if (v.mode == FeatureMode::OnePush && !onePush) return modeName + "=one-push: " + camera + " has no one-push " + f.name;
    // A value without a mode is a manual request as well, so it needs the same capability as an
    // explicit manual.
    if ((v.mode == FeatureMode::Manual || (v.mode == FeatureMode::Unchanged && (v.a >= 0 || v.b >= 0))) && !manual)
        return std::string(f.name) + ": " + camera + " has no manual " + f.name;
    bool pushNow = false, onNow = false, autoNow = false;
    std::uint32_t a = 0, b = 0;
    // The set call takes both values at once, so the current ones are read first and only those
    // asked for are replaced. With blue set to 600, red left at -1 and the camera at 500 and 510,
    // it writes 600 and 510.
    if (VistrelResult r = vistrelGetProperty(ctx, f.property, &pushNow, &onNow, &autoNow, &a, &b))
        return std::string(f.name) + " cannot be read from " + camera + ": " + resultText(r);
    if (v.a >= 0) a = static_cast<std::uint32_t>(v.a);
    if (v.b >= 0) b = static_cast<std::uint32_t>(v.b);
    // A value without a mode means manual.
    const bool automatic = v.mode == FeatureMode::Auto;
    // One-push goes out with automatic false, and so does every mode but Auto. The feature is
    // switched on regardless of what onNow read.
    if (VistrelResult r = vistrelSetProperty(ctx, f.property, v.mode == FeatureMode::OnePush, true, automatic, a, b, false))
        return std::string(f.name) + " cannot be set on " + camera + ": " + resultText(r);
    return {};
}

// Merges the trigger wishes into the camera's current trigger state and writes it in one call,
// after checking each wish against what the camera reports.
std::string applyTrigger(ZYNCameraContext* ctx, std::uint32_t serial, const FeatureSettings& s) {
    if (s.trigger == Switch::Unchanged && s.triggerMode < 0 && s.triggerSource < 0 && s.triggerPolarity < 0) return {};
    const std::string camera = "camera " + std::to_string(serial);
    bool present = false, readOut = false, onOff = false, polarity = false, valueRead = false, software = false;
    std::uint32_t sources = 0, modes = 0;
    if (VistrelResult r = vistrelQueryTrigger(ctx, &present, &readOut, &onOff, &polarity, &valueRead, &sources,
                                              &software, &modes))
        return "the trigger of " + camera + " cannot be read: " + resultText(r);
    if (!present) return camera + " has no trigger";
    // The test against 31 comes before the shift, because shifting a 32-bit mask by 32 or more is
    // undefined. With modes 0x4001, mode 14 passes and mode 1 is refused with "offers modes 0,
    // 14".
    if (s.triggerMode >= 0 && (s.triggerMode > 31 || !(modes >> s.triggerMode & 1u)))
        return "trigger-mode=" + std::to_string(s.triggerMode) + " is not offered: " + camera + " offers modes " +
               maskWords(modes);
    if (s.triggerSource >= 0 && (s.triggerSource > 31 || !(sources >> s.triggerSource & 1u)))
        return "trigger-source=" + std::to_string(s.triggerSource) + " is not offered: " + camera + " offers sources " +
               maskWords(sources);
    // A polarity other than 0 or 1 is refused even where the camera could change it; asking for
    // either one on a camera with fixed polarity is refused next.
    if (s.triggerPolarity > 1) return "trigger-polarity=" + std::to_string(s.triggerPolarity) + " is out of range: 0 or 1";
    if (s.triggerPolarity >= 0 && !polarity) return camera + " cannot change the trigger's polarity";
    bool on = false;
    std::uint32_t pol = 0, source = 0, raw = 0, mode = 0, parameter = 0;
    // Fetches the fields the settings leave open. The mode's parameter has no property, so the
    // value read here is written back unchanged.
    if (VistrelResult r = vistrelGetTrigger(ctx, &on, &pol, &source, &raw, &mode, &parameter))
        return "the trigger of " + camera + " cannot be read: " + resultText(r);
    if (s.trigger != Switch::Unchanged) on = s.trigger == Switch::On;
    if (s.triggerMode >= 0) mode = static_cast<std::uint32_t>(s.triggerMode);
    if (s.triggerSource >= 0) source = static_cast<std::uint32_t>(s.triggerSource);
    if (s.triggerPolarity >= 0) pol = static_cast<std::uint32_t>(s.triggerPolarity);
    if (VistrelResult r = vistrelSetTrigger(ctx, on, pol, source, mode, parameter, false))
        return "the trigger of " + camera + " cannot be set: " + resultText(r);
    return {};
}

}  // namespace

// The ids handed out here must match the offsets enum, since the set and get functions decode them
// by it alone.
void installFeatureProperties(GObjectClass* klass, guint firstId) {
    // Only the first three features have one value and one mode; white balance has two values and
    // follows separately.
    for (guint i = 0; i < 3; ++i) {
        const ValueFeature& f = kValueFeatures[i];
        // This string dies with the loop pass, so the name and blurb are interned, which keeps a
        // copy for the life of the process.
        const std::string mode = std::string(f.name) + "-auto";
        installValue(klass, firstId + 2 * i, f.name, f.valueBlurb);
        installMode(klass, firstId + 2 * i + 1, g_intern_string(mode.c_str()),
                    g_intern_string(("How the camera controls its " + std::string(f.name)).c_str()));
    }
    installValue(klass, firstId + kWhiteBlue, "white-balance-blue", "White balance blue (U) value; -1 leaves it");
    installValue(klass, firstId + kWhiteRed, "white-balance-red", "White balance red (V) value; -1 leaves it");
    installMode(klass, firstId + kWhiteAuto, "white-balance-auto", "How the camera controls its white balance");
    g_object_class_install_property(
        klass, firstId + kTrigger,
        g_param_spec_enum("trigger", "trigger", "The external trigger: a frame per trigger when on", switchType(),
                          static_cast<gint>(Switch::Unchanged), kFlags));
    g_object_class_install_property(
        klass, firstId + kTriggerMode,
        g_param_spec_int("trigger-mode", "trigger-mode", "Trigger mode (0 to 15, as the camera offers); -1 leaves it",
                         -1, G_MAXINT, -1, kFlags));
    g_object_class_install_property(
        klass, firstId + kTriggerSource,
        g_param_spec_int("trigger-source", "trigger-source", "Trigger source (0 to 7, as the camera offers); -1 leaves it",
                         -1, G_MAXINT, -1, kFlags));
    g_object_class_install_property(
        klass, firstId + kTriggerPolarity,
        g_param_spec_int("trigger-polarity", "trigger-polarity", "Trigger polarity: 1 active high, 0 low; -1 leaves it",
                         -1, G_MAXINT, -1, kFlags));
}

// Stores the value without checking it, because the camera's range may not be known yet. The
// returned feature tells the caller what to apply on a running camera.
std::optional<Feature> setFeatureProperty(FeatureSettings& s, guint offset, const GValue* value) {
    if (offset < kWhiteBlue) {
        FeatureSettings::Value& v = s.values[offset / 2];
        if (offset % 2 == 0)
            v.a = g_value_get_int(value);
        else
            v.mode = static_cast<FeatureMode>(g_value_get_enum(value));
        // The cast holds because the pairs in the offsets enum follow the order of Feature.
        return static_cast<Feature>(offset / 2);
    }
    switch (offset) {
        case kWhiteBlue: s.values[WhiteBalance].a = g_value_get_int(value); return WhiteBalance;
        case kWhiteRed: s.values[WhiteBalance].b = g_value_get_int(value); return WhiteBalance;
        case kWhiteAuto: s.values[WhiteBalance].mode = static_cast<FeatureMode>(g_value_get_enum(value)); return WhiteBalance;
        case kTrigger: s.trigger = static_cast<Switch>(g_value_get_enum(value)); return Trigger;
        case kTriggerMode: s.triggerMode = g_value_get_int(value); return Trigger;
        case kTriggerSource: s.triggerSource = g_value_get_int(value); return Trigger;
        case kTriggerPolarity: s.triggerPolarity = g_value_get_int(value); return Trigger;
        default: return std::nullopt;
    }
}

// Mirrors setFeatureProperty and reads the stored wish, not the camera: a brightness never set
// reads -1 even while the camera runs with some value. False means the offset belongs to no
// feature.
bool getFeatureProperty(const FeatureSettings& s, guint offset, GValue* value) {
    if (offset < kWhiteBlue) {
        const FeatureSettings::Value& v = s.values[offset / 2];
        if (offset % 2 == 0)
            g_value_set_int(value, v.a);
        else
            g_value_set_enum(value, static_cast<gint>(v.mode));
        return true;
    }
    switch (offset) {
        case kWhiteBlue: g_value_set_int(value, s.values[WhiteBalance].a); return true;
        case kWhiteRed: g_value_set_int(value, s.values[WhiteBalance].b); return true;
        case kWhiteAuto: g_value_set_enum(value, static_cast<gint>(s.values[WhiteBalance].mode)); return true;
        case kTrigger: g_value_set_enum(value, static_cast<gint>(s.trigger)); return true;
        case kTriggerMode: g_value_set_int(value, s.triggerMode); return true;
        case kTriggerSource: g_value_set_int(value, s.triggerSource); return true;
        case kTriggerPolarity: g_value_set_int(value, s.triggerPolarity); return true;
        default: return false;
    }
}

// Trigger must branch off first, as both arrays end before it and have no entry at that index.
std::string applyFeature(ZYNCameraContext* ctx, std::uint32_t serial, const FeatureSettings& s, Feature feature) {
    if (feature == Trigger) return applyTrigger(ctx, serial, s);
    return applyValue(ctx, serial, kValueFeatures[feature], s.values[feature]);
}

// Stops at the first problem, and features written before it keep their new values. The order is
// that of Feature, with the trigger last.
std::string applyFeatures(ZYNCameraContext* ctx, std::uint32_t serial, const FeatureSettings& s) {
    for (std::uint32_t f = 0; f < FeatureCount; ++f) {
        std::string problem = applyFeature(ctx, serial, s, static_cast<Feature>(f));
        if (!problem.empty()) return problem;
    }
    return {};
}

// A code without a name still shows its number, as "result (N)", so no failure is reported without
// a clue.
std::string resultText(VistrelResult r) {
    const char* name = nullptr;
    switch (r) {
        case VistrelOk: name = "VistrelOk"; break;
        case VistrelAlreadyStarted: name = "VistrelAlreadyStarted"; break;
        case VistrelBusTransferFailed: name = "VistrelBusTransferFailed"; break;
        case VistrelFailed: name = "VistrelFailed"; break;
        case VistrelInvalidArgument: name = "VistrelInvalidArgument"; break;
        case VistrelTransferFailed: name = "VistrelTransferFailed"; break;
        case VistrelDeviceRefused: name = "VistrelDeviceRefused"; break;
        case VistrelIsoStopFailed: name = "VistrelIsoStopFailed"; break;
        case VistrelOutOfMemory: name = "VistrelOutOfMemory"; break;
        case VistrelNotSupported: name = "VistrelNotSupported"; break;
        case VistrelNotInitialized: name = "VistrelNotInitialized"; break;
        case VistrelNotStarted: name = "VistrelNotStarted"; break;
        case VistrelNoResources: name = "VistrelNoResources"; break;
        case VistrelWrongCamera: name = "VistrelWrongCamera"; break;
        case VistrelUnknownMode: name = "VistrelUnknownMode"; break;
        case VistrelCustomImageRejected: name = "VistrelCustomImageRejected"; break;
        case VistrelTransferUnsupported: name = "VistrelTransferUnsupported"; break;
        case VistrelTransferTimeout: name = "VistrelTransferTimeout"; break;
        case VistrelBufferTooSmall: name = "VistrelBufferTooSmall"; break;
        default: name = "result"; break;
    }
    return std::string(name) + " (" + std::to_string(r) + ")";
}

}  // namespace zyngst
