"""Cameras: listing, opening, features, video modes, Format 7, registers and bus events."""
from __future__ import annotations

import ctypes
import queue
import threading
from typing import Callable, Dict, Iterator, List, NamedTuple, Optional, Tuple, Union

from . import _lib
from .errors import Error, check, error_class, invalid
from .stream import Stream
from .tables import (FIXED_MODES, PAIRS, PROPERTIES, RATES, SPECIAL, ModeRecord, attribute, fixed_mode,
                     pixel_format, property_id, PIXEL_FORMATS)

_ANY_CAMERA = 99  # a context kind outside 0..2 accepts every camera
_SPEEDS = {1: "S100", 2: "S200", 4: "S400", 8: "S800", 16: "S1600", 32: "S3200"}
_BUS_INFO_GUID = 0xF000040C  # quadlets 3 and 4 of the bus information block
_CSR_HIGH = 0xFFFF
_ISO_ENABLE = 0x614


class CameraInfo(NamedTuple):
    """One camera of the bus, as :func:`cameras` lists it."""
    index: int
    serial: int
    guid: Optional[int]
    vendor: str
    model: str
    color: bool
    speed: str
    node: int
    bus: int
    camera_type: int
    iidc: int
    sensor: str
    resolution: str

    def __str__(self) -> str:
        guid = f"{self.guid:016x}" if self.guid is not None else "-"
        return (f"{self.index}: {self.serial} {self.vendor} {self.model} ({'colour' if self.color else 'mono'}, "
                f"{self.speed}, node {self.node}, GUID {guid})")


def _text(raw: bytes) -> str:
    return raw.decode("utf-8", "replace")


def _info(index: int, c: _lib.CameraInfo, guid: Optional[int]) -> CameraInfo:
    return CameraInfo(index, c.serialNumber, guid, _text(c.vendorName), _text(c.modelName), bool(c.isColor),
                      _SPEEDS.get(c.maximumSpeed, str(c.maximumSpeed)), c.nodeNumber, c.busIndex, c.cameraType,
                      c.dcamVersion, _text(c.sensorDescription), _text(c.sensorResolution))


def _records() -> List[_lib.CameraInfo]:
    sdk = _lib.sdk()
    room = 16
    while True:
        array = (_lib.CameraInfo * room)()
        count = ctypes.c_uint32(room)
        code = sdk.vistrelEnumerateCameras(array, ctypes.byref(count))
        if code == 31 and count.value > room:
            room = count.value
            continue
        if code == 8 and count.value == 0:
            return []  # no camera on the bus
        check("vistrelEnumerateCameras", code)
        return list(array[: count.value])


def _read_guid(ctx: ctypes.c_void_p) -> Optional[int]:
    quadlets = (ctypes.c_uint32 * 2)()
    if _lib.sdk().vistrelReadRegisterBlock(ctx, _BUS_INFO_GUID, _CSR_HIGH, quadlets, 2) != 0:
        return None
    return quadlets[0] << 32 | quadlets[1]


def cameras() -> List[CameraInfo]:
    """The cameras on the bus, in the order :class:`Camera` indexes them."""
    out = []
    for i, c in enumerate(_records()):
        guid = None
        handle = _Handle()
        try:
            if _lib.sdk().vistrelInitializeFromSerialNumber(handle.ctx, c.serialNumber) == 0:
                guid = _read_guid(handle.ctx)
        finally:
            handle.close()
        out.append(_info(i, c, guid))
    return out


class _Handle:
    """A camera context. It is destroyed when closed and no frame still holds one of its buffers."""

    def __init__(self) -> None:
        ctx = ctypes.c_void_p()
        check("vistrelCreateContextOfKind", _lib.sdk().vistrelCreateContextOfKind(ctypes.byref(ctx), _ANY_CAMERA))
        self.ctx = ctx
        self._lock = threading.Lock()
        self._leases = 0
        self._closing = False
        self._destroyed = False

    def lease_taken(self) -> ctypes.c_void_p:
        """Counts a frame's hold on a buffer; the context it releases the buffer through."""
        with self._lock:
            self._leases += 1
        return self.ctx

    def lease_returned(self) -> None:
        with self._lock:
            self._leases -= 1
            last = self._closing and self._leases == 0
        if last:
            self._destroy()

    def close(self) -> None:
        with self._lock:
            self._closing = True
            now = self._leases == 0
        if now:
            self._destroy()

    def _destroy(self) -> None:
        with self._lock:
            if self._destroyed:
                return
            self._destroyed = True
        _lib.sdk().vistrelDestroyContext(self.ctx)

    def __del__(self) -> None:
        try:
            self.close()
        except Exception:
            pass


