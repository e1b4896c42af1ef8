"""Streams and frames. A frame's ``array`` is a numpy view over the core's image buffer: no copy.

The buffer stays the frame's for as long as the frame or any array made from it is referenced;
when the last of them goes (or at :meth:`Frame.release`), it goes back to the stream. A frame kept
after its stream stopped stays valid: the next start allocates new buffers and leaves it alone.
"""
from __future__ import annotations

import ctypes
import time
from typing import TYPE_CHECKING, Iterator, Optional

import numpy as np

from . import _lib
from .errors import FrameReleased, check, error_class, invalid
from .tables import PixelFormat, pixel_format

if TYPE_CHECKING:
    from .camera import Camera, _Handle

# File times count 100 ns from 1601-01-01; Unix time from 1970-01-01.
_UNIX_EPOCH_FILETIME = 116444736000000000
# A wait for a frame is cut into slices so that Ctrl+C (or another signal) is seen within one.
_WAIT_SLICE_MS = 100
_TILE_CODES = {0x52474742: "RGGB", 0x47524247: "GRBG", 0x47425247: "GBRG", 0x42474752: "BGGR"}
_BAYER_TILE_MAPPING = 0x1040
_ROM_BAYER_OFFSET = 0xFF100484


class _Lease:
    """One grabbed buffer. Releasing it hands the buffer back; it is released once, when the last
    frame or array that refers to it goes, or explicitly."""

    __slots__ = ("handle", "record", "ctx", "__weakref__")

    def __init__(self, handle: "_Handle", record: _lib.ImageRecord):
        self.handle = handle
        self.record = record
        self.ctx = handle.lease_taken()

    def release(self) -> None:
        # Taking ctx away is one step under the interpreter lock: of two threads, one releases.
        ctx, self.ctx = self.ctx, None
        if ctx is None:
            return
        try:
            _lib.sdk().vistrelReleaseImage(ctx, ctypes.byref(self.record))
        finally:
            self.handle.lease_returned()

    def __del__(self) -> None:
        try:
            self.release()
        except Exception:  # interpreter shutdown: nothing left to hand it to
            pass


class _View:
    """What numpy makes a frame's array from: the buffer's address and layout (the stream's interface
    of that buffer), and the lease, which the array keeps (as its base) for as long as it or a view of
    it lives."""

    __slots__ = ("__array_interface__", "lease")

    def __init__(self, lease: _Lease, interface: dict):
        self.lease = lease
        self.__array_interface__ = interface


def _layout(fmt: Optional[PixelFormat], rows: int, columns: int, row_bytes: int) -> dict:
    """A frame's samples as numpy's array interface describes them (without the address)."""
    if fmt is None or fmt.name in ("4:1:1YUV8", "Unlabelled"):
        shape, dtype, strides = (rows, row_bytes), np.dtype("u1"), (row_bytes, 1)
    else:
        dtype = np.dtype(fmt.dtype)
        if fmt.channels == 1:
            shape, strides = (rows, columns), (row_bytes, dtype.itemsize)
        else:
            shape = (rows, columns, fmt.channels)
            strides = (row_bytes, dtype.itemsize * fmt.channels, dtype.itemsize)
    return {"shape": shape, "typestr": dtype.str, "strides": strides, "version": 3}


