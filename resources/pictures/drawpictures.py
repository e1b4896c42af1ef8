#!/usr/bin/env python3
"""Draws the version dialog's picture strip (103 x 350, 24-bit) in the project's flat style.
Standard library only; run from this folder."""
import struct
import zlib

W, H = 103, 350

SKY = (0x2E, 0x4A, 0x62)      # slate blue, as the icon's body
BAND = (0x3D, 0x5F, 0x7C)
RING = (0xF2, 0xF5, 0xF7)
LENS = (0x1F, 0xA5, 0x9A)     # teal
SHINE = (0xBF, 0xEE, 0xE9)
NODE = (0x8F, 0xB3, 0xCC)


def png(path, width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(struct.pack("BBB", *pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(rows, 9)))
        f.write(chunk(b"IEND", b""))


def inside_circle(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


# Three cameras' lenses down the strip, joined by a bus cable with a node on each camera.
LENSES = [(51, 70), (51, 175), (51, 280)]


def strip(x, y):
    colour = BAND if (y // 35) % 2 else SKY
    if 48 <= x <= 54 and 70 <= y <= 280:
        colour = NODE  # the cable
    for cx, cy in LENSES:
        if inside_circle(x, y, cx, cy, 34):
            colour = RING
        if inside_circle(x, y, cx, cy, 27):
            colour = SKY
        if inside_circle(x, y, cx, cy, 20):
            colour = LENS
        if inside_circle(x, y, cx - 7, cy - 7, 6):
            colour = SHINE
    return colour


if __name__ == "__main__":
    png("versionstrip.png", W, H, strip)
