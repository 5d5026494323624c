#!/usr/bin/env python3
"""Independent computation of the Sidra-FP tables, compared with sidrafp-tables' output.

The DACs and waveform tables are computed in single precision (every operation rounded through
struct); the FIR tables in double precision and rounded once, as the engine stores them.
Usage: sidrafp_reference.py FILE. Exit 0 when every table agrees, 1 otherwise."""
import math
import struct
import sys

_pack = struct.Struct('<f')


def f(x):
    return _pack.unpack(_pack.pack(x))[0]


def kinked_dac(value, x, bits):
    weight, total, scale = 1.0, 0.0, 1.0
    two_x = f(2.0 * x)
    for i in range(bits):
        if value & (1 << i):
            total = f(total + weight)
        weight = f(weight * two_x)
        scale = f(scale * 2.0)
    if bits == 0:
        return 0.0
    return f(f(f(f(f(x * x) * scale) * total)) / weight)


PARAMS = {
    1: {3: (0.880815, 0, 0, 0.3279614, 0.5999545), 5: (0.8924618, 2.014781, 1.003332, 0.02992322, 0),
        6: (0.8646501, 1.712586, 1.137704, 0.02845423, 0), 7: (0.9527834, 1.794777, 0, 0.09806272, 0.7752482),
        0: (0.5, 0, 1, 0, 0)},
    2: {3: (0.9781665, 0, 0.9899469, 8.087667, 0.8226412), 5: (0.9097769, 2.039997, 0.9584096, 0.1765447, 0),
        6: (0.9231212, 2.084788, 0.9493895, 0.1712518, 0), 7: (0.9845552, 1.415612, 0.9703883, 3.68829, 0.8265008),
        0: (0.5, 0, 1, 0, 0)},
}


def bits_of(model, w, a, pw):
    top = a >> 12
    if w == 4:
        return [1.0 if top >= pw else 0.0] * 12
    thr, strength, topw, dist, mix = (f(v) for v in PARAMS[model].get(w, PARAMS[model][0]))
    o = [float((top >> i) & 1) for i in range(12)]
    if w & 3 == 1:
        inv = bool(a & 0x800000)
        o = [0.0] + [(1.0 - v) if inv else v for v in o[:11]]
    if w & 3 == 3:
        o[0] = f(mix * o[0])
        for i in range(1, 12):
            o[i] = f(f(f(1.0 - mix) * o[i - 1]) + f(mix * o[i]))
    o[11] = f(topw * o[11])
    if w in (3, 5, 6, 7):
        d = [f(1.0 / f(1.0 + f(float(k * k) * dist))) for k in range(13)]
        pulse = f(strength * (1.0 if top >= pw else -1.0)) if w >= 5 else 0.0
        n = []
        for i in range(12):
            s = wsum = 0.0
            for j in range(12):
                dk = d[abs(i - j)]
                s = f(s + f(dk * o[j]))
                wsum = f(wsum + dk)
            if w >= 5:
                s = f(s + f(d[12 - i] * pulse))
                wsum = f(wsum + d[12 - i])
            n.append(f(s / wsum))
        o = [f(f(n[i] + o[i]) * 0.5) for i in range(12)]
    return [min(1.0, max(0.0, f(f(f(v - thr) * 512.0) + 0.5))) for v in o]


def level(model, w, a, pw, dac, zero):
    s = 0.0
    for i, v in enumerate(bits_of(model, w, a, pw)):
        s = f(s + f(v * dac[i]))
    return f(s + zero)


def i0(x):
    total, term, k = 1.0, 1.0, 1
    while True:
        term *= (x / 2.0 / k) ** 2
        total += term
        if term < 1e-10 * total:
            return total
        k += 1


def fir(clock, fs, pass_hz):
    cps = f(clock / fs)
    pass_hz = min(pass_hz, 20000.0)
    if 2 * pass_hz / fs > 0.9:
        pass_hz = 0.45 * fs
    n0 = int(38.678161318369355 / ((1 - 2 * pass_hz / fs) * 2 * math.pi) + 0.5)
    n = (int((n0 + (n0 & 1)) * cps) + 1) | 1
    r = int(284.37901469693577 / cps + 0.5)
    beta = 9.656781767094634
    half = n // 2
    taps = []
    for i in range(r):
        for j in range(n):
            x = j - i / r - n / 2.0
            xr = x / half
            w = (fs / clock) * i0(beta * math.sqrt(1 - xr * xr)) / i0(beta) if abs(xr) <= 1 else 0.0
            t = math.pi * x / cps
            taps.append(f(w if abs(t) < 1e-8 else w * math.sin(t) / t))
    return n, r, taps


def compare(name, ours, ref, rel):
    peak = max(abs(v) for v in ref) or 1.0
    worst = max(abs(a - b) for a, b in zip(ours, ref))
    ok = worst <= rel * peak
    print(f"{name}: worst {worst:.3g} of peak {peak:.6g} ({'ok' if ok else 'FAIL'})")
    return ok


def main():
    data = open(sys.argv[1], 'rb').read()
    vals = struct.unpack(f'<{len(data) // 4}f', data)
    pos = 0
    ok = True

    def take(count):
        nonlocal pos
        out = vals[pos:pos + count]
        pos += count
        return out

    for model, nl, zero in ((1, f(0.96), -896.0), (2, 1.0, -2048.0)):
        dac = [kinked_dac(1 << i, nl, 12) for i in range(12)]
        env = [kinked_dac(i, nl, 8) for i in range(256)]
        ok &= compare(f"dac model {model}", take(12), dac, 1e-4)
        ok &= compare(f"env_dac model {model}", take(256), env, 1e-4)
        if nl == 1.0:
            ok &= dac == [float(1 << i) for i in range(12)] and env == [float(i) for i in range(256)]
        table = [0.0] * (11 * 4096)
        for w in range(1, 8):
            for p in range(4096):
                table[(w - 1) * 4096 + p] = level(model, w, p << 12, 4096, dac, zero)
                if w >= 4:
                    table[(w + 3) * 4096 + p] = level(model, w, p << 12, 0, dac, zero)
        ours = take(11 * 4096)
        for row in range(11):
            ok &= compare(f"wftable model {model} row {row}", ours[row * 4096:(row + 1) * 4096],
                          table[row * 4096:(row + 1) * 4096], 1e-4)
    for fs, pass_hz in ((44100, 19845), (48000, 21600)):
        n, r, taps = fir(985248.0, fs, pass_hz)
        got_n, got_r = take(2)
        ok &= (int(got_n), int(got_r)) == (n, r)
        print(f"FIR {fs} Hz: N {n}, R {r} (ours {int(got_n)}, {int(got_r)})")
        ok &= compare(f"FIR {fs} Hz", take(n * r), taps, 1e-6)
    sys.exit(0 if ok else 1)


main()