class Range(NamedTuple):
    min: float
    max: float


class Feature:
    """One camera property: ``value``, ``auto``, ``on``, ``one_push()``, ``absolute`` (in ``unit``)."""

    def __init__(self, camera: "Camera", pid: int):
        self._camera = camera
        self.id = pid
        self.name = PROPERTIES[pid]

    def _query(self) -> Tuple[bool, ...]:
        b = [ctypes.c_bool() for _ in range(6)]
        u = [ctypes.c_uint32() for _ in range(3)]
        check(f"{self.name}: query", _lib.sdk().vistrelQueryProperty(
            self._camera._ctx(), self.id, *[ctypes.byref(x) for x in b], *[ctypes.byref(x) for x in u]))
        return tuple(x.value for x in b) + tuple(self._signed(x.value) for x in u)

    def _signed(self, v: int) -> int:
        return v - (1 << 32) if self.id in SPECIAL and v >= 1 << 31 else v

    def _state(self) -> Tuple[bool, bool, bool, int, int]:
        b = [ctypes.c_bool() for _ in range(3)]
        u = [ctypes.c_uint32() for _ in range(2)]
        check(f"{self.name}: read", _lib.sdk().vistrelGetProperty(
            self._camera._ctx(), self.id, *[ctypes.byref(x) for x in b], *[ctypes.byref(x) for x in u]))
        return b[0].value, b[1].value, b[2].value, self._signed(u[0].value), self._signed(u[1].value)

    def _set(self, one_push: bool, on: bool, auto: bool, a: int, b: int) -> None:
        check(f"{self.name}: write", _lib.sdk().vistrelSetProperty(
            self._camera._ctx(), self.id, one_push, on, auto, a & 0xFFFFFFFF, b & 0xFFFFFFFF, False))

    @property
    def present(self) -> bool:
        """True when the camera has this property."""
        return self._query()[0]

    @property
    def offers(self) -> Dict[str, bool]:
        """What the camera offers: manual, auto, on/off, one-push and read-out."""
        present, one_push, read_out, on_off, auto, manual = self._query()[:6]
        return {"manual": manual, "auto": auto, "on_off": on_off, "one_push": one_push, "read_out": read_out}

    @property
    def range(self) -> Range:
        """The smallest and largest value."""
        q = self._query()
        return Range(q[6], q[7])

    @property
    def default(self) -> int:
        return self._query()[8]

    def _check_value(self, v: int) -> None:
        q = self._query()
        if not q[0]:
            raise error_class(19)(f"{self.name}", "the camera has no such property")
        if not isinstance(v, int) or isinstance(v, bool) or not q[6] <= v <= q[7]:
            raise invalid(f"{self.name}", f"{v!r} is outside its range, {q[6]} to {q[7]}")

    @property
    def value(self) -> int:
        return self._state()[3]

    @value.setter
    def value(self, v: int) -> None:
        """Sets the value; the property turns manual, its on/off switch stays as it is."""
        self._check_value(v)
        _, on, _, _, b = self._state()
        self._set(False, on, False, v, b)

    @property
    def auto(self) -> bool:
        return self._state()[2]

    @auto.setter
    def auto(self, flag: bool) -> None:
        _, on, _, a, b = self._state()
        self._set(False, on, bool(flag), a, b)

    @property
    def on(self) -> bool:
        return self._state()[1]

    @on.setter
    def on(self, flag: bool) -> None:
        _, _, auto, a, b = self._state()
        self._set(False, bool(flag), auto, a, b)

    @property
    def one_push_running(self) -> bool:
        return self._state()[0]

    def one_push(self) -> None:
        """Starts a one-push run: the camera sets the value once, then the flag clears."""
        _, on, _, a, b = self._state()
        self._set(True, on, False, a, b)

    def _abs_query(self) -> Tuple[bool, float, float, str, str]:
        has, lo, hi = ctypes.c_bool(), ctypes.c_float(), ctypes.c_float()
        name, abbr = ctypes.c_char_p(), ctypes.c_char_p()
        check(f"{self.name}: absolute query", _lib.sdk().vistrelQueryPropertyAbs(
            self._camera._ctx(), self.id, ctypes.byref(has), ctypes.byref(lo), ctypes.byref(hi),
            ctypes.byref(name), ctypes.byref(abbr)))
        return (has.value, lo.value, hi.value, (name.value or b"").decode(), (abbr.value or b"").decode())

    @property
    def has_absolute(self) -> bool:
        return self._abs_query()[0]

    @property
    def absolute_range(self) -> Range:
        q = self._abs_query()
        return Range(q[1], q[2])

    @property
    def unit(self) -> str:
        """The unit's abbreviation ("ms", "dB", ...)."""
        return self._abs_query()[4]

    @property
    def unit_name(self) -> str:
        return self._abs_query()[3]

    @property
    def absolute(self) -> float:
        """The value in its physical unit (:attr:`unit`)."""
        v = ctypes.c_float()
        check(f"{self.name}: absolute read", _lib.sdk().vistrelGetPropertyAbs(self._camera._ctx(), self.id,
                                                                           ctypes.byref(v)))
        return v.value

    @absolute.setter
    def absolute(self, v: float) -> None:
        has, lo, hi, _, abbr = self._abs_query()
        if not has:
            raise error_class(19)(f"{self.name}", "the property has no absolute value")
        if not lo <= float(v) <= hi:
            raise invalid(f"{self.name}", f"{v:g} {abbr} is outside its range, {lo:g} to {hi:g} {abbr}".strip())
        check(f"{self.name}: absolute write", _lib.sdk().vistrelSetPropertyAbs(self._camera._ctx(), self.id,
                                                                            float(v), False))

    def __repr__(self) -> str:
        try:
            return f"<{self.name} {self.value}{' auto' if self.auto else ''}>"
        except Error:
            return f"<{self.name}>"


