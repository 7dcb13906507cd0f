#!/usr/bin/env python3
"""Draws fiscadesk.ico: the application icon in 16, 24, 32, 48, 64, 128 and 256 pixel squares,
32 bits per pixel (PNG-compressed entries). Run it again after changing the drawing:
    python3 make_icon.py fiscadesk.ico
"""
import struct
import sys
import zlib

SIZES = (16, 24, 32, 48, 64, 128, 256)
SAMPLES = 4  # per pixel side, for smooth edges

NAVY = (0x10, 0x2B, 0x49)
WHITE = (0xFF, 0xFF, 0xFF)
TEAL = (0x00, 0x79, 0x6B)
GREY = (0xB0, 0xBE, 0xC5)


def inside_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x <= right and top <= y <= bottom):
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """The colour at (x, y) of the unit square, or None outside the icon."""
    if not inside_rounded(x, y, 0.02, 0.02, 0.98, 0.98, 0.2):
        return None
    # A white sheet with a folded corner, three grey lines and a teal total bar.
    if 0.26 <= x <= 0.74 and 0.16 <= y <= 0.84:
        corner = x - 0.60 - (y - 0.16)  # > 0: cut off by the fold
        if corner > 0:
            return NAVY
        if x >= 0.60 and y <= 0.30:
            return GREY  # the fold's back
        if 0.34 <= x <= 0.66 and 0.66 <= y <= 0.74:
            return TEAL
        for top in (0.34, 0.44, 0.54):
            if 0.34 <= x <= 0.66 and top <= y <= top + 0.04:
                return GREY
        return WHITE
    return NAVY


def render(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    colour = colour_at((px + (sx + 0.5) / SAMPLES) / size,
                                       (py + (sy + 0.5) / SAMPLES) / size)
                    if colour:
                        for i in range(3):
                            total[i] += colour[i]
                        total[3] += 255
            covered = total[3] // 255
            n = SAMPLES * SAMPLES
            if covered:
                row += bytes([total[0] // covered, total[1] // covered, total[2] // covered,
                              total[3] // n])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def png(size, raw):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    images = [render(size) for size in SIZES]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(SIZES, images):
        side = 0 if size == 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as out:
        out.write(directory + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fiscadesk.ico")
