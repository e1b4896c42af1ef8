"""The two shared libraries, their records and the signatures of the functions this package calls.

Every call goes through ctypes, which lets go of the interpreter lock for as long as the call runs:
a grab that waits for a frame, a register transfer or a GUI call that waits for its window thread
never stops the program's other Python threads.
"""
from __future__ import annotations

import ctypes
import os
import threading
from typing import Optional

TEXT_SIZE = 512
PROPERTY_COUNT = 26
CUSTOM_MODE_COUNT = 8
CUSTOM_MODE_NONE = 0xFFFFFFFF
VIDEO_MODE_CUSTOM = 10100
FRAME_RATE_CUSTOM = 9
FRAME_RATE_CURRENT = 10

c_bool_p = ctypes.POINTER(ctypes.c_bool)
c_u32_p = ctypes.POINTER(ctypes.c_uint32)
c_float_p = ctypes.POINTER(ctypes.c_float)


class CameraInfo(ctypes.Structure):
    _fields_ = [
        ("serialNumber", ctypes.c_uint32),
        ("isColor", ctypes.c_bool),
        ("cameraType", ctypes.c_int32),
        ("modelName", ctypes.c_char * TEXT_SIZE),
        ("sensorDescription", ctypes.c_char * TEXT_SIZE),
        ("sensorResolution", ctypes.c_char * TEXT_SIZE),
        ("vendorName", ctypes.c_char * TEXT_SIZE),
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
        ("data", ctypes.c_void_p),
        ("opaqueFlag", ctypes.c_uint8),
        ("pixelFormat", ctypes.c_uint32),
    ]


class CustomImageSettings(ctypes.Structure):
    _fields_ = [
        ("left", ctypes.c_uint32),
        ("top", ctypes.c_uint32),
        ("width", ctypes.c_uint32),
        ("height", ctypes.c_uint32),
        ("bytesPerPacket", ctypes.c_uint32),
        ("percent", ctypes.c_float),
        ("pixelFormat", ctypes.c_uint32),
    ]


class CustomImageInfo(ctypes.Structure):
    _fields_ = [
        ("available", ctypes.c_bool),
        ("maxWidth", ctypes.c_uint32),
        ("maxHeight", ctypes.c_uint32),
        ("unitWidth", ctypes.c_uint32),
        ("unitHeight", ctypes.c_uint32),
        ("positionUnitWidth", ctypes.c_uint32),
        ("positionUnitHeight", ctypes.c_uint32),
        ("pixelFormats", ctypes.c_uint32),
    ]


assert ctypes.sizeof(CameraInfo) == 2084 and ctypes.sizeof(ImageRecord) == 56
assert ctypes.sizeof(CustomImageSettings) == 28 and ctypes.sizeof(CustomImageInfo) == 32

BusCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_int32, ctypes.c_uint32)

