#!/usr/bin/env python3
"""Checks the picture of the READY. screen against the screen memory the tool printed.

check_ready.py SCREENTEXT CHARGEN FILE.ppm SCREEN.txt

SCREEN.txt is the tool's output with --screen: 25 lines of 40 characters after "cycles: N".
The picture must be 384x272 (pamfile), show that text in colour 14 on colour 6 (the cursor's
cell, the first of the line after the last READY., left out) and border colour 14 all round.
"""
import subprocess
import sys

WINDOW = (32, 35, 320, 200)   # x, y, width, height of the text window in the picture


def main():
    screentext, chargen, picture, dump = sys.argv[1:5]
    failures = []

    info = subprocess.run(["pamfile", picture], capture_output=True, text=True, check=True).stdout
    if "384 by 272" not in info:
        failures.append(f"picture size: {info.strip()}")

    lines = open(dump).read().split("\n")
    start = next(i for i, l in enumerate(lines) if l.startswith("cycles: ")) + 1
    screen = [l.rstrip() for l in lines[start:start + 25]]
    ready = max(i for i, l in enumerate(screen) if l == "READY.")
    cursor = (ready + 1, 0)

    out = subprocess.run([sys.executable, screentext, picture, "--chargen", chargen, "--colours"],
                         capture_output=True, text=True, check=True).stdout.split("\n")
    for row in range(25):
        text, colours = out[2 * row], out[2 * row + 1].split(" ")
        want = screen[row].ljust(40)
        got = text.ljust(40)
        for col in range(40):
            if (row, col) == cursor:
                continue
            if got[col] != want[col]:
                failures.append(f"row {row} column {col}: text {got[col]!r}, want {want[col]!r}")
            want_colours = ".6" if want[col] == " " else "e6"
            if colours[col] != want_colours:
                failures.append(f"row {row} column {col}: colours {colours[col]}, want {want_colours}")

    data = open(picture, "rb").read()
    header = data.split(b"\n", 3)
    width, height = (int(v) for v in header[1].split())
    pixels = header[3]
    border = (134, 122, 222)
    x0, y0, w, h = WINDOW
    outside = 0
    for y in range(height):
        for x in range(width):
            if x0 <= x < x0 + w and y0 <= y < y0 + h:
                continue
            i = (y * width + x) * 3
            if tuple(pixels[i:i + 3]) != border:
                outside += 1
    if outside:
        failures.append(f"{outside} pixels outside the window are not border colour 14")

    for f in failures[:20]:
        print(f)
    if failures:
        sys.exit(1)
    print("READY picture matches the screen")


if __name__ == "__main__":
    main()
