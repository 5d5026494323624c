#!/usr/bin/env python3
"""Builds the bank-switched cartridge checks: per type a CRT file (through mkcrt.py), a raw image
and the screen that tests/cart/asm/banks.s prints for its steps, worked out from the types' rules;
files each type's CRT reader must refuse; and small fuzzing seeds.

  mkbanks.py PROG BASIC OUTDIR        PROG the assembled banks.bin, BASIC the BASIC ROM image
  mkbanks.py --seeds PROG OUTDIR      one small CRT per type

OUTDIR gets, per type T: T.crt, T.txt (the screen's lines), T.bin and T-raw.txt when the type has a
raw image (the screen after attaching it, when it differs from T.txt), and refuse-*.crt /
refuse-*.bin with refuse.txt naming each with the attach option it is tried with.
"""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MKCRT = os.path.join(HERE, "mkcrt.py")
BANK = 0x2000
STEPS_AT = 0x300          # the step table in bank 0
RAM_8010, RAM_9F10 = 0xEE, 0xE9


def rom(k):
    """ROML store bank k: its number at $10, with bit 6 at $1F10."""
    b = bytearray(BANK)
    b[0x10], b[0x1F10] = k, 0x40 | k
    return bytes(b)


def romh(k):
    """ROMH store bank k: bit 7 set at $10, bits 7 and 6 at $1F10."""
    b = bytearray(BANK)
    b[0x10], b[0x1F10] = 0x80 | k, 0xC0 | k
    return bytes(b)


# A step: (kind, address, value, probe); kinds "-" nothing, "w" store, "r" read.
def w(addr, value, probe=0x9F10):
    return ("w", addr, value, probe)


def r(addr, probe=0x9F10):
    return ("r", addr, 0, probe)


def n(probe=0x9F10):
    return ("-", 0, 0, probe)