class PairFeature(Feature):
    """White balance: ``value`` is the pair (blue/U, red/V)."""

    @property
    def value(self) -> Tuple[int, int]:  # type: ignore[override]
        s = self._state()
        return s[3], s[4]

    @value.setter
    def value(self, pair: Tuple[int, int]) -> None:
        try:
            a, b = pair
        except (TypeError, ValueError):
            raise invalid(self.name, f"{pair!r} is no pair: give (blue/U, red/V)") from None
        self._check_value(a)
        self._check_value(b)
        on = self._state()[1]
        self._set(False, on, False, a, b)

    @property
    def blue(self) -> int:
        return self.value[0]

    @property
    def red(self) -> int:
        return self.value[1]


class Mode(NamedTuple):
    """A fixed video mode the camera offers, with its rates in frames per second."""
    id: int
    name: str
    width: int
    height: int
    pixel_format: str
    rates: Tuple[float, ...]

    def __str__(self) -> str:
        return f"{self.name} ({', '.join(f'{r:g}' for r in self.rates)} fps)"


class Format7Mode(NamedTuple):
    """What a custom image (Format 7) mode offers."""
    mode: int
    max_width: int
    max_height: int
    unit_width: int
    unit_height: int
    position_unit_width: int
    position_unit_height: int
    pixel_formats: Tuple[str, ...]


class Format7(NamedTuple):
    """A custom image as it is set: mode, region (x, y, w, h), pixel format and bytes per packet."""
    mode: int
    roi: Tuple[int, int, int, int]
    pixel_format: str
    packet: int


class BusEvent(NamedTuple):
    """A bus change: kind "reset" (parameter: bus number), "arrival" or "removal" (parameter: serial)."""
    kind: str
    code: int
    parameter: int


_EVENT_KINDS = {2: "reset", 3: "arrival", 4: "removal"}