class Frame:
    """One image of a stream.

    ``array``: the pixels as a numpy array over the stream's buffer (Mono8 and Raw8 as uint8 H x W,
    Mono16 and Raw16 as uint16 H x W, RGB8 as H x W x 3, BGRA as H x W x 4, 4:2:2 YUV as
    H x W x 2 (U Y / V Y), 4:1:1 YUV as the raw bytes of each row). ``number`` is the camera's
    sequence number, ``timestamp`` the capture time in seconds since 1970 (UTC), ``tile`` the Bayer
    tile order of raw formats ("RGGB", "GRBG", "GBRG" or "BGGR"; None otherwise).
    """

    __slots__ = ("_stream", "_lease", "_record", "_array")

    def __init__(self, stream: "Stream", lease: _Lease):
        self._stream = stream
        self._lease: Optional[_Lease] = lease
        self._record = lease.record  # the numbers stay readable after the release
        self._array: Optional[np.ndarray] = None

    rows = property(lambda self: self._record.rows, doc="image height, rows")
    columns = property(lambda self: self._record.columns, doc="image width, pixels")
    row_bytes = property(lambda self: self._record.rowIncrement, doc="bytes from one row to the next")
    pixel_format = property(lambda self: self._record.pixelFormat, doc="the PixelFormat code")
    number = property(lambda self: self._record.opaque1[0], doc="the camera's sequence number")
    bytes = property(lambda self: self._record.opaque1[3], doc="bytes delivered")

    @property
    def filetime(self) -> int:
        """The capture time in 100 ns units since 1601-01-01 (UTC)."""
        return self._record.opaque1[2] << 32 | self._record.opaque1[1]

    @property
    def timestamp(self) -> float:
        """The capture time in seconds since 1970-01-01 (UTC)."""
        return (self.filetime - _UNIX_EPOCH_FILETIME) / 1e7

    @property
    def format_name(self) -> str:
        fmt = pixel_format(self._record.pixelFormat)
        return fmt.name if fmt else f"0x{self._record.pixelFormat:x}"

    @property
    def tile(self) -> Optional[str]:
        return self._stream.tile if self.format_name.startswith("Raw") else None

    @property
    def held(self) -> bool:
        """True while the frame holds its buffer (until :meth:`release`)."""
        return self._lease is not None

    @property
    def array(self) -> np.ndarray:
        """The pixels, a view over the buffer (no copy). Raises :class:`FrameReleased` after
        :meth:`release`; an array taken before stays valid for as long as it is referenced."""
        if self._array is None:
            lease = self._lease
            if lease is None:
                raise FrameReleased("frame.array", "the frame was released: take frame.copy() while it is held")
            self._array = np.asarray(_View(lease, self._stream.interface(self._record)))
        return self._array

    def copy(self) -> np.ndarray:
        """The pixels in memory of their own."""
        return np.array(self.array, copy=True)

    def convert(self, to: str = "BGRA") -> np.ndarray:
        """The frame converted by the library (today to BGRA, H x W x 4 uint8) into a new array."""
        fmt = pixel_format(to)
        if fmt is None or fmt.name != "BGRA":
            raise invalid("frame.convert", f"'{to}' is no conversion target: the library converts to BGRA")
        lease = self._lease
        if lease is None:
            raise FrameReleased("frame.convert", "the frame was released")
        out = np.empty((self.rows, self.columns, 4), np.uint8)
        record = _lib.ImageRecord(rows=self.rows, columns=self.columns, rowIncrement=self.columns * 4,
                                  data=out.ctypes.data, pixelFormat=fmt.code)
        check("vistrelConvertImage", _lib.sdk().vistrelConvertImage(lease.handle.ctx, ctypes.byref(self._record),
                                                                     ctypes.byref(record)))
        return out

    def release(self) -> None:
        """Gives the frame's hold on its buffer up; the buffer goes back once no array of it is left."""
        self._array = None
        lease, self._lease = self._lease, None
        del lease  # the last reference hands the buffer back

    def record(self) -> _lib.ImageRecord:
        """The library's image record of the frame (for the C functions that take one)."""
        if self._lease is None:
            raise FrameReleased("frame.record", "the frame was released")
        return self._lease.record

    def __enter__(self) -> "Frame":
        return self

    def __exit__(self, *exc) -> None:
        self.release()

    def __repr__(self) -> str:
        return (f"<Frame {self.number} {self.columns}x{self.rows} {self.format_name}"
                f"{'' if self.held else ' released'}>")