# Per type: id, CRT packets (load, bank, data[, size]), the raw image (or None), the steps with the
# line each prints ("B" is BASIC's byte at $A010, "EE"/"E9" RAM under ROML), and for the EPROM
# adapters the lines after a raw attach, where every socket reads 0xFF.
P = "prog"
TYPES = {
    "ocean": dict(id=5, option="-cartocean",
                  crt=[(0x8000, 0, [P]), (0x8000, 1, [rom(1)]), (0xA000, 5, [rom(5)]), (0x8000, 63, [rom(63)])],
                  raw=[P] + [rom(k) for k in range(1, 64)],
                  steps=[(n(), "00 00 40"), (w(0xDE00, 0x05), "05 05 45"), (w(0xDE00, 0x45), "05 05 45"),
                         (w(0xDE00, 0x3F), "3F 3F 7F")]),
    "funplay": dict(id=7, option="-cartfp",
                    crt=[(0x8000, 0, [P]), (0x8000, 0x08, [rom(1)]), (0xA000, 0x01, [rom(8)])],
                    raw=[P] + [rom(k) for k in range(1, 16)],
                    steps=[(n(), "00 00 40"), (w(0xDE00, 0x08), "01 00 41"), (w(0xDE00, 0x01), "08 00 48")]),
    "gs": dict(id=15, option="-cartgs",
               crt=[(0x8000, 0, [P]), (0x8000, 7, [rom(7)])],
               raw=[P] + [rom(k) for k in range(1, 64)],
               steps=[(n(), "00 B 40"), (w(0xDE07, 0x00), "07 B 47"), (r(0xDE00), "00 B 40")]),
    "magicdesk": dict(id=19, option="-cartmd",
                      crt=[(0x8000, k, [P if k == 0 else rom(k)]) for k in range(4)],
                      raw=[P] + [rom(k) for k in range(1, 4)],
                      steps=[(n(), "00 B 40"), (w(0xDE00, 0x03), "03 B 43"), (w(0xDE00, 0x80), "EE B E9")]),
    "dinamic": dict(id=17, option="-cartdin",
                    crt=[(0x8000, 0, [P]), (0x8000, 5, [rom(5)])],
                    raw=[P] + [rom(k) for k in range(1, 16)],
                    steps=[(n(), "00 B 40"), (r(0xDE05), "05 B 45"), (r(0xDE10), "05 B 45")]),
    "supergames": dict(id=8, option="-cartsg",
                       crt=[(0x8000, k, [P if k == 0 else rom(k), romh(k)]) for k in range(4)],
                       raw=[x for k in range(4) for x in (P if k == 0 else rom(k), romh(k))],
                       steps=[(n(), "00 B 40"), (w(0xDF00, 0x04), "00 B 40"), (w(0xDF00, 0x01), "01 81 41"),
                              (w(0xDF00, 0x0C), "EE B E9")]),
    "comal80": dict(id=21, option="-cartcomal",
                    crt=[(0x8000, k, [P if k == 0 else rom(k), romh(k)]) for k in range(4)],
                    raw=[x for k in range(4) for x in (P if k == 0 else rom(k), romh(k))],
                    steps=[(n(), "00 80 40"), (w(0xDE00, 0x02), "00 80 40"), (w(0xDE00, 0x82), "02 82 42")]),
    "simon": dict(id=4, option="-cartsimon",
                  crt=[(0xA000, 0, [romh(0)]), (0x8000, 0, [P])],
                  raw=[P, romh(0)],
                  steps=[(n(), "00 80 40"), (r(0xDE00), "00 B 40"), (w(0xDE00, 0x00), "00 80 40")]),
    "westermann": dict(id=11, option="-cartwl",
                       crt=[(0x8000, 0, [P, romh(0)])],
                       raw=[P, romh(0)],
                       steps=[(n(), "00 80 40"), (r(0xDF00), "00 B 40")]),
    "stb": dict(id=22, option="-cartsb",
                crt=[(0x8000, 0, [P]), (0x8000, 1, [rom(1)])],
                raw=[P, rom(1)],
                steps=[(n(), "00 B 40"), (r(0xDE02), "01 B 41"), (r(0xDE03), "EE B E9")]),
    "p64": dict(id=43, option="-cartp64",
                crt=[(0x8000, 0, [P]), (0x8000, 5, [rom(5)]), (0x8000, 31, [rom(31)])],
                raw=[P] + [rom(k) for k in range(1, 32)],
                steps=[(n(), "00 B 40"), (w(0xDF00, 0x05), "05 B 45"), (w(0xDF00, 0x25), "EE B E9"),
                       (w(0xDF00, 0x1F), "1F B 5F")]),
    "se5": dict(id=48, option="-cartse5",
                crt=[(0x8000, 0, [P]), (0x8000, 1, [rom(1)])],
                raw=[P, rom(1)],
                steps=[(n(0xDF10), "00 B 40"), (w(0xDF00, 0x80, 0xDF10), "01 B 41"), (n(0x9F10), "01 B E9")]),
    "zaxxon": dict(id=18, option="-cartzaxxon",
                   crt=[(0x8000, 0, [P]), (0xA000, 0, [romh(0)]), (0xA000, 1, [romh(1)])],
                   raw=[P, romh(0), romh(1)],
                   steps=[(n(0xA010), "00 80 80"), (r(0x9000, 0xA010), "00 81 80"), (r(0x8000, 0xA010), "00 80 80")]),
    "delaep64": dict(id=24, option="-cartdep64",
                     crt=[(0x8000, 0, [P]), (0x8000, 1, [rom(1)]), (0x8000, 8, [rom(8)])],
                     steps=[(n(), "00 B 40"), (w(0xDE00, 0x01), "01 B 41"), (w(0xDE00, 0x11), "FF B FF"),
                            (w(0xDE00, 0x32), "08 B 48"), (w(0xDE00, 0x03), "00 B 40"), (w(0xDE00, 0x80), "EE B E9")]),
    "delaep7x8": dict(id=25, option="-cartdep7x8",
                      crt=[(0x8000, 0, [P]), (0x8000, 7, [rom(7)])],
                      steps=[(n(), "00 B 40"), (w(0xDE00, 0xFE), "00 B 40"), (w(0xDE00, 0x7F), "07 B 47"),
                             (w(0xDE00, 0xFD), "FF B FF"), (w(0xDE00, 0xFF), "EE B E9")]),
    "delaep256": dict(id=26, option="-cartdep256",
                      crt=[(0x8000, 0, [P]), (0x8000, 1, [rom(1)]), (0x8000, 32, [rom(32)])],
                      steps=[(n(), "00 B 40"), (w(0xDE00, 0x30), "01 B 41"), (w(0xDE00, 0x07), "20 B 60"),
                             (w(0xDE00, 0x80), "EE B E9")]),
    "rexep256": dict(id=27, option="-cartrep256",
                     crt=[(0x8000, 0, [P]), (0x8000, 3, [rom(1), rom(2), rom(3), rom(4)])],
                     steps=[(n(), "00 B 40"), (w(0xDFA0, 0x12), "02 B 42"), (w(0xDFA0, 0x00), "FF B FF"),
                            (r(0xDFC0), "EE B E9"), (r(0xDFE0), "FF B FF")]),
}
EPROM = ("delaep64", "delaep7x8", "delaep256", "rexep256")


def program(prog, steps):
    b = bytearray(prog[:BANK])
    b[0x1F10] = 0x40
    table = bytearray()
    for (kind, addr, value, probe), _ in steps:
        table += bytes([{"-": 0, "w": 1, "r": 2}[kind], addr & 0xFF, addr >> 8, value, probe & 0xFF, probe >> 8])
    table.append(0xFF)
    assert len(table) <= 0x100
    b[STEPS_AT:STEPS_AT + len(table)] = table
    return bytes(b)


def crt(path, type_id, packets, bank0, cut=None):
    args = [sys.executable, MKCRT, path, "--type", str(type_id)]
    for i, packet in enumerate(packets):
        load, bank, parts = packet[:3]
        data = b"".join(bank0 if x == P else x for x in parts)
        chip = "%s.chip%d" % (path, i)
        with open(chip, "wb") as f:
            f.write(data)
        spec = "0x%x:%s:%d" % (load, chip, bank)
        if len(packet) > 3:
            spec += ":0x%x" % packet[3]
        args += ["--chip", spec]
    if cut is not None:
        args += ["--cut", str(cut)]
    subprocess.run(args, check=True)
    for i in range(len(packets)):
        os.remove("%s.chip%d" % (path, i))


