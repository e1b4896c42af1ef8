/* A libdc1394 program that prints what an IIDC application sees of every camera on the bus: identity,
 * features with their ranges, modes and absolute ranges, video modes with their frame rates, every
 * Format 7 mode's limits; then it captures FRAMES frames from each camera in its first mode that
 * libdc1394 can capture (when it has one). Two buses that print the same look the same to such a program.
 *   dc1394describe FRAMES
 * Exits with 1 (after "FAIL: ...") when a camera cannot be read or captured from.
 */
#include <dc1394/dc1394.h>
#include <stdio.h>
#include <stdlib.h>

/* Reports on standard output, among the description itself, and returns 1 so that a caller can
   print and give up in one return statement. Where no camera is open yet, main passes "-" as the
   model. */
static int fail(const char* what, const char* model) {
    printf("FAIL: %s: %s\n", model, what);
    return 1;
}

static void features(dc1394camera_t* c) {
    dc1394featureset_t set;
    if (dc1394_feature_get_all(c, &set) != DC1394_SUCCESS) return;
    for (int i = 0; i < DC1394_FEATURE_NUM; ++i) {
        const dc1394feature_info_t* f = &set.feature[i];
        /* Features the camera lacks leave no line at all, so a feature present on one bus only
           shows up as an extra line. */
        if (!f->available) continue;
        printf("feature %d:", (int)f->id);
        /* The trigger has no value range to print; its modes and sources follow at the end of the
           line instead. */
        if (f->id != DC1394_FEATURE_TRIGGER) printf(" range %u..%u", f->min, f->max);
        printf(" abs %d", (int)f->absolute_capable);
        if (f->absolute_capable) printf(" %g..%g", (double)f->abs_min, (double)f->abs_max);
        printf(" modes");
        for (uint32_t m = 0; m < f->modes.num; ++m) printf(" %d", (int)f->modes.modes[m]);
        printf(" readout %d onoff %d", (int)f->readout_capable, (int)f->on_off_capable);
        if (f->id == DC1394_FEATURE_TRIGGER) {
            printf(" trigger modes");
            for (uint32_t m = 0; m < f->trigger_modes.num; ++m) printf(" %d", (int)f->trigger_modes.modes[m]);
            printf(" sources");
            for (uint32_t s = 0; s < f->trigger_sources.num; ++s) printf(" %d", (int)f->trigger_sources.sources[s]);
        }
        printf("\n");
    }
}

/* Prints each mode and leaves in *capture the first one grab can use, in list order. It stays 0 if
   there is none, which cannot be mistaken for a mode because libdc1394's mode values start above
   zero. */
static int modes(dc1394camera_t* c, dc1394video_mode_t* capture) {
    dc1394video_modes_t list;
    if (dc1394_video_get_supported_modes(c, &list) != DC1394_SUCCESS) return fail("no mode list", c->model);
    *capture = 0;
    for (uint32_t i = 0; i < list.num; ++i) {
        const dc1394video_mode_t m = list.modes[i];
        printf("mode %d:", (int)m);
        if (dc1394_is_video_mode_scalable(m)) {
            uint32_t w = 0, h = 0, uw = 0, uh = 0, pw = 0, ph = 0, unit = 0, max = 0;
            dc1394color_codings_t codings;
            if (dc1394_format7_get_max_image_size(c, m, &w, &h) != DC1394_SUCCESS ||
                dc1394_format7_get_unit_size(c, m, &uw, &uh) != DC1394_SUCCESS ||
                dc1394_format7_get_unit_position(c, m, &pw, &ph) != DC1394_SUCCESS ||
                dc1394_format7_get_packet_parameters(c, m, &unit, &max) != DC1394_SUCCESS ||
                dc1394_format7_get_color_codings(c, m, &codings) != DC1394_SUCCESS)
                return fail("Format 7 inquiry failed", c->model);
            printf(" max %ux%u unit %ux%u position unit %ux%u packet %u..%u codings", w, h, uw, uh, pw, ph, unit, max);
            for (uint32_t k = 0; k < codings.num; ++k) printf(" %d", (int)codings.codings[k]);
            if (*capture == 0) *capture = m;
        } else if (m < DC1394_VIDEO_MODE_EXIF) {
            dc1394framerates_t rates;
            if (dc1394_video_get_supported_framerates(c, m, &rates) != DC1394_SUCCESS)
                return fail("no frame rates", c->model);
            printf(" rates");
            for (uint32_t r = 0; r < rates.num; ++r) printf(" %d", (int)rates.framerates[r]);
            /* A mode without rates is passed over, since grab indexes the rate list with num - 1,
               which would wrap around at zero. */
            if (*capture == 0 && rates.num > 0) *capture = m;
        }
        printf("\n");
    }
    return 0;
}

