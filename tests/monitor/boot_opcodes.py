"""Every opcode through the disassembler and back through the assembler, on the booted machine:
the text is the table's mnemonic in the table's mode, the bytes are the opcode's own or those of
the row the assembler picks first, and their disassembly reads the same."""

import re

import monrun

tool, roms = monrun.setup()

# The opcode table: (mnemonic, addressing mode) per opcode.
TABLE = """
BRK 0 ORA 10 JAM 0 SLO 10 NOOP 3 ORA 3 ASL 3 SLO 3 PHP 0 ORA 2 ASL 1 ANC 2 NOOP 6 ORA 6 ASL 6 SLO 6
BPL 12 ORA 11 JAM 0 SLO 11 NOOP 4 ORA 4 ASL 4 SLO 4 CLC 0 ORA 8 NOOP 0 SLO 8 NOOP 7 ORA 7 ASL 7 SLO 7
JSR 6 AND 10 JAM 0 RLA 10 BIT 3 AND 3 ROL 3 RLA 3 PLP 0 AND 2 ROL 1 ANC 2 BIT 6 AND 6 ROL 6 RLA 6
BMI 12 AND 11 JAM 0 RLA 11 NOOP 4 AND 4 ROL 4 RLA 4 SEC 0 AND 8 NOOP 0 RLA 8 NOOP 7 AND 7 ROL 7 RLA 7
RTI 0 EOR 10 JAM 0 SRE 10 NOOP 3 EOR 3 LSR 3 SRE 3 PHA 0 EOR 2 LSR 1 ASR 2 JMP 6 EOR 6 LSR 6 SRE 6
BVC 12 EOR 11 JAM 0 SRE 11 NOOP 4 EOR 4 LSR 4 SRE 4 CLI 0 EOR 8 NOOP 0 SRE 8 NOOP 7 EOR 7 LSR 7 SRE 7
RTS 0 ADC 10 JAM 0 RRA 10 NOOP 3 ADC 3 ROR 3 RRA 3 PLA 0 ADC 2 ROR 1 ARR 2 JMP 9 ADC 6 ROR 6 RRA 6
BVS 12 ADC 11 JAM 0 RRA 11 NOOP 4 ADC 4 ROR 4 RRA 4 SEI 0 ADC 8 NOOP 0 RRA 8 NOOP 7 ADC 7 ROR 7 RRA 7
NOOP 2 STA 10 NOOP 2 SAX 10 STY 3 STA 3 STX 3 SAX 3 DEY 0 NOOP 2 TXA 0 ANE 2 STY 6 STA 6 STX 6 SAX 6
BCC 12 STA 11 JAM 0 SHA 11 STY 4 STA 4 STX 5 SAX 5 TYA 0 STA 8 TXS 0 SHS 8 SHY 7 STA 7 SHX 8 SHA 8
LDY 2 LDA 10 LDX 2 LAX 10 LDY 3 LDA 3 LDX 3 LAX 3 TAY 0 LDA 2 TAX 0 LXA 2 LDY 6 LDA 6 LDX 6 LAX 6
BCS 12 LDA 11 JAM 0 LAX 11 LDY 4 LDA 4 LDX 5 LAX 5 CLV 0 LDA 8 TSX 0 LAS 8 LDY 7 LDA 7 LDX 8 LAX 8
CPY 2 CMP 10 NOOP 2 DCP 10 CPY 3 CMP 3 DEC 3 DCP 3 INY 0 CMP 2 DEX 0 SBX 2 CPY 6 CMP 6 DEC 6 DCP 6
BNE 12 CMP 11 JAM 0 DCP 11 NOOP 4 CMP 4 DEC 4 DCP 4 CLD 0 CMP 8 NOOP 0 DCP 8 NOOP 7 CMP 7 DEC 7 DCP 7
CPX 2 SBC 10 NOOP 2 ISB 10 CPX 3 SBC 3 INC 3 ISB 3 INX 0 SBC 2 NOP 0 USBC 2 CPX 6 SBC 6 INC 6 ISB 6
BEQ 12 SBC 11 JAM 0 ISB 11 NOOP 4 SBC 4 INC 4 ISB 4 SED 0 SBC 8 NOOP 0 ISB 8 NOOP 7 SBC 7 INC 7 ISB 7
""".split()
OPS = [(TABLE[i], int(TABLE[i + 1])) for i in range(0, len(TABLE), 2)]
SIZE = [1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2]
FORMS = ["", " A", " #$34", " $34", " $34,X", " $34,Y", " $1234", " $1234,X", " $1234,Y", " ($1234)", " ($34,X)",
         " ($34),Y", " $C036"]


def assembled(mnemonic, text_mode):
    """The opcode the assembler picks for the text of a row: an exact mode first, then the forms
    another mode can stand for, in table order."""
    for op, (m, mode) in enumerate(OPS):
        if m == mnemonic and mode == text_mode:
            return op
    for op, (m, mode) in enumerate(OPS):
        if m != mnemonic:
            continue
        if text_mode == 0 and mode == 1:
            return op
        if text_mode in (3, 6) and mode == 12:
            return op
        if text_mode == 3 and mode == 6:
            return op
    return None


lines = []
for op in range(256):
    lines += ["> c000 %02x 34 12" % op, "d c000 c000"]
out = monrun.run(tool, roms, lines)
texts = re.findall(r"^\.C:c000   ((?:[0-9A-F]{2} ){1,3}) *(.*)$", out, re.M)
monrun.check(len(texts) == 256, "256 disassemblies (got %d)" % len(texts), out)

lines = []
for op, (bytes_, text) in enumerate(texts):
    m, mode = OPS[op]
    want = m + FORMS[mode]
    monrun.check(text == want, "$%02X disassembles as %r (got %r)" % (op, want, text))
    lines += ["> c000 %02x 34 12" % op, "a c000 " + text, "", "m c000 c002", "d c000 c000"]
out = monrun.run(tool, roms, lines)
shown = re.findall(r"^>C:c000  ([0-9a-f]{2}) ([0-9a-f]{2}) ([0-9a-f]{2})", out, re.M)
again = re.findall(r"^\.C:c000   (?:[0-9A-F]{2} ){1,3} *(.*)$", out, re.M)
monrun.check(len(shown) == 256 and len(again) == 256, "256 round trips (got %d, %d)" % (len(shown), len(again)), out)
for op, ((_, text), got, back) in enumerate(zip(texts, shown, again)):
    m, mode = OPS[op]
    # The text's own mode: a value below 256 reads as zero page, a branch target as absolute.
    text_mode = {12: 6}.get(mode, mode)
    pick = assembled(m, text_mode)
    operand = {2: [0x34], 3: [0x34, 0x12]}.get(SIZE[OPS[pick][1]], [])
    if OPS[pick][1] == 12:
        operand = [0x34]
    want = [pick] + operand + [0x34, 0x12][len(operand):]
    monrun.check([int(b, 16) for b in got] == want,
                 "$%02X %s assembles to %s (got %s)" % (op, text, " ".join("%02x" % b for b in want), " ".join(got)))
    monrun.check(back == text, "$%02X: %r reads back as %r" % (op, text, back))

monrun.finish()
