/*
 * A minimal C host of the camera SDK and the camera-configuration GUI library.
 *
 *   c-host [--no-modal]
 *
 * It creates a camera context, lists the cameras on the bus, binds the first one, makes a GUI context,
 * lets the user pick a camera in the modal camera selection dialog (skipped with --no-modal, for runs
 * where nobody is there to close it), binds the settings window's pages to the camera and asks for the
 * settings window. A host with a window of its own passes it as the parent (see the Qt host); this one
 * has none, so the GUI library refuses to open the window and says so with code 3.
 */
#include <stdio.h>
#include <string.h>

#include <zyn/vistrel.h>
#include <zyn/zynvistrelgui.h>

enum { kMaxCameras = 16 };

static CameraInfo cameras[kMaxCameras];

int main(int argc, char** argv) {
    const int modal = !(argc > 1 && strcmp(argv[1], "--no-modal") == 0);
    ZYNCameraContext* camera = NULL;
    GuiContext gui = NULL;
    uint32_t count = kMaxCameras;
    uint32_t shown = 0;
    VistrelResult r;
    GuiResult g;
    int failed = 1;

    if ((r = vistrelCreateContext(&camera)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelCreateContext: %u\n", r);
        return 1;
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
    if (modal) {
        uint32_t serial = 0;
        intptr_t result = 0;
        if ((g = zyncamguiShowCameraSelectionModal(gui, camera, &serial, &result)) != GuiOk) {
            fprintf(stderr, "c-host: zyncamguiShowCameraSelectionModal: %u\n", g);
            goto done;
        }
        printf("selection dialog: result %ld, serial %u\n", (long)result, serial);
        if (serial != 0 && (r = vistrelInitializeFromSerialNumber(camera, serial)) != VistrelOk) {
            fprintf(stderr, "c-host: vistrelInitializeFromSerialNumber(%u): %u\n", serial, r);
            goto done;
        }
    }
    if ((g = zyncamguiCreateSettingsDialog(gui, 0, camera)) != GuiOk) {
        fprintf(stderr, "c-host: zyncamguiCreateSettingsDialog: %u\n", g);
        goto done;
    }
    /* Without a parent window the settings window is not made: 3, and it stays closed. */
    g = zyncamguiToggleSettingsWindowState(gui, NULL);
    if (zyncamguiGetSettingsWindowState(gui, &shown) != GuiOk) goto done;
    printf("settings window without a parent: code %u, shown %u\n", g, shown);
    if (g != GuiInvalidArgument || shown != 0) goto done;
    failed = 0;

done:
    if (gui && (g = zyncamguiDestroyContext(gui)) != GuiOk) {
        fprintf(stderr, "c-host: zyncamguiDestroyContext: %u\n", g);
        failed = 1;
    }
    if ((r = vistrelDestroyContext(camera)) != VistrelOk) {
        fprintf(stderr, "c-host: vistrelDestroyContext: %u\n", r);
        failed = 1;
    }
    return failed;
}
