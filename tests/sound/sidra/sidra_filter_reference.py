#!/usr/bin/env python3
"""Builds every table of the 6581/8580 filter model, independently of the C++ code.

    sidra_filter_reference.py OUTPUT

OUTPUT is binary, little-endian: per chip model (6581, then 8580) seven 32-bit signed numbers
(volt_scale, x19_offset, v16_offset, vddt, triode_factor, voice_scale, voice_dc), then the 16-bit
tables opamp_inverse (65536), summer (1310720), gain (16 x 65536), mixer (1835009) and
cutoff_dac (2048); after both models vcr_Vg and vcr_n_Ids_term (65536 each).
"""

import array
import math
import sys

# Op-amp transfer curve (input, output volts), ends doubled for the spline.
OPAMP = [
    (0.75, 10.02), (0.75, 10.02), (2.50, 10.13), (2.75, 10.12), (2.90, 10.04), (3.00, 9.92),
    (3.10, 9.74), (3.25, 9.40), (3.50, 8.68), (4.00, 6.90), (4.25, 5.88), (4.53, 4.53),
    (4.75, 3.20), (4.90, 2.30), (4.95, 2.05), (5.00, 1.90), (5.10, 1.71), (5.25, 1.57),
    (5.50, 1.41), (6.00, 1.23), (7.50, 1.02), (9.00, 0.93), (10.25, 0.91), (10.25, 0.91),
]

MODELS = [
    # voice range, voice DC, C, Vdd, Vth, uCox, W/L, DAC zero, DAC scale, DAC 2R/R, terminated
    dict(voice_range=1.5, voice_dc=5.0, c=470e-12, vdd=12.18, vth=1.31, ucox=20e-6, wl=1 / 115,
         dac_zero=6.65, dac_scale=2.63, dac_ratio=2.20, dac_term=False),
    dict(voice_range=1.0, voice_dc=0.75, c=470e-12, vdd=12.18, vth=1.31, ucox=10e-6, wl=1 / 115,
         dac_zero=6.65, dac_scale=2.63, dac_ratio=2.00, dac_term=True),
]

SUMMER_OFFSETS = [0, 0x20000, 0x50000, 0x90000, 0xE0000]
MIXER_OFFSETS = [0, 1, 0x10001, 0x30001, 0x60001, 0xA0001, 0xF0001, 0x150001]
MASK32 = 0xFFFFFFFF


def spline(points, plot):
    """Cubic pieces between points[1] .. points[-2], stepped by 1 in x with forward differences."""
    n = len(points)
    for i in range(1, n - 2):
        x0, y0 = points[i - 1]
        x1, y1 = points[i]
        x2, y2 = points[i + 1]
        x3, y3 = points[i + 2]
        if x1 == x2:
            continue
        if x0 == x1 and x2 == x3:
            k1 = k2 = (y2 - y1) / (x2 - x1)
        elif x0 == x1:
            k2 = (y3 - y1) / (x3 - x1)
            k1 = (3 * (y2 - y1) / (x2 - x1) - k2) * 0.5
        elif x2 == x3:
            k1 = (y2 - y0) / (x2 - x0)
            k2 = (3 * (y2 - y1) / (x2 - x1) - k1) * 0.5
        else:
            k1 = (y2 - y0) / (x2 - x0)
            k2 = (y3 - y1) / (x3 - x1)
        dx = x2 - x1
        a = ((k1 + k2) - 2 * (y2 - y1) / dx) / (dx * dx)
        b = ((k2 - k1) / dx - 3 * (x1 + x2) * a) * 0.5
        y = y1
        d1 = a + k1 + b + 3 * a * x1
        d2 = 6 * a * (x1 + 1) + 2 * b
        d3 = 6 * a
        x = x1
        while x <= x2:
            plot(x, y)
            y += d1
            d1 += d2
            d2 += d3
            x += 1


def to_int(value):
    """C's (int) of a double: truncation toward zero."""
    return int(value)


def ladder(bits, ratio, terminated):
    inf = float("inf")
    vbit = []
    for k in range(bits):
        vn = 1.0
        rn = ratio if terminated else inf
        for _ in range(k):
            rn = 1.0 + ratio if rn == inf else 1.0 + ratio * rn / (ratio + rn)
        if rn == inf:
            rn = ratio
        else:
            rn = ratio * rn / (ratio + rn)
            vn = vn * rn / ratio
        for _ in range(k + 1, bits):
            rn += 1.0
            current = vn / rn
            rn = ratio * rn / (ratio + rn)
            vn = rn * current
        vbit.append(vn)
    top = (1 << bits) - 1
    out = []
    for i in range(1 << bits):
        vo = 0.0
        for k in range(bits):
            if i >> k & 1:
                vo += vbit[k]
        out.append(int(vo * top + 0.5))
    return out


def forward_table(n19, n31, vmin):
    table = [None] * (1 << 19)

    def plot(x, y):
        table[int(x + 0.5)] = int(max(y, 0.0) + 0.5)

    spline([(n19 * (i - vmin), n31 * (o - vmin)) for i, o in OPAMP], plot)
    missing = table.count(None)
    if missing:
        raise SystemExit("forward table: %d entries not plotted" % missing)
    packed = []
    prev = table[0]
    for y in table:
        packed.append((((y - prev) << 15) & 0xFFF80000) | (y >> 12))
        prev = y
    # Stored as (output, slope) pairs: the slope is the top 13 bits read as a signed number.
    outputs = [e & 0x7FFFF for e in packed]
    slopes = [(e >> 19) - 8192 if e & 0x80000000 else e >> 19 for e in packed]
    return outputs, slopes


