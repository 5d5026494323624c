#!/usr/bin/env python3
"""Writes a TAP image of PRG files in the Kernal's own tape format (or Turbo Tape).

    make_tap.py OUT.tap [--version 0|1|2] [--turbo] [--damage N] [--end-header] PRG[=NAME] ...

Pulses are 0x30 (short), 0x42 (medium) and 0x56 (long) units of 8 cycles. Each block is a
short-pulse leader, the countdown $89..$81, the bytes and their XOR checksum, a long-short end
mark, at least 32 shorts, the repeat with $09..$01 and a trailer. A byte is a long-medium marker,
eight bits least significant first (0 short-medium, 1 medium-short) and an odd parity bit. The
192-byte header holds type 1, start, end and the name padded with spaces.
--version 2 stores every pulse as two half waves; --turbo writes Turbo Tape files instead;
--damage N spoils byte N of the first header copy (the repeat stays right); --end-header puts an
end-of-tape header (type 5) before the files; --end ADDR writes that end address in the headers.
"""

import argparse
import os
import struct
import sys

SHORT, MEDIUM, LONG = 0x30, 0x42, 0x56
TURBO_0, TURBO_1 = 0x1A, 0x28


class Pulses:
    def __init__(self):
        self.p = []

    def add(self, *values):
        self.p.extend(values)

    def shorts(self, n):
        self.p.extend([SHORT] * n)

    def cbm_byte(self, value, damaged=False):
        self.add(LONG, MEDIUM)
        parity = 1
        for i in range(8):
            bit = (value >> i) & 1
            parity ^= bit
            if damaged and i == 3:
                self.add(SHORT, SHORT)  # neither a 0 nor a 1
            else:
                self.add(*((MEDIUM, SHORT) if bit else (SHORT, MEDIUM)))
        self.add(*((MEDIUM, SHORT) if parity else (SHORT, MEDIUM)))

    def cbm_block(self, data, leader, damage=None):
        self.shorts(leader)
        for copy in (0, 1):
            for c in range(9, 0, -1):
                self.cbm_byte(c | (0x80 if copy == 0 else 0))
            check = 0
            for i, b in enumerate(data):
                check ^= b
                self.cbm_byte(b, damaged=(copy == 0 and damage == i))
            self.cbm_byte(check)
            self.add(LONG, SHORT)
            self.shorts(60)

    def turbo_byte(self, value):
        for i in range(7, -1, -1):
            self.add(TURBO_1 if (value >> i) & 1 else TURBO_0)

    def turbo_block(self, kind, data, checksum):
        for _ in range(256):
            self.turbo_byte(0x02)
        for c in range(9, 0, -1):
            self.turbo_byte(c)
        self.turbo_byte(kind)
        check = 0
        for b in data:
            check ^= b
            self.turbo_byte(b)
        if checksum:
            self.turbo_byte(check)


def name_bytes(name):
    data = name.encode("latin-1")[:16]
    return data + b" " * (16 - len(data))


def encode(pulses, version):
    out = bytearray()
    for p in pulses:
        if version == 2:
            out += bytes([p // 2, p - p // 2])
        else:
            out.append(p)
    return bytes(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("prgs", nargs="*")
    ap.add_argument("--version", type=int, default=1, choices=(0, 1, 2))
    ap.add_argument("--turbo", action="store_true")
    ap.add_argument("--damage", type=int)
    ap.add_argument("--end-header", action="store_true")
    ap.add_argument("--end", type=lambda v: int(v, 0), help="end address written in the header")
    args = ap.parse_intermixed_args()

    tape = Pulses()
    tape.shorts(200)
    if args.end_header:
        header = bytes([5]) + bytes(4) + name_bytes("") + bytes(192 - 21)
        tape.cbm_block(header, 2000)
    for spec in args.prgs:
        path, _, name = spec.partition("=")
        with open(path, "rb") as f:
            prg = f.read()
        if len(prg) < 2:
            sys.exit(f"make_tap.py: {path} has no load address")
        if not name:
            name = os.path.splitext(os.path.basename(path))[0].upper()
        start = prg[0] | (prg[1] << 8)
        data = prg[2:]
        if args.turbo:
            end = args.end if args.end is not None else start + len(data) - 1
            header = struct.pack("<HHB", start, end, 0) + name_bytes(name)
            tape.turbo_block(1, header + bytes(193 - len(header)), False)
            tape.turbo_block(0, data, True)
        else:
            end = args.end if args.end is not None else start + len(data)
            header = struct.pack("<BHH", 1, start, end) + name_bytes(name)
            tape.cbm_block(header + b" " * (192 - len(header)), 2000, args.damage)
            tape.cbm_block(data, 1200)
    tape.shorts(200)

    body = encode(tape.p, args.version)
    with open(args.out, "wb") as f:
        f.write(b"C64-TAPE-RAW" + bytes([args.version, 0, 0, 0]) + struct.pack("<I", len(body)) + body)


if __name__ == "__main__":
    main()
