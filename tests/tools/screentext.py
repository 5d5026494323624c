#!/usr/bin/env python3
"""Reads the C64 text screen off a PPM picture of the window.

Each 8x8 cell is sampled every --scale pixels from --at X,Y (the first cell's top left corner).
Within a cell the brighter colour marks set bits; a cell of one colour is a space, reversed when
it is brighter than the commonest colour of the whole text area. Cells are matched against the
256 glyphs of the character set (lowest code of equal glyphs) and printed in ASCII, letters in the
set's case, "~" where nothing matches or the glyph has no ASCII form. With --colours each text
row is followed by the cells' colours as two hex digits, foreground then background ("." for the
foreground of a cell of one colour, "?" for a colour outside the machine's default palette).
"""
import argparse
import sys
from collections import Counter

# The VIC-II's 16 colours as the emulator shows them with its default settings.
PALETTE = [
    (0, 0, 0), (255, 255, 255), (146, 74, 64), (132, 197, 204),
    (147, 81, 182), (114, 177, 75), (72, 58, 170), (213, 223, 124),
    (153, 105, 45), (103, 82, 0), (193, 129, 120), (96, 96, 96),
    (138, 138, 138), (179, 236, 145), (134, 122, 222), (179, 179, 179),
]


def colour_digit(c):
    return "%x" % PALETTE.index(c) if c in PALETTE else "?"


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while data[pos:pos + 1] not in (b"\n", b""):
                pos += 1
            continue
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    if fields[0] != b"P6" or int(fields[3]) > 255:
        sys.exit("screentext: only 8-bit binary PPM (P6) is read")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height * 3]
    if len(pixels) < width * height * 3:
        sys.exit("screentext: truncated picture")
    return width, height, pixels


def ascii_of(code, lower):
    code &= 0x7F
    if code == 0:
        return "@"
    if 1 <= code <= 26:
        return chr((0x60 if lower else 0x40) + code)
    if code in (27, 29):
        return "[" if code == 27 else "]"
    if 32 <= code <= 63:
        return chr(code)
    if lower and 65 <= code <= 90:
        return chr(code)
    return "~"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("picture")
    p.add_argument("--chargen", required=True)
    p.add_argument("--set", choices=("upper", "lower"), default="upper")
    p.add_argument("--at", default="32,35")
    p.add_argument("--scale", type=int, default=1)
    p.add_argument("--cols", type=int, default=40)
    p.add_argument("--rows", type=int, default=25)
    p.add_argument("--reverse", action="store_true")
    p.add_argument("--colours", action="store_true")
    a = p.parse_args()

    with open(a.chargen, "rb") as f:
        rom = f.read()
    base = 2048 if a.set == "lower" else 0
    if len(rom) < base + 2048:
        sys.exit("screentext: character set too short")
    glyphs = {}
    for code in range(256):
        bits = tuple(rom[base + code * 8:base + code * 8 + 8])
        glyphs.setdefault(bits, code)

    width, height, pixels = read_ppm(a.picture)
    x0, y0 = (int(v) for v in a.at.split(","))

    def pixel(x, y):
        if not (0 <= x < width and 0 <= y < height):
            return (0, 0, 0)
        i = (y * width + x) * 3
        return tuple(pixels[i:i + 3])

    def luma(c):
        return 299 * c[0] + 587 * c[1] + 114 * c[2]

    cells = []
    area = Counter()
    for r in range(a.rows):
        row = []
        for c in range(a.cols):
            cell = [[pixel(x0 + (c * 8 + i) * a.scale, y0 + (r * 8 + j) * a.scale) for i in range(8)]
                    for j in range(8)]
            for line in cell:
                area.update(line)
            row.append(cell)
        cells.append(row)
    common = area.most_common(1)[0][0] if area else (0, 0, 0)

    for row in cells:
        text = []
        marks = []
        pairs = []
        for cell in row:
            colours = {px for line in cell for px in line}
            if len(colours) == 1:
                only = next(iter(colours))
                code = 160 if luma(only) > luma(common) else 32
                pairs.append("." + colour_digit(only))
            else:
                bright = max(luma(px) for px in colours)
                dark = min(colours, key=luma)
                fg = max(colours, key=luma)
                pairs.append((colour_digit(fg) + colour_digit(dark)) if len(colours) == 2 else "??")
                bits = tuple(sum(0x80 >> i for i in range(8) if luma(line[i]) == bright) for line in cell)
                code = glyphs.get(bits)
            if code is None:
                text.append("~")
                marks.append(" ")
            else:
                text.append(ascii_of(code, a.set == "lower"))
                marks.append("#" if code >= 128 else " ")
        print("".join(text).rstrip())
        if a.reverse:
            print("".join(marks).rstrip())
        if a.colours:
            print(" ".join(pairs))


if __name__ == "__main__":
    main()
