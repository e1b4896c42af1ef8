// The core operations that forward to the camera model parts: properties (the hardware ones to the
// feature part, 19 to 24 to the special features, 25 to the context's software white balance),
// absolute values, trigger, look-up tables, video modes, custom image and sensor filters.
#include <zyn/vistrel.h>

#include "core/zyncamera.h"
#include "core/zyncameracontext.h"

namespace {

// Each call resolves the context to a usable camera and passes the request to one of the camera's
// parts, whose result code goes back to the host. Property calls first choose a route by property
// number: the software white balance is answered by the context, the special features by their own
// part, and the rest by the feature part. Calls that take a broadcast flag refuse it on USB
// cameras before anything is written. The context also supplies the isochronous speed that the
// video mode checks depend on.
ZYNCamera* guarded(ZYNCameraContext* ctx) {
    return ctx ? ctx->usableCamera() : nullptr;
}

bool broadcastRefused(ZYNCamera* camera, bool broadcast) {
    return broadcast && camera->deviceKind() == VistrelDeviceKindUsb;
}

// Lets the host pass null for outputs it does not want. Both arguments must deduce the same T, so
// a signed value has to be cast before it goes into an unsigned output.
template <typename T>
void put(T* out, T value) {
    if (out) *out = value;
}

}  // namespace

VistrelResult vistrelQueryProperty(ZYNCameraContext* ctx, uint32_t property, bool* present, bool* onePush,
                                   bool* readOut, bool* onOff, bool* autoMode, bool* manual, uint32_t* min,
                                   uint32_t* max, uint32_t* defaultValue) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // This balance lives in the context, not in camera registers, but the guard above still
    // applies: without a usable camera even this property is not answered.
    if (property == CameraPropertySoftwareWhiteBalance) {
        ctx->querySoftwareWhiteBalance(present, onePush, readOut, onOff, autoMode, manual, min, max,
                                       defaultValue);
        return VistrelOk;
    }
    if (ZYNCameraSpecialFeatures::IsSpecialFeature(property)) {
        // The special features report signed limits, while the host's outputs are unsigned. The
        // casts below keep the bit pattern, so a minimum of -1 reaches the host as 4294967295 and
        // has to be read back as signed.
        std::int32_t lo = 0, hi = 0, def = 0;
        bool offered = false, settable = false, here = false;
        const std::uint32_t r =
            camera->specialFeatures().Query(property, &here, &lo, &hi, &def, &offered, &settable);
        if (r != VistrelOk) return r;
        put(present, here);
        // An absent feature is a successful answer with present set to false. The limits and mode
        // flags are then not written, so the host must test present before using them.
        if (!here) return VistrelOk;
        put(autoMode, offered);
        put(manual, settable);
        put(min, static_cast<std::uint32_t>(lo));
        put(max, static_cast<std::uint32_t>(hi));
        put(defaultValue, static_cast<std::uint32_t>(def));
        return VistrelOk;
    }
    return camera->features().queryProperty(property, present, onePush, readOut, onOff, autoMode, manual, min,
                                            max, defaultValue);
}

VistrelResult vistrelQueryPropertyAbs(ZYNCameraContext* ctx, uint32_t property, bool* hasAbs, float* min,
                                      float* max, const char** unitName, const char** unitAbbreviation) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // Neither kind has absolute values. The query says so with hasAbs false and VistrelOk, leaving
    // the range and unit outputs untouched, whereas getting or setting an absolute value for them
    // returns VistrelNotSupported.
    if (property == CameraPropertySoftwareWhiteBalance ||
        ZYNCameraSpecialFeatures::IsSpecialFeature(property)) {
        put(hasAbs, false);
        return VistrelOk;
    }
    return camera->features().queryPropertyAbs(property, hasAbs, min, max, unitName, unitAbbreviation);
}

VistrelResult vistrelGetProperty(ZYNCameraContext* ctx, uint32_t property, bool* onePush, bool* onOff,
                                 bool* autoMode, uint32_t* valueA, uint32_t* valueB) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    if (property == CameraPropertySoftwareWhiteBalance) {
        // For this property the two generic values are the gains: valueA receives red and valueB
        // blue, in the same order vistrelSetProperty takes them.
        ctx->getSoftwareWhiteBalance(onePush, onOff, autoMode, valueA, valueB);
        return VistrelOk;
    }
    if (ZYNCameraSpecialFeatures::IsSpecialFeature(property)) {
        // The call fills three values but the host has room for two: the main value goes to valueA
        // and aux2 to valueB, while aux1 is not passed on. Nothing is written to the host's
        // outputs if the read fails.
        std::uint32_t value = 0, aux1 = 0, aux2 = 0;
        const std::uint32_t r = camera->specialFeatures().Get(property, &value, &aux1, &aux2);
        if (r != VistrelOk) return r;
        // The special properties have no switches: report them all off.
        put(onePush, false);
        put(onOff, false);
        put(autoMode, false);
        put(valueA, value);
        put(valueB, aux2);
        return VistrelOk;
    }
    return camera->features().getProperty(property, onePush, onOff, autoMode, valueA, valueB);
}

