// The source element: binds a camera in start(), offers its modes as caps, starts the stream the
// negotiated caps stand for, and pushes each grabbed frame. A frame is lent downstream without a
// copy while fewer than `max-held` are out; each lent buffer holds the camera context, which goes
// when the element and every buffer are done with it.
#include "gst/zynvistrelsrc.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gst/video/video.h>

#include "gst/cameramodes.h"
#include "gst/features.h"

namespace {

GST_DEBUG_CATEGORY_STATIC(zyn_src_debug);
// The GST_INFO_OBJECT and similar macros log to whatever category this names, so it must be
// defined before their first use.
#define GST_CAT_DEFAULT zyn_src_debug

constexpr std::uint32_t kGrabSliceMs = 100;  // how soon an unlock is answered
constexpr int kFailuresForLoss = 5;          // grab failures in a row that end the stream
constexpr guint kDefaultMaxHeld = 4;
// The SDK's contexts stream into ten buffers; a sink keeping all of them would stall the camera.
constexpr guint kMaxHeld = 8;
// File time (100 ns since 1601) of the Unix epoch.
constexpr std::uint64_t kUnixEpochFileTime = 116444736000000000ull;

// Totals over every element in the process, read through lentFrames() and openCameras(). They are
// atomic because buffers may be freed on any thread.
std::atomic<int> g_lent{0};
std::atomic<int> g_open{0};

// The camera context, shared by the element and the buffers it lent.
struct CameraHold {
    // Null until vistrelCreateContext succeeds; the destructor then has nothing to close.
    ZYNCameraContext* ctx = nullptr;
    std::uint32_t serial = 0;
    std::mutex mutex;  // release, start and stop of the stream
    // Changed only under the mutex; tells the destructor and stopStream whether there is a stream
    // to stop.
    bool started = false;
    // Set by the bus callback and polled by srcCreate between grabs, hence atomic instead of
    // guarded by the mutex.
    std::atomic<bool> removed{false};
    // True only when registration succeeded, so that the destructor undoes just what was done.
    bool callback = false;
    std::atomic<int> lent{0};  // frames of this camera out in GstBuffers

    // Messages about other cameras are ignored by comparing serial numbers. That requires serial
    // to be filled in before the callback is registered, as srcStart does.
    static void onBus(void* user, std::int32_t code, std::uint32_t parameter) {
        auto* hold = static_cast<CameraHold*>(user);
        if (code == VistrelBusMessageDeviceRemoval && parameter == hold->serial) hold->removed = true;
    }

    CameraHold() { ++g_open; }
    // A copy would destroy the same context twice; the object is shared through HoldPtr instead.
    CameraHold(const CameraHold&) = delete;
    CameraHold& operator=(const CameraHold&) = delete;
    // Runs on whichever thread drops the last reference, be it the element's or one freeing a
    // buffer. The callback goes first, since it was given this object's address, then the stream,
    // then the context.
    ~CameraHold() {
        if (ctx) {
            if (callback) vistrelUnregisterBusCallback(ctx, &CameraHold::onBus);
            if (started) vistrelStop(ctx);
            vistrelDestroyContext(ctx);
        }
        --g_open;
    }
};
using HoldPtr = std::shared_ptr<CameraHold>;

// A frame lent to a GstBuffer: handed back when the buffer's memory is freed.
struct LentFrame {
    // Keeps the context alive until the frame is back, even if the element has stopped or been
    // freed by then.
    HoldPtr hold;
    ImageRecord image;
};

// The destroy notification of a lent buffer's memory, called on whatever thread frees it. It takes
// ownership of the LentFrame that srcCreate released to the buffer.
void returnLentFrame(gpointer data) {
    std::unique_ptr<LentFrame> frame(static_cast<LentFrame*>(data));
    {
        // The lock has its own scope because the LentFrame may hold the last reference to the
        // CameraHold: its mutex must be unlocked before the hold, and the mutex with it, is
        // destroyed.
        std::lock_guard lock(frame->hold->mutex);
        vistrelReleaseImage(frame->hold->ctx, &frame->image);
    }
    // Counted down only after the frame is back, so srcCreate does not lend another one too early.
    --frame->hold->lent;
    --g_lent;
}

// GObject reserves id 0, hence PROP_0. PROP_FEATURES must stay last, as the feature ids run on
// from it: it is 11, so the trigger property at offset 9 gets id 20.
enum {
    PROP_0,
    PROP_SERIAL,
    PROP_INDEX,
    PROP_MODE,
    PROP_ROI_LEFT,
    PROP_ROI_TOP,
    PROP_ROI_WIDTH,
    PROP_ROI_HEIGHT,
    PROP_PACKET_SIZE,
    PROP_LOCK_LATEST,
    PROP_MAX_HELD,
    PROP_FEATURES  // then the feature properties, in the order of zyngst::featureProperties()
};

// What the element's properties ask for, and what the running element holds.
struct SrcState {
    // Where both locks are held, this one is taken before CameraHold's; taking them the other way
    // round could deadlock.
    std::mutex mutex;  // the settings, against the application's threads
    guint serial = 0;
    gint index = -1;
    std::string mode = "auto";
    zyngst::RegionRequest region;
    guint packetSize = 0;
    bool lockLatest = false;
    guint maxHeld = kDefaultMaxHeld;
    zyngst::FeatureSettings features;

