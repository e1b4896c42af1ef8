/*
 * A C host of the camera SDK and the camera-configuration GUI library: no Qt in sight.
 *
 *   c-host [--seconds N] [--modal-seconds M] [--window XID] [--leave-open] [--help]
 *
 * It binds the first camera on the bus, runs the camera selection dialog (closed after M seconds,
 * 2 by default, as if the user had pressed Cancel), opens the settings window and the graph window,
 * feeds the graph window with live frames for N seconds (3 by default) and closes everything again.
 * The GUI library runs its windows on a thread of its own, so the host needs no event loop: every
 * call waits for its result, and the modal dialog blocks the call until it is closed.
 *
 * The windows stand alone unless --window names the host's X11 window to keep them above.
 * --leave-open returns from main with both windows open, which the library also handles. Ctrl+C
 * (SIGINT) or SIGTERM closes the dialog or the windows and ends the run cleanly.
 */
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

enum { kMaxCameras = 16 };

static CameraInfo cameras[kMaxCameras];

/* What the watcher thread shares with main. */
static pthread_mutex_t stateLock = PTHREAD_MUTEX_INITIALIZER;
static GuiContext modalGui = NULL; /* the context whose modal dialog runs, else NULL */
static int interrupted = 0;
static int finished = 0;
static double modalDeadline = 0;
static sigset_t stopSignals;

static double now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* Waits for SIGINT and SIGTERM (blocked in every other thread) and ends the modal dialog when one
 * arrives or its time is up. */
static void* watch(void* unused) {
    const struct timespec tick = {0, 50 * 1000 * 1000};
    (void)unused;
    for (;;) {
        const int sig = sigtimedwait(&stopSignals, NULL, &tick);
        pthread_mutex_lock(&stateLock);
        if (sig > 0) interrupted = 1;
        if (finished) {
            pthread_mutex_unlock(&stateLock);
            return NULL;
        }
        if (modalGui && (interrupted || now() >= modalDeadline) && zyncamguiEndModal(modalGui, 2) == GuiOk)
            modalGui = NULL;
        pthread_mutex_unlock(&stateLock);
    }
}

static int isInterrupted(void) {
    int value;
    pthread_mutex_lock(&stateLock);
    value = interrupted;
    pthread_mutex_unlock(&stateLock);
    return value;
}

static int reportWindow(GuiContext gui, const char* name, GuiResult (*state)(GuiContext, uint32_t*)) {
    uint32_t shown = 0;
    if (state(gui, &shown) != GuiOk) return 0;
    printf("%s window: %s\n", name, shown ? "open" : "closed");
    return (int)shown;
}

