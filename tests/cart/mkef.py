#!/usr/bin/env python3
"""Writes an EasyFlash CRT (type 32) for tests: 64 banks of ROML and ROMH, 8 KiB packets.

  mkef.py OUT --romh0 FILE [--roml0 FILE] [--blank]

ROMH bank 0 (the ultimax boot bank) is FILE; ROML bank 0 is --roml0 when given. Every other
bank half is a marker, 8 KiB of the bank number (ROML) or $80 plus it (ROMH), or with --blank
left out (erased).
"""
import argparse
import struct


def packet(bank, load, data):
    return b"CHIP" + struct.pack(">IHHHH", 16 + len(data), 2, bank, load, len(data)) + data


def main():
    p = argparse.ArgumentParser()
    p.add_argument("out")
    p.add_argument("--romh0", required=True)
    p.add_argument("--roml0")
    p.add_argument("--blank", action="store_true")
    args = p.parse_args()
    header = (b"C64 CARTRIDGE   " + struct.pack(">IHH", 0x40, 0x100, 32) + bytes([1, 0]) + bytes(6)
              + b"ZUVO EF".ljust(32, b"\0"))
    out = [header]
    for bank in range(64):
        for load, mark in ((0x8000, bank), (0xA000, 0x80 + bank)):
            name = args.roml0 if load == 0x8000 else args.romh0
            if bank == 0 and name is not None:
                with open(name, "rb") as f:
                    data = f.read()
            elif args.blank:
                continue
            else:
                data = bytes([mark]) * 0x2000
            out.append(packet(bank, load, data))
    with open(args.out, "wb") as f:
        f.write(b"".join(out))


if __name__ == "__main__":
    main()