    // Set between a successful start and stop, and null otherwise; its presence is what marks the
    // element as running.
    HoldPtr hold;
    // Parsed from mode at start, so a mode set on a running element counts from the next start.
    zyngst::ModeSelection selection;
    zyngst::CameraOffer offer;
    // The running stream's setting, empty while nothing streams; srcCreate and srcQuery take it as
    // the sign that caps were negotiated.
    std::optional<zyngst::StreamChoice> choice;
    const zyngst::CapsFormat* format = nullptr;
    // Bytes per row of the negotiated image, as sent and as pushed; srcCreate compares them with
    // the frame's own row step to decide between lending and copying.
    std::uint32_t packedRow = 0;
    std::uint32_t paddedRow = 0;
    // Stays at NONE for Format 7, whose frame rate is not known in advance.
    GstClockTime duration = GST_CLOCK_TIME_NONE;
    // Atomic because srcUnlock sets it from another thread without taking the mutex, which would
    // make it wait.
    std::atomic<bool> flushing{false};
    int failures = 0;
    // Time stamps: the first frame's capture time and running time.
    bool haveBase = false;
    // In units of 100 ns, as the camera's stamps are, while baseRunning is in nanoseconds.
    std::uint64_t baseCapture = 0;
    GstClockTime baseRunning = 0;
    bool haveSequence = false;
    // The comparison with the next number is done in 32 bits, so 4294967295 followed by 0 counts
    // as consecutive.
    std::uint32_t lastSequence = 0;
};

}  // namespace

// GObject allocates this as raw zeroed memory and runs no C++ constructor, so everything with a
// constructor lives behind the pointer, made in init and deleted in finalize.
struct _GstZynVistrelSrc {
    GstPushSrc parent;
    SrcState* state;
};

// Defines the get_type function and gst_zyn_vistrel_src_parent_class, and expects the class_init
// and init functions under exactly these names at file scope, which is why those two stand outside
// the unnamed namespace.
G_DEFINE_TYPE(GstZynVistrelSrc, gst_zyn_vistrel_src, GST_TYPE_PUSH_SRC)

namespace {

// The widest caps the element can ever offer, also returned by srcGetCaps while no camera is
// bound. A format added to the caps table has to be added here too, or it can never be negotiated.
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) { GRAY8, GRAY16_LE, GRAY16_BE, RGB, UYVY, IYU1, IYU2 }, "
                    "width = (int) [ 1, max ], height = (int) [ 1, max ], framerate = (fraction) [ 0/1, max ]; "
                    "video/x-bayer, format = (string) { rggb, grbg, gbrg, bggr, rggb16le, grbg16le, gbrg16le, "
                    "bggr16le }, width = (int) [ 1, max ], height = (int) [ 1, max ], "
                    "framerate = (fraction) [ 0/1, max ]"));

SrcState& stateOf(gpointer object) {
    return *GST_ZYN_VISTREL_SRC(object)->state;
}

// The text goes through "%s" because it can contain the application's own words, in which a
// percent sign would otherwise be read as a format.
void postSettingsError(GstZynVistrelSrc* self, const std::string& text) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS, ("%s", text.c_str()), (nullptr));
}

// Prefers the bound camera's serial to the property, which is 0 when the camera was chosen by
// index.
std::string cameraName(const SrcState& s) {
    return "camera " + std::to_string(s.hold ? s.hold->serial : s.serial);
}

// Apart from the features, properties are only stored here: mode, serial and index act at the next
// start, the region and packet size when caps are next negotiated, max-held from the next frame.
void gst_zyn_vistrel_src_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = GST_ZYN_VISTREL_SRC(object);
    SrcState& s = stateOf(object);
    std::unique_lock lock(s.mutex);
    switch (id) {
        case PROP_SERIAL: s.serial = g_value_get_uint(value); break;
        case PROP_INDEX: s.index = g_value_get_int(value); break;
        case PROP_MODE: {
            const char* text = g_value_get_string(value);
            // A null string, which GObject allows for string properties, means the default.
            s.mode = text ? text : "auto";
            break;
        }
        case PROP_ROI_LEFT: s.region.left = g_value_get_uint(value); break;
        case PROP_ROI_TOP: s.region.top = g_value_get_uint(value); break;
        case PROP_ROI_WIDTH: s.region.width = g_value_get_uint(value); break;
        case PROP_ROI_HEIGHT: s.region.height = g_value_get_uint(value); break;
        case PROP_PACKET_SIZE: s.packetSize = g_value_get_uint(value); break;
        case PROP_LOCK_LATEST: s.lockLatest = g_value_get_boolean(value); break;
        case PROP_MAX_HELD: s.maxHeld = g_value_get_uint(value); break;
        default: {
            const std::optional<zyngst::Feature> feature = zyngst::setFeatureProperty(s.features, id - PROP_FEATURES, value);
            if (!feature) {
                G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
                return;
            }
            // A running element sets the camera at once.
            if (s.hold) {
                // This reference keeps the context open should the element stop once the settings
                // lock is released.
                HoldPtr hold = s.hold;
                const zyngst::FeatureSettings features = s.features;
                // The features are copied and the lock dropped before talking to the camera, so
                // other property calls do not wait for the bus.
                lock.unlock();
                std::lock_guard holdLock(hold->mutex);
                const std::string problem = zyngst::applyFeature(hold->ctx, hold->serial, features, *feature);
                if (!problem.empty()) postSettingsError(self, problem);
            }
        }
    }
}

