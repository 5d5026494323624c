#!/usr/bin/env python3
"""Builds the checks of the I/O-switched utility cartridges on tests/cart/asm/banks.s: per type a
CRT file, a raw image and the screen its steps print (see mkbanks.py), the Kernal-replacing
images of EXOS and Stardos, the files each reader must refuse, and fuzzing seeds.

  mkiocarts.py PROG BASIC KERNAL OUTDIR     PROG the assembled banks.bin
  mkiocarts.py --seeds PROG OUTDIR          one CRT per type

OUTDIR gets, per type T: T.crt, T.bin, T.txt; mach5-4k.crt, mach5-4k.bin, mach5-4k.txt (4 KiB
shown twice); ross16.bin and ross1.crt (one bank, repeated); exos.bin, exos.crt, star.bin,
star.crt (ROML all $AB); refuse.txt naming each refused file with its attach option.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mkbanks import P, crt, n, program, r, rom, romh, screen, w, write  # noqa: E402

# The ROM byte at $1E10 of bank 0, which the $DE00 pages show at $DE10.
PAGE_1E = 0x1E

TYPES = {
    "mach5": dict(id=51, option="-cartmach5", crt=[(0x8000, 0, [P])], raw=[P],
                  steps=[(n(), "00 B 40"), (w(0xDF00, 0), "EE B E9"), (w(0xDE00, 0), "00 B 40"),
                         (r(0xDE10, 0xDE10), "00 B 1E"), (r(0xDF10, 0xDF10), "00 B 40")]),
    "warpspeed": dict(id=16, option="-cartws", crt=[(0x8000, 0, [P, romh(0)])], raw=[P, romh(0)],
                      steps=[(n(), "00 80 40"), (w(0xDF00, 0), "EE B E9"), (w(0xDE00, 0), "00 80 40"),
                             (r(0xDE10, 0xDE10), "00 80 1E"), (r(0xDF10, 0xDF10), "00 80 40")]),
    "rex": dict(id=12, option="-cartru", crt=[(0x8000, 0, [P])], raw=[P],
                steps=[(n(), "00 B 40"), (r(0xDFBF), "EE B E9"), (r(0xDFC0), "00 B 40")]),
    "ross": dict(id=23, option="-cartross", crt=[(0x8000, 0, [P, romh(0)]), (0x8000, 1, [rom(1), romh(1)])],
                 raw=[P, romh(0), rom(1), romh(1)],
                 steps=[(n(), "00 80 40"), (r(0xDE00), "01 81 41"), (r(0xDF00), "EE B E9")]),
    "mikroass": dict(id=28, option="-cartmikro", crt=[(0x8000, 0, [P])], raw=[P],
                     steps=[(n(), "00 B 40"), (r(0xDE10, 0xDE10), "00 B 1E"), (r(0xDF10, 0xDF10), "00 B 40")]),
}


def bank0(prog, steps):
    b = bytearray(program(prog, steps))
    b[0x1E10] = PAGE_1E
    return bytes(b)


def kernal_with(kernal, text):
    k = bytearray(kernal)
    assert k[1150:1159] == b"COMMODORE"
    k[1150:1159] = text
    return bytes(k)


def build(prog_path, basic_path, kernal_path, out):
    with open(prog_path, "rb") as f:
        prog = f.read()
    with open(basic_path, "rb") as f:
        basic_byte = f.read()[0x10]
    with open(kernal_path, "rb") as f:
        kernal = f.read()
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    refuse = []
    for name, t in TYPES.items():
        b0 = bank0(prog, t["steps"])
        crt(p(name + ".crt"), t["id"], t["crt"], b0)
        write(p(name + ".bin"), b"".join(b0 if x == P else x for x in t["raw"]))
        with open(p(name + ".txt"), "w") as f:
            f.write(screen(t["steps"], basic_byte))
        size = os.path.getsize(p(name + ".crt"))
        crt(p("refuse-%s-short.crt" % name), t["id"], t["crt"], b0, cut=size - 100)
        refuse.append("-cartcrt refuse-%s-short.crt" % name)
    # MACH 5's 4 KiB form: $9000 shows what $8000 does.
    steps = [(n(0x9000), "00 B %02X" % prog[0])]
    b4 = bank0(prog, steps)[:0x1000]
    write(p("mach5-4k.bin"), b4)
    crt(p("mach5-4k.crt"), 51, [(0x8000, 0, [b4])], b4)
    with open(p("mach5-4k.txt"), "w") as f:
        f.write(screen(steps, basic_byte))
    # One ROSS bank is both banks: $DE00 changes nothing that shows.
    steps = [(n(), "00 80 40"), (r(0xDE00), "00 80 40")]
    b0 = bank0(prog, steps)
    write(p("ross16.bin"), b0 + romh(0))
    crt(p("ross1.crt"), 23, [(0x8000, 0, [b0, romh(0)])], b0)
    with open(p("ross1.txt"), "w") as f:
        f.write(screen(steps, basic_byte))
    # The Kernal replacements.
    write(p("exos.bin"), kernal_with(kernal, b"ZUVO EXOS"))
    crt(p("exos.crt"), 44, [(0xE000, 0, [kernal_with(kernal, b"ZUVO EXOS")])], b"")
    star = kernal_with(kernal, b"ZUVO STAR")
    write(p("star.bin"), b"\xab" * 0x2000 + star)
    crt(p("star.crt"), 31, [(0x8000, 0, [b"\xab" * 0x2000]), (0xE000, 0, [star])], b"")
    size = os.path.getsize(p("star.crt"))
    crt(p("refuse-star-short.crt"), 31, [(0x8000, 0, [b"\xab" * 0x2000]), (0xE000, 0, [star])], b"", cut=size - 100)
    crt(p("refuse-exos-short.crt"), 44, [(0xE000, 0, [star])], b"", cut=4000)
    crt(p("refuse-epyx-short.crt"), 10, [(0x8000, 0, [star])], b"", cut=4000)
    refuse += ["-cartcrt refuse-star-short.crt", "-cartcrt refuse-exos-short.crt", "-cartcrt refuse-epyx-short.crt"]
    # Sizes and headers the readers refuse.
    write(p("refuse-mach5-5000.bin"), bytes(5000))
    write(p("refuse-exos-4096.bin"), bytes(4096))
    write(p("refuse-star-8192.bin"), bytes(8192))
    write(p("refuse-epyx-16384.bin"), bytes(16384))
    refuse += ["-cartmach5 refuse-mach5-5000.bin", "-cartexos refuse-exos-4096.bin",
               "-cartstar refuse-star-8192.bin", "-cartepyx refuse-epyx-16384.bin"]
    crt(p("refuse-warpspeed-size20.crt"), 16, [(0x8000, 0, [bytes(0x4000)], 0x2000)], b"")
    crt(p("refuse-ross-tests.crt"), 23, [(0xA000, 2, [bytes(0x4000)], 0x2000)], b"")
    refuse += ["-cartcrt refuse-warpspeed-size20.crt", "-cartcrt refuse-ross-tests.crt"]
    with open(p("refuse.txt"), "w") as f:
        f.write("".join(x + "\n" for x in refuse))
    with open(p("types.txt"), "w") as f:
        f.write("".join("%s %s\n" % (name, t["option"]) for name, t in TYPES.items()))


def seeds(prog_path, out):
    with open(prog_path, "rb") as f:
        prog = f.read()
    os.makedirs(out, exist_ok=True)
    for name, t in TYPES.items():
        crt(os.path.join(out, name + ".crt"), t["id"], t["crt"], bank0(prog, t["steps"]))
    b0 = bank0(prog, [(n(), "")])
    crt(os.path.join(out, "exos.crt"), 44, [(0xE000, 0, [P])], b0)
    crt(os.path.join(out, "epyx.crt"), 10, [(0x8000, 0, [P])], b0)
    crt(os.path.join(out, "stardos.crt"), 31, [(0x8000, 0, [P]), (0xE000, 0, [romh(0)])], b0)


def main(argv):
    if len(argv) == 3 and argv[0] == "--seeds":
        seeds(*argv[1:])
        return 0
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    build(*argv)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