def solver_families(outputs, slopes, vddt, x19_offset):
    """The gain, summer and mixer families, x carried from entry to entry within a family."""
    K = 8 * vddt
    T = x19_offset
    K2 = 2 * K

    def g11(v):
        return ((((K2 - v) & MASK32) >> 4) * (v >> 3) & MASK32) >> 11

    def g4(v):
        return ((((K2 - v) & MASK32) >> 4) * (v >> 3) & MASK32) >> 4

    def family(entries):
        x = T
        out = array.array("H")
        append = out.append
        for n, vi in entries:
            a = n + 128
            c = n * g11(vi)
            lo = T
            hi = T + 0x7FFFF
            while True:
                vo = T + outputs[x - T]
                slope = slopes[x - T]
                f = c - a * g11(x) + g4(vo)
                df = ((((K - vo) * slope) >> 1) + a * (x - K)) >> 17
                if df == 0:
                    step = None
                else:
                    q = abs(f) // abs(df)
                    step = x - (q if (f < 0) == (df < 0) else -q)
                    if step == x:
                        break
                if f < 0:
                    hi = x
                else:
                    lo = x
                if step is None or step <= lo or step >= hi:
                    step = (lo + hi) >> 1
                    if step == lo:
                        break
                x = step
            append((vo - T) >> 3)
        return out

    def gain_entries():
        for g in range(16):
            for i in range(65536):
                yield 16 * g, T + 8 * i

    def summer_entries():
        for k in range(2, 7):
            for i in range(k * 65536):
                yield 128 * k, T + (8 * i) // k

    def mixer_entries():
        for k in range(8):
            n = (k * 1024) // 6
            for i in range(k * 65536 if k else 1):
                yield n, T + (8 * i) // max(k, 1)

    return family(gain_entries()), family(summer_entries()), family(mixer_entries())


def build_model(p, cache):
    vmin = OPAMP[0][0]
    vmax = OPAMP[-1][0]
    norm = 1.0 / (vmax - vmin)
    n16 = norm * 65535
    n19 = norm * 524287
    n31 = norm * 2147483647
    scalars = [
        to_int(n16),
        to_int(n19 * vmin),
        to_int(n16 * vmin),
        to_int(n16 * (p["vdd"] - p["vth"]) + 0.5),
        to_int(p["ucox"] * p["wl"] * 5e-7 / p["c"] * (vmax - vmin) * 8192 + 0.5),
        to_int(p["voice_range"] * 16384 * norm),
        to_int(n16 * (p["voice_dc"] - vmin)),
    ]
    vddt, x19_offset = scalars[3], scalars[1]

    # The solver families depend only on the curve, vddt and the offset: both models share them.
    key = (vddt, x19_offset)
    if key not in cache:
        outputs, slopes = forward_table(n19, n31, vmin)
        cache[key] = solver_families(outputs, slopes, vddt, x19_offset)
    gain, summer, mixer = cache[key]

    inverse = array.array("H", [0] * 65536)

    def plot(x, y):
        inverse[int(x + 0.5)] = int(max(y, 0.0) + 0.5) & 0xFFFF

    spline([((n16 * (i - o) + 65536) * 0.5, n16 * i) for i, o in OPAMP], plot)

    dac = ladder(11, p["dac_ratio"], p["dac_term"])
    cutoff = array.array("H", [
        int(n16 * (p["dac_zero"] + p["dac_scale"] * (1.0 / 2048) * v) + 0.5) & 0xFFFF for v in dac
    ])
    return scalars, inverse, summer, gain, mixer, cutoff


def vcr_tables(vddt, volt_scale):
    vg = array.array("H", [min(0xFFFF, vddt - int(math.sqrt(i * 65536.0) + 0.5)) for i in range(65536)])
    k = float(volt_scale)
    c = k * 0.0002588936170212765
    ids = array.array("H", [0])
    for g in range(1, 65536):
        v = g * (1 / k) - 1.31
        t = math.log(1 + math.exp(v * 19.23076923076923))
        ids.append(int(c * t * t) & 0xFFFF)
    return vg, ids


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: sidra_filter_reference.py OUTPUT\n")
        return 2
    cache = {}
    models = [build_model(p, cache) for p in MODELS]
    vg, ids = vcr_tables(models[0][0][3], models[0][0][0])
    if sys.byteorder != "little":
        raise SystemExit("little-endian host expected")
    with open(sys.argv[1], "wb") as out:
        for scalars, inverse, summer, gain, mixer, cutoff in models:
            array.array("i", scalars).tofile(out)
            for table, size in ((inverse, 65536), (summer, 0x140000), (gain, 16 * 65536),
                                (mixer, 0x1C0001), (cutoff, 2048)):
                if len(table) != size:
                    raise SystemExit("table of %d entries, want %d" % (len(table), size))
                table.tofile(out)
        vg.tofile(out)
        ids.tofile(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