void gst_zyn_vistrel_src_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    SrcState& s = stateOf(object);
    std::lock_guard lock(s.mutex);
    switch (id) {
        case PROP_SERIAL: g_value_set_uint(value, s.hold ? s.hold->serial : s.serial); break;
        case PROP_INDEX: g_value_set_int(value, s.index); break;
        case PROP_MODE: g_value_set_string(value, s.mode.c_str()); break;
        case PROP_ROI_LEFT: g_value_set_uint(value, s.region.left); break;
        case PROP_ROI_TOP: g_value_set_uint(value, s.region.top); break;
        case PROP_ROI_WIDTH: g_value_set_uint(value, s.region.width); break;
        case PROP_ROI_HEIGHT: g_value_set_uint(value, s.region.height); break;
        case PROP_PACKET_SIZE: g_value_set_uint(value, s.packetSize); break;
        case PROP_LOCK_LATEST: g_value_set_boolean(value, s.lockLatest); break;
        case PROP_MAX_HELD: g_value_set_uint(value, s.maxHeld); break;
        default:
            if (!zyngst::getFeatureProperty(s.features, id - PROP_FEATURES, value))
                G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

// Stops the stream; frames still lent are the context's to free when they come back.
void stopStream(SrcState& s) {
    // The caller holds the settings mutex; calling this with no camera or no stream is harmless.
    if (!s.hold) return;
    std::lock_guard lock(s.hold->mutex);
    if (s.hold->started) vistrelStop(s.hold->ctx);
    s.hold->started = false;
    // Without a choice srcCreate answers "not negotiated" and the latency query fails until caps
    // are set again.
    s.choice.reset();
}

// Opens and prepares the camera in a local hold and hands it to the element only at the end. Each
// early return therefore closes the camera again through CameraHold's destructor and leaves the
// element stopped.
gboolean srcStart(GstBaseSrc* base) {
    auto* self = GST_ZYN_VISTREL_SRC(base);
    SrcState& s = stateOf(base);
    std::unique_lock lock(s.mutex);
    const std::optional<zyngst::ModeSelection> selection = zyngst::parseMode(s.mode);
    if (!selection) {
        postSettingsError(self, "mode '" + s.mode + "' is not known; the modes are " + zyngst::modeWords());
        return FALSE;
    }
    auto hold = std::make_shared<CameraHold>();
    if (VistrelResult r = vistrelCreateContext(&hold->ctx)) {
        GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("no camera context: %s", zyngst::resultText(r).c_str()), (nullptr));
        return FALSE;
    }
    VistrelResult r = VistrelOk;
    std::string which;
    // A serial wins over an index; 0 stands for none given, and an index of -1 counts as 0.
    if (s.serial != 0) {
        r = vistrelInitializeFromSerialNumber(hold->ctx, s.serial);
        which = "camera " + std::to_string(s.serial);
    } else {
        const std::uint32_t index = s.index < 0 ? 0 : static_cast<std::uint32_t>(s.index);
        r = vistrelInitialize(hold->ctx, index);
        which = "camera index " + std::to_string(index);
    }
    CameraInfo info{};
    // The camera info is needed for the serial number when the camera was opened by index, so
    // failing to read it counts as failing to open.
    if (r == VistrelOk) r = vistrelGetCameraInfo(hold->ctx, &info);
    if (r != VistrelOk) {
        // Listed only for the message, so the user can pick a camera: "0: 1001, 1: 1002" for two
        // cameras with these serials.
        const std::vector<CameraInfo> cameras = zyngst::busCameras();
        std::string list;
        for (std::size_t i = 0; i < cameras.size(); ++i)
            list += (list.empty() ? "" : ", ") + std::to_string(i) + ": " + std::to_string(cameras[i].serialNumber);
        GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND,
                          ("%s cannot be opened (%s); the bus holds %s", which.c_str(), zyngst::resultText(r).c_str(),
                           list.empty() ? "no camera" : ("the cameras (index: serial) " + list).c_str()),
                          (nullptr));
        return FALSE;
    }
    // Must come before the registration below, as onBus compares against it.
    hold->serial = info.serialNumber;
    // A failed registration does not stop the start: without the callback, a lost camera shows
    // only through repeated grab failures.
    hold->callback = vistrelRegisterBusCallback(hold->ctx, &CameraHold::onBus, hold.get()) == VistrelOk;
    const std::string problem = zyngst::applyFeatures(hold->ctx, hold->serial, s.features);
    if (!problem.empty()) {
        postSettingsError(self, problem);
        return FALSE;
    }
    s.selection = *selection;
    s.offer = zyngst::readOffer(hold->ctx);
    // Built only to learn whether mode and region leave anything to stream, so that a wrong
    // property is reported here, with what the camera offers, and not later as a bare negotiation
    // failure.
    GstCaps* caps = zyngst::offerCaps(s.offer, s.selection, s.region);
    const bool empty = gst_caps_is_empty(caps);
    gst_caps_unref(caps);
    if (empty) {
        const zyngst::RegionRequest& g = s.region;
        const bool region = g.left || g.top || g.width || g.height;
        postSettingsError(self, "camera " + std::to_string(hold->serial) + " offers nothing for mode '" + s.mode + "'" +
                                    (region ? " with roi-left " + std::to_string(g.left) + ", roi-top " +
                                                  std::to_string(g.top) + ", roi-width " + std::to_string(g.width) +
                                                  ", roi-height " + std::to_string(g.height)
                                            : std::string()) +
                                    "; it offers " + zyngst::offerText(s.offer));
        return FALSE;
    }
    // From here on the element counts as running: properties reach the camera and srcGetCaps
    // answers with its offer.
    s.hold = std::move(hold);
    s.haveBase = false;
    s.haveSequence = false;
    s.failures = 0;
    return TRUE;
}