VistrelResult vistrelGetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float* value) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // Refused here so that these property numbers never reach the feature part. The host can find
    // this out beforehand through hasAbs in vistrelQueryPropertyAbs.
    if (property == CameraPropertySoftwareWhiteBalance ||
        ZYNCameraSpecialFeatures::IsSpecialFeature(property))
        return VistrelNotSupported;
    return camera->features().getPropertyAbs(property, value);
}

VistrelResult vistrelSetProperty(ZYNCameraContext* ctx, uint32_t property, bool onePush, bool onOff,
                                 bool autoMode, uint32_t valueA, uint32_t valueB, bool broadcast) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // This test comes before the property is routed, so on a USB camera a broadcast is refused
    // even for the software white balance. On other cameras that property ignores the broadcast
    // flag, as its gains belong to this context alone.
    if (broadcastRefused(camera, broadcast)) return VistrelNotSupported;
    // Only the automatic flag and the two gains count here; onePush and onOff have no effect. A
    // gain of 201 is refused and changes nothing.
    if (property == CameraPropertySoftwareWhiteBalance)
        return ctx->setSoftwareWhiteBalance(autoMode, valueA, valueB);
    // Special features take a single value and the automatic flag; valueB, onePush and onOff are
    // dropped on this route.
    if (ZYNCameraSpecialFeatures::IsSpecialFeature(property))
        return camera->specialFeatures().Set(property, valueA, autoMode, broadcast);
    return camera->features().setProperty(property, onePush, onOff, autoMode, valueA, valueB, broadcast);
}

VistrelResult vistrelSetPropertyAbs(ZYNCameraContext* ctx, uint32_t property, float value, bool broadcast) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // The broadcast test runs before the property test, though both give VistrelNotSupported, so
    // the result code alone does not tell the host which of the two applied.
    if (broadcastRefused(camera, broadcast)) return VistrelNotSupported;
    if (property == CameraPropertySoftwareWhiteBalance ||
        ZYNCameraSpecialFeatures::IsSpecialFeature(property))
        return VistrelNotSupported;
    return camera->features().setPropertyAbs(property, value, broadcast);
}

VistrelResult vistrelBroadcastAllProperties(ZYNCameraContext* ctx) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // The whole operation consists of broadcasts, so a USB camera is refused before any property
    // is read.
    if (broadcastRefused(camera, true)) return VistrelNotSupported;
    // Copies this camera's settings outward: each property number is read from this camera and the
    // values just read are written back as a broadcast. Going through the public calls means the
    // routing for special features and the software white balance applies here too.
    for (std::uint32_t p = 0; p < VISTREL_PROPERTY_COUNT; ++p) {
        // Declared inside the loop so that every property starts from cleared values and nothing
        // carries over from the one before.
        bool onePush = false, onOff = false, autoMode = false;
        std::uint32_t a = 0, b = 0;
        // A property that cannot be read is skipped and the loop goes on, so one missing feature
        // does not keep the later ones from being sent. Write results are not collected either:
        // VistrelOk means the loop ran to its end, not that every property was accepted.
        if (vistrelGetProperty(ctx, p, &onePush, &onOff, &autoMode, &a, &b) != VistrelOk) continue;
        (void)vistrelSetProperty(ctx, p, onePush, onOff, autoMode, a, b, true);
    }
    return VistrelOk;
}

VistrelResult vistrelQueryTrigger(ZYNCameraContext* ctx, bool* present, bool* readOut, bool* onOff,
                                  bool* polarity, bool* valueRead, uint32_t* sourceMask,
                                  bool* softwareTrigger, uint32_t* modeMask) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->features().queryTrigger(present, readOut, onOff, polarity, valueRead, sourceMask,
                                           softwareTrigger, modeMask);
}

VistrelResult vistrelGetTrigger(ZYNCameraContext* ctx, bool* onOff, uint32_t* polarity, uint32_t* source,
                                uint32_t* rawValue, uint32_t* mode, uint32_t* parameter) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // The raw value is read-only information: vistrelSetTrigger has no parameter for it, so a host
    // that saves and restores the trigger works with the other five values.
    return camera->features().getTrigger(onOff, polarity, source, rawValue, mode, parameter);
}

VistrelResult vistrelSetTrigger(ZYNCameraContext* ctx, bool onOff, uint32_t polarity, uint32_t source,
                                uint32_t mode, uint32_t parameter, bool broadcast) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // As with the property writes, the refusal comes first, so a USB camera's own trigger settings
    // stay unchanged when a broadcast is asked for.
    if (broadcastRefused(camera, broadcast)) return VistrelNotSupported;
    return camera->features().setTrigger(onOff, polarity, source, mode, parameter, broadcast);
}

