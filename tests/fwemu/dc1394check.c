/* A libdc1394 program run under the firewire emulator: it checks what an IIDC application sees of
 * the simulated cameras. Each step prints what it found; any mismatch prints "FAIL: ..." and the
 * program exits with status 1.
 *   dc1394check enumerate COUNT        the bus holds COUNT cameras, each with identity and modes
 *   dc1394check feature MODEL          brightness of the camera MODEL reads, writes and reads back
 *   dc1394check refused MODEL          the camera refuses writes: setting brightness fails
 *   dc1394check fixed MODEL FRAMES [SPEED]
 *                                      FRAMES frames of 640 x 480 Mono8 at 30 frames/s, at SPEED
 *                                      (400, the default, or 800 in the 1394b operation mode)
 *   dc1394check format7 MODEL FRAMES W H [SPEED PACKET]
 *                                      FRAMES frames of a W x H Mono8 region of Format 7 mode 0 at
 *                                      SPEED (400 or 800, default 800) with PACKET bytes per packet
 *                                      (default 4096; 0: the size the camera recommends)
 *   dc1394check rounds MODEL N [COMMAND]
 *                                      N capture setups and stops of 640 x 480 Mono8 in one process,
 *                                      a frame each; then COMMAND runs while the camera is still open
 *   dc1394check noformat7 MODEL        the camera offers no Format 7: switching to it keeps the mode
 *   dc1394check hold MODEL             sets up capture of 640 x 480 Mono8 (a channel and bandwidth from
 *                                      the IRM: "channel N", or "busy"), held until a line or the end
 *                                      of stdin
 */
#include <dc1394/dc1394.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures;

#define CHECK(cond, ...)                         \
    do {                                         \
        if (!(cond)) {                           \
            printf("FAIL: " __VA_ARGS__);        \
            printf("\n");                        \
            ++failures;                          \
            return 1;                            \
        }                                        \
    } while (0)

static dc1394camera_t* open_model(dc1394_t* d, const char* model) {
    dc1394camera_list_t* list = NULL;
    if (dc1394_camera_enumerate(d, &list) != DC1394_SUCCESS) return NULL;
    dc1394camera_t* found = NULL;
    for (uint32_t i = 0; i < list->num && !found; ++i) {
        dc1394camera_t* c = dc1394_camera_new_unit(d, list->ids[i].guid, list->ids[i].unit);
        if (c && c->model && strstr(c->model, model))
            found = c;
        else if (c)
            dc1394_camera_free(c);
    }
    dc1394_camera_free_list(list);
    return found;
}

static int enumerate(dc1394_t* d, uint32_t expected) {
    dc1394camera_list_t* list = NULL;
    CHECK(dc1394_camera_enumerate(d, &list) == DC1394_SUCCESS, "enumeration failed");
    printf("cameras: %u\n", list->num);
    CHECK(list->num == expected, "expected %u cameras, found %u", expected, list->num);
    for (uint32_t i = 0; i < list->num; ++i) {
        dc1394camera_t* c = dc1394_camera_new_unit(d, list->ids[i].guid, list->ids[i].unit);
        CHECK(c != NULL, "camera %016llx does not open", (unsigned long long)list->ids[i].guid);
        CHECK(c->guid == list->ids[i].guid, "guid differs after opening");
        CHECK(c->vendor && *c->vendor && c->model && *c->model, "camera without vendor or model text");
        dc1394video_modes_t modes;
        CHECK(dc1394_video_get_supported_modes(c, &modes) == DC1394_SUCCESS, "%s: no mode list", c->model);
        CHECK(modes.num > 0, "%s: no modes", c->model);
        printf("camera %016llx \"%s\" \"%s\" iidc %d modes %u:", (unsigned long long)c->guid, c->vendor, c->model,
               (int)c->iidc_version, modes.num);
        for (uint32_t m = 0; m < modes.num; ++m) printf(" %d", (int)modes.modes[m]);
        printf("\n");
        dc1394_camera_free(c);
    }
    dc1394_camera_free_list(list);
    return 0;
}