class Stream:
    """The camera's stream: ``with cam.stream() as s:`` starts it and stops it at the end.

    ``lock_latest=False`` hands every frame in turn (lock-next); ``True`` hands the newest one.
    ``buffers`` is the number of image buffers (at least 4 for lock-latest).
    """

    def __init__(self, camera: "Camera", lock_latest: bool = False, buffers: int = 10,
                 timeout: float = 5.0):
        if not isinstance(buffers, int) or not 2 <= buffers <= 1024 or (lock_latest and buffers < 4):
            raise invalid("stream", f"buffers={buffers!r}: from {4 if lock_latest else 2} to 1024")
        self.camera = camera
        self.lock_latest = lock_latest
        self.buffers = buffers
        self.timeout = timeout
        self.running = False
        self.tile: Optional[str] = None
        # numpy's array interface of each ring buffer, made once per buffer, format and size: a frame's
        # array then costs one look-up, not a new description of its buffer each time.
        self._interfaces: dict = {}

    def interface(self, record: _lib.ImageRecord) -> dict:
        """The array interface (address and layout) of a record's buffer; numpy only reads it."""
        key = (record.data, record.pixelFormat, record.rows, record.columns, record.rowIncrement)
        found = self._interfaces.get(key)
        if found is None:
            layout = _layout(pixel_format(key[1]), key[2], key[3], key[4])
            found = self._interfaces[key] = dict(layout, data=(key[0], False))
        return found

    def start(self) -> "Stream":
        cam = self.camera
        ctx = cam._ctx()
        sdk = _lib.sdk()
        check("vistrelSetImageBufferCount", sdk.vistrelSetImageBufferCount(ctx, self.buffers))
        self._interfaces.clear()  # a start allocates new buffers
        self.tile = _tile_order(cam)
        if cam._custom_mode_active():
            mode = ctypes.c_uint32()
            settings = _lib.CustomImageSettings()
            check("vistrelGetCustomImageSettings",
                  sdk.vistrelGetCustomImageSettings(ctx, ctypes.byref(mode), ctypes.byref(settings)))
            start = sdk.vistrelStartCustomImageLockLatest if self.lock_latest else sdk.vistrelStartCustomImageLockNext
            check("stream start", start(ctx, mode.value, ctypes.byref(settings)))
        else:
            start = sdk.vistrelStartLockLatest if self.lock_latest else sdk.vistrelStartLockNext
            check("stream start", start(ctx))
        self.running = True
        cam._streams.add(self)
        return self

    def stop(self) -> None:
        """Stops the stream. Frames still held stay valid until they are released."""
        if not self.running:
            return
        self.running = False
        self.camera._streams.discard(self)
        code = _lib.sdk().vistrelStop(self.camera._ctx())
        if code not in (0, 21):
            check("vistrelStop", code)

    def grab(self, timeout: Optional[float] = None) -> Frame:
        """The next frame (lock-next) or the newest (lock-latest), waiting at most ``timeout`` seconds
        (the stream's own, 5 s, by default); raises :class:`Timeout` when none comes. The wait can be
        interrupted (Ctrl+C raises KeyboardInterrupt within a tenth of a second)."""
        if not self.running:
            raise error_class(21)("grab")
        handle = self.camera._handle
        ctx = self.camera._ctx()
        grab = _lib.sdk().vistrelGrabImage
        wait = self.timeout if timeout is None else timeout
        deadline = time.monotonic() + max(0.0, wait)
        record = _lib.ImageRecord()
        pointer = ctypes.byref(record)
        while True:
            left_ms = int((deadline - time.monotonic()) * 1000)
            code = grab(ctx, pointer, max(0, min(left_ms, _WAIT_SLICE_MS)))
            if code == 0:
                return Frame(self, _Lease(handle, record))
            if code != 29 or left_ms <= _WAIT_SLICE_MS:
                if code == 29:
                    raise error_class(29)("grab", f"no frame within {wait:g} s")
                check("grab", code)

    def __iter__(self) -> Iterator[Frame]:
        while self.running:
            yield self.grab()

    def __enter__(self) -> "Stream":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.stop()

    def __repr__(self) -> str:
        kind = "lock-latest" if self.lock_latest else "lock-next"
        return f"<Stream {kind}, {self.buffers} buffers, {'running' if self.running else 'stopped'}>"


def _tile_order(cam: "Camera") -> str:
    """The Bayer tile order as the core reads it: the tile register, else the maker's ROM entry."""
    for address in (_BAYER_TILE_MAPPING, _ROM_BAYER_OFFSET):
        value = ctypes.c_uint32()
        if _lib.sdk().vistrelReadRegister(cam._ctx(), address, ctypes.byref(value)) == 0 and value.value in _TILE_CODES:
            return _TILE_CODES[value.value]
    return "BGGR"
