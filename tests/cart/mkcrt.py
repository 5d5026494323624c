#!/usr/bin/env python3
"""Writes CRT cartridge files from the format alone, for tests; any field can be set, and the
file can be cut at any length.

  mkcrt.py OUT [--type N] [--exrom B] [--game B] [--name TEXT] [--magic TEXT] [--version N]
           [--chip LOAD:FILE[:BANK[:SIZE[:CHIPTYPE]]] ...] [--trailing N] [--cut N]
  mkcrt.py --list FILE

The type is stored as its 16-bit two's complement (-103 is FF 99). A chip's SIZE (default: the
file's length) goes into the packet header whatever the data; --cut N keeps the first N bytes.
--list prints the header's type, EXROM, GAME and name and, per packet, chip type, bank, load
address and size.
"""
import argparse
import struct
import sys


def header(args):
    magic = args.magic.encode("latin-1")[:16].ljust(16, b" ")
    name = args.name.encode("latin-1")[:32].ljust(32, b"\0")
    return (magic + struct.pack(">IHH", 0x40, args.version, args.type & 0xFFFF)
            + bytes([args.exrom, args.game]) + bytes(6) + name)


def chip(spec):
    parts = spec.split(":")
    load = int(parts[0], 0)
    with open(parts[1], "rb") as f:
        data = f.read()
    bank = int(parts[2], 0) if len(parts) > 2 else 0
    size = int(parts[3], 0) if len(parts) > 3 else len(data)
    chip_type = int(parts[4], 0) if len(parts) > 4 else 0
    return b"CHIP" + struct.pack(">IHHHH", 16 + len(data), chip_type, bank, load, size) + data


def listing(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 64 or data[:16] != b"C64 CARTRIDGE   ":
        print("not a CRT file")
        return 1
    (ctype,) = struct.unpack(">H", data[0x16:0x18])
    if ctype & 0x80:
        ctype -= 0x10000
    name = data[0x20:0x40].split(b"\0")[0].decode("latin-1")
    print("type %d exrom %d game %d name %s" % (ctype, data[0x18], data[0x19], name))
    pos = 64
    while len(data) - pos >= 16:
        length, chip_type, bank, load, size = struct.unpack(">IHHHH", data[pos + 4:pos + 16])
        print("chip %d bank %d load $%04X size $%04X" % (chip_type, bank, load, size))
        pos += max(length, 16)
    return 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out", nargs="?")
    p.add_argument("--list")
    p.add_argument("--type", type=lambda v: int(v, 0), default=0)
    p.add_argument("--exrom", type=lambda v: int(v, 0), default=0)
    p.add_argument("--game", type=lambda v: int(v, 0), default=1)
    p.add_argument("--name", default="ZUVO TEST")
    p.add_argument("--magic", default="C64 CARTRIDGE   ")
    p.add_argument("--version", type=lambda v: int(v, 0), default=0x100)
    p.add_argument("--chip", action="append", default=[])
    p.add_argument("--trailing", type=int, default=0)
    p.add_argument("--cut", type=int)
    args = p.parse_args()
    if args.list:
        return listing(args.list)
    if args.out is None:
        p.error("no output file")
    data = header(args) + b"".join(chip(c) for c in args.chip) + bytes(args.trailing)
    if args.cut is not None:
        data = data[:args.cut]
    with open(args.out, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
