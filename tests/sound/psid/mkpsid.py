#!/usr/bin/env python3
"""Wraps raw 6502 code in a PSID or RSID header: mkpsid.py [options] CODE OUT."""
import argparse
import gzip
import struct


def number(text):
    return int(text, 0)


p = argparse.ArgumentParser()
p.add_argument("--magic", default="PSID")
p.add_argument("--version", type=number, default=2)
p.add_argument("--load", type=number, required=True)
p.add_argument("--init", type=number, default=0)
p.add_argument("--play", type=number, default=0)
p.add_argument("--songs", type=number, default=1)
p.add_argument("--start", type=number, default=1)
p.add_argument("--speed", type=number, default=0)
p.add_argument("--name", default="Test tune")
p.add_argument("--author", default="ZUVO tests")
p.add_argument("--released", default="2026")
p.add_argument("--flags", type=number, default=0)
p.add_argument("--start-page", type=number, default=0)
p.add_argument("--pages", type=number, default=0)
p.add_argument("--second-sid", type=number, default=0)
p.add_argument("--load-in-data", action="store_true",
               help="header load address 0, the address as the data's first two bytes")
p.add_argument("--gzip", action="store_true")
p.add_argument("code")
p.add_argument("out")
a = p.parse_args()

with open(a.code, "rb") as f:
    data = f.read()
header_load = a.load
if a.load_in_data:
    data = struct.pack("<H", a.load) + data
    header_load = 0


def text(s):
    return s.encode("latin-1")[:32].ljust(32, b"\0")


size = 118 if a.version == 1 else 124
header = a.magic.encode("ascii")[:4] + struct.pack(">HHHHHHHI", a.version, size, header_load, a.init, a.play,
                                                   a.songs, a.start, a.speed)
header += text(a.name) + text(a.author) + text(a.released)
if a.version != 1:
    header += struct.pack(">HBBH", a.flags, a.start_page, a.pages, a.second_sid)
opener = gzip.open if a.gzip else open
with opener(a.out, "wb") as f:
    f.write(header + data)
