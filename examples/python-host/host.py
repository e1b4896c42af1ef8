#!/usr/bin/env python3
"""A Python host of the camera SDK and the camera-configuration GUI library, with ctypes only.

    host.py [--seconds N] [--modal-seconds M] [--window XID] [--lib-dir DIR]

It binds the first camera on the bus, runs the camera selection dialog (closed after M seconds as if
the user had pressed Cancel), opens the settings window and the graph window, feeds the graph window
with live frames for N seconds and closes everything again. The GUI library runs its windows on a
thread of its own, so the script needs no event loop and no bindings: each call waits for its
result. Frames arrive as numpy arrays where numpy is installed.

The libraries are looked up in --lib-dir, then in the folders $ZYN_LIB_DIR lists (separated by ':'),
then where the system keeps them.
Ctrl+C closes the dialog or the windows and ends the run cleanly.
"""
import argparse
import ctypes
import os
import sys
import threading
import time

try:
    import numpy
except ImportError:
    numpy = None

VISTREL_CAMERA_TEXT_SIZE = 512
GUI_OK = 0
GUI_NO_OWNER = 0
DIALOG_CANCEL = 2


class CameraInfo(ctypes.Structure):
    _fields_ = [
        ("serialNumber", ctypes.c_uint32),
        ("isColor", ctypes.c_bool),
        ("cameraType", ctypes.c_int32),
        ("modelName", ctypes.c_char * VISTREL_CAMERA_TEXT_SIZE),
        ("sensorDescription", ctypes.c_char * VISTREL_CAMERA_TEXT_SIZE),
        ("sensorResolution", ctypes.c_char * VISTREL_CAMERA_TEXT_SIZE),
        ("vendorName", ctypes.c_char * VISTREL_CAMERA_TEXT_SIZE),
        ("dcamVersion", ctypes.c_uint32),
        ("busIndex", ctypes.c_int32),
        ("nodeNumber", ctypes.c_uint32),
        ("maximumSpeed", ctypes.c_uint32),
        ("asynchronousSpeed", ctypes.c_uint32),
        ("isochronousSpeed", ctypes.c_uint32),
    ]


class ImageRecord(ctypes.Structure):
    _fields_ = [
        ("rows", ctypes.c_int32),
        ("columns", ctypes.c_int32),
        ("rowIncrement", ctypes.c_int32),
        ("opaque0", ctypes.c_uint32),
        ("opaque1", ctypes.c_uint32 * 5),
        ("data", ctypes.POINTER(ctypes.c_uint8)),
        ("opaqueFlag", ctypes.c_uint8),
        ("pixelFormat", ctypes.c_uint32),
    ]


assert ctypes.sizeof(CameraInfo) == 2084 and ctypes.sizeof(ImageRecord) == 56


