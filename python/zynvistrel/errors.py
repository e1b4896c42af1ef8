"""Errors: every failing call raises a subclass of :class:`Error` named after its result code."""
from __future__ import annotations

from typing import Dict, Optional, Type

# code: (name, meaning), the words zyncam uses for the same codes.
RESULTS: Dict[int, tuple] = {
    2: ("AlreadyStarted", "the camera's stream runs; refused while it runs"),
    5: ("BusTransferFailed", "a block transfer, or a register write during the stream start, failed"),
    8: ("Failed", "a register access or driver request failed, no camera, or an inconsistent state"),
    9: ("InvalidArgument", "an index or value out of range, or an unknown property"),
    12: ("TransferFailed", "an image transfer could not be submitted or waited for"),
    13: ("DeviceRefused", "the driver or the device refused the request"),
    14: ("IsoStopFailed", "stopping the isochronous stream failed"),
    15: ("OutOfMemory", "the image buffers do not fit or could not be allocated"),
    19: ("NotSupported", "the camera lacks the feature"),
    20: ("NotInitialized", "no camera is bound"),
    21: ("NotStarted", "the stream is not started"),
    22: ("NoResources", "the driver is out of resources, or the mode has no frame size"),
    23: ("WrongCamera", "the camera does not suit the request, or the driver refused to stream"),
    24: ("UnknownMode", "the video mode, frame rate or pixel format is unknown or not offered"),
    25: ("CustomImageRejected", "the camera flagged the custom image values as invalid"),
    28: ("TransferUnsupported", "the driver does not support the buffer request"),
    29: ("TransferTimeout", "the wait timed out"),
    31: ("BufferTooSmall", "the array is too small for every camera"),
}

GUI_RESULTS: Dict[int, tuple] = {
    1: ("GuiFailed", "a window could not be created or destroyed, or the property manager not bound"),
    2: ("GuiDialogFailed", "a modal dialog could not be run, or the graph window could not be created"),
    3: ("GuiInvalidArgument", "a required pointer or handle argument is null"),
    4: ("GuiInvalidContext", "the GUI context handle names no live context"),
    5: ("GuiOutOfMemory", "the GUI context could not be allocated"),
    6: ("GuiCameraError", "the camera identity could not be read, or the selection dialog failed"),
    7: ("GuiInvalidWindow", "a window handle or native window id names no window"),
}


class Error(Exception):
    """A failed call. ``code`` is the result's number, ``name`` its name and ``meaning`` what it says;
    ``what`` names the operation that failed."""

    code: int = -1
    name: str = "Error"
    meaning: str = "the call failed"

    def __init__(self, what: str, detail: Optional[str] = None, code: Optional[int] = None):
        if code is not None:
            self.code = code
        self.what = what
        self.detail = detail
        text = f"{what}: {detail}" if detail else f"{what} failed: {self.name} ({self.meaning}), code {self.code}"
        super().__init__(text)


class GuiError(Error):
    """A failed call of the GUI library (its own result codes)."""


class FrameReleased(Error):
    """The frame's buffer went back to the stream: its pixels are gone (copy them while it is held)."""

    name, meaning = "FrameReleased", "the frame's buffer was handed back to the stream"


class Timeout(Error, TimeoutError):
    """Nothing came in time (result code 29, TransferTimeout). Also a :class:`TimeoutError`."""


def _make(codes: Dict[int, tuple], base: Type[Error]) -> Dict[int, Type[Error]]:
    classes: Dict[int, Type[Error]] = {}
    for code, (name, meaning) in codes.items():
        bases: tuple = (base,)
        if code == 29:
            bases = (Timeout,)
        elif code == 9:
            bases = (base, ValueError)
        cls = type(name, bases, {"code": code, "name": name, "meaning": meaning,
                                 "__doc__": f"Result code {code}, {name}: {meaning}."})
        cls.__module__ = __name__
        classes[code] = cls
    return classes


_BY_CODE = _make(RESULTS, Error)
_GUI_BY_CODE = _make(GUI_RESULTS, GuiError)
globals().update({cls.__name__: cls for cls in list(_BY_CODE.values()) + list(_GUI_BY_CODE.values())})


def error_class(code: int, gui: bool = False) -> Type[Error]:
    """The class raised for a result code (an unknown one gets a class of its own on the fly)."""
    table = _GUI_BY_CODE if gui else _BY_CODE
    if code not in table:
        return type(f"Code{code}", (GuiError if gui else Error,),
                    {"code": code, "name": f"Code{code}", "meaning": "a code the library does not document"})
    return table[code]


def check(what: str, code: int) -> None:
    """Raises the code's error unless it is 0."""
    if code:
        raise error_class(code)(what)


def check_gui(what: str, code: int) -> None:
    if code:
        raise error_class(code, gui=True)(what)


def invalid(what: str, detail: str) -> Error:
    """A value refused before it reaches the camera: the InvalidArgument error, with the reason."""
    return _BY_CODE[9](what, detail)