static int feature(dc1394_t* d, const char* model) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    uint32_t min = 0, max = 0, value = 0, back = 0;
    CHECK(dc1394_feature_get_boundaries(c, DC1394_FEATURE_BRIGHTNESS, &min, &max) == DC1394_SUCCESS,
          "brightness bounds");
    CHECK(dc1394_feature_get_value(c, DC1394_FEATURE_BRIGHTNESS, &value) == DC1394_SUCCESS, "brightness read");
    const uint32_t wanted = value < max ? value + 1 : min;
    CHECK(dc1394_feature_set_mode(c, DC1394_FEATURE_BRIGHTNESS, DC1394_FEATURE_MODE_MANUAL) == DC1394_SUCCESS,
          "brightness manual");
    CHECK(dc1394_feature_set_value(c, DC1394_FEATURE_BRIGHTNESS, wanted) == DC1394_SUCCESS, "brightness write");
    CHECK(dc1394_feature_get_value(c, DC1394_FEATURE_BRIGHTNESS, &back) == DC1394_SUCCESS, "brightness reread");
    printf("brightness %u..%u: %u -> %u\n", min, max, value, back);
    CHECK(back == wanted, "brightness reads %u after writing %u", back, wanted);
    dc1394_camera_free(c);
    return 0;
}

static int refused(dc1394_t* d, const char* model) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    uint32_t value = 0;
    CHECK(dc1394_feature_get_value(c, DC1394_FEATURE_BRIGHTNESS, &value) == DC1394_SUCCESS, "brightness read");
    CHECK(dc1394_feature_set_value(c, DC1394_FEATURE_BRIGHTNESS, value + 1) != DC1394_SUCCESS,
          "a refused write reports success");
    printf("write refused\n");
    dc1394_camera_free(c);
    return 0;
}

static int capture(dc1394camera_t* c, int frames, uint32_t width, uint32_t height) {
    CHECK(dc1394_capture_setup(c, 4, DC1394_CAPTURE_FLAGS_DEFAULT) == DC1394_SUCCESS, "capture setup");
    CHECK(dc1394_video_set_transmission(c, DC1394_ON) == DC1394_SUCCESS, "transmission on");
    uint32_t last = 0;
    for (int i = 0; i < frames; ++i) {
        dc1394video_frame_t* f = NULL;
        CHECK(dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_WAIT, &f) == DC1394_SUCCESS && f, "frame %d", i);
        printf("frame %d: %ux%u image %u bytes, total %llu, packets %u x %u\n", i, f->size[0], f->size[1],
               f->image_bytes, (unsigned long long)f->total_bytes, f->packets_per_frame, f->packet_size);
        CHECK(f->size[0] == width && f->size[1] == height, "frame size %ux%u", f->size[0], f->size[1]);
        CHECK(f->image_bytes == width * height, "image bytes %u", f->image_bytes);
        /* The simulated cameras stamp each frame's first bytes: serial number, then sequence number. */
        const unsigned char* p = f->image;
        const uint32_t serial = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        const uint32_t sequence = (uint32_t)p[4] << 24 | (uint32_t)p[5] << 16 | (uint32_t)p[6] << 8 | p[7];
        printf("  stamp: serial %u sequence %u\n", serial, sequence);
        CHECK(serial == c->guid % 0x100000000ull % 100000000u || serial == (uint32_t)c->guid, "frame %d serial %u", i, serial);
        CHECK(i == 0 || sequence > last, "frame %d repeats or goes back (sequence %u after %u)", i, sequence, last);
        last = sequence;
        CHECK(dc1394_capture_enqueue(c, f) == DC1394_SUCCESS, "enqueue");
    }
    dc1394_video_set_transmission(c, DC1394_OFF);
    CHECK(dc1394_capture_stop(c) == DC1394_SUCCESS, "capture stop");
    return 0;
}