class BusEvents:
    """Bus changes heard by the camera's context: iterate, or :meth:`get` with a timeout."""

    def __init__(self, camera: "Camera", callback: Optional[Callable[[BusEvent], None]] = None):
        self._camera = camera
        self._queue: "queue.Queue[BusEvent]" = queue.Queue()
        self._callback = callback

        def deliver(_user, code, parameter):
            event = BusEvent(_EVENT_KINDS.get(code, str(code)), code, parameter)
            if self._callback is not None:
                try:
                    self._callback(event)
                except Exception:  # a failing callback must not reach the delivery thread
                    import traceback
                    traceback.print_exc()
            else:
                self._queue.put(event)

        self._function = _lib.BusCallback(deliver)
        check("vistrelRegisterBusCallback",
              _lib.sdk().vistrelRegisterBusCallback(camera._ctx(), self._function, None))
        self._registered = True
        camera._event_sources.add(self)

    def get(self, timeout: Optional[float] = None) -> BusEvent:
        """The next event; raises queue.Empty after ``timeout`` seconds."""
        return self._queue.get(timeout=timeout)

    def __iter__(self) -> Iterator[BusEvent]:
        while self._registered:
            try:
                yield self._queue.get(timeout=0.1)
            except queue.Empty:
                continue

    def close(self) -> None:
        if self._registered:
            self._registered = False
            self._camera._event_sources.discard(self)
            _lib.sdk().vistrelUnregisterBusCallback(self._camera._handle.ctx, self._function)

    def __enter__(self) -> "BusEvents":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