/* Speed and mode come first, then region or frame rate, and capture setup last, because it sizes
   its buffers from the settings in force at that moment. A camera without a usable mode counts as
   a success. */
static int grab(dc1394camera_t* c, dc1394video_mode_t mode, int frames) {
    if (mode == 0) {
        printf("no mode to capture in\n");
        return 0;
    }
    dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_400);
    if (dc1394_video_set_mode(c, mode) != DC1394_SUCCESS) return fail("mode not set", c->model);
    if (dc1394_is_video_mode_scalable(mode)) {
        uint32_t w = 0, h = 0;
        dc1394_format7_get_max_image_size(c, mode, &w, &h);
        /* Asks for a quarter of each side, rounded down to a multiple of 8: 1032 x 776 gives 258 x
           194, then 256 x 192. If the camera refuses that size or MONO8, the full image in its
           first listed coding is tried. */
        if (dc1394_format7_set_roi(c, mode, DC1394_COLOR_CODING_MONO8, DC1394_USE_MAX_AVAIL, 0, 0, w / 4 / 8 * 8,
                                   h / 4 / 8 * 8) != DC1394_SUCCESS) {
            dc1394color_codings_t codings;
            dc1394_format7_get_color_codings(c, mode, &codings);
            if (dc1394_format7_set_roi(c, mode, codings.codings[0], DC1394_USE_MAX_AVAIL, 0, 0, w, h) != DC1394_SUCCESS)
                return fail("Format 7 region not set", c->model);
        }
    } else {
        dc1394framerates_t rates;
        dc1394_video_get_supported_framerates(c, mode, &rates);
        dc1394_video_set_framerate(c, rates.framerates[rates.num - 1]);
    }
    if (dc1394_capture_setup(c, 4, DC1394_CAPTURE_FLAGS_DEFAULT) != DC1394_SUCCESS)
        return fail("capture not set up", c->model);
    /* There is no early return from here on, so the capture is stopped before the count is judged.
       If transmission does not start, got stays 0. */
    int got = 0;
    if (dc1394_video_set_transmission(c, DC1394_ON) == DC1394_SUCCESS) {
        for (; got < frames; ++got) {
            dc1394video_frame_t* frame = NULL;
            if (dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_WAIT, &frame) != DC1394_SUCCESS || !frame) break;
            /* Hands the buffer back to the ring of four; without this, a run of more than four
               frames would wait forever for a free one. */
            dc1394_capture_enqueue(c, frame);
        }
        dc1394_video_set_transmission(c, DC1394_OFF);
    }
    dc1394_capture_stop(c);
    printf("captured %d of %d in mode %d\n", got, frames, (int)mode);
    return got == frames ? 0 : fail("frames missing", c->model);
}

int main(int argc, char** argv) {
    /* An argument that is not a number becomes 0: capture is then set up and stopped without a
       frame, and 0 of 0 passes. */
    const int frames = argc > 1 ? atoi(argv[1]) : 3;
    dc1394_t* d = dc1394_new();
    if (!d) return fail("no libdc1394 context", "-");
    dc1394camera_list_t* list = NULL;
    if (dc1394_camera_enumerate(d, &list) != DC1394_SUCCESS) return fail("enumeration failed", "-");
    /* Gathers failures over the whole bus. After the first one, later cameras are still described
       but no longer captured from, and the exit status stays 1. */
    int bad = 0;
    for (uint32_t i = 0; i < list->num; ++i) {
        dc1394camera_t* c = dc1394_camera_new_unit(d, list->ids[i].guid, list->ids[i].unit);
        if (!c) {
            bad = fail("does not open", "-");
            continue;
        }
        printf("camera %016llx \"%s\" \"%s\" iidc %d\n", (unsigned long long)c->guid, c->vendor, c->model,
               (int)c->iidc_version);
        features(c);
        dc1394video_mode_t mode = 0;
        bad |= modes(c, &mode);
        if (!bad) bad |= grab(c, mode, frames);
        /* Reached after a failed modes or grab too, so each opened camera is released before the
           list and the context go. */
        dc1394_camera_free(c);
    }
    dc1394_camera_free_list(list);
    dc1394_free(d);
    /* An empty bus also ends here with OK and status 0, as the loop never runs. */
    if (!bad) printf("OK\n");
    return bad;
}