static int format7(dc1394_t* d, const char* model, int frames, uint32_t w, uint32_t h, int speed, uint32_t packet) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    if (speed == 800) {
        dc1394_video_set_operation_mode(c, DC1394_OPERATION_MODE_1394B);
        CHECK(dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_800) == DC1394_SUCCESS, "iso speed");
    } else {
        dc1394_video_set_operation_mode(c, DC1394_OPERATION_MODE_LEGACY);
        CHECK(dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_400) == DC1394_SUCCESS, "iso speed");
    }
    CHECK(dc1394_video_set_mode(c, DC1394_VIDEO_MODE_FORMAT7_0) == DC1394_SUCCESS, "mode");
    /* The camera's limits follow its current speed: at S400 no packet is larger than S400 carries. */
    uint32_t unit = 0, largest = 0;
    CHECK(dc1394_format7_get_packet_parameters(c, DC1394_VIDEO_MODE_FORMAT7_0, &unit, &largest) == DC1394_SUCCESS,
          "packet parameters");
    printf("packets at S%d: unit %u, largest %u\n", speed, unit, largest);
    CHECK(largest <= (speed == 800 ? 8192u : 4096u), "largest packet %u at S%d", largest, speed);
    /* Eight packets of 8192 bytes overflow libdc1394's 16-bit payload length per queued entry. */
    const int32_t size = packet ? (int32_t)packet : DC1394_USE_RECOMMENDED;
    CHECK(dc1394_format7_set_roi(c, DC1394_VIDEO_MODE_FORMAT7_0, DC1394_COLOR_CODING_MONO8, size, 0, 0,
                                 (int32_t)w, (int32_t)h) == DC1394_SUCCESS,
          "region");
    uint32_t used = 0;
    CHECK(dc1394_format7_get_packet_size(c, DC1394_VIDEO_MODE_FORMAT7_0, &used) == DC1394_SUCCESS, "packet size");
    printf("packet size %u\n", used);
    CHECK(!packet || used == packet, "packet size %u after asking for %u", used, packet);
    const int r = capture(c, frames, w, h);
    dc1394_camera_free(c);
    return r;
}

static int fixed_mode_at(dc1394camera_t* c, int speed) {
    if (speed == 800) {
        CHECK(dc1394_video_set_operation_mode(c, DC1394_OPERATION_MODE_1394B) == DC1394_SUCCESS, "1394b mode");
        CHECK(dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_800) == DC1394_SUCCESS, "iso speed");
    } else {
        CHECK(dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_400) == DC1394_SUCCESS, "iso speed");
    }
    CHECK(dc1394_video_set_mode(c, DC1394_VIDEO_MODE_640x480_MONO8) == DC1394_SUCCESS, "mode");
    CHECK(dc1394_video_set_framerate(c, DC1394_FRAMERATE_30) == DC1394_SUCCESS, "rate");
    return 0;
}

static int fixed_mode(dc1394camera_t* c) {
    return fixed_mode_at(c, 400);
}

static int rounds(dc1394_t* d, const char* model, int n, const char* command) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    CHECK(fixed_mode(c) == 0, "fixed mode");
    for (int i = 0; i < n; ++i) {
        /* Each stop gives the channel and bandwidth back by the handles the setup was given. */
        CHECK(dc1394_capture_setup(c, 4, DC1394_CAPTURE_FLAGS_DEFAULT) == DC1394_SUCCESS, "setup %d", i);
        CHECK(dc1394_video_set_transmission(c, DC1394_ON) == DC1394_SUCCESS, "transmission on %d", i);
        dc1394video_frame_t* f = NULL;
        CHECK(dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_WAIT, &f) == DC1394_SUCCESS && f, "frame %d", i);
        CHECK(dc1394_capture_enqueue(c, f) == DC1394_SUCCESS, "enqueue %d", i);
        CHECK(dc1394_video_set_transmission(c, DC1394_OFF) == DC1394_SUCCESS, "transmission off %d", i);
        CHECK(dc1394_capture_stop(c) == DC1394_SUCCESS, "stop %d", i);
    }
    printf("rounds: %d\n", n);
    fflush(stdout);
    if (command) CHECK(system(command) == 0, "%s", command);
    dc1394_camera_free(c);
    return 0;
}

