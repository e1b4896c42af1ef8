/**
 * @file zynvistrelgui.h
 * The camera-configuration GUI library's C boundary (libzynvistrelgui.so).
 *
 * Thirteen exports and two for hosts without Qt widgets, each taking the GUI context that
 * zyncamguiCreateContext made and returning a GUI result code. Every export but zyncamguiCreateContext
 * returns GuiInvalidContext (4) for a null or destroyed GUI context. The camera context is the host's
 * (vistrel.h); the GUI never creates or frees it. A Qt host calls from its own user-interface thread;
 * any other host from any thread, served by the library's own user-interface thread.
 */
#ifndef ZYN_VISTREL_GUI_H
#define ZYN_VISTREL_GUI_H

#include <stdint.h>

#include "vistrel.h"

#if defined(__GNUC__)
/** Marks the exported operations: only the zyncamgui* functions are exported from libzynvistrelgui.so. */
#define ZYN_GUI_API __attribute__((visibility("default")))
#else
/** Marks the exported operations (no attribute where the compiler has no visibility control). */
#define ZYN_GUI_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** @addtogroup gui
 * @{ */

/** The GUI context: opaque to hosts. */
typedef struct ZYNCameraGUI ZYNCameraGUI;
/** The handle of a GUI context, made by zyncamguiCreateContext. */
typedef ZYNCameraGUI* GuiContext;

/** A window of the host: its QWidget* (a Qt host), a handle from zyncamguiAttachNativeWindow (any host),
 * or null. Only compared by the library, never followed. */
typedef void* GuiWindowHandle;

/** The result of every export: 0 (GuiOk) or a code of enum GuiResultCode. */
typedef uint32_t GuiResult;

/** The codes a GuiResult carries. */
enum GuiResultCode {
    GuiOk = 0,           /**< success */
    GuiFailed = 1,       /**< a window could not be created or destroyed, or the property manager not bound */
    GuiDialogFailed = 2, /**< a modal dialog could not be run, or the graph window could not be created */
    GuiInvalidArgument = 3, /**< a required pointer or handle argument is null */
    GuiInvalidContext = 4,  /**< the GUI context handle is null or names no live context */
    GuiOutOfMemory = 5,     /**< the GUI context could not be allocated */
    GuiCameraError = 6,     /**< the camera identity could not be read, or the selection dialog failed */
    GuiInvalidWindow = 7    /**< a window handle or native window id names no window */
};

/** Which camera family a GUI context serves (read by the selection dialog and the module report). */
enum GuiFamily {
    GuiFamilyVistrel = 0,   /**< this library's cameras */
    GuiFamilyStereo = 1,    /**< the stereo camera family */
    GuiFamilySpherical = 2, /**< the spherical camera family */
    GuiFamilyNone = 3       /**< none */
};

/**
 * Makes a GUI context. For a host without a QApplication the first one starts the library's
 * user-interface thread (see docs/embedding.md).
 * @param out receives the context, the host's until zyncamguiDestroyContext
 * @return GuiOk; GuiInvalidArgument (3) when out is null; GuiOutOfMemory (5); GuiFailed (1) when the
 *         user-interface thread could not start
 */
ZYN_GUI_API GuiResult zyncamguiCreateContext(GuiContext* out);
/**
 * Frees a GUI context with every window, page and dialog it owns. During the context's own modal dialog
 * the dialog is cancelled and the context goes when that dialog's export returns. With the last context
 * the library's user-interface thread ends.
 * @param gui the context; invalid afterwards
 * @return GuiOk; GuiInvalidContext (4) when gui is null or already destroyed
 */
ZYN_GUI_API GuiResult zyncamguiDestroyContext(GuiContext gui);

/**
 * Runs the modal camera selection dialog; the call returns when the dialog is closed (by the user or by
 * zyncamguiEndModal).
 * @param gui the GUI context
 * @param camera the host's camera context, whose bus the dialog lists
 * @param selectedSerial receives the chosen camera's serial number (0 when none)
 * @param dialogResult receives the dialog's modal result (1: OK, 2: Cancel)
 * @return GuiOk; GuiInvalidArgument (3) when selectedSerial or dialogResult is null; GuiDialogFailed (2)
 *         when the dialog could not be made; GuiCameraError (6) when the bus could not be listed
 */
ZYN_GUI_API GuiResult zyncamguiShowCameraSelectionModal(GuiContext gui, ZYNCameraContext* camera,
                                                        uint32_t* selectedSerial, intptr_t* dialogResult);

/**
 * Binds the camera context and builds the settings window's pages; no window is made.
 * @param gui the GUI context
 * @param unused ignored
 * @param camera the host's camera context, bound to a camera
 * @return GuiOk; GuiInvalidArgument (3) when camera is null; GuiCameraError (6) when its identity is
 *         unreadable (the camera bound before stays bound); GuiFailed (1) when the property manager could
 *         not be bound
 */
ZYN_GUI_API GuiResult zyncamguiCreateSettingsDialog(GuiContext gui, intptr_t unused,
                                                    ZYNCameraContext* camera);
/**
 * zyncamguiCreateSettingsDialog without the unused argument.
 * @param gui the GUI context
 * @param camera the host's camera context, bound to a camera
 * @return as zyncamguiCreateSettingsDialog
 */
ZYN_GUI_API GuiResult zyncamguiInitializeSettingsDialog(GuiContext gui, ZYNCameraContext* camera);

/**
 * Opens the modeless settings window over parent, or closes it when it is open.
 * @param gui the GUI context
 * @param parent the owner window (unused when closing)
 * @return GuiOk; GuiInvalidArgument (3) when opening with a null parent; GuiInvalidWindow (7) when parent
 *         names no window; GuiFailed (1) when the window could not be made or destroyed
 */
ZYN_GUI_API GuiResult zyncamguiToggleSettingsWindowState(GuiContext gui, GuiWindowHandle parent);
/**
 * Whether the settings window exists.
 * @param gui the GUI context
 * @param shown receives 1 while the settings window exists, else 0
 * @return GuiOk; GuiInvalidArgument (3) when shown is null
 */
ZYN_GUI_API GuiResult zyncamguiGetSettingsWindowState(GuiContext gui, uint32_t* shown);
/**
 * Where the settings window's Help buttons look: prefix + "/General Settings.html" and so on.
 * @param gui the GUI context
 * @param prefix the help folder, copied; null keeps none
 * @return GuiOk
 */
ZYN_GUI_API GuiResult zyncamguiSetSettingsWindowHelpPrefix(GuiContext gui, const char* prefix);

/**
 * Runs the modal version information dialog.
 * @param gui the GUI context
 * @param camera the host's camera context, named in the module report
 * @param parent the owner window, or null
 * @param extraText text shown before the module report, or null
 * @return GuiOk; GuiInvalidArgument (3) when camera is null; GuiInvalidWindow (7) when parent names no
 *         window; GuiDialogFailed (2) when there is no place for windows
 */
ZYN_GUI_API GuiResult zyncamguiShowInfoDlg(GuiContext gui, ZYNCameraContext* camera, GuiWindowHandle parent,
                                           const char* extraText);

/**
 * Puts the histogram and row/column plot pages into the graph window; no window is made.
 * @param gui the GUI context
 * @return GuiOk
 */
ZYN_GUI_API GuiResult zyncamguiCreateGraphWindow(GuiContext gui);
/**
 * Opens the modeless graph window over parent, or closes it when it is open.
 * @param gui the GUI context
 * @param parent the owner window, needed both ways
 * @return GuiOk; GuiInvalidArgument (3) when parent is null; GuiInvalidWindow (7) when parent names no
 *         window; GuiDialogFailed (2) when the window could not be made; GuiFailed (1) when it could not
 *         be destroyed
 */
ZYN_GUI_API GuiResult zyncamguiToggleGraphWindowState(GuiContext gui, GuiWindowHandle parent);
/**
 * Hands an image to the graph window, from any thread; it is copied, so the caller keeps its buffer. An
 * image that comes while the previous one is still being taken in is dropped (and GuiOk returned). A
 * context destroyed before the call gives GuiInvalidContext; the call must not race with
 * zyncamguiDestroyContext of the same context.
 * @param gui the GUI context
 * @param camera the camera context the image comes from
 * @param image the image
 * @return GuiOk; GuiInvalidArgument (3) when image is null or its fields do not describe its data
 */
ZYN_GUI_API GuiResult zyncamguiUpdateGraphWindowImage(GuiContext gui, ZYNCameraContext* camera,
                                                      const ImageRecord* image);
/**
 * Whether the graph window exists.
 * @param gui the GUI context
 * @param shown receives 1 while the graph window exists, else 0
 * @return GuiOk; GuiInvalidArgument (3) when shown is null
 */
ZYN_GUI_API GuiResult zyncamguiGetGraphWindowState(GuiContext gui, uint32_t* shown);

/* Extension for hosts without Qt widgets (Qt hosts may use it too). */

/** A host's native top-level window: an X11 window id, or ZYN_GUI_NO_OWNER. */
typedef uint64_t GuiNativeWindow;
/** No owner window: the library's windows stand alone. */
#define ZYN_GUI_NO_OWNER ((GuiNativeWindow)0)

/**
 * The parent handle that stands for a host's native top-level window, for the exports that take a
 * parent. The library's windows made over it are transient for that window (the window manager keeps
 * them above it). The handle stays valid until the GUI context is destroyed; the same window gives the
 * same handle.
 * @param gui the GUI context
 * @param native an X11 window id on the display the library is on, or ZYN_GUI_NO_OWNER
 * @param parent receives the handle
 * @return GuiOk; GuiInvalidArgument (3) when parent is null; GuiInvalidWindow (7) when native names no
 *         window (every id but ZYN_GUI_NO_OWNER where the platform has no window ids, e.g. offscreen);
 *         GuiFailed (1) when there is no place for windows (no display and no offscreen platform)
 */
ZYN_GUI_API GuiResult zyncamguiAttachNativeWindow(GuiContext gui, GuiNativeWindow native,
                                                  GuiWindowHandle* parent);
/**
 * Ends the modal dialog that gui runs (camera selection or version information) as if it had been
 * closed with dialogResult. Any thread may call it while the library runs its own user-interface
 * thread; a Qt host calls it from its own thread (a timer, say).
 * @param gui the GUI context
 * @param dialogResult the result the dialog's export reports (1: OK, 2: Cancel)
 * @return GuiOk; GuiFailed (1) when no modal dialog of gui runs, or when a Qt host calls from another
 *         thread than its own
 */
ZYN_GUI_API GuiResult zyncamguiEndModal(GuiContext gui, intptr_t dialogResult);

/** @} */

#ifdef __cplusplus
}
#endif

ZYN_STATIC_ASSERT(sizeof(GuiResult) == 4, "GUI results are 32-bit");
ZYN_STATIC_ASSERT(sizeof(intptr_t) == sizeof(void*), "pointer-sized dialog result");

#endif /* ZYN_VISTREL_GUI_H */