gboolean srcStop(GstBaseSrc* base) {
    SrcState& s = stateOf(base);
    // Declared outside the locked block so that, if this is the last reference, the context is
    // destroyed after the settings mutex is released.
    HoldPtr hold;
    {
        std::lock_guard lock(s.mutex);
        stopStream(s);
        hold = std::move(s.hold);
    }
    return TRUE;  // the context goes with the last lent frame
}

// Before start there is no camera to ask, so the pad template answers. The caller owns the
// returned caps; the filter stays the caller's.
GstCaps* srcGetCaps(GstBaseSrc* base, GstCaps* filter) {
    SrcState& s = stateOf(base);
    GstCaps* caps = nullptr;
    {
        std::lock_guard lock(s.mutex);
        if (s.hold) caps = zyngst::offerCaps(s.offer, s.selection, s.region);
    }
    if (!caps) caps = gst_pad_get_pad_template_caps(GST_BASE_SRC_PAD(base));
    if (filter) {
        // GST_CAPS_INTERSECT_FIRST keeps the filter's order, so downstream's preference outranks
        // the camera's current mode.
        GstCaps* narrowed = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = narrowed;
    }
    return caps;
}

// The first structure, its ranges at their largest: a Format 7 mode without a wish streams the
// whole sensor.
GstCaps* srcFixate(GstBaseSrc* base, GstCaps* caps) {
    // Truncating keeps only the first structure, which is the camera's current setting unless the
    // filter ordered otherwise. The call may replace the caps, so only the returned pointer is
    // used from here on.
    caps = gst_caps_truncate(gst_caps_make_writable(caps));
    GstStructure* st = gst_caps_get_structure(caps, 0);
    // The value nearest to G_MAXINT is the largest allowed: a width of 8 to 1600 becomes 1600. A
    // width that is already fixed stays as it is.
    gst_structure_fixate_field_nearest_int(st, "width", G_MAXINT);
    gst_structure_fixate_field_nearest_int(st, "height", G_MAXINT);
    // Format 7's rate range says "variable" (0/1); a fixed mode's list starts with its fastest rate.
    const GValue* rate = gst_structure_get_value(st, "framerate");
    if (rate && GST_VALUE_HOLDS_FRACTION_RANGE(rate)) gst_structure_fixate_field_nearest_fraction(st, "framerate", 0, 1);
    // The base class settles whatever is still open, such as a list of formats or rates.
    return GST_BASE_SRC_CLASS(gst_zyn_vistrel_src_parent_class)->fixate(base, caps);
}

bool sameChoice(const zyngst::StreamChoice& a, const zyngst::StreamChoice& b) {
    return a.custom == b.custom && a.mode == b.mode && a.rate == b.rate && a.pixelFormat == b.pixelFormat &&
           a.width == b.width && a.height == b.height && a.left == b.left && a.top == b.top;
}

