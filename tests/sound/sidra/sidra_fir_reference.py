#!/usr/bin/env python3
"""Windowed-sinc resampling coefficients of the cycle-exact SID engine, computed on their own
for its tests: PAL clock 985248 Hz to 44100 Hz, passband 19845 Hz, scale 0.97. Writes
"METHOD PHASE TAP VALUE" lines: every phase of method 2, phases 0, 1, 2048 and 4095 of method 3."""
import math
import sys

CLOCK, RATE, PASS, SCALE = 985248.0, 44100.0, 19845.0, 0.97


def bessel_i0(x):
    total, term, k = 1.0, 1.0, 1
    while True:
        term *= (x / (2.0 * k)) ** 2
        total += term
        k += 1
        if term < 1e-6 * total:
            return total


def design(base):
    atten = 20.0 * math.log10(65536.0)
    ratio = CLOCK / RATE
    order = int((atten - 7.95) / 2.285 / (2.0 * math.pi * (1.0 - 2.0 * PASS / RATE)) + 0.5)
    order += order % 2
    length = (int(order * ratio) + 1) | 1
    phases = 2 ** math.ceil(math.log2(base / ratio))
    beta = 0.1102 * (atten - 8.7)
    norm = bessel_i0(beta)
    gain = RATE / CLOCK * 32768.0 * SCALE
    half = length // 2
    return length, phases, beta, norm, gain, half, ratio


def coefficient(params, phase, tap):
    length, phases, beta, norm, gain, half, ratio = params
    x = tap - half - phase / phases
    w = math.pi * x / ratio
    t = x / half
    window = bessel_i0(beta * math.sqrt(1.0 - t * t)) / norm if abs(t) <= 1.0 else 0.0
    sinc = math.sin(w) / w if abs(w) >= 1e-6 else 1.0
    v = sinc * window * gain
    return math.floor(v + 0.5) if v >= 0 else math.ceil(v - 0.5)


def main():
    out = open(sys.argv[1], "w") if len(sys.argv) > 1 else sys.stdout
    for method, base, wanted in ((2, 288.0, None), (3, 51472.0, (0, 1, 2048, 4095))):
        params = design(base)
        length, phases = params[0], params[1]
        out.write("# method %d length %d phases %d\n" % (method, length, phases))
        for phase in wanted if wanted else range(phases):
            for tap in range(length):
                out.write("%d %d %d %d\n" % (method, phase, tap, coefficient(params, phase, tap)))


main()
