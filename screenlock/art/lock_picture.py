#!/usr/bin/env python3
"""Draws the lock window's picture: a padlock and an IC card on black, 448 x 168 pixels,
8 bits per pixel. Usage: lock_picture.py <out.bmp>"""
import struct
import sys

WIDTH, HEIGHT = 448, 168

# Palette: 0 black, 1..64 a grey ramp, 65 gold, 66 dark gold, 67 card blue, 68 light blue.
PALETTE = [(0, 0, 0)] + [(v, v, v) for v in (int(40 + i * 200 / 63) for i in range(64))]
PALETTE += [(214, 170, 60), (150, 112, 30), (40, 70, 140), (120, 160, 220)]
PALETTE += [(0, 0, 0)] * (256 - len(PALETTE))
GREY = lambda level: 1 + max(0, min(63, level))  # noqa: E731
GOLD, DARK_GOLD, BLUE, LIGHT_BLUE = 65, 66, 67, 68


def inside_rounded(x, y, left, top, right, bottom, radius):
    if not (left <= x < right and top <= y < bottom):
        return False
    cx = min(max(x, left + radius), right - 1 - radius)
    cy = min(max(y, top + radius), bottom - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    # Padlock: a shackle ring above a body with a keyhole.
    sx, sy = 110, 70
    ring = ((x - sx) ** 2 + (y - sy) ** 2) ** 0.5
    if y <= sy + 4 and 26 <= ring <= 38:
        return GREY(44 - int(ring - 26))
    if inside_rounded(x, y, 62, 70, 158, 150, 10):
        if (x - 110) ** 2 + (y - 100) ** 2 <= 81 or (106 <= x < 115 and 100 <= y < 124):
            return 0
        return GREY(58 - (y - 70) // 3)
    # IC card with its contact chip and a stripe of text lines.
    if inside_rounded(x, y, 200, 36, 400, 150, 12):
        if inside_rounded(x, y, 226, 70, 266, 102, 5):
            return DARK_GOLD if (x - 226) % 10 == 0 or (y - 70) % 11 == 0 else GOLD
        if 290 <= x < 380 and y in range(78, 132) and (y - 78) % 14 < 5:
            return LIGHT_BLUE
        return BLUE
    return 0


def main(out):
    row_size = (WIDTH + 3) & ~3
    pixels = bytearray()
    for y in reversed(range(HEIGHT)):  # bottom-up rows
        row = bytes(colour_at(x, y) for x in range(WIDTH))
        pixels += row + bytes(row_size - WIDTH)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    offset = 14 + 40 + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    with open(out, "wb") as f:
        f.write(header + info + palette + pixels)


if __name__ == "__main__":
    main(sys.argv[1])
