#!/usr/bin/env python3
"""Recomputes the palette, the renderer colour tables and the gamma tables of the colour
generation from its formulas, for both VIC-II colour definitions and a set of colour settings,
and compares them with what colortables_dump prints. Single-precision steps are rounded to
single precision here as well, so the tables must agree exactly.

    colortables.py PATH/TO/colortables_dump [PATH/TO/default.zpl]

With the second argument it also checks that the shipped palette file is the internal PAL
palette at factory settings, as the palette writer writes it.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile


def f(x):
    """Rounds to single precision."""
    return struct.unpack('f', struct.pack('f', x))[0]


# luminance (new, old), angle, direction
VICII = [
    (0, 0, -45.0, 0), (256, 256, 157.5, 0), (74, 56, 112.5, 1), (163, 191, 112.5, -1),
    (92, 128, -135.0, -1), (128, 128, -135.0, 1), (56, 56, 0.0, 1), (199, 191, 0.0, -1),
    (92, 128, -45.0, -1), (56, 56, 157.5, 1), (128, 128, 112.5, 1), (74, 56, 112.5, 0),
    (117, 128, -135.0, 0), (199, 191, -135.0, 1), (117, 128, 0.0, 1), (163, 191, 0.0, 0),
]
SATURATION = 48.0
PHASE = -4.5

FACTORY = {
    'ColorSaturation': 1000, 'ColorContrast': 1000, 'ColorBrightness': 1000, 'ColorGamma': 2200,
    'ColorTint': 1000, 'PALEmulation': 0, 'PALScanLineShade': 667, 'PALBlur': 500,
    'PALOddLinePhase': 1250, 'PALOddLineOffset': 750,
}


class Colour:
    def __init__(self, settings, pal):
        s = settings
        self.sat = f(s['ColorSaturation'] / 1000.0)
        self.bri = f((s['ColorBrightness'] - 1000) * 0.128)
        self.con = f(s['ColorContrast'] / 1000.0)
        self.gam = f(f(s['ColorGamma'] / 1000.0) / f(2.8 if pal else 2.2))
        self.tin = f(f(s['ColorTint'] / 40.0) - 25.0)
        self.tint_trunc = int(s['ColorTint'] * 0.025 - 25.0)
        self.rsat = f(s['ColorSaturation'] * 0.256)
        self.blur = s['PALBlur'] * 64 // 1000
        self.shade = f(s['PALScanLineShade'] / 1000.0)
        self.odd_phase = f(f(s['PALOddLinePhase'] / f(22.222221)) + 135.0)
        self.pal_emulation = s['PALEmulation'] != 0

    def gamma(self, x):
        e = f(f(x + self.bri) * self.con)
        if e <= 0:
            return 0.0
        g = f(math.pow(255.0, 1.0 - self.gam) * math.pow(e, self.gam))
        return max(g, 0.0)

    def channel(self, x):
        return min(max(int(self.gamma(x)), 0), 255)

    @staticmethod
    def limit(x):
        return min(int(x), 255)

    @staticmethod
    def yuv(entry, luma, saturation, phase):
        y = float(entry[luma])
        a = f(phase + entry[2]) * math.pi / 180.0
        u = f(f(saturation * math.cos(a)) / f(0.493111))
        v = f(f(saturation * math.sin(a)) / f(0.877283))
        if entry[3] == 0:
            u = v = 0.0
        elif entry[3] < 0:
            u, v = -u, -v
        return y, u, v

    def rgb(self, y, u, v):
        u2 = f(u * self.sat)
        v2 = f(f(v + self.tin) * self.sat)
        red = self.channel(f(y + v2))
        green = self.channel(f(f(y - f(f(0.1951926) * u2)) - f(f(0.5095466) * v2)))
        blue = self.channel(f(y + u2))
        return red, green, blue

    def tables(self, luma):
        colours = [self.yuv(e, luma, SATURATION, PHASE) for e in VICII]
        n = len(colours)
        if self.pal_emulation:
            palette = [self.rgb(colours[j][0], f(f(colours[i][1] + colours[j][1]) / 2),
                                f(f(colours[i][2] + colours[j][2]) / 2))
                       for i in range(n) for j in range(n)]
        else:
            palette = [self.rgb(*c) for c in colours]
        t = {'palette': palette}
        d = [int(f(c[0] * 256)) for c in colours]
        t['ytableh'] = [(255 - 2 * self.blur) * x for x in d]
        t['ytablel'] = [self.blur * x for x in d]
        t['cbtable'] = [int(f(self.rsat * c[1])) for c in colours]
        t['crtable'] = [int(f(self.rsat * f(c[2] + float(self.tint_trunc)))) for c in colours]
        odd = [self.yuv(e, luma, SATURATION, f(PHASE + self.odd_phase)) for e in VICII]
        t['cbtable_odd'] = [-int(f(self.rsat * c[1])) for c in odd]
        t['crtable_odd'] = [-int(f(self.rsat * f(c[2] - float(self.tint_trunc)))) for c in odd]
        raw = {'red': 16, 'grn': 8, 'blu': 0}
        for name, shift in raw.items():
            plain, fac = [], []
            for k in range(768):
                x = f(k - 256)
                plain.append(self.limit(self.gamma(x)) << shift)
                fac.append(self.limit(f(self.shade * self.gamma(x))) << shift)
                fac.append(self.limit(f(self.shade * self.gamma(f(x + 0.5)))) << shift)
            t['gamma_' + name] = plain
            t['gamma_' + name + '_fac'] = fac
        return t


def dump(tool, luma, standard, settings):
    args = [tool, luma, standard] + ['%s=%d' % kv for kv in settings.items()]
    out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    t = {}
    for line in out.splitlines():
        name, *values = line.split()
        if name == 'palette':
            t[name] = [tuple(int(c) for c in v.split(',')) for v in values]
        else:
            t[name] = [int(v) for v in values]
    return t


FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)


def compare(tool, luma, standard, changes):
    settings = dict(FACTORY, **changes)
    mine = Colour(settings, standard == 'pal').tables(0 if luma == 'new' else 1)
    theirs = dump(tool, luma, standard, changes)
    label = '%s %s %s' % (luma, standard, changes or 'factory')
    for name, values in mine.items():
        got = theirs.get(name)
        if got != values:
            first = next((i for i, (a, b) in enumerate(zip(values, got or [])) if a != b), None)
            FAILURES.append('%s: %s differs (entry %s: expected %s, got %s; %d vs %d entries)' % (
                label, name, first, values[first] if first is not None else '-',
                got[first] if first is not None and got else '-', len(values), len(got or [])))
    return theirs


def main():
    tool = sys.argv[1]
    edge_settings = [
        {},
        {'PALEmulation': 1},
        {'ColorBrightness': 0}, {'ColorBrightness': 2000},
        {'ColorContrast': 0}, {'ColorContrast': 2000},
        {'ColorSaturation': 0}, {'ColorSaturation': 2000},
        {'ColorGamma': 0}, {'ColorGamma': 4000},
        {'ColorTint': 0}, {'ColorTint': 2000},
        {'PALOddLinePhase': 0}, {'PALOddLinePhase': 1000}, {'PALOddLinePhase': 2000},
        {'PALBlur': 0}, {'PALBlur': 1000},
        {'PALScanLineShade': 0}, {'PALScanLineShade': 1000},
        {'PALEmulation': 1, 'ColorTint': 1700, 'ColorSaturation': 1500, 'ColorGamma': 3100},
    ]
    results = {}
    for luma in ('new', 'old'):
        for standard in ('pal', 'ntsc'):
            for changes in edge_settings:
                results[(luma, standard, str(changes))] = compare(tool, luma, standard, changes)

    # The values the formulas are known for.
    pal = results[('new', 'pal', '{}')]['palette']
    ntsc = results[('new', 'ntsc', '{}')]['palette']
    check(pal[11] == (96, 96, 96), 'PAL grey of luminance 74 is %s' % (pal[11],))
    check(pal[6] == (72, 58, 170), 'PAL blue is %s' % (pal[6],))
    check(ntsc[11] == (74, 74, 74), 'NTSC grey of luminance 74 is %s' % (ntsc[11],))
    check(results[('old', 'pal', '{}')]['palette'][2] != pal[2], 'old red equals new red')
    emu = results[('new', 'pal', str({'PALEmulation': 1}))]['palette']
    check(len(emu) == 256 and emu[34] == pal[2], 'PAL emulation: %d entries, entry 34 %s' % (
        len(emu), emu[34] if len(emu) > 34 else None))
    check(all(c == (0, 0, 0) for c in results[('new', 'pal', str({'ColorContrast': 0}))]['palette']),
          'contrast 0 is not black')
    grey = results[('new', 'pal', str({'ColorSaturation': 0}))]
    check(all(r == g == b for r, g, b in grey['palette']), 'saturation 0 is not grey')
    check(not any(grey['cbtable'] + grey['crtable']), 'saturation 0 leaves chroma in the tables')
    same = results[('new', 'pal', str({'PALOddLinePhase': 1000}))]
    check(all(abs(a - b) <= 1 for a, b in zip(same['cbtable'] + same['crtable'],
                                               same['cbtable_odd'] + same['crtable_odd'])),
          'odd-line phase 1000 does not repeat the even-line chroma')
    identity = results[('new', 'ntsc', '{}')]['gamma_red']
    check(identity[256 + 100] == 100 << 16 and identity[0] == 0 and identity[767] == 255 << 16,
          'NTSC gamma is not the identity')

    if len(sys.argv) > 2:
        with tempfile.TemporaryDirectory() as tmp:
            written = os.path.join(tmp, 'default.zpl')
            subprocess.run([tool, 'new', 'pal', '--zpl', written], check=True)
            with open(written) as a, open(sys.argv[2]) as b:
                check(a.read() == b.read(), 'the shipped default.zpl is not the factory PAL palette')

    for failure in FAILURES:
        print('FAIL:', failure)
    if FAILURES:
        return 1
    print('%d configurations agree' % len(results))
    return 0


if __name__ == '__main__':
    sys.exit(main())