static int noformat7(dc1394_t* d, const char* model) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    CHECK(fixed_mode(c) == 0, "fixed mode");
    dc1394_video_set_mode(c, DC1394_VIDEO_MODE_FORMAT7_0);
    dc1394video_mode_t mode;
    CHECK(dc1394_video_get_mode(c, &mode) == DC1394_SUCCESS, "mode read");
    printf("mode after the switch: %d\n", (int)mode);
    CHECK(mode == DC1394_VIDEO_MODE_640x480_MONO8, "the camera took mode %d", (int)mode);
    const int r = capture(c, 2, 640, 480);
    dc1394_camera_free(c);
    return r;
}

static int fixed(dc1394_t* d, const char* model, int frames, int speed) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    CHECK(fixed_mode_at(c, speed) == 0, "fixed mode");
    dc1394speed_t used;
    CHECK(dc1394_video_get_iso_speed(c, &used) == DC1394_SUCCESS, "iso speed read");
    printf("speed S%d\n", 100 << (used - DC1394_ISO_SPEED_100));
    const int r = capture(c, frames, 640, 480);
    dc1394_camera_free(c);
    return r;
}

static int hold(dc1394_t* d, const char* model) {
    dc1394camera_t* c = open_model(d, model);
    CHECK(c != NULL, "no camera %s", model);
    CHECK(fixed_mode(c) == 0, "fixed mode");
    /* Capture setup takes a free channel and the mode's bandwidth from the bus's IRM. */
    const int held = dc1394_capture_setup(c, 4, DC1394_CAPTURE_FLAGS_DEFAULT) == DC1394_SUCCESS;
    uint32_t channel = 0;
    if (held && dc1394_video_get_iso_channel(c, &channel) == DC1394_SUCCESS)
        printf("channel %u\n", channel);
    else
        printf("busy\n");
    fflush(stdout);
    char line[16];
    if (!fgets(line, sizeof line, stdin)) line[0] = 0;
    if (held) dc1394_capture_stop(c);
    dc1394_camera_free(c);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: dc1394check enumerate COUNT | feature MODEL | fixed MODEL FRAMES | "
                        "format7 MODEL FRAMES W H\n");
        return 2;
    }
    dc1394_t* d = dc1394_new();
    if (!d) {
        printf("FAIL: dc1394_new\n");
        return 1;
    }
    int r = 2;
    if (!strcmp(argv[1], "enumerate"))
        r = enumerate(d, (uint32_t)atoi(argv[2]));
    else if (!strcmp(argv[1], "feature"))
        r = feature(d, argv[2]);
    else if (!strcmp(argv[1], "refused"))
        r = refused(d, argv[2]);
    else if (!strcmp(argv[1], "fixed") && argc >= 4)
        r = fixed(d, argv[2], atoi(argv[3]), argc >= 5 ? atoi(argv[4]) : 400);
    else if (!strcmp(argv[1], "format7") && argc >= 6)
        r = format7(d, argv[2], atoi(argv[3]), (uint32_t)atoi(argv[4]), (uint32_t)atoi(argv[5]),
                    argc >= 7 ? atoi(argv[6]) : 800, argc >= 8 ? (uint32_t)atoi(argv[7]) : 4096);
    else if (!strcmp(argv[1], "rounds") && argc >= 4)
        r = rounds(d, argv[2], atoi(argv[3]), argc >= 5 ? argv[4] : NULL);
    else if (!strcmp(argv[1], "noformat7"))
        r = noformat7(d, argv[2]);
    else if (!strcmp(argv[1], "hold"))
        r = hold(d, argv[2]);
    dc1394_free(d);
    if (r == 0 && failures == 0) printf("OK\n");
    return r;
}