// Turns fixed caps into a running stream: finds the setting they stand for, stops the old stream,
// starts the new one and records its layout for srcCreate. It holds the settings mutex throughout
// and the camera's mutex around the start.
gboolean srcSetCaps(GstBaseSrc* base, GstCaps* caps) {
    auto* self = GST_ZYN_VISTREL_SRC(base);
    SrcState& s = stateOf(base);
    std::lock_guard lock(s.mutex);
    if (!s.hold) return FALSE;
    const std::optional<zyngst::StreamChoice> choice = zyngst::chooseStream(s.offer, s.selection, s.region, caps);
    if (!choice) {
        gchar* text = gst_caps_to_string(caps);
        postSettingsError(self, cameraName(s) + " offers no mode for " + text);
        g_free(text);
        return FALSE;
    }
    if (s.choice && sameChoice(*s.choice, *choice)) return TRUE;
    // A different setting needs a fresh start. The old stream is gone from here on, so a failure
    // below leaves the element without one.
    stopStream(s);
    VistrelResult r = VistrelOk;
    {
        std::lock_guard holdLock(s.hold->mutex);
        ZYNCameraContext* ctx = s.hold->ctx;
        if (choice->custom) {
            CustomImageSettings settings{};
            settings.left = choice->left;
            settings.top = choice->top;
            settings.width = choice->width;
            settings.height = choice->height;
            settings.bytesPerPacket = s.packetSize;
            settings.percent = 100.0f;
            settings.pixelFormat = choice->pixelFormat;
            std::uint32_t packets[3] = {};
            // Asks the camera for its packet unit (packets[0]) and maximum (packets[1]) only when
            // a size was given. With a unit of 4 and a maximum of 4096, 1001 is refused for its
            // remainder of 1 and 5000 for its size. The test for a non-zero unit avoids a division
            // by zero. If the query itself fails, the start below reports the problem.
            if (s.packetSize && vistrelQueryCustomImage(ctx, choice->mode, &settings, packets) == VistrelOk &&
                packets[0] && (s.packetSize % packets[0] || s.packetSize > packets[1])) {
                postSettingsError(self, "packet-size=" + std::to_string(s.packetSize) + " is out of range: " +
                                            cameraName(s) + " takes multiples of " + std::to_string(packets[0]) +
                                            " up to " + std::to_string(packets[1]) + " for this image");
                return FALSE;
            }
            r = s.lockLatest ? vistrelStartCustomImageLockLatest(ctx, choice->mode, &settings)
                             : vistrelStartCustomImageLockNext(ctx, choice->mode, &settings);
        } else {
            // The last argument asks for every frame in turn, the opposite of lock-latest, hence
            // the negation.
            r = vistrelStartWithMode(ctx, choice->mode, choice->rate, !s.lockLatest);
        }
        // Stays false after a failed start, so neither stopStream nor the destructor stops a
        // stream that never ran.
        s.hold->started = r == VistrelOk;
    }
    if (r != VistrelOk) {
        std::string what = choice->custom ? "format7-" + std::to_string(choice->mode) + " " +
                                                std::to_string(choice->width) + "x" + std::to_string(choice->height) +
                                                " at " + std::to_string(choice->left) + "," + std::to_string(choice->top)
                                          : std::string(zyngst::findFixedMode(choice->mode)->name);
        if (choice->custom && s.packetSize) what += " with packet-size " + std::to_string(s.packetSize);
        GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                          ("%s cannot stream %s: %s", cameraName(s).c_str(), what.c_str(), zyngst::resultText(r).c_str()),
                          (nullptr));
        return FALSE;
    }
    // Recorded only after a successful start, so a choice always belongs to a stream that did
    // start.
    s.choice = choice;
    s.format = choice->format;
    s.packedRow = zyngst::packedRowBytes(*s.format, choice->width);
    s.paddedRow = zyngst::paddedRowBytes(*s.format, choice->width);
    // One frame's time in nanoseconds: 15/2 frames per second gives 133333333. A numerator of 0
    // marks a variable rate and leaves the duration unknown, which also avoids dividing by zero.
    s.duration = choice->fpsNum > 0 ? gst_util_uint64_scale_int(GST_SECOND, choice->fpsDen, choice->fpsNum)
                                    : GST_CLOCK_TIME_NONE;
    // The new stream's first frame sets the time base anew, and its sequence number is not
    // compared with the old stream's, which would mark a false gap.
    s.haveBase = false;
    s.haveSequence = false;
    GST_INFO_OBJECT(self, "streaming %ux%u, pixel format 0x%x, %s", choice->width, choice->height, choice->pixelFormat,
                    choice->custom ? "format 7" : zyngst::findFixedMode(choice->mode)->name);
    return TRUE;
}

