"""Checkpoints and stepping on the booted machine: the program at $C000 (asm/watch.s) started with
SYS49152 after the monitor set its checkpoints at READY."""

import re
import sys

import monrun

tool, roms = monrun.setup()
prg = sys.argv[3]
check = monrun.check


def run(lines, *extra, **kw):
    return monrun.run(tool, roms, lines, "--prg", prg, "--type", "SYS49152\\r", *extra, **kw)


def stops(out):
    """The PC of each entry's first prompt, after the entry at READY."""
    pcs = []
    for part in out.split("** Monitor")[2:]:
        m = re.search(r"\(C:\$([0-9a-f]{4})\) ", part)
        if m:
            pcs.append(int(m.group(1), 16))
    return pcs


out = run(["watch store d020", "x", "x"])
check(out.count("#1 (Watch-store) .C:c00c   20 20 C0   JSR $C020\n") == 1, "watch store d020", out)

# Stack and zero-page accesses stop before the instruction after them; fetches are no loads.
for lines, pc in [
    (["watch store 0100 01ff", "cond 1 if .pc == $c004"], 0xc004),
    (["watch load 0100 01ff", "cond 1 if .pc == $c005"], 0xc005),
    (["watch store 00fb"], 0xc007),
    (["watch load 00fb"], 0xc009),
    (["watch load c000 c025", "watch load 0801 0900"], None),
]:
    out = run(lines + ["x", "del", "x"])
    check(stops(out)[:1] == ([pc] if pc else []), "%s stops at %s" % (lines, pc), out)

for lines, x in [(["break c022", "ignore 1 2"], "03"), (["break c022 if .x == 2"], "02")]:
    out = run(lines + ["x", "r", "del", "x"])
    regs = re.findall(r"\.;c022 [0-9a-f]{2} ([0-9a-f]{2})", out)
    check(regs[:1] == [x], "%s stops with XR %s" % (lines, x), out)

for lines in (["trace c020", "break c020"], ["break c020", "trace c020"]):
    out = run(lines + ["x", "del", "x"])
    check("(Trace) .C:c020" in out and stops(out)[:1] == [0xc020], "%s reports and stops" % lines, out)

# Stepping from a breakpoint.
for at, cmds, want in [
    ("c00c", ["n"], [0xc00c, 0xc00f]),
    ("c001", ["z"], [0xc001, 0xc003]),
    ("c001", ["z 3"], [0xc001, 0xc005]),
    ("c020", ["ret"], [0xc020, 0xc00f]),
]:
    out = run(["break " + at, "x", "del"] + cmds + ["x"])
    check(stops(out)[:2] == want, "%s at %s stops at %04x" % (cmds, at, want[1]), out)
    if cmds == ["z 3"]:
        check("Stepping through the next 3 instruction(s).\n" in out, "z 3 says so", out)

out = run(["until c00f", "break", "x"])
check("UNTIL: 1 C:$c00f   enabled" in out and stops(out)[:1] == [0xc00f], "until stops", out)
check(out.rstrip().endswith("No breakpoints are set") or "No breakpoints are set" in out, "until is gone", out)

out = run(["break c022", 'command 1 "r"', "x", "x", "del", "x"])
check(out.count("Executing: r\n") == 2 and len(re.findall(r"\.;c022 ", out)) == 2,
      "command runs at each hit", out)

out = run(["del 99", "break c000", "del", "break", "x"])
check("#99 not a valid breakpoint\n" in out, "del 99", out)
check("Deleting all breakpoints\n" in out and "No breakpoints are set\n" in out, "del all", out)

out = run(["watch load fffe ffff", "x", "del", "x"])
check(stops(out)[:1] == [0xff48], "an IRQ's vector read stops at $FF48", out)

out = monrun.run(tool, roms, ["del", "x"], program_options=["-initbreak", "0xff48"])
at = [out.find(t) for t in ("BREAK: 1 C:$ff48   enabled", "#1 (Break) .C:ff48   48         PHA", "** Monitor",
                            "(C:$ff48) ")]
check(-1 not in at and at == sorted(at), "-initbreak 0xff48 stops there", out)

# The factory 1541: its reset entry after UJ, and its stack.
for cp in ("break 8:eaa0", "watch store 8:0100 8:01ff"):
    out = monrun.run(tool, roms, [cp, "x", "del", "x"], "--type", 'OPEN15,8,15,"UJ":FORI=1TO3000:NEXT\r')
    want = "#1 (Break) .8:eaa0   78         SEI" if cp.startswith("break") else "#1 (Watch-store) .8:"
    check(want in out, "%s stops the drive" % cp, out)

# `n` over a JSR to a routine of 300000 cycles: the IRQs taken inside it (the jiffy clock at
# $A2 moves on) nest and return, and the step ends after the routine.
out = monrun.run(tool, roms, ["break c031", "x", "del", "m 00a2 00a2", "n", "m 00a2 00a2", "x"], "--prg", prg,
                 "--type", "SYS49200\\r")
jiffies = [int(m, 16) for m in re.findall(r">C:00a2  ([0-9a-f]{2})", out)]
check(stops(out)[:2] == [0xc031, 0xc034], "n over the long JSR stops after it", out)
check(len(jiffies) == 2 and (jiffies[1] - jiffies[0]) % 256 >= 15, "IRQs ran during the JSR", out)

monrun.finish()