def screen(steps, basic_byte):
    return "".join(line.replace("B", "%02X" % basic_byte) + "\n" for _, line in steps) + "DONE\n"


def raw_eprom_lines(steps):
    """After a raw attach only the base ROM is there: every other bank reads 0xFF."""
    out = []
    for step, line in steps:
        if not line.startswith(("00 ", "EE ")):
            line = "FF B FF"
        out.append((step, line))
    return out


# Files each reader must refuse: (name, type, packets, cut), packets as above.
def refusals(bank0):
    r8 = rom(1)
    h8 = romh(1)
    eight = [(0x8000, 0, [P])]
    return [
        ("ocean-bank64", 5, eight + [(0x8000, 64, [r8])]),
        ("ocean-c000", 5, eight + [(0xC000, 1, [r8])]),
        ("dinamic-bank16", 17, eight + [(0x8000, 16, [r8])]),
        ("simon-one", 4, eight),
        ("westermann-size20", 11, [(0x8000, 0, [P, h8], 0x2000)]),
        ("p64-bank32", 43, eight + [(0x8000, 32, [r8])]),
        ("se5-bank32", 48, eight + [(0x8000, 32, [r8])]),
        ("zaxxon-8000", 18, eight + [(0x8000, 0, [h8]), (0xA000, 1, [h8])]),
        ("zaxxon-bank5000", 18, eight + [(0xA000, 0, [h8]), (0xA000, 5000, [h8])]),
        ("delaep64-4000", 24, eight + [(0x8000, 1, [r8, r8])]),
        ("delaep7x8-bank8", 25, eight + [(0x8000, 8, [r8])]),
        ("delaep256-bank33", 26, eight + [(0x8000, 33, [r8])]),
        ("rexep256-socket9", 27, eight + [(0x8000, 9, [r8])]),
        ("rexep256-full", 27, eight + [(0x8000, 1, [r8] * 4)] * 9),
    ]


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def build(prog_path, basic_path, out):
    with open(prog_path, "rb") as f:
        prog = f.read()
    with open(basic_path, "rb") as f:
        basic_byte = f.read()[0x10]
    os.makedirs(out, exist_ok=True)
    options = []
    for name, t in TYPES.items():
        bank0 = program(prog, t["steps"])
        crt(os.path.join(out, name + ".crt"), t["id"], t["crt"], bank0)
        with open(os.path.join(out, name + ".txt"), "w") as f:
            f.write(screen(t["steps"], basic_byte))
        if name in EPROM:
            write(os.path.join(out, name + ".bin"), bank0)
            with open(os.path.join(out, name + "-raw.txt"), "w") as f:
                f.write(screen(raw_eprom_lines(t["steps"]), basic_byte))
        else:
            write(os.path.join(out, name + ".bin"), b"".join(bank0 if x == P else x for x in t["raw"]))
        # The same file cut inside its last packet's data.
        size = os.path.getsize(os.path.join(out, name + ".crt"))
        crt(os.path.join(out, "refuse-%s-short.crt" % name), t["id"], t["crt"], bank0, cut=size - 100)
        options.append("-cartcrt refuse-%s-short.crt" % name)
    # Zaxxon's 20 KiB layout: 4 KiB of ROML, shown twice.
    z = TYPES["zaxxon"]
    write(os.path.join(out, "zaxxon20.bin"), program(prog, z["steps"])[:0x1000] + romh(0) + romh(1))
    for name, type_id, packets in refusals(prog):
        crt(os.path.join(out, "refuse-%s.crt" % name), type_id, packets, program(prog, [(n(), "")]))
        options.append("-cartcrt refuse-%s.crt" % name)
    for name, option, size in (("ocean", "-cartocean", 65536), ("magicdesk", "-cartmd", 16384),
                               ("stb", "-cartsb", 16386)):
        write(os.path.join(out, "refuse-%s-%d.bin" % (name, size)), bytes(size))
        options.append("%s refuse-%s-%d.bin" % (option, name, size))
    with open(os.path.join(out, "refuse.txt"), "w") as f:
        f.write("".join(o + "\n" for o in options))
    with open(os.path.join(out, "types.txt"), "w") as f:
        f.write("".join("%s %s\n" % (name, t["option"]) for name, t in TYPES.items()))


def seeds(prog_path, out):
    """A CRT per type with a few banks, each 8 KiB bank cut to what the readers look at."""
    with open(prog_path, "rb") as f:
        prog = f.read()
    os.makedirs(out, exist_ok=True)
    for name, t in TYPES.items():
        crt(os.path.join(out, name + ".crt"), t["id"], t["crt"][:3], program(prog, t["steps"]))


def main(argv):
    if len(argv) == 3 and argv[0] == "--seeds":
        seeds(argv[1], argv[2])
        return 0
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    build(*argv)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
