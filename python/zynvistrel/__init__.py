"""zynvistrel: IIDC cameras on the IEEE-1394 bus from Python.

    import zynvistrel
    for c in zynvistrel.cameras():
        print(c)
    with zynvistrel.Camera(7100001) as cam:
        cam.brightness.value = 80
        cam.shutter.auto = True
        cam.mode = "640x480 Y8"
        with cam.stream() as s:
            frame = s.grab(timeout=1.0)
            print(frame.array.shape, frame.array.mean())

Cameras open by serial number (``Camera(7100001)``) or index (``Camera(index=0)``, in the order of
:func:`cameras`). Features, modes, Format 7, registers, frames as numpy arrays, bus events, the
settings and graph windows and the simulated bus (:mod:`zynvistrel.sim`) are described on their
classes. Every failure raises a subclass of :class:`Error` carrying the result code's number
(``code``), name and meaning. ``python3 -m zynvistrel list`` lists the bus.
"""
from __future__ import annotations

from . import errors, sim
from .camera import (BusEvent, BusEvents, Camera, CameraInfo, Feature, Format7, Format7Mode, Mode, PairFeature,
                     cameras)
from .errors import Error, FrameReleased, GuiError, Timeout
from .stream import Frame, Stream

__version__ = "1.0.0"

# The result codes' classes by name: zynvistrel.InvalidArgument, zynvistrel.NotSupported, ...
globals().update({cls.__name__: cls for cls in errors._BY_CODE.values()})
globals().update({cls.__name__: cls for cls in errors._GUI_BY_CODE.values()})


def open(serial: int | None = None, index: int | None = None) -> Camera:  # noqa: A001 (the package's own)
    """A camera by serial number, or by index when ``index`` is given."""
    return Camera(serial=serial, index=index)


def bus_load_error() -> str:
    """Why the configured bus could not be loaded (empty when it was)."""
    from . import _lib
    import ctypes
    text = ctypes.create_string_buffer(1024)
    _lib.sdk().vistrelGetBusLoadError(text, len(text))
    return text.value.decode("utf-8", "replace")


__all__ = ["BusEvent", "BusEvents", "Camera", "CameraInfo", "Error", "Feature", "Format7", "Format7Mode",
           "Frame", "FrameReleased", "GuiError", "Mode", "PairFeature", "Stream", "Timeout", "bus_load_error",
           "cameras", "errors", "open", "sim"] + [cls.__name__ for cls in errors._BY_CODE.values()]