// Answers the latency query itself and leaves all others to the base class. Until a stream runs
// the latency is unknown and the query fails.
gboolean srcQuery(GstBaseSrc* base, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY) {
        SrcState& s = stateOf(base);
        std::lock_guard lock(s.mutex);
        if (!s.choice) return FALSE;
        // A frame is pushed once it has arrived whole: a frame period behind its capture.
        const GstClockTime latency = GST_CLOCK_TIME_IS_VALID(s.duration) ? s.duration : 33 * GST_MSECOND;
        // The first argument says the source is live, and no maximum is stated. Where the rate is
        // variable, 33 ms, about a frame at 30 per second, stands in for the unknown period.
        gst_query_set_latency(query, TRUE, latency, GST_CLOCK_TIME_NONE);
        return TRUE;
    }
    return GST_BASE_SRC_CLASS(gst_zyn_vistrel_src_parent_class)->query(base, query);
}

// Called from another thread to get srcCreate out of its wait. It only raises the flag, which the
// grab loop sees after at most about one slice.
gboolean srcUnlock(GstBaseSrc* base) {
    stateOf(base).flushing = true;
    return TRUE;
}

// Clears the flag so that srcCreate can grab again; otherwise each later call would return
// flushing at once.
gboolean srcUnlockStop(GstBaseSrc* base) {
    stateOf(base).flushing = false;
    return TRUE;
}

// The running time at which the frame was captured: the first frame's from the clock less its
// age, every later one from the camera's own stamps.
GstClockTime presentationTime(GstZynVistrelSrc* self, SrcState& s, std::uint64_t capture) {
    if (!s.haveBase) {
        // There may be no clock yet, in which case the first frame starts at running time 0.
        GstClock* clock = gst_element_get_clock(GST_ELEMENT(self));
        GstClockTime running = 0;
        if (clock) {
            const GstClockTime now = gst_clock_get_time(clock);
            const GstClockTime baseTime = gst_element_get_base_time(GST_ELEMENT(self));
            running = now > baseTime ? now - baseTime : 0;
            gst_object_unref(clock);
        }
        // g_get_real_time counts microseconds since 1970, so ten units of 100 ns each, moved to
        // the epoch the camera's stamps use.
        const std::uint64_t nowFileTime = static_cast<std::uint64_t>(g_get_real_time()) * 10 + kUnixEpochFileTime;
        // The age is used only when it is plausible: a stamp present, in the past and under one
        // second old (10000000 units). A frame 50 ms old is 500000 units, which takes 50000000 ns
        // off the running time.
        if (capture && nowFileTime > capture && nowFileTime - capture < 10000000ull) {
            const GstClockTime age = (nowFileTime - capture) * 100;
            running = running > age ? running - age : 0;
        }
        s.haveBase = true;
        s.baseCapture = capture;
        s.baseRunning = running;
    }
    // A stamp before the first frame's would wrap around in the unsigned subtraction below, so it
    // is held at the base time.
    if (capture < s.baseCapture) return s.baseRunning;
    // Units of 100 ns become nanoseconds: a stamp 333333 units after the first lies 33333300 ns
    // later.
    return s.baseRunning + (capture - s.baseCapture) * 100;
}

