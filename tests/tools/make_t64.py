#!/usr/bin/env python3
"""Writes a T64 tape archive from PRG files.

    make_t64.py OUT.t64 [--slots N] [--free N] [--end-extra N] [--tape-name TEXT] PRG[=NAME] ...

Each PRG's first two bytes are its load address; the entry's end address is the load address
plus the data length (exclusive), plus --end-extra for an entry that claims more than the file
holds. --free adds that many free entries (type 0) after the files; --slots writes that number
as the directory size (default: files + free entries; at least that many entries are written).
"""

import argparse
import os
import struct
import sys

SIGNATURE = b"C64S tape image file"


def pad(text, length, fill):
    data = text.encode("latin-1")[:length]
    return data + bytes([fill]) * (length - len(data))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("prgs", nargs="*")
    ap.add_argument("--slots", type=int)
    ap.add_argument("--free", type=int, default=0)
    ap.add_argument("--end-extra", type=int, default=0)
    ap.add_argument("--tape-name", default="ZUVO TAPE")
    args = ap.parse_intermixed_args()

    files = []
    for spec in args.prgs:
        path, _, name = spec.partition("=")
        with open(path, "rb") as f:
            prg = f.read()
        if len(prg) < 2:
            sys.exit(f"make_t64.py: {path} has no load address")
        if not name:
            name = os.path.splitext(os.path.basename(path))[0].upper()
        files.append((name, prg[0] | (prg[1] << 8), prg[2:]))

    used = len(files)
    entries = max(used + args.free, args.slots or 0, 1)
    slots = args.slots if args.slots is not None else used + args.free
    header = pad(SIGNATURE.decode(), 32, 0)
    header += struct.pack("<HHHH", 0x0101, slots, used, 0)
    header += pad(args.tape_name, 24, 0x20)

    directory = b""
    body = b""
    offset = 64 + 32 * entries
    for name, start, data in files:
        end = (start + len(data) + args.end_extra) & 0xFFFF
        directory += struct.pack("<BBHHHII", 1, 0x82, start, end, 0, offset + len(body), 0)
        directory += pad(name, 16, 0x20)
        body += data
    directory += bytes(32) * (entries - used)

    with open(args.out, "wb") as f:
        f.write(header + directory + body)


if __name__ == "__main__":
    main()
