/* A libdc1394 capture at 2448 x 2048 under the firewire emulator: frames per second against the
 * camera's own rate, and the processor time each frame costs the program (emulator included).
 * Runs itself under zyncam-fwemu with a bus of one 5-megapixel camera.
 *   bench_fwemu_capture [FRAMES]   (30 by default) */
#define _GNU_SOURCE
#include <dc1394/dc1394.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Times a libdc1394 capture by running this program twice. The first run finds no emulator in
   LD_PRELOAD, writes a bus description to a temporary file and replaces itself with the runner,
   which gets this program's path and the frame count. The second run sets the camera's mode and
   packet size, sets up capture, turns transmission on, and takes one frame before reading the
   clocks. It then dequeues and enqueues the requested number of frames and divides the wall and
   processor time by them. */
static double seconds(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const int frames = argc > 1 ? atoi(argv[1]) : 30;
    const char* preload = getenv("LD_PRELOAD");
    /* The library's name in LD_PRELOAD marks the second run. Without this test the program would
       hand itself to the runner again instead of capturing. */
    if (!preload || !strstr(preload, "libzynfwemu")) {
        char bus[] = "/tmp/zyn-fwemu-bench-XXXXXX";
        const int fd = mkstemp(bus);
        if (fd < 0) return 1;
        const char text[] = "{\"cameras\": [{\"profile\": \"mono-5mp\"}]}";
        if (write(fd, text, sizeof text - 1) != (ssize_t)(sizeof text - 1)) return 1;
        close(fd);
        char count[16], self[4096];
        snprintf(count, sizeof count, "%d", frames);
        /* readlink writes no terminating zero, so one byte of self is held back for it. */
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0) return 1;
        self[n] = 0;
        /* execl returns only when it fails, so reaching perror means the runner did not start. */
        execl(ZYN_FWEMU_RUNNER, ZYN_FWEMU_RUNNER, "--bus", bus, "--", self, count, (char*)NULL);
        perror("bench_fwemu_capture: zyncam-fwemu");
        return 1;
    }
    dc1394_t* d = dc1394_new();
    dc1394camera_list_t* list = NULL;
    if (!d || dc1394_camera_enumerate(d, &list) != DC1394_SUCCESS || list->num < 1) {
        fprintf(stderr, "bench_fwemu_capture: no camera\n");
        return 1;
    }
    dc1394camera_t* c = dc1394_camera_new(d, list->ids[0].guid);
    dc1394_camera_free_list(list);
    dc1394_video_set_operation_mode(c, DC1394_OPERATION_MODE_1394B);
    dc1394_video_set_iso_speed(c, DC1394_ISO_SPEED_800);
    dc1394_video_set_mode(c, DC1394_VIDEO_MODE_FORMAT7_0);
    /* 4096-byte packets: libdc1394 cannot queue eight of 8192 in one entry. */
    if (dc1394_format7_set_roi(c, DC1394_VIDEO_MODE_FORMAT7_0, DC1394_COLOR_CODING_MONO8, 4096, 0, 0, 2448, 2048) !=
            DC1394_SUCCESS ||
        dc1394_capture_setup(c, 8, DC1394_CAPTURE_FLAGS_DEFAULT) != DC1394_SUCCESS ||
        dc1394_video_set_transmission(c, DC1394_ON) != DC1394_SUCCESS) {
        fprintf(stderr, "bench_fwemu_capture: capture does not start\n");
        return 1;
    }
    uint32_t packets = 0;
    dc1394video_frame_t* f = NULL;
    /* The first frame starts the clock. */
    if (dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_WAIT, &f) != DC1394_SUCCESS) return 1;
    /* Read while the frame is still held, as the enqueue below gives its buffer back to the ring. */
    packets = f->packets_per_frame;
    dc1394_capture_enqueue(c, f);
    const double wall0 = seconds(CLOCK_MONOTONIC), cpu0 = seconds(CLOCK_PROCESS_CPUTIME_ID);
    uint32_t behind = 0;
    for (int i = 0; i < frames; ++i) {
        if (dc1394_capture_dequeue(c, DC1394_CAPTURE_POLICY_WAIT, &f) != DC1394_SUCCESS || !f) return 1;
        if (f->size[0] != 2448 || f->size[1] != 2048) return 1;
        behind += f->frames_behind;
        /* The ring has eight buffers, so each must go back or the capture would run out of them. */
        dc1394_capture_enqueue(c, f);
    }
    /* The process clock adds up all threads, so work done on threads other than this one is
       counted too. */
    const double wall = seconds(CLOCK_MONOTONIC) - wall0, cpu = seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    dc1394_video_set_transmission(c, DC1394_OFF);
    dc1394_capture_stop(c);
    dc1394_camera_free(c);
    dc1394_free(d);
    printf("libdc1394 capture, 2448 x 2048 Mono8, %u packets of 4096 bytes per frame\n", packets);
    /* The bus sends one packet per 125 us cycle, 8000 a second. A frame of 2448 x 2048 = 5,013,504
       bytes fills 1224 packets of 4096, which gives 8000 / 1224 = 6.54 frames/s. */
    printf("  %d frames in %.2f s: %.2f frames/s (the camera sends %.2f frames/s)\n", frames, wall, frames / wall,
           8000.0 / packets);
    printf("  processor time %.2f ms per frame\n", 1000.0 * cpu / frames);
    return 0;
}
