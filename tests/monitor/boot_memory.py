"""Memory, labels, the assembler, the registers and the drives through the booted machine's
monitor. The hunt is checked against a scan of the Kernal image itself."""

import os
import re
import tempfile

import monrun

tool, roms = monrun.setup()



def bytes_of(out, command):
    """The hexadecimal bytes of a memory display."""
    values = []
    for line in monrun.after(out, command).splitlines():
        m = re.match(r"^>C:[0-9a-f]{4} ((?: ?[0-9a-f]{2} )+)", line)
        if m:
            values += m.group(1).split()
    return values


# Assembler.
out = monrun.run(tool, roms, [
    "a 1000 lda $0010", "", "m 1000 1001",
    "a 1000 jmp $10", "", "m 1000 1002",
    "a 1000 asl", "", "m 1000 1000",
    "a 1000 lda a", "", "m 1000 1001",
    "a 1000 nop", "", "m 1000 1000",
    "> 1100 00 00", "a 1000 bne $1084", "m 1100 1101",
])
checks = [("lda $0010", ["a5", "10"]), ("jmp $10", ["4c", "10", "00"]), ("asl", ["0a"]), ("lda a", ["a5", "0a"]),
          ("nop", ["ea"])]
displays = re.findall(r"\) m 1000 100[0-2]\n((?:>C:.*\n)+)", out)
for (text, want), shown in zip(checks, displays):
    got = re.match(r">C:1000 ((?: ?[0-9a-f]{2} )+)", shown).group(1).split()
    monrun.check(got == want, "a 1000 %s writes %s (got %s)" % (text, " ".join(want), " ".join(got)), out)
monrun.check("Branch offset too large.\n" in monrun.after(out, "a 1000 bne $1084"), "branch too far", out)

# Labels.
with tempfile.TemporaryDirectory() as d:
    out = monrun.run(tool, roms, [
        "al c000 .start", "> c100 20 00 c0", "d c100 c100", "al bfff .start", "d c100 c100",
        "al c000 .start", "sl \"l.txt\"", "al c000 .loop", "al c100 .loop",
        "dev 10:", "al 1000 .drive", "sl \"d.txt\"", "dev c:",
    ], cwd=d)
    monrun.check(monrun.after(out, "d c100 c100").endswith("JSR .start"), "JSR .start", out)
    monrun.check(out.count("JSR .start+1\n") == 1, "JSR .start+1", out)
    with open(os.path.join(d, "l.txt")) as f:
        saved = f.read()
    monrun.check(saved == "al C:c000 .start\n", "sl writes %r" % saved, out)
    monrun.check("Changing address of label .loop from $c000 to $c100\n" in out, "label moved", out)
    monrun.check("Setting default device to `Disk10'\n(0:$" in out, "dev 10: prompt", out)
    with open(os.path.join(d, "d.txt")) as f:
        monrun.check(f.read() == "al 10:1000 .drive\n", "drive labels", out)
    # A saved file of 500 labels, loaded back, comes in reverse.
    with open(os.path.join(d, "def.txt"), "w") as f:
        f.write("".join("al %04x .l%d\n" % (0x2000 + i, i) for i in range(500)))
    monrun.run(tool, roms, ["pb \"def.txt\"", "sl \"saved.txt\""], cwd=d)
    out = monrun.run(tool, roms, ["ll \"saved.txt\"", "sl \"again.txt\"", "shl"], cwd=d)
    with open(os.path.join(d, "saved.txt")) as f:
        saved = f.read().splitlines()
    with open(os.path.join(d, "again.txt")) as f:
        again = f.read().splitlines()
    monrun.check(len(saved) == 500 and again == saved[::-1], "ll of 500 labels reverses them", out)
    shown = re.findall(r"^\$([0-9a-f]{4}) (\.l\d+)$", monrun.after(out, "shl"), re.M)
    monrun.check(shown[:1] == [("2000", ".l0")], "reloaded labels newest first", out)

# Memory.
with open(os.path.join(roms, "kernal"), "rb") as f:
    kernal = f.read()
