#!/usr/bin/env python3
"""Writes a stand-in NL-10 ROM "nl10-cbm" of 32768 bytes in the printer's layout: the
identification, 255 draft glyphs whose attributes vary the descender bit and the proportional
start and end columns, both passes of both NLQ fonts, and a quote-mode table with a few strings,
one of which contains its own code. The dot patterns are made up; they only have to differ.

usage: make_nl10rom.py OUT [--id TEXT]"""
import sys

SIZE = 32768
DRAFT, NLQ_A1, NLQ_B1, NLQ_A2, NLQ_B2 = 0, 2400, 5496, 8593, 11689
ID_AT, QUOTE_AT, STRINGS_AT = 15484, 17038, 17300
ID = b"STAR NL-10C VER 1.1\xff"

# Quote-mode strings by code; 5 leads back to itself.
QUOTES = {
    5: b"Q\x05Q",
    17: b"DN",
    18: b"RV",
    147: b"CLR",
    157: b"<",
}


def pattern(seed, n):
    out, v = [], seed * 2654435761 & 0xFFFFFFFF
    for _ in range(n):
        v = (v * 1103515245 + 12345) & 0xFFFFFFFF
        out.append((v >> 16) & 0xFF)
    return out


def draft_glyph(g):
    descender = 0x80 if g % 3 else 0
    start = g % 4
    end = 7 + g % 5
    return bytes([descender | start << 4 | end] + pattern(g + 1, 11))


def build(ident=ID):
    rom = bytearray(SIZE)
    for g in range(255):
        rom[DRAFT + 12 * g:DRAFT + 12 * g + 12] = draft_glyph(g)
    for k in range(129):
        for base1, base2, salt in ((NLQ_A1, NLQ_A2, 1000), (NLQ_B1, NLQ_B2, 2000)):
            first = [0x80 if k % 2 else 0] + pattern(salt + k, 23)
            rom[base1 + 24 * k:base1 + 24 * k + 24] = bytes(first)
            rom[base2 + 24 * k:base2 + 24 * k + 23] = bytes(pattern(salt + 500 + k, 23))
    rom[ID_AT:ID_AT + len(ident)] = ident
    at = STRINGS_AT
    for code, text in QUOTES.items():
        entry = QUOTE_AT - 2 + 2 * code if code <= 31 else QUOTE_AT + 2 * 31 + 2 * (code - 128)
        # Bit 15 is not part of the offset.
        rom[entry:entry + 2] = (at | 0x8000).to_bytes(2, "big")
        rom[at:at + len(text) + 1] = text + b"\xff"
        at += len(text) + 1
    return bytes(rom)


def main():
    ident = ID
    if "--id" in sys.argv:
        ident = sys.argv[sys.argv.index("--id") + 1].encode() + b"\xff"
    with open(sys.argv[1], "wb") as f:
        f.write(build(ident))


if __name__ == "__main__":
    main()
