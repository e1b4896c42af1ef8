"""The names the package shares with zyncam: properties, video modes, rates and pixel formats."""
from __future__ import annotations

from typing import Dict, NamedTuple, Optional, Tuple

# id: name, as zyncam and the settings pages call them.
PROPERTIES: Dict[int, str] = {
    0: "Brightness", 1: "Auto Exposure", 2: "Sharpness", 3: "White Balance", 4: "Hue", 5: "Saturation",
    6: "Gamma", 7: "Shutter", 8: "Gain", 9: "Iris", 10: "Focus", 11: "Temperature", 12: "Trigger Mode",
    13: "Trigger Delay", 15: "Frame Rate", 16: "Zoom", 17: "Pan", 18: "Tilt", 19: "Delta Gain Top",
    20: "Delta Gain Left", 21: "Auto Gain Low", 22: "Auto Gain High", 23: "Auto Shutter Low",
    24: "Auto Shutter High", 25: "Software White Balance",
}
SPECIAL = range(19, 25)  # the maker's properties: signed values
PAIRS = (3, 25)  # white balance: (blue/U, red/V)

RATES: Tuple[float, ...] = (1.875, 3.75, 7.5, 15.0, 30.0, 60.0, 120.0, 240.0)


def folded(text: str) -> str:
    """Lower case without spaces, '_' or '-': "White Balance", "white_balance" and "whitebalance" match."""
    return "".join(c for c in text.lower() if c not in " _-")


def attribute(name: str) -> str:
    """A property's name as a Python attribute: "White Balance" -> "white_balance"."""
    return name.lower().replace(" ", "_")


def property_id(name_or_id) -> Optional[int]:
    if isinstance(name_or_id, int):
        return name_or_id if name_or_id in PROPERTIES else None
    want = folded(str(name_or_id))
    for pid, name in PROPERTIES.items():
        if folded(name) == want:
            return pid
    return None


class PixelFormat(NamedTuple):
    code: int
    name: str
    bits: int  # per pixel as it travels
    channels: int
    dtype: str  # numpy dtype of a sample (two-byte samples little-endian, as they lie in the buffer)


PIXEL_FORMATS: Tuple[PixelFormat, ...] = (
    PixelFormat(0x001, "Mono8", 8, 1, "u1"),
    PixelFormat(0x002, "4:1:1YUV8", 12, 1, "u1"),
    PixelFormat(0x004, "4:2:2YUV8", 16, 2, "u1"),
    PixelFormat(0x008, "4:4:4YUV8", 24, 3, "u1"),
    PixelFormat(0x010, "RGB8", 24, 3, "u1"),
    PixelFormat(0x020, "Mono16", 16, 1, "<u2"),
    PixelFormat(0x040, "RGB16", 48, 3, "<u2"),
    PixelFormat(0x080, "Signed Mono16", 16, 1, "<i2"),
    PixelFormat(0x100, "Signed RGB16", 48, 3, "<i2"),
    PixelFormat(0x200, "Raw8", 8, 1, "u1"),
    PixelFormat(0x400, "Raw16", 16, 1, "<u2"),
    PixelFormat(0x10000001, "Unlabelled", 8, 1, "u1"),
    PixelFormat(0x10000002, "BGRA", 32, 4, "u1"),
)
_BY_CODE = {p.code: p for p in PIXEL_FORMATS}
_ALIASES = {"bgru": 0x10000002, "bgra": 0x10000002, "yuv411": 0x002, "yuv422": 0x004, "yuv444": 0x008,
            "y8": 0x001, "y16": 0x020, "rgb": 0x010}


def pixel_format(name_or_code) -> Optional[PixelFormat]:
    if isinstance(name_or_code, int):
        return _BY_CODE.get(name_or_code)
    want = folded(str(name_or_code))
    for p in PIXEL_FORMATS:
        if folded(p.name) == want:
            return p
    return _BY_CODE.get(_ALIASES.get(want, -1))


class ModeRecord(NamedTuple):
    id: int
    name: str
    width: int
    height: int
    pixel_format: int


def _mode(mid: int, text: str, fmt: int, width: int, height: int) -> ModeRecord:
    # "640 x 480 YUV 422" -> "640x480 YUV422"
    name = text.replace(" x ", "x").replace("YUV 4", "YUV4")
    return ModeRecord(mid, name, width, height, fmt)


FIXED_MODES: Tuple[ModeRecord, ...] = tuple(_mode(*m) for m in (
    (10000, "160 x 120 YUV444", 0x008, 160, 120), (10001, "320 x 240 YUV 422", 0x004, 320, 240),
    (10002, "640 x 480 YUV 411", 0x002, 640, 480), (10003, "640 x 480 YUV 422", 0x004, 640, 480),
    (10004, "640 x 480 RGB", 0x010, 640, 480), (10005, "640 x 480 Y8", 0x001, 640, 480),
    (10006, "640 x 480 Y16", 0x020, 640, 480), (10007, "800 x 600 YUV422", 0x004, 800, 600),
    (10008, "800 x 600 RGB", 0x010, 800, 600), (10009, "800 x 600 Y8", 0x001, 800, 600),
    (10010, "800 x 600 Y16", 0x020, 800, 600), (10011, "1024 x 768 YUV422", 0x004, 1024, 768),
    (10012, "1024 x 768 RGB", 0x010, 1024, 768), (10013, "1024 x 768 Y8", 0x001, 1024, 768),
    (10014, "1024 x 768 Y16", 0x020, 1024, 768), (10015, "1280 x 960 YUV422", 0x004, 1280, 960),
    (10016, "1280 x 960 RGB", 0x010, 1280, 960), (10017, "1280 x 960 Y8", 0x001, 1280, 960),
    (10018, "1280 x 960 Y16", 0x020, 1280, 960), (10019, "1600 x 1200 YUV422", 0x004, 1600, 1200),
    (10020, "1600 x 1200 RGB", 0x010, 1600, 1200), (10021, "1600 x 1200 Y8", 0x001, 1600, 1200),
    (10022, "1600 x 1200 Y16", 0x020, 1600, 1200), (10023, "Orbinax 1024 x 768", 0x040, 1024, 4608),
    (10024, "Orbinax 512 x 384", 0x040, 512, 2304), (10025, "Orbinax 256 x 192", 0x040, 256, 1152),
    (10026, "Orbinax 128 x 96", 0x040, 128, 576), (10027, "Old Firmware LoRes Zentorbal", 0x020, 640, 480),
))
_MODES_BY_ID = {m.id: m for m in FIXED_MODES}


def fixed_mode(name_or_id) -> Optional[ModeRecord]:
    if isinstance(name_or_id, int):
        return _MODES_BY_ID.get(name_or_id)
    want = folded(str(name_or_id))
    for m in FIXED_MODES:
        if folded(m.name) == want:
            return m
    return None
