/*
 * zynvistrelgui.h: the camera-configuration GUI library's C boundary (libzynvistrelgui.so).
 *
 * Thirteen exports, each taking the GUI context that zyncamguiCreateContext made and returning a
 * GUI result code. Every export but zyncamguiCreateContext returns GuiInvalidContext (4) for a
 * null GUI context. The camera context is the host's (vistrel.h); the GUI never creates or frees it.
 */
#ifndef ZYN_VISTREL_GUI_H
#define ZYN_VISTREL_GUI_H

#include <stdint.h>

#include "vistrel.h"

#if defined(__GNUC__)
#define ZYN_GUI_API __attribute__((visibility("default")))
#else
#define ZYN_GUI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The GUI context: opaque to hosts. */
typedef struct ZYNCameraGUI ZYNCameraGUI;
typedef ZYNCameraGUI* GuiContext;

/* A window of the host: its QWidget*, or null. Kept opaque so that C hosts can pass it through. */
typedef void* GuiWindowHandle;

typedef uint32_t GuiResult;

enum GuiResultCode {
    GuiOk = 0,
    GuiFailed = 1,       /* a window could not be created or destroyed, or the property manager not bound */
    GuiDialogFailed = 2, /* a modal dialog could not be run, or the graph window could not be created */
    GuiInvalidArgument = 3, /* a required pointer or handle argument is null */
    GuiInvalidContext = 4,  /* the GUI context handle is null */
    GuiOutOfMemory = 5,     /* the GUI context could not be allocated */
    GuiCameraError = 6,     /* the camera identity could not be read, or the selection dialog failed */
    GuiInvalidWindow = 7    /* a window handle or native window id names no window */
};

/* Which camera family a GUI context serves (read by the selection dialog and the module report). */
enum GuiFamily { GuiFamilyVistrel = 0, GuiFamilyStereo = 1, GuiFamilySpherical = 2, GuiFamilyNone = 3 };

/* out null: 3; allocation fails: 5. */
ZYN_GUI_API GuiResult zyncamguiCreateContext(GuiContext* out);
ZYN_GUI_API GuiResult zyncamguiDestroyContext(GuiContext gui);

/* Runs the camera selection dialog. *selectedSerial: the chosen serial number (0 when none);
 * *dialogResult: the dialog's modal result. Dialog not created: 2; dialog failure: 6. */
ZYN_GUI_API GuiResult zyncamguiShowCameraSelectionModal(GuiContext gui, ZYNCameraContext* camera,
                                                        uint32_t* selectedSerial, intptr_t* dialogResult);

/* Binds the camera context and builds the page set; no window is made. The second argument is
 * ignored. camera null: 3; identity unreadable: 6; property manager not bound: 1. */
ZYN_GUI_API GuiResult zyncamguiCreateSettingsDialog(GuiContext gui, intptr_t unused,
                                                    ZYNCameraContext* camera);
ZYN_GUI_API GuiResult zyncamguiInitializeSettingsDialog(GuiContext gui, ZYNCameraContext* camera);

/* Opens the settings window over parent, or closes it when it is open (parent then unused).
 * Opening with a null parent: 3. */
ZYN_GUI_API GuiResult zyncamguiToggleSettingsWindowState(GuiContext gui, GuiWindowHandle parent);
/* *shown = 1 while the settings window exists, else 0. */
ZYN_GUI_API GuiResult zyncamguiGetSettingsWindowState(GuiContext gui, uint32_t* shown);
/* Keeps a copy of prefix (null keeps none). */
ZYN_GUI_API GuiResult zyncamguiSetSettingsWindowHelpPrefix(GuiContext gui, const char* prefix);

/* The version information dialog; extraText (may be null) precedes the module report. camera null: 3. */
ZYN_GUI_API GuiResult zyncamguiShowInfoDlg(GuiContext gui, ZYNCameraContext* camera, GuiWindowHandle parent,
                                           const char* extraText);

/* Puts the two graph pages into the graph sheet; always 0. */
ZYN_GUI_API GuiResult zyncamguiCreateGraphWindow(GuiContext gui);
/* Opens or closes the graph window. parent null: 3; creation fails: 2; destruction fails: 1. */
ZYN_GUI_API GuiResult zyncamguiToggleGraphWindowState(GuiContext gui, GuiWindowHandle parent);
/* Hands in an image from any thread; it is copied, so the caller keeps its buffer. image null: 3. */
ZYN_GUI_API GuiResult zyncamguiUpdateGraphWindowImage(GuiContext gui, ZYNCameraContext* camera,
                                                      const ImageRecord* image);
/* *shown = 1 while the graph window exists, else 0. shown null: 3. */
ZYN_GUI_API GuiResult zyncamguiGetGraphWindowState(GuiContext gui, uint32_t* shown);

/* Extension for hosts without Qt widgets. */

/* A host's native top-level window: an X11 window id, or ZYN_GUI_NO_OWNER. */
typedef uint64_t GuiNativeWindow;
#define ZYN_GUI_NO_OWNER ((GuiNativeWindow)0)

/* The parent handle that stands for a native window, for the exports that take a parent. */
ZYN_GUI_API GuiResult zyncamguiAttachNativeWindow(GuiContext gui, GuiNativeWindow native,
                                                  GuiWindowHandle* parent);
/* Ends the modal dialog that gui runs, from any thread. */
ZYN_GUI_API GuiResult zyncamguiEndModal(GuiContext gui, intptr_t dialogResult);

#ifdef __cplusplus
}
#endif

ZYN_STATIC_ASSERT(sizeof(GuiResult) == 4, "GUI results are 32-bit");
ZYN_STATIC_ASSERT(sizeof(intptr_t) == sizeof(void*), "pointer-sized dialog result");

#endif /* ZYN_VISTREL_GUI_H */
