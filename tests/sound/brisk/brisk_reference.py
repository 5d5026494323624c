#!/usr/bin/env python3
"""The Brisk engine's init tables computed afresh from their formulas, for the engine's tests.

brisk_reference.py RATE CLOCK FILTERS NEWCHIP prints one line per entry, "NAME INDEX VALUE";
single-precision values go through struct and print as their 32-bit patterns, so the test can
compare them to one unit in the last place. "noise K N VALUE" lines give the 23-bit noise LFSR
(taps 22 and 17, seeded 0x7ffff8) after 16 K steps, read N steps on, through the output bit map.
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def bits(x):
    return struct.unpack('<I', struct.pack('<f', x))[0]


def main():
    rate, clock, filters, newchip = (int(a) for a in sys.argv[1:5])
    out = []
    speed = clock * 256 // rate
    out.append(('speed', 0, speed))
    times = [1, 4, 8, 12, 19, 28, 34, 40, 50, 125, 250, 400, 500, 1500, 2500, 4000]
    for i, t in enumerate(times):
        out.append(('rate', i, (speed * 4000 % 2**32) // t))
        out.append(('level', i, i * 0x08888888))

    log400 = math.log(400.0)
    for i in range(2048):
        fi = f32(f32(i) / f32(2048.0))
        lp = f32((math.exp(fi * log400) / 60.0 + f32(0.05)) * 44100.0 / rate)
        lp = min(max(lp, f32(0.01)), 1.0)
        out.append(('lowpass', i, bits(lp)))
    g = f32(0.002)
    for j in range(2048):
        out.append(('bandpass', j, bits(f32(f32(g * f32(44100.0)) / f32(rate)))))
        g = f32(g + f32(0.00010644531))
    r = f32(2.0)
    for k in range(16):
        out.append(('resonance', k, bits(1.0 if k == 15 else r)))
        r = f32(r - f32(0.06666667))
    for k in range(-128, 128):
        out.append(('amplitude', k + 128, int(k * 0.7) if filters else k))

    for i in range(4096):
        out.append(('triangle', i, (i * 16 if i < 2048 else 0xffff - i * 16) & 0xffff))
        out.append(('sawtooth', i, i * 8))
    for i in range(8192):
        out.append(('pulse', i, 0 if i < 4096 else 0x7fff))

    low = [((m >> 3) & 2) | ((m >> 5) & 4) | ((m >> 2) & 1) for m in range(256)]
    mid = [(m & 8) | ((m >> 1) & 0x10) for m in range(256)]
    high = [((m & 0x10) << 2) | ((m << 1) & 0x80) | ((m & 1) << 5) for m in range(256)]
    for m in range(256):
        out.append(('noise_low', m, low[m]))
        out.append(('noise_mid', m, mid[m]))
        out.append(('noise_high', m, high[m]))

    # The noise generator as a plain 23-bit shift register, one step at a time.
    def step(reg):
        bit = ((reg >> 22) ^ (reg >> 17)) & 1
        return ((reg << 1) | bit) & 0x7fffff

    reg = 0x7ffff8
    for k in range(8):
        out.append(('lfsr', k, reg))
        ahead = reg
        for n in range(16):
            s = ahead
            out.append(('noise', k * 16 + n, low[s & 0xff] | mid[(s >> 8) & 0xff] | high[(s >> 16) & 0x7f]))
            ahead = step(ahead)
        for _ in range(16):
            reg = step(reg)

    for name, index, value in out:
        print(name, index, value)


if __name__ == '__main__':
    main()