_p, _u32, _bool, _f = ctypes.c_void_p, ctypes.c_uint32, ctypes.c_bool, ctypes.c_float
_SDK = {
    "vistrelCreateContextOfKind": [ctypes.POINTER(_p), _u32],
    "vistrelDestroyContext": [_p],
    "vistrelEnumerateCameras": [ctypes.POINTER(CameraInfo), c_u32_p],
    "vistrelInitialize": [_p, _u32],
    "vistrelInitializeFromSerialNumber": [_p, _u32],
    "vistrelGetCameraInfo": [_p, ctypes.POINTER(CameraInfo)],
    "vistrelSetImageBufferCount": [_p, _u32],
    "vistrelStartLockNext": [_p],
    "vistrelStartLockLatest": [_p],
    "vistrelStop": [_p],
    "vistrelGrabImage": [_p, ctypes.POINTER(ImageRecord), _u32],
    "vistrelReleaseImage": [_p, ctypes.POINTER(ImageRecord)],
    "vistrelConvertImage": [_p, ctypes.POINTER(ImageRecord), ctypes.POINTER(ImageRecord)],
    "vistrelReadRegister": [_p, _u32, c_u32_p],
    "vistrelWriteRegister": [_p, _u32, _u32, _bool],
    "vistrelReadRegisterBlock": [_p, _u32, ctypes.c_uint16, c_u32_p, _u32],
    "vistrelQueryProperty": [_p, _u32] + [c_bool_p] * 6 + [c_u32_p] * 3,
    "vistrelQueryPropertyAbs": [_p, _u32, c_bool_p, c_float_p, c_float_p, ctypes.POINTER(ctypes.c_char_p),
                                ctypes.POINTER(ctypes.c_char_p)],
    "vistrelGetProperty": [_p, _u32, c_bool_p, c_bool_p, c_bool_p, c_u32_p, c_u32_p],
    "vistrelGetPropertyAbs": [_p, _u32, c_float_p],
    "vistrelSetProperty": [_p, _u32, _bool, _bool, _bool, _u32, _u32, _bool],
    "vistrelSetPropertyAbs": [_p, _u32, _f, _bool],
    "vistrelIsVideoModeSupported": [_p, _u32, _u32, c_bool_p, _bool],
    "vistrelGetVideoModeAndFrameRate": [_p, c_u32_p, c_u32_p],
    "vistrelSetVideoModeAndFrameRate": [_p, _u32, _u32],
    "vistrelGetCustomImageInfo": [_p, _u32, ctypes.POINTER(CustomImageInfo)],
    "vistrelSetCustomImageSettings": [_p, _u32, ctypes.POINTER(CustomImageSettings)],
    "vistrelGetCustomImageSettings": [_p, c_u32_p, ctypes.POINTER(CustomImageSettings)],
    "vistrelQueryCustomImage": [_p, _u32, ctypes.POINTER(CustomImageSettings), _u32 * 3],
    "vistrelStartCustomImageLockNext": [_p, _u32, ctypes.POINTER(CustomImageSettings)],
    "vistrelStartCustomImageLockLatest": [_p, _u32, ctypes.POINTER(CustomImageSettings)],
    "vistrelRegisterBusCallback": [_p, BusCallback, _p],
    "vistrelUnregisterBusCallback": [_p, BusCallback],
    "vistrelGetBusLoadError": [ctypes.c_char_p, _u32],
}
_GUI = {
    "zyncamguiCreateContext": [ctypes.POINTER(_p)],
    "zyncamguiDestroyContext": [_p],
    "zyncamguiAttachNativeWindow": [_p, ctypes.c_uint64, ctypes.POINTER(_p)],
    "zyncamguiCreateSettingsDialog": [_p, ctypes.c_ssize_t, _p],
    "zyncamguiToggleSettingsWindowState": [_p, _p],
    "zyncamguiGetSettingsWindowState": [_p, c_u32_p],
    "zyncamguiCreateGraphWindow": [_p],
    "zyncamguiToggleGraphWindowState": [_p, _p],
    "zyncamguiGetGraphWindowState": [_p, c_u32_p],
    "zyncamguiUpdateGraphWindowImage": [_p, _p, ctypes.POINTER(ImageRecord)],
}


def _directories() -> list:
    """Where the libraries are looked for before the system's loader path: $ZYN_LIB_DIR (folders
    separated by ':'), then the folder an installation recorded in _paths.py."""
    dirs = [d for d in os.environ.get("ZYN_LIB_DIR", "").split(os.pathsep) if d]
    try:
        from . import _paths  # written by the installation
        dirs += [d for d in getattr(_paths, "LIBRARY_DIRS", []) if d]
    except ImportError:
        pass
    return dirs


def _load(name: str) -> ctypes.CDLL:
    for directory in _directories():
        path = os.path.join(directory, name)
        if os.path.exists(path):
            return ctypes.CDLL(path)
    return ctypes.CDLL(name)


def _declare(lib: ctypes.CDLL, signatures: dict, optional: tuple = ()) -> None:
    for name, args in signatures.items():
        try:
            function = getattr(lib, name)
        except AttributeError:
            if name in optional:
                continue
            raise
        function.argtypes = args
        function.restype = ctypes.c_uint32


_lock = threading.Lock()
_sdk: Optional[ctypes.CDLL] = None
_gui: Optional[ctypes.CDLL] = None


def sdk() -> ctypes.CDLL:
    """The camera SDK, loaded on first use."""
    global _sdk
    if _sdk is not None:
        return _sdk
    with _lock:
        if _sdk is None:
            lib = _load("libzynvistrel.so.1")
            _declare(lib, _SDK)
            _sdk = lib
        return _sdk


def gui() -> ctypes.CDLL:
    """The GUI library, loaded on first use (after the SDK it works on)."""
    global _gui
    if _gui is not None:
        return _gui
    sdk()
    with _lock:
        if _gui is None:
            lib = _load("libzynvistrelgui.so.1")
            _declare(lib, _GUI)
            _gui = lib
        return _gui


def library_path(lib: ctypes.CDLL) -> str:
    """The file a loaded library came from."""
    return lib._name
