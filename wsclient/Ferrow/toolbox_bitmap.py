"""Writes the control's 16 by 15 toolbox picture (a 24-bit BMP): an ellipse on white, as
the control draws itself."""
import struct
import sys

WIDTH, HEIGHT = 16, 15
row_size = (WIDTH * 3 + 3) & ~3
pixels = bytearray()
for y in range(HEIGHT - 1, -1, -1):  # bottom row first
    row = bytearray()
    for x in range(WIDTH):
        dx, dy = (x - 7.5) / 7.0, (y - 7.0) / 6.5
        edge = abs(dx * dx + dy * dy - 1.0) < 0.28
        row += b"\x00\x00\x00" if edge else b"\xff\xff\xff"
    pixels += row + b"\x00" * (row_size - len(row))
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
with open(sys.argv[1], "wb") as out:
    out.write(header + info + pixels)