VistrelResult vistrelQueryLookUpTable(ZYNCameraContext* ctx, bool* present, uint32_t* channels, bool* on,
                                      uint32_t* bitDepth, uint32_t* entries) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->features().queryLookUpTable(present, channels, on, bitDepth, entries);
}

VistrelResult vistrelEnableLookUpTable(ZYNCameraContext* ctx, bool on) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->features().enableLookUpTable(on);
}

VistrelResult vistrelGetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel, uint32_t* entries) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // No length travels with the array, so its size is the caller's duty. vistrelQueryLookUpTable
    // reports the entry count to work from.
    return camera->features().getLookUpTableChannel(channel, entries);
}

VistrelResult vistrelSetLookUpTableChannel(ZYNCameraContext* ctx, uint32_t channel, const uint32_t* entries) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->features().setLookUpTableChannel(channel, entries);
}

VistrelResult vistrelIsVideoModeSupported(ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate,
                                          bool* supported, bool checkBandwidth) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // The speed comes from the context, so the answer can change after vistrelSetBusSpeeds. Until
    // the host has chosen speeds it is worked out for S400.
    return camera->modes().isVideoModeSupported(ctx->isochSpeed, videoMode, frameRate, supported,
                                                checkBandwidth);
}

VistrelResult vistrelCheckVideoModeBandwidth(ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate,
                                             bool* fits) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // Uses the same stored speed as vistrelIsVideoModeSupported; set the bus speeds first if the
    // answer is to hold for a speed other than the default.
    return camera->modes().checkVideoModeBandwidth(ctx->isochSpeed, videoMode, frameRate, fits);
}

VistrelResult vistrelGetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t* videoMode,
                                              uint32_t* frameRate) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->modes().getVideoModeAndFrameRate(videoMode, frameRate);
}

VistrelResult vistrelSetVideoModeAndFrameRate(ZYNCameraContext* ctx, uint32_t videoMode, uint32_t frameRate) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // No bus speed is passed on here, unlike in the two checks above.
    return camera->modes().setVideoModeAndFrameRate(videoMode, frameRate);
}

VistrelResult vistrelGetCustomImageInfo(ZYNCameraContext* ctx, uint32_t mode, CustomImageInfo* out) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->modes().getCustomImageInfo(mode, out);
}

const CustomModeRecord* vistrelGetCustomImageModeRecord(ZYNCameraContext* ctx, uint32_t mode) {
    // Takes the bound camera directly and does not ask whether the context counts as usable. Since
    // the result is a pointer, a missing context or camera shows up as null and not as an error
    // code.
    ZYNCamera* camera = ctx ? ctx->shared.camera : nullptr;
    return camera ? camera->modes().getCustomModeRecord(mode) : nullptr;
}

VistrelResult vistrelSetCustomImageSettings(ZYNCameraContext* ctx, uint32_t mode,
                                            const CustomImageSettings* settings) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // Only the camera's mode part sees the settings; the custom image and mode remembered in the
    // context are not updated by this call.
    return camera->modes().setCustomImage(mode, settings);
}

VistrelResult vistrelGetCustomImageSettings(ZYNCameraContext* ctx, uint32_t* mode, CustomImageSettings* out) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    return camera->modes().getCustomImageSettings(mode, out);
}

VistrelResult vistrelQueryCustomImage(ZYNCameraContext* ctx, uint32_t mode,
                                      const CustomImageSettings* settings, uint32_t packetInfo[3]) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // The array parameter is really a plain pointer, so the 3 in its declaration is a promise by
    // the caller and is not checked by the compiler.
    return camera->modes().queryCustomImage(mode, settings, packetInfo);
}

VistrelResult vistrelSetSensorFilters(ZYNCameraContext* ctx, bool on) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // Switches the filters as told, without detecting the sensor and without preparing the work
    // buffer from here. vistrelEnableSensorFilters is the call that does both.
    return camera->filters().SetSensorFilters(on);
}

VistrelResult vistrelEnableSensorFilters(ZYNCameraContext* ctx) {
    ZYNCamera* camera = guarded(ctx);
    if (camera == nullptr) return VistrelNotInitialized;
    // On where the sensor calls for it, with the work buffer for the current image.
    const std::uint32_t r = camera->filters().DetectSensorFilters();
    // The buffer is prepared only after a successful detection that left the filters on, so a
    // sensor that needs none costs no buffer work. The preparation's own result is dropped: the
    // host gets the outcome of the detection.
    if (r == VistrelOk && camera->filters().filtersOn()) (void)camera->filters().PrepareFilterBuffer();
    return r;
}