def load(name, lib_dir):
    dirs = [lib_dir] + os.environ.get("ZYN_LIB_DIR", "").split(os.pathsep)
    for directory in filter(None, dirs):
        path = os.path.join(directory, name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
    return ctypes.CDLL(name)


def declare(lib, signatures):
    for name, args in signatures.items():
        function = getattr(lib, name)
        function.argtypes = args
        function.restype = ctypes.c_uint32


def bind(lib_dir):
    sdk = load("libzynvistrel.so.1", lib_dir)
    gui = load("libzynvistrelgui.so.1", lib_dir)
    p, u32 = ctypes.c_void_p, ctypes.c_uint32
    declare(sdk, {
        "vistrelCreateContext": [ctypes.POINTER(p)],
        "vistrelDestroyContext": [p],
        "vistrelEnumerateCameras": [ctypes.POINTER(CameraInfo), ctypes.POINTER(u32)],
        "vistrelInitialize": [p, u32],
        "vistrelStartLockNext": [p],
        "vistrelStop": [p],
        "vistrelGrabImage": [p, ctypes.POINTER(ImageRecord), u32],
        "vistrelReleaseImage": [p, ctypes.POINTER(ImageRecord)],
    })
    declare(gui, {
        "zyncamguiCreateContext": [ctypes.POINTER(p)],
        "zyncamguiDestroyContext": [p],
        "zyncamguiAttachNativeWindow": [p, ctypes.c_uint64, ctypes.POINTER(p)],
        "zyncamguiShowCameraSelectionModal": [p, p, ctypes.POINTER(u32), ctypes.POINTER(ctypes.c_ssize_t)],
        "zyncamguiEndModal": [p, ctypes.c_ssize_t],
        "zyncamguiCreateSettingsDialog": [p, ctypes.c_ssize_t, p],
        "zyncamguiToggleSettingsWindowState": [p, p],
        "zyncamguiGetSettingsWindowState": [p, ctypes.POINTER(u32)],
        "zyncamguiCreateGraphWindow": [p],
        "zyncamguiToggleGraphWindowState": [p, p],
        "zyncamguiGetGraphWindowState": [p, ctypes.POINTER(u32)],
        "zyncamguiUpdateGraphWindowImage": [p, p, ctypes.POINTER(ImageRecord)],
    })
    return sdk, gui


class Failure(Exception):
    pass


def check(what, code):
    if code != GUI_OK:
        raise Failure(f"{what}: {code}")


def shown(state, gui):
    value = ctypes.c_uint32(7)
    check("window state", state(gui, ctypes.byref(value)))
    return value.value


def as_array(image):
    """The frame's bytes, rows x rowIncrement, as a numpy array (a copy: the buffer goes back)."""
    size = image.rows * image.rowIncrement
    raw = ctypes.string_at(image.data, size)
    return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(image.rows, image.rowIncrement)


def run_modal(gui, sdk_gui, camera, modal_seconds, interrupted):
    """The selection dialog on a worker thread: the main thread stays free for Ctrl+C."""
    serial, result, code, done = ctypes.c_uint32(0), ctypes.c_ssize_t(0), [], threading.Event()

    def show():
        code.append(sdk_gui.zyncamguiShowCameraSelectionModal(gui, camera, ctypes.byref(serial),
                                                              ctypes.byref(result)))
        done.set()

    worker = threading.Thread(target=show)
    worker.start()
    try:
        print("selection dialog: open", flush=True)
    except KeyboardInterrupt:
        interrupted.set()
    deadline = time.monotonic() + modal_seconds
    while not done.is_set():
        try:
            done.wait(0.05)
        except KeyboardInterrupt:
            interrupted.set()
        if interrupted.is_set() or time.monotonic() >= deadline:
            sdk_gui.zyncamguiEndModal(gui, DIALOG_CANCEL)  # 1 until the dialog runs
    worker.join()
    check("zyncamguiShowCameraSelectionModal", code[0])
    return result.value, serial.value


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=3)
    parser.add_argument("--modal-seconds", type=float, default=2)
    parser.add_argument("--window", type=lambda s: int(s, 0), default=GUI_NO_OWNER)
    parser.add_argument("--lib-dir")
    args = parser.parse_args()
    sdk, lib = bind(args.lib_dir)
    interrupted = threading.Event()

    camera, gui = ctypes.c_void_p(), ctypes.c_void_p()
    check("vistrelCreateContext", sdk.vistrelCreateContext(ctypes.byref(camera)))
    try:
        cameras = (CameraInfo * 16)()
        count = ctypes.c_uint32(16)
        check("vistrelEnumerateCameras", sdk.vistrelEnumerateCameras(cameras, ctypes.byref(count)))
        print(f"{count.value} camera(s)")
        for i in range(count.value):
            c = cameras[i]
            print(f"  {i}: {c.vendorName.decode()} {c.modelName.decode()}, serial {c.serialNumber}")
        if count.value == 0:
            raise Failure("no camera")
        check("vistrelInitialize", sdk.vistrelInitialize(camera, 0))
        check("zyncamguiCreateContext", lib.zyncamguiCreateContext(ctypes.byref(gui)))
        try:
            parent = ctypes.c_void_p()
            check(f"zyncamguiAttachNativeWindow({args.window:#x})",
                  lib.zyncamguiAttachNativeWindow(gui, args.window, ctypes.byref(parent)))
            result, serial = run_modal(gui, lib, camera, args.modal_seconds, interrupted)
            print(f"selection dialog: closed, result {result}, serial {serial}")
            if not interrupted.is_set():
                show_windows(sdk, lib, gui, camera, parent, args.seconds, interrupted)
            if interrupted.is_set():
                print("interrupted")
        finally:
            check("zyncamguiDestroyContext", lib.zyncamguiDestroyContext(gui))
    except Failure as failure:
        print(f"python-host: {failure}", file=sys.stderr)
        return 1
    finally:
        sdk.vistrelDestroyContext(camera)
        print("closed")
    return 0


def show_windows(sdk, lib, gui, camera, parent, seconds, interrupted):
    check("zyncamguiCreateSettingsDialog", lib.zyncamguiCreateSettingsDialog(gui, 0, camera))
    check("zyncamguiToggleSettingsWindowState", lib.zyncamguiToggleSettingsWindowState(gui, parent))
    print(f"settings window: {'open' if shown(lib.zyncamguiGetSettingsWindowState, gui) else 'closed'}")
    check("zyncamguiCreateGraphWindow", lib.zyncamguiCreateGraphWindow(gui))
    check("zyncamguiToggleGraphWindowState", lib.zyncamguiToggleGraphWindowState(gui, parent))
    print(f"graph window: {'open' if shown(lib.zyncamguiGetGraphWindowState, gui) else 'closed'}", flush=True)

    check("vistrelStartLockNext", sdk.vistrelStartLockNext(camera))
    frames, mean = 0, None
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end and not interrupted.is_set():
            image = ImageRecord()
            if sdk.vistrelGrabImage(camera, ctypes.byref(image), 1000) != GUI_OK:
                continue
            if lib.zyncamguiUpdateGraphWindowImage(gui, camera, ctypes.byref(image)) == GUI_OK:
                frames += 1
            if numpy is not None:
                mean = float(as_array(image).mean())
            sdk.vistrelReleaseImage(camera, ctypes.byref(image))
    except KeyboardInterrupt:
        interrupted.set()
    sdk.vistrelStop(camera)
    print(f"frames: {frames} delivered to the graph window"
          + (f", last frame's mean byte {mean:.1f} (numpy)" if mean is not None else ""))
    if frames == 0:
        raise Failure("no frame")

    if shown(lib.zyncamguiGetSettingsWindowState, gui):
        check("closing the settings window", lib.zyncamguiToggleSettingsWindowState(gui, None))
    if shown(lib.zyncamguiGetGraphWindowState, gui):
        check("closing the graph window", lib.zyncamguiToggleGraphWindowState(gui, parent))
    print(f"settings window: {'open' if shown(lib.zyncamguiGetSettingsWindowState, gui) else 'closed'}")
    print(f"graph window: {'open' if shown(lib.zyncamguiGetGraphWindowState, gui) else 'closed'}")


if __name__ == "__main__":
    sys.exit(main())
