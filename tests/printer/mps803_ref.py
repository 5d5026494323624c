#!/usr/bin/env python3
"""The first page an MPS-803 prints of a byte stream, worked out from the printer's rules on
their own: 480 dots across, 594 lines, text lines of 7 dot rows and 3 blank lines, bit-image lines
of 7 rows. Covers glyphs of both halves, reverse, double width, both position commands, bit
images and their repeat. Writes a raw PBM (1 = dot).

usage: mps803_ref.py CHARSET STREAM OUT.pbm"""
import sys

COLS, ROWS, PAGE = 480, 7, 594


class Printer:
    def __init__(self, charset):
        self.charset = charset
        self.out = []
        self.line = [[0] * ROWS for _ in range(COLS)]
        self.pos = 0
        self.reverse = self.second = self.wide = self.bitmode = False
        self.esc = self.repeat_next = False
        self.bitcnt = self.repeatn = 0
        self.pending = []
        self.tab = 0

    def dot(self, col, row, value):
        if 0 <= col < COLS:
            self.line[col][row] = value

    def print_line(self):
        for r in range(ROWS):
            self.out.append([self.line[c][r] for c in range(COLS)])
        if not self.bitmode:
            self.out += [[0] * COLS] * 3
        self.pos = 0
        self.line = [[0] * ROWS for _ in range(COLS)]

    def repeat(self):
        for _ in range(self.repeatn):
            for k in range(self.bitcnt):
                src = self.pos - self.bitcnt + k
                for r in range(ROWS):
                    self.dot(self.pos + k, r, self.line[src][r] if 0 <= src < COLS else 0)
            self.pos += self.bitcnt

    def end_bitmode(self):
        if self.bitmode:
            self.repeat()
            self.bitmode = False

    def char(self, c):
        g = self.charset[7 * (c + (256 if self.second else 0)):][:7]
        for r in range(ROWS):
            for j in range(6):
                v = ((g[r] >> (7 - j)) & 1) ^ int(self.reverse)
                for w in ((2 * j, 2 * j + 1) if self.wide else (j,)):
                    self.dot(self.pos + w, r, v)
        self.pos += 12 if self.wide else 6

    def put(self, c):
        if self.pos >= COLS:
            self.print_line()
        if self.tab:
            self.pending.append(c)
            self.tab -= 1
            if self.tab == 0:
                a, b = self.pending
                if self.esc:
                    self.pos = a * 256 + b
                else:
                    text = bytes(self.pending).split(b"\0")[0].decode("latin-1")
                    self.pos = atoi(text) * 6
                self.esc = False
            return
        if self.esc and c != 16:
            self.esc = False
        if self.repeat_next:
            self.repeatn = c
            self.repeat_next = False
            return
        if self.bitmode and c & 0x80:
            for i in range(ROWS):
                self.dot(self.pos, i, (c >> (6 - i)) & 1)
            self.pos += 1
            self.bitcnt += 1
            return
        if c == 8:
            self.bitmode, self.bitcnt = True, 0
        elif c == 10:
            self.print_line()
        elif c == 13:
            self.second, self.pos = False, 0
            self.print_line()
        elif c in (14, 15):
            self.wide = c == 14
            self.end_bitmode()
        elif c == 16:
            self.tab, self.pending = 2, []
        elif c in (17, 145):
            self.second = c == 145
        elif c in (18, 146):
            self.reverse = c == 18
        elif c == 26:
            self.repeat_next, self.bitcnt, self.repeatn = True, 0, 0
        elif c == 27:
            self.esc = True
        elif not self.bitmode:
            self.char(c)


def atoi(text):
    text = text.lstrip()
    sign, digits = 1, ""
    if text[:1] in "+-" and text:
        sign = -1 if text[0] == "-" else 1
        text = text[1:]
    for ch in text:
        if not ch.isdigit():
            break
        digits += ch
    return sign * int(digits) if digits else 0


def main():
    charset = open(sys.argv[1], "rb").read()
    stream = open(sys.argv[2], "rb").read()
    p = Printer(charset)
    for c in stream:
        p.put(c)
    rows = (p.out + [[0] * COLS] * PAGE)[:PAGE]
    with open(sys.argv[3], "wb") as f:
        f.write(b"P4\n%d %d\n" % (COLS, PAGE))
        for row in rows:
            for i in range(0, COLS, 8):
                f.write(bytes([sum(bit << (7 - k) for k, bit in enumerate(row[i:i + 8]))]))


if __name__ == "__main__":
    main()
