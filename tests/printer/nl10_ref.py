#!/usr/bin/env python3
"""The output lines an NL-10 gives for a byte stream, worked out from the printer's rules on their
own: dot marks, draft characters in every pitch, width, size and part with emphasis, double
strike, super- and subscript, underline and proportional spacing, NLQ characters, reversed
characters, the bit-image modes, line feeds in 1/216-inch steps and form feeds. Commodore mode,
upper-case set, international set 0; no margins or tabs beyond the factory ones.

usage: nl10_ref.py ROM STREAM OUT          writes the lines (the first page as a PBM for OUT.pbm)
       nl10_ref.py --stream OUT            writes the stream the unit check prints
       nl10_ref.py --check TOOL ROMDIR ROM  runs TOOL ROMDIR STREAM GOT and compares"""
import os
import subprocess
import sys
import tempfile

COLS, BAND, PAGE = 2432, 145, 3172
NLQ, ELITE, COND, EXP, EXPL, UNDER, SUPER, SUB = 1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80
ITALIC, DSTRIKE, EMPH, PROP, REVERSE = 0x100, 0x200, 0x400, 0x800, 0x8000


def charmap():
    m = [255] * 256
    for c in range(32, 92):
        m[c] = c
    m[92], m[93], m[94], m[95] = 6, 93, 127, 128
    for c in range(96, 128):
        m[c] = 134 + c - 96
    m[160] = 32
    for c in range(161, 192):
        m[c] = 167 + c - 161
    for c in range(192, 224):
        m[c] = 134 + c - 192
    m[224] = 32
    for c in range(225, 255):
        m[c] = 167 + c - 225
    m[255] = 164
    for c in range(123, 127):
        m[c] = 161 + c - 123
    for c in range(219, 223):
        m[c] = 161 + c - 219
    return m


