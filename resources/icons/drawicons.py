#!/usr/bin/env python3
"""Draws the project's flat icons as PNG files (standard library only). Run from this folder."""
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


BODY = (0x2E, 0x4A, 0x62, 255)    # slate blue
TOP = (0x3D, 0x5F, 0x7C, 255)
RING = (0xF2, 0xF5, 0xF7, 255)
LENS = (0x1F, 0xA5, 0x9A, 255)    # teal
SHINE = (0xBF, 0xEE, 0xE9, 255)
CLEAR = (0, 0, 0, 0)


def camera(x, y):
    # A flat camera: a rounded body, a viewfinder bump, a ringed lens with a highlight.
    cx, cy = x + 0.5, y + 0.5
    if 3 <= cx <= 29 and 9 <= cy <= 27:
        corner = min(cx - 3, 29 - cx) < 3 and min(cy - 9, 27 - cy) < 3
        if corner:
            qx = 6 if cx < 16 else 26
            qy = 12 if cy < 18 else 24
            if (cx - qx) ** 2 + (cy - qy) ** 2 > 9:
                return CLEAR
        d = (cx - 16) ** 2 + (cy - 18) ** 2
        if d <= 16:
            return SHINE if (cx - 14.5) ** 2 + (cy - 16.5) ** 2 <= 2.5 else LENS
        if d <= 42:
            return RING
        return TOP if cy < 13 else BODY
    if 10 <= cx <= 20 and 5 <= cy < 9:
        return TOP
    return CLEAR


png("zyncam.png", 32, 32, camera)
