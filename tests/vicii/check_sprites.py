#!/usr/bin/env python3
"""Checks the picture of the BASIC sprite program (PAL, normal borders).

check_sprites.py FILE.ppm

Sprite 0 (X 24, Y 50) is a 24x21 block from (32, 35), on top of sprite 1 (X 40, Y 60); sprite 2
(X 104, Y 130) lies behind the text of row 10, columns 10-14, and shows only where the text's
pixels are clear.
"""
import subprocess
import sys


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
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:]


def main():
    w, h, px = read_ppm(sys.argv[1])

    def at(x, y):
        i = (y * w + x) * 3
        return tuple(px[i:i + 3])

    errors = []

    def expect(cond, what):
        if not cond:
            errors.append(what)

    background = at(300, 100)
    s0 = at(32, 35)
    s1 = at(60, 50)
    expect(s0 != background and s1 != background and s0 != s1, "three different colours")

    def block(x0, y0, x1, y1):
        return [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]

    # Sprite 0: exactly 24x21 from (32, 35), over sprite 1 where they overlap.
    expect(all(at(x, y) == s0 for x, y in block(32, 35, 55, 55)), "sprite 0 fills 32..55 x 35..55")
    expect(all(at(x, 34) != s0 for x in range(32, 56)), "nothing of sprite 0 above row 35")
    expect(all(at(31, y) != s0 for y in range(35, 56)), "nothing of sprite 0 left of x 32")
    expect(all(at(56, y) != s0 for y in range(35, 45)), "nothing of sprite 0 right of x 55")
    expect(all(at(x, 56) != s0 for x in range(32, 56)), "nothing of sprite 0 below row 55")
    # Sprite 1 from (48, 45), 24x21, where sprite 0 is not.
    expect(all(at(x, y) == s1 for x, y in block(48, 45, 71, 65) if not (x <= 55 and y <= 55)),
           "sprite 1 fills 48..71 x 45..65 outside sprite 0")

    # Sprite 2 behind the text: row 10 is raster lines 131-138, picture rows 115-122; columns
    # 10-12 (x 112..135) are covered, 13 and 14 (x 136..151) show the same letter uncovered.
    s2 = at(112, 125)
    expect(s2 not in (background, s0, s1), "sprite 2 has its own colour")
    expect(all(at(x, y) == s2 for x, y in block(112, 123, 135, 135)), "sprite 2 below the text row")
    letter = [[at(136 + dx, 115 + dy) for dx in range(8)] for dy in range(8)]
    text = {c for row in letter for c in row} - {background}
    expect(len(text) == 1, "the uncovered letter has one foreground colour")
    fg = next(iter(text)) if len(text) == 1 else None
    for col in range(3):
        for dy in range(8):
            for dx in range(8):
                got = at(112 + 8 * col + dx, 115 + dy)
                want = fg if letter[dy][dx] == fg else s2
                if got != want:
                    errors.append(f"sprite 2 at ({112 + 8 * col + dx}, {115 + dy}): {got}, want {want}")

    if errors:
        for e in errors[:20]:
            print("FAIL:", e)
        sys.exit(1)
    print("sprites: OK")


if __name__ == "__main__":
    main()