class Camera:
    """A camera, opened by serial number or by index into :func:`cameras`.

    ``with Camera(7100001) as cam:`` closes what it opened (streams, event subscriptions, windows)
    at the end. Features are attributes named as zyncam names them (``cam.brightness``,
    ``cam.white_balance``, ``cam.shutter`` ...) or found by :meth:`feature`.
    """

    def __init__(self, serial: Optional[int] = None, index: Optional[int] = None):
        if (serial is None) == (index is None):
            raise invalid("Camera", "give a serial number or an index")
        self._handle = _Handle()
        self._streams: "set[Stream]" = set()
        self._event_sources: "set[BusEvents]" = set()
        self._gui = None
        self._closed = False
        sdk = _lib.sdk()
        try:
            if serial is not None:
                code = sdk.vistrelInitializeFromSerialNumber(self._handle.ctx, serial)
                what = f"camera {serial}"
            else:
                code = sdk.vistrelInitialize(self._handle.ctx, index)
                what = f"camera #{index}"
            record = _lib.CameraInfo()
            identified = sdk.vistrelGetCameraInfo(self._handle.ctx, ctypes.byref(record))
            # A USB camera's speeds cannot be read (8): it is bound all the same, as zyncam takes it.
            if not (code == 0 or (code == 8 and identified == 0)):
                check(f"opening {what}", code)
            check("vistrelGetCameraInfo", identified)
        except BaseException:
            self._handle.close()
            raise
        if index is None:
            index = next((i for i, c in enumerate(_records()) if c.serialNumber == record.serialNumber), -1)
        self.info = _info(index, record, _read_guid(self._handle.ctx))
        self.serial: int = self.info.serial
        self._features: Dict[int, Feature] = {
            pid: (PairFeature if pid in PAIRS else Feature)(self, pid) for pid in PROPERTIES}

    # --- life ---
    def _ctx(self) -> ctypes.c_void_p:
        if self._closed:
            raise error_class(20)("camera", "the camera was closed")
        return self._handle.ctx

    def close(self) -> None:
        """Stops its streams, ends its event subscriptions and windows and lets go of the camera.
        Frames still held keep their buffers until they are released."""
        if self._closed:
            return
        for s in list(self._streams):
            s.stop()
        for e in list(self._event_sources):
            e.close()
        if self._gui is not None:
            self._gui.close()
            self._gui = None
        self._closed = True
        self._handle.close()

    def __enter__(self) -> "Camera":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        return f"<Camera {self.serial} {self.info.model}{' closed' if self._closed else ''}>"

    # --- features ---
    def feature(self, name_or_id: Union[str, int]) -> Feature:
        """A property by its zyncam name ("brightness", "White Balance", "white_balance") or id."""
        pid = property_id(name_or_id)
        if pid is None:
            names = ", ".join(attribute(n) for n in PROPERTIES.values())
            raise invalid("feature", f"'{name_or_id}' is no property; properties are: {names}")
        return self._features[pid]

    @property
    def features(self) -> Dict[str, Feature]:
        """The properties the camera has, by attribute name."""
        return {attribute(f.name): f for f in self._features.values() if f.present}

    def __getattr__(self, name: str) -> Feature:
        if name.startswith("_"):
            raise AttributeError(name)
        pid = property_id(name)
        if pid is None:
            raise AttributeError(f"'Camera' has no attribute or property '{name}'")
        return self.__dict__["_features"][pid]

    def __dir__(self):
        return list(super().__dir__()) + [attribute(n) for n in PROPERTIES.values()]

    # --- modes ---
    @property
    def modes(self) -> List[Mode]:
        """The fixed video modes the camera offers (fitting the bus), with their rates."""
        sdk, ctx = _lib.sdk(), self._ctx()
        out = []
        for m in FIXED_MODES:
            rates = []
            for r in range(len(RATES)):
                ok = ctypes.c_bool()
                if sdk.vistrelIsVideoModeSupported(ctx, m.id, r, ctypes.byref(ok), True) == 0 and ok.value:
                    rates.append(RATES[r])
            if rates:
                out.append(Mode(m.id, m.name, m.width, m.height, _format_name(m.pixel_format), tuple(rates)))
        return out

    def _mode_rate(self) -> Tuple[int, int]:
        mode, rate = ctypes.c_uint32(), ctypes.c_uint32()
        check("vistrelGetVideoModeAndFrameRate", _lib.sdk().vistrelGetVideoModeAndFrameRate(
            self._ctx(), ctypes.byref(mode), ctypes.byref(rate)))
        return mode.value, rate.value

    def _custom_mode_active(self) -> bool:
        return self._mode_rate()[0] == _lib.VIDEO_MODE_CUSTOM

    @property
    def mode(self) -> Union[Mode, Format7]:
        """The current mode: a :class:`Mode`, or the :class:`Format7` custom image. Set it with a mode,
        its name ("640x480 Y8"), its number, or a pair (mode, rate in frames per second)."""
        mode, rate = self._mode_rate()
        if mode == _lib.VIDEO_MODE_CUSTOM:
            return self.format7_settings()
        m = fixed_mode(mode)
        if m is None:
            raise error_class(24)("mode", f"mode {mode} is in no table")
        return Mode(m.id, m.name, m.width, m.height, _format_name(m.pixel_format),
                    (RATES[rate],) if rate < len(RATES) else ())

    @mode.setter
    def mode(self, wanted) -> None:
        rate: Optional[float] = None
        if isinstance(wanted, tuple) and not isinstance(wanted, Mode):
            wanted, rate = wanted
        record = fixed_mode(wanted.id if isinstance(wanted, Mode) else wanted)
        if record is None:
            names = ", ".join(m.name for m in self.modes)
            raise invalid("mode", f"'{wanted}' is no fixed video mode; this camera offers: {names}")
        offered = next((m for m in self.modes if m.id == record.id), None)
        if offered is None:
            raise error_class(24)("mode", f"the camera does not offer {record.name}")
        if rate is None:
            current = self._mode_rate()[1]
            rate = RATES[current] if current < len(RATES) and RATES[current] in offered.rates else max(offered.rates)
        if float(rate) not in offered.rates:
            raise error_class(24)("mode", f"{record.name} is offered at {', '.join(f'{r:g}' for r in offered.rates)}"
                                          f" fps, not {rate:g}")
        self._refuse_while_streaming("mode")
        check("vistrelSetVideoModeAndFrameRate",
              _lib.sdk().vistrelSetVideoModeAndFrameRate(self._ctx(), record.id, RATES.index(float(rate))))

    @property
    def frame_rate(self) -> Optional[float]:
        """The current fixed mode's rate in frames per second (None in Format 7)."""
        rate = self._mode_rate()[1]
        return RATES[rate] if rate < len(RATES) else None

    def _refuse_while_streaming(self, what: str) -> None:
        if self._streams:
            raise error_class(2)(what, "the stream runs: stop it first")

    # --- Format 7 ---
    @property
    def format7_modes(self) -> List[Format7Mode]:
        """The custom image modes the camera offers."""
        out = []
        for n in range(_lib.CUSTOM_MODE_COUNT):
            info = self._custom_info(n)
            if info is not None:
                out.append(info)
        return out

    def _custom_info(self, n: int) -> Optional[Format7Mode]:
        info = _lib.CustomImageInfo()
        if _lib.sdk().vistrelGetCustomImageInfo(self._ctx(), n, ctypes.byref(info)) != 0 or not info.available:
            return None
        formats = tuple(p.name for p in PIXEL_FORMATS if info.pixelFormats & p.code and p.code < 0x10000000)
        return Format7Mode(n, info.maxWidth, info.maxHeight, info.unitWidth, info.unitHeight,
                           info.positionUnitWidth, info.positionUnitHeight, formats)

    def format7_settings(self) -> Format7:
        """The custom image the camera has now."""
        mode = ctypes.c_uint32()
        s = _lib.CustomImageSettings()
        check("vistrelGetCustomImageSettings",
              _lib.sdk().vistrelGetCustomImageSettings(self._ctx(), ctypes.byref(mode), ctypes.byref(s)))
        return Format7(mode.value, (s.left, s.top, s.width, s.height), _format_name(s.pixelFormat), s.bytesPerPacket)

    def format7(self, mode: int = 0, roi: Optional[Tuple[int, int, int, int]] = None,
                pixel_format: Optional[str] = None, packet: Optional[int] = None) -> Format7:
        """Sets a custom image (Format 7): region ``roi`` = (x, y, w, h) (the whole sensor by default),
        ``pixel_format`` ("Mono8", "Raw16", ...; the mode's first by default) and ``packet`` bytes per
        packet (the largest by default). The values are checked as the settings page checks them
        (units, bounds, offered formats, packet size), then by the camera. The next stream uses it."""
        what = f"Format 7 mode {mode}"
        info = self._custom_info(mode) if isinstance(mode, int) and 0 <= mode < _lib.CUSTOM_MODE_COUNT else None
        if info is None:
            offered = ", ".join(str(m.mode) for m in self.format7_modes) or "none"
            raise error_class(24)(what, f"the camera does not offer it (custom modes offered: {offered})")
        if roi is None:
            roi = (0, 0, info.max_width, info.max_height)
        try:
            x, y, w, h = (int(v) for v in roi)
        except (TypeError, ValueError):
            raise invalid(what, f"roi={roi!r}: give (x, y, width, height)") from None
        fmt = _resolve_format(what, pixel_format, info)
        _check_units(what, info, x, y, w, h)
        self._refuse_while_streaming(what)
        settings = _lib.CustomImageSettings(left=x, top=y, width=w, height=h, bytesPerPacket=0, percent=100.0,
                                            pixelFormat=fmt.code)
        sdk, ctx = _lib.sdk(), self._ctx()
        previous_mode, previous = ctypes.c_uint32(_lib.CUSTOM_MODE_NONE), _lib.CustomImageSettings()
        if sdk.vistrelGetCustomImageSettings(ctx, ctypes.byref(previous_mode), ctypes.byref(previous)) != 0:
            previous_mode.value = _lib.CUSTOM_MODE_NONE
        packet_info = (ctypes.c_uint32 * 3)()

        def refuse(error: Error) -> Error:
            # The query wrote the mode's registers: put back what they held, as the settings page does.
            if previous_mode.value != _lib.CUSTOM_MODE_NONE:
                sdk.vistrelQueryCustomImage(ctx, previous_mode.value, ctypes.byref(previous), (ctypes.c_uint32 * 3)())
            return error

        code = sdk.vistrelQueryCustomImage(ctx, mode, ctypes.byref(settings), packet_info)
        if code != 0:
            raise refuse(error_class(code)(what, f"the camera refused {w} x {h} at ({x}, {y}) in {fmt.name}"))
        unit, largest = packet_info[0], packet_info[1]
        if packet is None:
            packet = largest
        elif not isinstance(packet, int) or unit == 0 or packet <= 0 or packet % unit or packet > largest:
            raise refuse(invalid(what, f"packet={packet!r}: bytes per packet are multiples of {unit} up to {largest}"))
        settings.bytesPerPacket = packet
        check(what, sdk.vistrelSetCustomImageSettings(ctx, mode, ctypes.byref(settings)))
        return self.format7_settings()

    # --- registers ---
    def read(self, address: int) -> int:
        """A camera register, by its offset from the command base (0xF0F00000)."""
        value = ctypes.c_uint32()
        check(f"register 0x{address:x}: read",
              _lib.sdk().vistrelReadRegister(self._ctx(), _u32("address", address), ctypes.byref(value)))
        return value.value

    def write(self, address: int, value: int) -> None:
        """Writes a camera register, by its offset from the command base."""
        check(f"register 0x{address:x}: write",
              _lib.sdk().vistrelWriteRegister(self._ctx(), _u32("address", address), _u32("value", value), False))

    # --- streams, events, windows ---
    def stream(self, lock_latest: bool = False, buffers: int = 10, timeout: float = 5.0) -> Stream:
        """A stream of the current mode, started by ``with`` (or :meth:`Stream.start`)."""
        return Stream(self, lock_latest=lock_latest, buffers=buffers, timeout=timeout)

    def grab(self, timeout: float = 5.0):
        """One frame, by a short lock-latest stream of its own (a copy: the stream is gone after)."""
        with self.stream(lock_latest=True, buffers=4, timeout=timeout) as s:
            with s.grab() as frame:
                return frame.copy()

    def events(self, callback: Optional[Callable[[BusEvent], None]] = None) -> BusEvents:
        """Bus changes (reset, arrival, removal) as an iterator, or handed to ``callback`` on the
        library's delivery thread."""
        return BusEvents(self, callback)

    def show_settings(self) -> "object":
        """Opens the settings window (the GUI library's own thread runs it). Returns the window set."""
        return self.windows().show_settings()

    def show_graph(self) -> "object":
        return self.windows().show_graph()

    def windows(self):
        """The camera's settings and graph windows (:class:`zynvistrel.gui.Windows`)."""
        if self._gui is None:
            from .gui import Windows
            self._gui = Windows(self)
        return self._gui


