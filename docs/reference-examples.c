/* The examples of the API reference: each group's page and the main page show the part between its
 * markers. The build compiles this file as C99 against the public headers (tests/api), so an example
 * that no longer matches the headers stops the build. */
#include <stdbool.h>
#include <stdio.h>

#include <zyn/zynvistrelgui.h>

void zynReferenceExample_context(void);
void zynReferenceExample_context(void) {
    //! [context]
    ZYNCameraContext* ctx = NULL;
    VistrelResult r = vistrelCreateContext(&ctx);
    if (r == VistrelOk) r = vistrelInitialize(ctx, 0);
    if (r != VistrelOk) fprintf(stderr, "no camera: %u\n", r);
    vistrelDestroyContext(ctx);
    //! [context]
}

void zynReferenceExample_cameras(ZYNCameraContext* ctx);
void zynReferenceExample_cameras(ZYNCameraContext* ctx) {
    //! [cameras]
    CameraInfo cameras[8];
    uint32_t count = 8;
    if (vistrelEnumerateCameras(cameras, &count) == VistrelOk)
        for (uint32_t i = 0; i < count; ++i)
            printf("%u %s (%s)\n", cameras[i].serialNumber, cameras[i].modelName, cameras[i].sensorResolution);
    /* 31 (VistrelBufferTooSmall): count now holds the number of cameras. */
    //! [cameras]
}

void zynReferenceExample_features(ZYNCameraContext* ctx);
void zynReferenceExample_features(ZYNCameraContext* ctx) {
    //! [features]
    bool present = false, onePush, readOut, onOff, autoMode, manual;
    uint32_t min = 0, max = 0, def = 0, red = 0, blue = 0;
    vistrelQueryProperty(ctx, CameraPropertyWhiteBalance, &present, &onePush, &readOut, &onOff, &autoMode,
                         &manual, &min, &max, &def);
    if (present && manual) {
        vistrelGetProperty(ctx, CameraPropertyWhiteBalance, &onePush, &onOff, &autoMode, &red, &blue);
        vistrelSetProperty(ctx, CameraPropertyWhiteBalance, false, true, false, red, blue, false);
    }
    //! [features]
}

void zynReferenceExample_modes(ZYNCameraContext* ctx);
void zynReferenceExample_modes(ZYNCameraContext* ctx) {
    //! [modes]
    bool supported = false;
    if (vistrelIsVideoModeSupported(ctx, VideoMode640x480Y8, FrameRate30, &supported, true) == VistrelOk &&
        supported)
        vistrelSetVideoModeAndFrameRate(ctx, VideoMode640x480Y8, FrameRate30);
    //! [modes]
}

void zynReferenceExample_format7(ZYNCameraContext* ctx);
void zynReferenceExample_format7(ZYNCameraContext* ctx) {
    //! [format7]
    CustomImageInfo info;
    if (vistrelGetCustomImageInfo(ctx, 0, &info) == VistrelOk && info.available) {
        CustomImageSettings s = {0, 0, info.maxWidth, info.maxHeight, 0, 100.0f, PixelFormatMono8};
        vistrelStartCustomImageLockNext(ctx, 0, &s); /* bytesPerPacket 0: from percent */
    }
    //! [format7]
}

void zynReferenceExample_streams(ZYNCameraContext* ctx);
void zynReferenceExample_streams(ZYNCameraContext* ctx) {
    //! [streams]
    ImageRecord image;
    if (vistrelStartLockNext(ctx) == VistrelOk) {
        if (vistrelGrabImage(ctx, &image, 1000) == VistrelOk) {
            printf("%d x %d\n", image.columns, image.rows);
            vistrelReleaseImage(ctx, &image);
        }
        vistrelStop(ctx);
    }
    //! [streams]
}

void zynReferenceExample_registers(ZYNCameraContext* ctx);
void zynReferenceExample_registers(ZYNCameraContext* ctx) {
    //! [registers]
    uint32_t value = 0;
    if (vistrelReadRegister(ctx, 0x614, &value) == VistrelOk) /* ISO_EN */
        printf("%s: %08x\n", vistrelGetRegisterName(0x614), value);
    //! [registers]
}

//! [events_callback]
static void onBus(void* user, int32_t code, uint32_t parameter) {
    (void)user;
    if (code == VistrelBusMessageDeviceArrival) printf("arrival %u\n", parameter);
}
//! [events_callback]

void zynReferenceExample_events(ZYNCameraContext* ctx);
void zynReferenceExample_events(ZYNCameraContext* ctx) {
    //! [events]
    vistrelRegisterBusCallback(ctx, onBus, NULL);
    vistrelUnregisterBusCallback(ctx, onBus);
    //! [events]
}

void zynReferenceExample_gui(ZYNCameraContext* ctx);
void zynReferenceExample_gui(ZYNCameraContext* ctx) {
    //! [gui]
    GuiContext gui = NULL;
    GuiWindowHandle owner = NULL;
    if (zyncamguiCreateContext(&gui) == GuiOk) {
        zyncamguiCreateSettingsDialog(gui, 0, ctx);
        zyncamguiAttachNativeWindow(gui, ZYN_GUI_NO_OWNER, &owner);
        zyncamguiToggleSettingsWindowState(gui, owner); /* opens it */
        zyncamguiDestroyContext(gui);                   /* before the camera context */
    }
    //! [gui]
}
