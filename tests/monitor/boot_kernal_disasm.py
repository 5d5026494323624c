"""The disassembler against da65 on the Kernal: at every address where da65 lists an instruction
the monitor shows the same bytes, and for the documented opcodes the same mnemonic and operand
(da65's labels read as addresses, its "a:" dropped, operands compared by value, case ignored)."""

import os
import re
import shutil
import subprocess
import sys

import monrun

tool, roms = monrun.setup()
if shutil.which("da65") is None:
    print("skipped: da65 is not installed")
    sys.exit(77)

DOCUMENTED = set("ADC AND ASL BCC BCS BEQ BIT BMI BNE BPL BRK BVC BVS CLC CLD CLI CLV CMP CPX CPY DEC DEX DEY EOR "
                 "INC INX INY JMP JSR LDA LDX LDY LSR NOP ORA PHA PHP PLA PLP ROL ROR RTI RTS SBC SEC SED SEI STA "
                 "STX STY TAX TAY TSX TXA TXS TYA".split())
# The undocumented rows that carry a documented name.
UNDOCUMENTED_OPCODES = {0xEB}

listing = subprocess.run(["da65", "--cpu", "6502x", "--start-addr", "0xe000", "--comments", "4",
                          os.path.join(roms, "kernal")], capture_output=True, text=True, check=True).stdout
wanted = []
for line in listing.splitlines():
    m = re.match(r"^(?:\w+:)?\s+([a-z]{3})\s*([^;]*?)\s*; ([0-9A-F]{4}) ((?:[0-9A-F]{2} ?)+)", line)
    if m:
        wanted.append((int(m.group(3), 16), m.group(1), m.group(2), m.group(4).split()))


def operand(text):
    text = text.replace("a:", "")
    text = re.sub(r"L([0-9A-F]{4})([+-]\d+)?",
                  lambda m: "$%04X" % ((int(m.group(1), 16) + int(m.group(2) or 0)) & 0xffff), text)
    return value_form(text.upper())


def value_form(text):
    """An operand with its number as a value: da65 writes "$02,y" where the bytes hold $0002."""
    m = re.match(r"^([#(]?)\$([0-9A-F]+)(.*)$", text)
    return (m.group(1), int(m.group(2), 16), m.group(3)) if m else text


out = monrun.run(tool, roms, ["d %04x %04x" % (a, a) for a, _, _, _ in wanted])
shown = {}
for m in re.finditer(r"^\.C:([0-9a-f]{4})   ((?:[0-9A-F]{2} ){1,3}) *(\S+) ?(.*)$", out, re.M):
    shown.setdefault(int(m.group(1), 16), (m.group(2).split(), m.group(3), m.group(4)))
monrun.check(len(wanted) > 3000, "da65 listed %d instructions" % len(wanted))
documented = 0
for addr, mnemonic, arg, bytes_ in wanted:
    if addr not in shown:
        monrun.check(False, "no disassembly at $%04X" % addr)
        continue
    got_bytes, got_mnemonic, got_arg = shown[addr]
    monrun.check(got_bytes == bytes_, "$%04X bytes %s (got %s)" % (addr, bytes_, got_bytes))
    op = int(bytes_[0], 16)
    if mnemonic.upper() in DOCUMENTED and got_mnemonic in DOCUMENTED and op not in UNDOCUMENTED_OPCODES:
        documented += 1
        monrun.check((got_mnemonic, value_form(got_arg.upper())) == (mnemonic.upper(), operand(arg)),
                     "$%04X %s %s (got %s %s)" % (addr, mnemonic, arg, got_mnemonic, got_arg))
monrun.check(documented > 2500, "%d documented instructions compared" % documented)
monrun.finish()