int main(int argc, char** argv) {
    double seconds = 3, modalSeconds = 2;
    unsigned long long window = ZYN_GUI_NO_OWNER;
    int leaveOpen = 0;
    ZYNCameraContext* camera = NULL;
    GuiContext gui = NULL;
    GuiWindowHandle parent = NULL;
    pthread_t watcher;
    uint32_t count = kMaxCameras, frames = 0;
    VistrelResult r;
    GuiResult g;
    int failed = 1;

    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            printf("usage: c-host [--seconds N] [--modal-seconds M] [--window XID] [--leave-open]\n"
                   "Binds the first camera on the bus, shows the camera selection dialog, the settings window\n"
                   "and the graph window fed with live frames, then closes them again.\n\n"
                   "  --seconds N        feed the graph window for N seconds (3 by default)\n"
                   "  --modal-seconds M  close the selection dialog after M seconds (2 by default)\n"
                   "  --window XID       keep the windows above this X11 window\n"
                   "  --leave-open       return from main with the windows open\n"
                   "  --help             show this help and exit\n"
                   "Ctrl+C ends the run cleanly.\n");
            return 0;
        }
        if (strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) seconds = atof(argv[++i]);
        else if (strcmp(argv[i], "--modal-seconds") == 0 && i + 1 < argc) modalSeconds = atof(argv[++i]);
        else if (strcmp(argv[i], "--window") == 0 && i + 1 < argc) window = strtoull(argv[++i], NULL, 0);
        else if (strcmp(argv[i], "--leave-open") == 0) leaveOpen = 1;
        else {
            fprintf(stderr, "usage: c-host [--seconds N] [--modal-seconds M] [--window XID] [--leave-open]\n"
                            "Try 'c-host --help' for more information.\n");
            return 2;
        }
    }
    /* Before any thread exists, so that every thread (the library's too) leaves them to the watcher. */
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, NULL);
    if (pthread_create(&watcher, NULL, watch, NULL) != 0) return 1;

    if ((r = vistrelCreateContext(&camera)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelCreateContext: %u\n", r);
        goto done;
    }
    if ((r = vistrelEnumerateCameras(cameras, &count)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelEnumerateCameras: %u\n", r);
        goto done;
    }
    printf("%u camera(s)\n", count);
    for (uint32_t i = 0; i < count; ++i)
        printf("  %u: %s %s, serial %u\n", i, cameras[i].vendorName, cameras[i].modelName, cameras[i].serialNumber);
    if (count == 0) goto done;
    if ((r = vistrelInitialize(camera, 0)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelInitialize: %u\n", r);
        goto done;
    }
    if ((g = zyncamguiCreateContext(&gui)) != GuiOk) {
        fprintf(stderr, "c-host: zyncamguiCreateContext: %u\n", g);
        goto done;
    }
    if ((g = zyncamguiAttachNativeWindow(gui, window, &parent)) != GuiOk) {
        fprintf(stderr, "c-host: zyncamguiAttachNativeWindow(0x%llx): %u\n", window, g);
        goto done;
    }

    /* The selection dialog blocks this thread until it is closed: by the user, by the watcher when
     * its time is up, or by Ctrl+C. */
    {
        uint32_t serial = 0;
        intptr_t result = 0;
        pthread_mutex_lock(&stateLock);
        modalGui = gui;
        modalDeadline = now() + modalSeconds;
        pthread_mutex_unlock(&stateLock);
        printf("selection dialog: open\n");
        fflush(stdout);
        g = zyncamguiShowCameraSelectionModal(gui, camera, &serial, &result);
        pthread_mutex_lock(&stateLock);
        modalGui = NULL;
        pthread_mutex_unlock(&stateLock);
        if (g != GuiOk) {
            fprintf(stderr, "c-host: zyncamguiShowCameraSelectionModal: %u\n", g);
            goto done;
        }
        printf("selection dialog: closed, result %ld, serial %u\n", (long)result, serial);
        if (serial != 0 && (r = vistrelInitializeFromSerialNumber(camera, serial)) != VistrelOk) {
            fprintf(stderr, "c-host: vistrelInitializeFromSerialNumber(%u): %u\n", serial, r);
            goto done;
        }
    }
    if (isInterrupted()) goto interrupted;

    if ((g = zyncamguiCreateSettingsDialog(gui, 0, camera)) != GuiOk ||
        (g = zyncamguiToggleSettingsWindowState(gui, parent)) != GuiOk) {
        fprintf(stderr, "c-host: settings window: %u\n", g);
        goto done;
    }
    if (!reportWindow(gui, "settings", zyncamguiGetSettingsWindowState)) goto done;
    if ((g = zyncamguiCreateGraphWindow(gui)) != GuiOk || (g = zyncamguiToggleGraphWindowState(gui, parent)) != GuiOk) {
        fprintf(stderr, "c-host: graph window: %u\n", g);
        goto done;
    }
    if (!reportWindow(gui, "graph", zyncamguiGetGraphWindowState)) goto done;
    fflush(stdout);

    /* Live frames into the graph window; the library copies each one, so it goes back at once. */
    if ((r = vistrelStartLockNext(camera)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelStartLockNext: %u\n", r);
        goto done;
    }
    for (const double end = now() + seconds; now() < end && !isInterrupted();) {
        ImageRecord image;
        memset(&image, 0, sizeof image);
        if (vistrelGrabImage(camera, &image, 1000) != VistrelOk) continue;
        if (zyncamguiUpdateGraphWindowImage(gui, camera, &image) == GuiOk) ++frames;
        vistrelReleaseImage(camera, &image);
    }
    vistrelStop(camera);
    printf("frames: %u delivered to the graph window\n", frames);
    if (frames == 0) goto done;

    if (leaveOpen) {
        /* The library closes the windows as the process exits. */
        printf("leaving with the windows open\n");
        return 0;
    }
interrupted:
    if (isInterrupted()) printf("interrupted\n");
    {
        uint32_t shown = 0;
        if (zyncamguiGetSettingsWindowState(gui, &shown) == GuiOk && shown)
            zyncamguiToggleSettingsWindowState(gui, NULL);
        if (zyncamguiGetGraphWindowState(gui, &shown) == GuiOk && shown) zyncamguiToggleGraphWindowState(gui, parent);
    }
    if (reportWindow(gui, "settings", zyncamguiGetSettingsWindowState) ||
        reportWindow(gui, "graph", zyncamguiGetGraphWindowState))
        goto done;
    failed = 0;

done:
    if (gui && (g = zyncamguiDestroyContext(gui)) != GuiOk) {
        fprintf(stderr, "c-host: zyncamguiDestroyContext: %u\n", g);
        failed = 1;
    }
    if (camera && (r = vistrelDestroyContext(camera)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelDestroyContext: %u\n", r);
        failed = 1;
    }
    pthread_mutex_lock(&stateLock);
    finished = 1;
    pthread_mutex_unlock(&stateLock);
    pthread_join(watcher, NULL);
    printf("closed\n");
    return failed;
}