class Nl10:
    def __init__(self, rom):
        self.rom = rom
        self.fonts = [self.nlq_font(2400, 8593), self.nlq_font(5496, 11689)]
        self.map = charmap()
        self.out = []
        self.band = [[0] * COLS for _ in range(BAND)]
        self.x, self.mode, self.size, self.part = 16, 0, 1, 0
        self.spacing, self.phase, self.page_rows, self.line = 36, 0, 0, 1
        self.column_count = 0
        self.bitmode = self.bitcount = 0
        self.pending = []

    def nlq_font(self, first, second):
        font = []
        for k in range(200):
            if k <= 128:
                g = list(self.rom[first + 24 * k:first + 24 * k + 24]) + list(self.rom[second + 24 * k:second + 24 * k + 23])
            else:
                d = self.rom[12 * k:12 * k + 12]
                g = [0] * 47
                g[0] = 0xFF if d[0] & 0x80 else 0
                for m in range(6):
                    for at in (1 + 4 * m, 3 + 4 * m, 24 + 4 * m, 26 + 4 * m):
                        g[at] = d[1 + 2 * m]
            font.append(g)
        return font

    # -- marks and paper --
    def cell(self, r, x):
        if 0 <= r < BAND and 0 <= x < COLS:
            self.band[r][x] = 1

    def plus(self, r, x):
        for rr, xx in ((r, x - 1), (r, x), (r, x + 1), (r - 1, x), (r + 1, x)):
            self.cell(rr, xx)

    def block(self, r, x):
        for rr in (r - 1, r, r + 1):
            self.cell(rr, x)
            self.cell(rr, x + 1)

    def band_row_out(self):
        self.out.append("".join("*" if d else " " for d in self.band.pop(0)))
        self.band.append([0] * COLS)

    def emit(self):
        while self.page_rows < 2:
            self.out.append("")
            self.page_rows += 1
        self.band_row_out()
        self.page_rows += 1
        if self.page_rows == 3170:
            self.out += [""] * 2
            self.line, self.phase, self.page_rows = 0, 0, 0

    def line_feed(self):
        for _ in range(self.spacing):
            q = self.phase % 3
            self.phase += 1
            for _ in range(2 if q == 1 else 1):
                self.emit()
        self.line += 1

    def form_feed(self):
        for _ in range(BAND):
            self.band_row_out()
        self.out += [""] * max(0, PAGE - self.page_rows - BAND)
        self.line, self.page_rows, self.phase = 1, 0, 0

    # -- characters --
    def glyph(self, c, mode):
        g = self.map[c]
        if g == 255:
            return None
        if mode & NLQ:
            return self.fonts[1 if mode & ITALIC else 0][g]
        return self.rom[12 * g:12 * g + 12]

    def wfactor(self):
        return (2 if self.mode & (EXP | EXPL) else 1) * self.size

    def width(self, c):
        g = self.glyph(c, self.mode)
        if g is None:
            return 0
        m = self.mode
        if m & NLQ:
            w = 30
        elif m & ELITE:
            w = 15 if m & COND else 25
        else:
            w = 17.5 if m & COND else 30
        if m & PROP and not m & NLQ:
            w = w / 11 * ((g[0] & 15) - ((g[0] >> 4) & 7)) + 1
        if m & (EXP | EXPL):
            w *= 2
        return w * self.size

    def underline(self, x0, x1, row):
        for x in range(x0, x1 + 1):
            if x % 4 == 1:
                self.block(row, x)

    def draft(self, g, mode):
        w = self.wfactor()
        cond = bool(mode & COND) and not mode & (EMPH | DSTRIKE)
        elite = not cond and bool(mode & ELITE)
        pitch = 2 if mode & (SUPER | SUB) else 4
        off = 16 if mode & SUB else 0
        first, last = 0, 10
        if mode & PROP:
            first, last = (g[0] >> 4) & 7, min((g[0] & 15) - 1, 10)
        pins = {0: range(8), 1: range(4), 2: range(4, 8)}[self.part]
        desc = 0 if g[0] & 0x80 else 1
        x0 = self.x
        for c in range(first, last + 1):
            for p in pins:
                if not (g[1 + c] >> (7 - p)) & 1:
                    continue
                idx = p + desc
                for e in range(2 if mode & EMPH else 1):
                    for d in range(2 if mode & DSTRIKE else 1):
                        for v in range(self.size):
                            if mode & UNDER and idx == 8 and v == 0:
                                continue
                            r = off + 1 + 2 * d + (idx * self.size + v) * pitch
                            for h in range(w):
                                if cond:
                                    if w == 1 and (c + e) % 2:
                                        self.block(r, self.x + e - 1)
                                    else:
                                        self.plus(r, self.x + 2 * e + 3 * h)
                                elif elite:
                                    self.plus(r, self.x + 3 * e + 4 * h)
                                elif w == 1 and (c + e) % 2:
                                    self.block(r, self.x + 2 * e)
                                else:
                                    self.plus(r, self.x + 5 * h + 3 * e)
            if cond:
                self.x += 2 - c % 2 if w == 1 else 3 * (w // 2)
            elif elite:
                self.x += 2 * w
            else:
                self.x += 2 + c % 2 if w == 1 else 5 * (w // 2)
        if cond:
            self.x += w // 2 + (w if self.column_count % 5 == 0 else 0)
        elif elite:
            self.x += 3 * w
        else:
            self.x += 3 * w - w // 2
        if mode & UNDER:
            self.underline(x0, self.x, 8 * pitch * self.size + off + 1)

    def nlq(self, g):
        w = self.wfactor()
        rows = {0: range(16), 1: range(8), 2: range(8, 16)}[self.part]
        desc = 0 if g[0] & 0x80 else 1
        x0 = self.x
        for j in range(23):
            for k in range(w):
                for r in rows:
                    b = g[24 + j] if r % 2 else g[1 + j]
                    if not (b >> (7 - r // 2)) & 1:
                        continue
                    idx = r + desc
                    for v in range(self.size):
                        if self.mode & UNDER and idx == 16 and v == 0:
                            continue
                        row = 2 * (idx * self.size + v) + 1
                        if w == 1 and j % 4 in (0, 1):
                            self.block(row, self.x)
                        else:
                            self.plus(row, self.x + k - w // 2)
                self.x += 2 if (k + w * j) % 4 == 1 else 1
        self.x += w
        if self.mode & UNDER:
            self.underline(x0, self.x, 32 * self.size + 1)

    def reversed(self, g):
        w = self.wfactor()
        for i in range(12):
            for rep in range(w):
                for p in range(7):
                    bit = 0x80 >> p
                    if i == 0:
                        dot = not g[1] & bit
                    elif i == 11:
                        dot = not g[11] & bit
                    else:
                        dot = not g[i + 1] & bit and not g[i] & bit
                    if dot:
                        (self.block if i % 2 else self.plus)(4 * p + 1, self.x)
                self.x += 2 + (w * i + rep) % 2

    def char(self, c):
        m = self.mode
        if m & NLQ:
            if m & (SUPER | SUB):
                dm = m & ~(NLQ | ELITE | COND) & 0xFF
                g = self.glyph(c, dm)
                if g is not None:
                    self.draft(g, dm)
            else:
                g = self.glyph(c, m)
                if g is not None:
                    self.nlq(g)
        else:
            g = self.glyph(c, m)
            if g is not None:
                (self.reversed(g) if m & REVERSE else self.draft(g, m))
        self.column_count += 1

    def bitimage(self, b, mode, n):
        if 1 <= mode <= 6:
            for k in range(8):
                if not (b >> (7 - k)) & 1:
                    continue
                r = 4 * k + 1
                if mode == 1:
                    self.plus(r, self.x)
                elif mode == 2:
                    (self.block if n % 2 == 0 else self.plus)(r, self.x)
                elif mode == 3:
                    (self.block if n % 4 == 0 else self.plus)(r, self.x)
                elif mode == 4:
                    (self.block if n % 4 == 3 else self.plus)(r, self.x)
                elif mode == 5:
                    self.plus(r, self.x)
                    if n % 6 == 0:
                        self.plus(r, self.x + 1)
                else:
                    (self.plus if n % 3 == 2 else self.block)(r, self.x)
            self.x += {1: 5, 2: 3 - n % 2, 3: 2 if n % 4 == 0 else 1, 4: 3 if n % 4 == 0 else 4,
                       5: 5 if n % 6 == 0 else 4, 6: 4 if n % 3 == 0 else 3}[mode]
            return
        for k in range(7):
            s = (b >> k) & 1
            if s == (mode == 0xC1):
                continue
            (self.block if mode == 0x82 and n % 2 == 0 else self.plus)(4 * k + 1, self.x)
        if mode == 0x82:
            self.x += 3 - n % 2
            self.bitcount += 1
        else:
            self.x += 5

    # -- the byte stream --
    def put(self, c):
        if 1 <= self.bitmode <= 6:
            self.bitimage(c, self.bitmode, self.bitcount)
            self.bitcount -= 1
            if self.bitcount <= 0:
                self.bitmode = 0
            return
        if self.bitmode & 0x80 and not self.pending and c >= 128:
            self.bitimage(c, self.bitmode, self.bitcount)
            return
        self.x = max(self.x, 16)
        if self.x + self.width(c) > 2416:
            self.line_feed()
            self.column_count, self.x = 0, 16
        self.pending.append(c)
        if self.command(self.pending):
            self.pending = []

    def flag(self, n, bit):
        if n in (0, 48):
            self.mode &= ~bit
        elif n in (1, 49):
            self.mode |= bit

    def command(self, p):
        first = p[0]
        if first == 8:
            self.spacing, self.bitmode = 21, 0x81
        elif first == 9:
            self.spacing, self.bitmode = 21, 0x82
        elif first == 10:
            self.line_feed()
        elif first == 12:
            self.form_feed()
        elif first == 13:
            self.line_feed()
            self.mode &= ~EXPL
            self.x, self.column_count = 16, 0
        elif first in (14, 15):
            self.mode = self.mode | EXP if first == 14 else self.mode & ~EXP
            if self.bitmode & 0x80:
                self.spacing, self.bitmode = 36, 0
        elif first == 16:
            if len(p) < 3:
                return False
            n = ((p[1] - 48) * 10 if 48 <= p[1] <= 57 else 0) + (p[2] - 48 if 48 <= p[2] <= 57 else 0)
            self.x = 30 * min(n, 79) + 16
        elif first == 18:
            self.mode |= REVERSE
        elif first == 146:
            self.mode &= ~REVERSE
        elif first == 26:
            if len(p) < 3:
                return False
            if self.bitmode & 0x80 and p[2] >= 128:
                for _ in range(p[1]):
                    self.bitimage(p[2], self.bitmode, self.bitcount)
        elif first == 27:
            return self.escape(p)
        else:
            self.char(first)
        return True

    def escape(self, p):
        if len(p) < 2:
            return False
        code = p[1]
        args = {16: 2, 42: 3, 75: 2, 76: 2, 89: 2, 90: 2}.get(code, 1 if chr(code) in "-3AJSWhpx!" else 0)
        if len(p) < 2 + args:
            return False
        a = p[2:]
        ch = chr(code)
        if code == 15:
            self.mode |= EXP
        elif code == 16:
            self.x = 5 * min(256 * a[0] + a[1], 479) + 16
        elif code == 18:
            self.bitmode = 0xC1
        elif ch == "!":
            self.mode &= ~(ELITE | COND | EXP | UNDER)
            for bit, m in ((0, ELITE), (1, PROP), (2, COND), (3, EMPH), (4, DSTRIKE), (5, EXP), (7, UNDER)):
                if a[0] >> bit & 1:
                    self.mode |= m
        elif ch in "KLYZ*":
            if ch == "*":
                mode = {0: 1, 1: 2, 2: 2, 3: 3, 4: 4, 5: 5, 6: 6}.get(a[0], 0)
                count = a[1] + 256 * a[2]
            else:
                mode = {"K": 1, "L": 2, "Y": 2, "Z": 3}[ch]
                count = a[0] + 256 * a[1]
            self.bitcount = count
            self.bitmode = mode if count else 0
        elif ch == "-":
            self.flag(a[0], UNDER)
        elif ch in "012":
            self.spacing = {"0": 27, "1": 21, "2": 36}[ch]
        elif ch == "3":
            self.spacing = a[0]
        elif ch == "A":
            self.spacing = 3 * a[0]
        elif ch == "J":
            saved, self.spacing = self.spacing, a[0]
            self.line_feed()
            self.spacing = saved
        elif ch in "45":
            self.mode = self.mode | ITALIC if ch == "4" else self.mode & ~ITALIC
        elif ch in "EF":
            self.mode = self.mode | EMPH if ch == "E" else self.mode & ~EMPH
        elif ch in "GH":
            self.mode = self.mode | DSTRIKE if ch == "G" else self.mode & ~DSTRIKE
        elif ch in "MP":
            self.mode = self.mode | ELITE if ch == "M" else self.mode & ~ELITE
        elif ch == "S":
            if a[0] in (0, 48):
                self.mode = (self.mode | SUPER) & ~SUB
            elif a[0] in (1, 49):
                self.mode = (self.mode | SUB) & ~SUPER
        elif ch == "T":
            self.mode &= ~(SUPER | SUB)
        elif ch == "W":
            self.flag(a[0], EXP)
        elif ch == "h":
            if a[0] <= 6:
                self.size, self.part = [(1, 0), (2, 0), (4, 0), (2, 1), (4, 1), (2, 2), (4, 2)][a[0]]
        elif ch == "p":
            self.flag(a[0], PROP)
        elif ch == "x":
            self.flag(a[0], NLQ)
        else:
            raise ValueError("escape %d is not in the reference" % code)
        return True


def esc(*codes):
    return bytes([27] + [ord(c) if isinstance(c, str) else c for c in codes])


def stream():
    s = b"AB" + esc("E") + b"C" + esc("F") + esc("G") + b"D" + esc("H") + esc("M") + b"E" + esc("P")
    s += esc("W", 1) + b"F" + esc("W", 0) + esc("-", 1) + b"GQ" + esc("-", 0) + esc("p", 1) + b"HIJ" + esc("p", 0) + b"\r"
    s += esc("S", 0) + b"J" + esc("S", 1) + b"K" + esc("T") + b"\x12PR\x92"
    for n in range(7):
        s += esc("h", n) + b"LM"
    s += esc("h", 0) + b"\r"
    s += esc("!", 4) + b"QRST" + esc("!", 0x0C) + b"U" + esc("F") + esc("!", 0x24) + b"V" + esc("!", 0x81) + b"W"
    s += esc("!", 0) + esc("G") + esc("-", 1) + b"X" + esc("H") + esc("-", 0) + b"\r"
    s += esc("x", 1) + b"AB" + esc("4") + b"C" + esc("5") + esc("W", 1) + b"D" + esc("W", 0) + esc("-", 1) + b"E"
    s += esc("-", 0) + esc("S", 0) + b"F" + esc("S", 1) + b"G" + esc("T")
    for n in range(7):
        s += esc("h", n) + b"H"
    s += esc("h", 0) + esc("x", 0) + b"\r"
    cols = bytes([0xFF, 0x81, 0x5A, 0x3C, 0xA5, 0x0F, 0xF0])
    s += esc("K", 7, 0) + cols + esc("L", 7, 0) + cols + esc("Z", 7, 0) + cols
    for m in range(7):
        s += esc("*", m, 7, 0) + cols
    s += b"\r"
    s += b"\x08\x81\xC5\xFF\x0f" + b"\x09\x80\x9F\x1a\x05\xAA\x0f" + esc(18) + b"\x80\xC0\xFF\x0f" + b"\r"
    s += esc("3", 10) + b"Y\n" + esc("A", 5) + b"Z\n" + esc("0") + b"1\n" + esc("1") + b"2\n" + esc("2")
    s += esc("J", 100) + esc(16, 1, 100) + b"X" + b"\x1012Y" + esc(15) + b"Z\r"
    return s + b"\x0c"


def render(rom, data):
    p = Nl10(rom)
    for c in data:
        p.put(c)
    return "".join(line + "\n" for line in p.out)


def main():
    if sys.argv[1] == "--stream":
        open(sys.argv[2], "wb").write(stream())
        return 0
    if sys.argv[1] == "--check":
        tool, romdir, rom = sys.argv[2:5]
        with tempfile.TemporaryDirectory() as d:
            sp, got = os.path.join(d, "stream"), os.path.join(d, "got")
            open(sp, "wb").write(stream())
            subprocess.run([tool, romdir, sp, got], check=True)
            want = render(open(rom, "rb").read(), stream())
            have = open(got, "rb").read().decode("latin-1")
        if want != have:
            wl, hl = want.split("\n"), have.split("\n")
            for i, (a, b) in enumerate(zip(wl, hl)):
                if a != b:
                    print("line %d differs: %r / %r" % (i, a.find("*"), b.find("*")))
                    break
            print("reference %d lines, driver %d lines" % (len(wl), len(hl)))
            return 1
        print("rows agree: %d lines" % want.count("\n"))
        return 0
    lines = render(open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read())
    if sys.argv[3].endswith(".pbm"):
        # The first page as a picture, 1 a dot.
        rows = (lines.split("\n")[:PAGE] + [""] * PAGE)[:PAGE]
        with open(sys.argv[3], "wb") as f:
            f.write(b"P4\n%d %d\n" % (COLS, PAGE))
            for row in rows:
                bits = [1 if ch == "*" else 0 for ch in row.ljust(COLS)]
                f.write(bytes(sum(b << (7 - k) for k, b in enumerate(bits[i:i + 8])) for i in range(0, COLS, 8)))
        return 0
    open(sys.argv[3], "w").write(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
