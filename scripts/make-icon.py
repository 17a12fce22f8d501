#!/usr/bin/env python3
"""Writes plugin/resources/fbx.ico: the module's 32x32, 32-bit icon (a rounded
teal tile with the letters FBX), one BMP-coded image in an .ico directory."""
import struct
import sys
from pathlib import Path

SIZE = 32
GLYPHS = {  # 4 x 7 letters, drawn at twice their size
    "F": ["####", "#...", "#...", "###.", "#...", "#...", "#..."],
    "B": ["###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."],
    "X": ["#..#", "#..#", ".##.", ".##.", ".##.", "#..#", "#..#"],
}
TILE = (0x8C, 0x7D, 0x2E, 0xFF)  # BGRA
EDGE = (0x5C, 0x52, 0x1E, 0xFF)
INK = (0xFF, 0xFF, 0xFF, 0xFF)
CLEAR = (0, 0, 0, 0)


def inside_tile(x, y, radius=5):
    cx = min(max(x, radius), SIZE - 1 - radius)
    cy = min(max(y, radius), SIZE - 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def pixels():
    """Rows top to bottom of BGRA tuples."""
    img = [[CLEAR] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if inside_tile(x, y):
                border = not all(inside_tile(x + dx, y + dy) for dx, dy in
                                 ((1, 0), (-1, 0), (0, 1), (0, -1)))
                img[y][x] = EDGE if border else TILE
    left, top = 2, 9
    for i, letter in enumerate("FBX"):
        for gy, row in enumerate(GLYPHS[letter]):
            for gx, cell in enumerate(row):
                if cell == "#":
                    for dy in range(2):
                        for dx in range(2):
                            img[top + 2 * gy + dy][left + i * 10 + 2 * gx + dx] = INK
    return img


def ico(img):
    xor = b"".join(bytes(px) for row in reversed(img) for px in row)
    mask = bytearray()
    for row in reversed(img):
        bits = 0
        for x, px in enumerate(row):
            if px[3] == 0:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 32, 0, len(xor) + len(mask),
                         0, 0, 0, 0)
    image = header + xor + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


if __name__ == "__main__":
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else \
        Path(__file__).resolve().parent.parent / "plugin" / "resources" / "fbx.ico"
    out.write_bytes(ico(pixels()))
