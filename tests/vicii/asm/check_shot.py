#!/usr/bin/env python3
"""Checks the pictures of the border and raster-timing programs.

check_shot.py borders pal|ntsc FILE.ppm
check_shot.py rasterirq pal FILE.ppm
"""
import subprocess
import sys

LEFT = 32              # left border width with normal borders
FIRST = {"pal": 16, "ntsc": 28}  # first displayed line


def read_ppm(path):
    info = subprocess.run(["pamfile", path], capture_output=True, text=True, check=True).stdout
    if "PPM raw" not in info:
        raise SystemExit(f"{path}: not a raw PPM: {info.strip()}")
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise SystemExit(f"{path}: unexpected header {fields}")
    w, h = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:]
    if len(pixels) != w * h * 3:
        raise SystemExit(f"{path}: {len(pixels)} bytes of pixels for {w}x{h}")
    return w, h, pixels


class Picture:
    def __init__(self, path, standard):
        self.w, self.h, self.pixels = read_ppm(path)
        self.first = FIRST[standard]
        self.border = self.at(0, 0)
        self.background = self.at(LEFT + 160, 150)

    def at(self, x, row):
        i = (row * self.w + x) * 3
        return tuple(self.pixels[i:i + 3])

    def line(self, raster_line):
        row = raster_line - self.first
        return [self.at(x, row) for x in range(self.w)]

    def runs(self, raster_line):
        """(start x, colour) of each run of one colour along a raster line."""
        out = []
        for x, c in enumerate(self.line(raster_line)):
            if not out or out[-1][1] != c:
                out.append((x, c))
        return out


failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got}, want {want}")


def cycle_x(c):
    return LEFT + 8 * (c - 17)


def check_borders(p):
    # Three stores on line 40: the border line splits at the x of each store's cycle.
    starts = [x for x, c in p.runs(40)]
    expect("line 40 splits", starts, [0] + [cycle_x(c) for c in (20, 40, 60)])
    expect("line 40 first part", p.runs(40)[0][1], p.border)
    expect("line 41", p.runs(41), [(0, p.border)])
    right = LEFT + 320 + 8
    expect("line 100 right border (CSEL cleared in cycle 56)", p.at(right, 100 - p.first), p.background)
    expect("line 110 right border (cycle 55)", p.at(right, 110 - p.first), p.border)
    expect("line 120 right border (cycle 57)", p.at(right, 120 - p.first), p.border)
    expect("line 130 (CSEL set in cycle 17)", p.runs(130), [(0, p.border)])
    expect("line 131 middle", p.at(LEFT + 160, 131 - p.first), p.background)


def check_rasterirq(p):
    # The handler starts 9 or 10 cycles into the line; the chip sees its store 31 cycles later.
    allowed = {cycle_x(40), cycle_x(41)}
    for line in (30, 280):
        runs = p.runs(line)
        if len(runs) != 2 or runs[0][1] != p.border or runs[1][0] not in allowed:
            failures.append(f"line {line}: runs {[(x, c) for x, c in runs]}, want one split at one of {sorted(allowed)}")
        expect(f"line {line + 1}", p.runs(line + 1), [(0, p.border)])


def main():
    program, standard, path = sys.argv[1:4]
    p = Picture(path, standard)
    {"borders": check_borders, "rasterirq": check_rasterirq}[program](p)
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{program} {standard}: picture as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
