#!/usr/bin/env python3
"""Draws what the VIC-II shows for the mode program and compares it with its picture.

check_modes.py MODE VARIANT FILE.ppm

The memory contents are those the program writes; the picture is built from the chip's published
rules: 8x8 character cells fetched on the bad lines from the first line >= 48 whose low three
bits equal the vertical fine scroll, the horizontal fine scroll moving the graphics right, the
display window of 40 or 38 columns (x 24-343 or 31-334 in sprite coordinates) and 25 or 24 rows
(lines 51-250 or 55-246), and per mode:
  0 text, 1 multicolour text (colour RAM bit 3), 2 hires bitmap, 3 multicolour bitmap,
  4 extended colour ($D021-$D024 by matrix bits 6-7), 5-7 invalid: black.
Every pixel of the 384x272 PAL picture (first line 16, left border 32) must match.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from screentext import PALETTE, read_ppm  # noqa: E402

BORDER, BG = 14, (6, 2, 5, 7)
FIRST_LINE, LEFT = 16, 32


def memory():
    bitmap = [(7 * i + 13 * (i >> 8)) & 0xFF for i in range(0x2000)]
    screen = [(3 * i + (i >> 5)) & 0xFF for i in range(1000)]
    colour = [(5 * i + (i >> 3)) & 0x0F for i in range(1000)]
    return bitmap, screen, colour


def graphics_pixel(mode, bitmap, screen, colour, row, rc, x):
    """Colour of graphics pixel x (0-319) in line rc of character row `row`."""
    c, bit = x // 8, x % 8
    i = row * 40 + c
    v, col = screen[i], colour[i]
    if mode >= 5:
        return 0
    if mode in (2, 3):
        p = bitmap[(i * 8 + rc) & 0x1FFF]
    elif mode == 4:
        p = bitmap[(v & 0x3F) * 8 + rc]
    else:
        p = bitmap[v * 8 + rc]
    pair = (p >> (6 - (bit & 6))) & 3
    hires = (p >> (7 - bit)) & 1
    if mode == 0:
        return col if hires else BG[0]
    if mode == 1:
        if col & 8:
            return (BG[0], BG[1], BG[2], col & 7)[pair]
        return col if hires else BG[0]
    if mode == 2:
        return v >> 4 if hires else v & 15
    if mode == 3:
        return (BG[0], v >> 4, v & 15, col)[pair]
    return col if hires else BG[v >> 6]


def expected(mode, variant):
    bitmap, screen, colour = memory()
    xscroll, yscroll = (3, 5) if variant else (0, 3)
    x_first, x_end = (LEFT + 7, LEFT + 311) if variant else (LEFT, LEFT + 320)
    y_first, y_end = (55, 247) if variant else (51, 251)
    first_bad = next(line for line in range(48, 56) if line & 7 == yscroll)
    rows = []
    for r in range(272):
        line = r + FIRST_LINE
        out = []
        for x in range(384):
            if not (x_first <= x < x_end and y_first <= line < y_end):
                out.append(BORDER)
                continue
            gx = x - LEFT - xscroll
            if gx < 0:
                out.append(0 if mode >= 5 else BG[0])
                continue
            n = line - first_bad
            out.append(graphics_pixel(mode, bitmap, screen, colour, n // 8, n % 8, gx))
        rows.append(out)
    return rows


def main():
    mode, variant, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    width, height, pixels = read_ppm(path)
    if (width, height) != (384, 272):
        sys.exit(f"{path}: {width}x{height}, want 384x272")
    want = expected(mode, variant)
    bad = []
    for y in range(height):
        for x in range(width):
            i = (y * width + x) * 3
            got = tuple(pixels[i:i + 3])
            if got != PALETTE[want[y][x]]:
                bad.append((x, y, got, want[y][x]))
    if bad:
        print(f"mode {mode} variant {variant}: {len(bad)} pixels differ; first:")
        for x, y, got, w in bad[:10]:
            print(f"  x {x} row {y} (line {y + FIRST_LINE}): {got}, want colour {w} {PALETTE[w]}")
        sys.exit(1)
    print(f"mode {mode} variant {variant}: all {width * height} pixels match")


if __name__ == "__main__":
    main()