// Waits for a frame in short slices, checks it against the negotiated size, then lends or copies
// it and stamps the buffer. Every frame grabbed is handed back exactly once, either here or by
// returnLentFrame.
GstFlowReturn srcCreate(GstPushSrc* push, GstBuffer** out) {
    auto* self = GST_ZYN_VISTREL_SRC(push);
    SrcState& s = stateOf(push);
    HoldPtr hold;
    guint maxHeld = 0;
    {
        std::lock_guard lock(s.mutex);
        // The copy keeps the context alive for this call, and the settings mutex is not held while
        // waiting, so properties stay usable.
        hold = s.hold;
        maxHeld = s.maxHeld;
        if (!hold || !s.choice) return GST_FLOW_NOT_NEGOTIATED;
    }
    ImageRecord image{};
    for (;;) {
        if (s.flushing) return GST_FLOW_FLUSHING;
        if (hold->removed) {
            GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("camera %u was unplugged", hold->serial), (nullptr));
            return GST_FLOW_ERROR;
        }
        // Grabbed without the camera's mutex, so buffers freed downstream can return their frames
        // during the wait.
        const VistrelResult r = vistrelGrabImage(hold->ctx, &image, kGrabSliceMs);
        if (r == VistrelOk) break;
        // No frame within the slice is not a failure: a camera waiting for a trigger can go on
        // like this for as long as it likes.
        if (r == VistrelTransferTimeout) continue;
        // Single failures are retried after 10 ms; only kFailuresForLoss in a row end the stream,
        // as a good frame resets the count.
        if (++s.failures >= kFailuresForLoss) {
            GST_ELEMENT_ERROR(self, RESOURCE, READ, ("camera %u stopped delivering frames: %s", hold->serial,
                                                     zyngst::resultText(r).c_str()),
                              (nullptr));
            return GST_FLOW_ERROR;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s.failures = 0;
    // The first word of opaque1 is the frame's sequence number; the next two are the low and high
    // halves of its capture time.
    const std::uint32_t sequence = image.opaque1[0];
    const std::uint64_t capture = static_cast<std::uint64_t>(image.opaque1[2]) << 32 | image.opaque1[1];
    const std::uint32_t rows = static_cast<std::uint32_t>(image.rows);
    const std::uint32_t inRow = static_cast<std::uint32_t>(image.rowIncrement);
    // The code below reads packedRow bytes from each of the negotiated rows, so a frame without
    // data, with another height or with shorter rows must not get there. It is handed back before
    // the error is posted.
    if (!image.data || rows != s.choice->height || inRow < s.packedRow) {
        std::lock_guard lock(hold->mutex);
        vistrelReleaseImage(hold->ctx, &image);
        GST_ELEMENT_ERROR(self, STREAM, FAILED, ("camera %u sent a %dx%d frame, not the %ux%u negotiated", hold->serial,
                                                 image.columns, image.rows, s.choice->width, s.choice->height),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    GstBuffer* buffer = nullptr;
    // Lending needs rows already spaced as GStreamer expects, since the buffer carries no layout
    // of its own, bytes in the right order, and fewer than max-held frames out, so that the camera
    // keeps buffers to fill.
    if (inRow == s.paddedRow && !s.format->swapped && static_cast<guint>(hold->lent.load()) < maxHeld) {
        // Lent as it lies in the ring, until the buffer is freed.
        const gsize size = static_cast<gsize>(inRow) * rows;
        // The LentFrame takes its own reference to the camera and a copy of the image record,
        // which returnLentFrame needs to hand the frame back.
        auto frame = std::make_unique<LentFrame>(LentFrame{hold, image});
        ++hold->lent;
        ++g_lent;
        // Ownership of the LentFrame passes to the buffer's memory with release(). The memory is
        // read-only because it is the SDK's own frame buffer.
        buffer = gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, image.data, size, 0, size, frame.release(),
                                             &returnLentFrame);
    } else {
        // Past the bound, laid out otherwise than GStreamer's rows, or byte-swapped: copied, and handed
        // back at once.
        buffer = gst_buffer_new_allocate(nullptr, static_cast<gsize>(s.paddedRow) * rows, nullptr);
        GstMapInfo map;
        // If allocation failed, the copy is skipped but the frame is still handed back below,
        // before the error is returned.
        if (buffer && gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
            for (std::uint32_t y = 0; y < rows; ++y) {
                std::uint8_t* row = map.data + static_cast<std::size_t>(y) * s.paddedRow;
                const std::uint8_t* in = image.data + static_cast<std::size_t>(y) * inRow;
                if (s.format->swapped) {
                    // Swaps each pair of bytes, 0x12 0x34 becoming 0x34 0x12. The bound i + 1
                    // keeps the read inside the row.
                    for (std::uint32_t i = 0; i + 1 < s.packedRow; i += 2) {
                        row[i] = in[i + 1];
                        row[i + 1] = in[i];
                    }
                } else {
                    std::memcpy(row, in, s.packedRow);
                }
                // Fresh buffer memory is not cleared, so the padding is zeroed: a row of 642 bytes
                // laid out in 644 gets two zero bytes.
                std::memset(row + s.packedRow, 0, s.paddedRow - s.packedRow);
            }
            gst_buffer_unmap(buffer, &map);
        }
        // Only now may the SDK refill the frame, as the copy is complete.
        std::lock_guard lock(hold->mutex);
        vistrelReleaseImage(hold->ctx, &image);
    }
    if (!buffer) return GST_FLOW_ERROR;
    // A frame the host missed leaves a gap in the offsets, marked as a discontinuity.
    if (s.haveSequence && sequence != s.lastSequence + 1) GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
    s.haveSequence = true;
    s.lastSequence = sequence;
    GST_BUFFER_PTS(buffer) = presentationTime(self, s, capture);
    // Raw frames have no decoding order apart from their presentation order.
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = s.duration;
    // The offset counts frames and the end is exclusive, so frame 7 spans 7 to 8.
    GST_BUFFER_OFFSET(buffer) = sequence;
    GST_BUFFER_OFFSET_END(buffer) = static_cast<guint64>(sequence) + 1;
    *out = buffer;
    return GST_FLOW_OK;
}

// The state is deleted when the unique_ptr leaves scope, after the parent's finalize. Buffers
// still lent are unaffected, as they refer to the CameraHold and not to the state.
void gst_zyn_vistrel_src_finalize(GObject* object) {
    auto* self = GST_ZYN_VISTREL_SRC(object);
    std::unique_ptr<SrcState> state(self->state);
    self->state = nullptr;
    G_OBJECT_CLASS(gst_zyn_vistrel_src_parent_class)->finalize(object);
}

}  // namespace

static void gst_zyn_vistrel_src_class_init(GstZynVistrelSrcClass* klass) {
    GST_DEBUG_CATEGORY_INIT(zyn_src_debug, "zynvistrelsrc", 0, "zynvistrel camera source");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
    GstPushSrcClass* push = GST_PUSH_SRC_CLASS(klass);
    object->set_property = gst_zyn_vistrel_src_set_property;
    object->get_property = gst_zyn_vistrel_src_get_property;
    object->finalize = gst_zyn_vistrel_src_finalize;

    // Without a mutable flag these do not promise to take effect while playing, unlike the feature
    // properties.
    constexpr auto rw = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
    g_object_class_install_property(
        object, PROP_SERIAL,
        g_param_spec_uint("serial", "serial", "The camera's serial number (0: the one at index); reads the bound camera's",
                          0, G_MAXUINT, 0, rw));
    g_object_class_install_property(
        object, PROP_INDEX,
        g_param_spec_int("index", "index", "The camera's place on the bus, 0 first, when no serial is given (-1: 0)", -1,
                         G_MAXINT, -1, rw));
    // Static because G_PARAM_STATIC_STRINGS makes GObject keep the pointer to this text.
    static const std::string modeBlurb =
        "The video mode: auto (the camera's current one, or what caps ask for; a Format 7 one when a region is "
        "given), a fixed mode (" +
        std::string(zyngst::fixedModes().front().name) + " ... " + zyngst::fixedModes().back().name +
        ", or its number 10000 to 10022), or format7-0 to format7-7";
    g_object_class_install_property(object, PROP_MODE,
                                    g_param_spec_string("mode", "mode", modeBlurb.c_str(), "auto", rw));
    g_object_class_install_property(
        object, PROP_ROI_LEFT,
        g_param_spec_uint("roi-left", "roi-left", "Format 7: the region's left edge, pixels", 0, G_MAXUINT, 0, rw));
    g_object_class_install_property(
        object, PROP_ROI_TOP,
        g_param_spec_uint("roi-top", "roi-top", "Format 7: the region's top edge, pixels", 0, G_MAXUINT, 0, rw));
    g_object_class_install_property(
        object, PROP_ROI_WIDTH,
        g_param_spec_uint("roi-width", "roi-width", "Format 7: the region's width (0: as caps ask, else the largest)", 0,
                          G_MAXUINT, 0, rw));
    g_object_class_install_property(
        object, PROP_ROI_HEIGHT,
        g_param_spec_uint("roi-height", "roi-height", "Format 7: the region's height (0: as caps ask, else the largest)",
                          0, G_MAXUINT, 0, rw));
    g_object_class_install_property(
        object, PROP_PACKET_SIZE,
        g_param_spec_uint("packet-size", "packet-size",
                          "Format 7: bytes per isochronous packet, a multiple of the camera's unit (0: the largest)", 0,
                          G_MAXUINT, 0, rw));
    g_object_class_install_property(
        object, PROP_LOCK_LATEST,
        g_param_spec_boolean("lock-latest", "lock-latest",
                             "Deliver the newest frame, skipping those downstream was too slow for (false: every frame)",
                             FALSE, rw));
    g_object_class_install_property(
        object, PROP_MAX_HELD,
        g_param_spec_uint("max-held", "max-held",
                          "Frames lent downstream without a copy at most; further ones are copied (the SDK's ring "
                          "holds ten, and two always stay with the camera)",
                          1, kMaxHeld, kDefaultMaxHeld, rw));
    // Takes every id from PROP_FEATURES on, so no property of the element's own may be numbered
    // after it.
    zyngst::installFeatureProperties(object, PROP_FEATURES);

    gst_element_class_set_static_metadata(element, "zynvistrel camera source", "Source/Video",
                                          "Live video from an IIDC camera through the zynvistrel SDK",
                                          "zynvistrel");
    gst_element_class_add_static_pad_template(element, &srcTemplate);
    // GstBaseSrc calls start first, then negotiates through get_caps, fixate and set_caps, and
    // only then create; unlock interrupts a create that is waiting, for instance before stop.
    base->start = srcStart;
    base->stop = srcStop;
    base->get_caps = srcGetCaps;
    base->fixate = srcFixate;
    base->set_caps = srcSetCaps;
    base->query = srcQuery;
    base->unlock = srcUnlock;
    base->unlock_stop = srcUnlockStop;
    push->create = srcCreate;
}

// A live source produces no data while paused, and its buffers are timed by the pipeline's clock;
// the time format makes the segment match the time stamps set in srcCreate.
static void gst_zyn_vistrel_src_init(GstZynVistrelSrc* self) {
    self->state = new SrcState;  // NOLINT(cppcoreguidelines-owning-memory): freed in finalize
    gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}

namespace zyngst {

// With GST_RANK_NONE the element is never plugged in automatically; a pipeline has to name it.
gboolean registerElement(GstPlugin* plugin) {
    return gst_element_register(plugin, "zynvistrelsrc", GST_RANK_NONE, GST_TYPE_ZYN_VISTREL_SRC);
}

int lentFrames() {
    return g_lent.load();
}

// Counts each CameraHold, so a camera whose element has stopped is still included while one of its
// frames is out in a buffer.
int openCameras() {
    return g_open.load();
}

}  // namespace zyngst
