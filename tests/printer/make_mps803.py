#!/usr/bin/env python3
"""Writes a stand-in MPS-803 character set: 512 glyphs of 7 rows, every glyph different (rows 0
and 1 spell its number), the other rows a pattern of the number, and the unused bits 1 and 0 set in
every row, so that a printer that printed them would show it."""
import sys


def glyph(g):
    rows = [(g & 0x3F) << 2, ((g >> 6) & 0x3F) << 2]
    for r in range(2, 7):
        rows.append(((g * 37 + r * 101) & 0x3F) << 2)
    return bytes(v | 0x03 for v in rows)


def main():
    data = b"".join(glyph(g) for g in range(512))
    assert len(data) == 3584
    with open(sys.argv[1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
