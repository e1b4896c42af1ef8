#!/usr/bin/env python3
"""Draws the settings window's flat bitmaps as PNG files (standard library only). Run from this folder.

watermark.png  (bitmap 7027, 165 x 562): the picture behind the page tree.
helpup.png     (bitmap 7042, 100 x 24):  the HELP button, raised.
helpdown.png   (bitmap 7043, 100 x 24):  the HELP button, pressed.
"""
import math
import struct
import zlib


def png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3)) + (255,)


PAPER = (0xFA, 0xFB, 0xFC)
MIST = (0xE4, 0xEC, 0xF2)
RING = (0xC9, 0xD8, 0xE3)
LENS = (0xB4, 0xDD, 0xD8)   # pale teal, the icon's lens colour washed out
BODY = (0x2E, 0x4A, 0x62)   # the icon's slate blue
TEXT = (0xFF, 0xFF, 0xFF)


def watermark(x, y):
    # A pale vertical wash with a ringed lens near the bottom: light enough for black tree text.
    base = mix(PAPER, MIST, y / 561)
    cx, cy = 82, 470
    d = math.hypot(x - cx, y - cy)
    if d < 28:
        return mix(LENS, PAPER, d / 28 * 0.6)
    for r in (40, 56, 72):
        if abs(d - r) < 1.5:
            return mix(RING, base[:3], abs(d - r) / 1.5)
    return base


# 5 x 7 glyphs of the button caption.
GLYPHS = {
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
}


def caption_at(x, y, ox, oy, scale=2):
    text = "HELP"
    gx = (x - ox) // scale
    gy = (y - oy) // scale
    if x < ox or y < oy or gy >= 7:
        return False
    index, col = divmod(gx, 6)
    if index >= len(text) or col >= 5:
        return False
    return GLYPHS[text[index]][gy][col] == "1"


def button(pressed):
    fill = mix(BODY, (0, 0, 0), 0.25)[:3] if pressed else BODY
    shift = 1 if pressed else 0
    width_text = 4 * 6 * 2 - 2

    def pixel(x, y):
        # Rounded corners are transparent, so the window shows through them.
        r = 5
        cx = min(max(x, r), 99 - r)
        cy = min(max(y, r), 23 - r)
        if math.hypot(x - cx, y - cy) > r:
            return (0, 0, 0, 0)
        if caption_at(x, y, (100 - width_text) // 2 + shift, 5 + shift):
            return TEXT + (255,)
        return fill + (255,)

    return pixel


png("watermark.png", 165, 562, watermark)
png("helpup.png", 100, 24, button(False))
png("helpdown.png", 100, 24, button(True))