want = ["%04x" % (0xe000 + i) for i in range(len(kernal) - 2) if kernal[i:i + 3] == b"\x20\xd2\xff"]
out = monrun.run(tool, roms, [
    "f c000 c007 01 02 03", "m c000 c007",
    "> c000 a9 00 \"AB\"", "m c000 c003", "> c010 $1234", "m c010 c011",
    "> c100 01 02 03 04 05 06 07 08", "t c100 c106 c101", "m c100 c107",
    "h e000 ffff 20 d2 ff", "ii 0400", "m 1000", "", "m B 1000 1007", "~ 4660", "bank", "io dc00",
])
monrun.check(bytes_of(out, "m c000 c007") == "01 02 03 01 02 03 01 02".split(), "fill repeats", out)
monrun.check(bytes_of(out, "m c000 c003") == "a9 00 41 42".split(), "> with a string", out)
monrun.check(bytes_of(out, "m c010 c011") == "34 12".split(), "> with a word", out)
monrun.check(bytes_of(out, "m c100 c107") == "01 01 02 03 04 05 06 07".split(), "t shifts by one", out)
monrun.check(monrun.after(out, "h e000 ffff 20 d2 ff").split() == want and want, "hunt finds %s" % want, out)
monrun.check("\n*C:0428     **** commodore 64 basic v2 ****     \n" in monrun.after(out, "ii 0400") + "\n", "ii 0400", out)
m1000 = monrun.after(out, "m 1000").splitlines()
monrun.check(len(m1000) == 9 and all(len(l.split()) == 1 + 4 + 1 for l in m1000), "m 1000: 9 lines of four", out)
monrun.check("(C:$1024) \n>C:1024 " in out, "an empty line continues at $1024", out)
monrun.check(len(monrun.after(out, "m B 1000 1007").splitlines()) == 2, "m B: two lines of four", out)
monrun.check(monrun.after(out, "~ 4660") == "+18016\n$4660\n0043140\n01000110 01100000", "~ 4660", out)
monrun.check("*cpu" in monrun.after(out, "bank"), "bank lists *cpu", out)
io = monrun.after(out, "io dc00")
monrun.check(io.startswith("CIA1:\n>C:dc00 ") and "ICR:" in io, "io dc00", out)

# Registers.
out = monrun.run(tool, roms, ["r", "r fl=ff", "r", "r fl=0", "r", "cpu z80",
                              "> c000 ee 20 d0 4c 00 c0", "r pc=c000", "x"], "--until-pc", "0xc003")
regs = monrun.after(out, "r").splitlines()
monrun.check(regs[0] == "  ADDR AC XR YR SP 00 01 NV-BDIZC LIN CYC", "register header", out)
monrun.check(re.match(r"^\.;[0-9a-f]{4}( [0-9a-f]{2}){6} [01]{8} \d{3} \d{3}$", regs[1]), "register line", out)
flags = re.findall(r" ([01]{8}) \d{3} \d{3}\n", out)
monrun.check(flags[1:3] == ["11111111", "00100000"], "flags read back %s" % flags, out)
monrun.check("Unknown CPU type `z80'\nThis device (Computer) supports the following CPU types: 6502\n" in out, "cpu z80", out)
monrun.check(re.search(r"\ncycles: \d+\n", out), "r pc=c000 and x run the program there", out)

# The factory 1541.
out = monrun.run(tool, roms, ["dev 8:", "r", "bank", "m 1c00 1c0f", "io 1", "dev c:"])
regs = monrun.after(out, "r").splitlines()
monrun.check(regs[0] == "  ADDR AC XR YR SP 00 01 NV-BDIZC", "drive register header", out)
monrun.check(monrun.after(out, "bank") == "Banks not available in this memspace", "no drive banks", out)
monrun.check(len(re.findall(r"^>8:1c0[0-9a-f] ", monrun.after(out, "m 1c00 1c0f"), re.M)) == 4, "VIA2 registers", out)
monrun.check(monrun.after(out, "io 1").count("No details available.") == 2, "no details for VIA1 and VIA2", out)

monrun.finish()