def _u32(what: str, v: int) -> int:
    if not isinstance(v, int) or not 0 <= v <= 0xFFFFFFFF:
        raise invalid(what, f"{v!r} is not a 32-bit value")
    return v


def _format_name(code: int) -> str:
    p = pixel_format(code)
    return p.name if p else f"0x{code:x}"


def _resolve_format(what: str, name: Optional[str], info: Format7Mode):
    if name is None:
        return pixel_format(info.pixel_formats[0])
    fmt = pixel_format(name)
    if fmt is None or fmt.name not in info.pixel_formats:
        raise invalid(what, f"pixel_format={name!r}: the mode offers {', '.join(info.pixel_formats)}")
    return fmt


def _check_units(what: str, info: Format7Mode, x: int, y: int, w: int, h: int) -> None:
    rules = (
        (w > 0 and h > 0, "the image must be at least one pixel"),
        (w % max(1, info.unit_width) == 0, f"width {w} is not a multiple of {info.unit_width}"),
        (h % max(1, info.unit_height) == 0, f"height {h} is not a multiple of {info.unit_height}"),
        (x >= 0 and x % max(1, info.position_unit_width) == 0,
         f"left {x} is not a multiple of {info.position_unit_width}"),
        (y >= 0 and y % max(1, info.position_unit_height) == 0,
         f"top {y} is not a multiple of {info.position_unit_height}"),
        (x + w <= info.max_width, f"left + width ({x + w}) is beyond the sensor's {info.max_width}"),
        (y + h <= info.max_height, f"top + height ({y + h}) is beyond the sensor's {info.max_height}"),
    )
    for ok, reason in rules:
        if not ok:
            raise invalid(what, reason)
