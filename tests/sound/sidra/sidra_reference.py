#!/usr/bin/env python3
"""Reference figures for the cycle-exact SID engine's tests, one table per line.

    sidra_reference.py OUTPUT

Each line is "NAME COUNT v0 v1 ...": the full R-2R ladder DACs of both chip models, and the
noise waveform after each of the first shifts of the 23-bit noise register from all ones.
Written independently of the C++ code so that its tables can be checked entry for entry.
"""

import sys

INF = float("inf")


def ladder(bits, ratio, terminated):
    """Output levels of a bits-wide ladder with R = 1, 2R = ratio."""
    contributions = []
    for k in range(bits):
        voltage = 1.0
        resistance = ratio if terminated else INF
        for _ in range(k):
            if resistance == INF:
                resistance = 1.0 + ratio
            else:
                resistance = 1.0 + ratio * resistance / (ratio + resistance)
        if resistance == INF:
            resistance = ratio
        else:
            resistance = ratio * resistance / (ratio + resistance)
            voltage = voltage * resistance / ratio
        for _ in range(k + 1, bits):
            resistance += 1.0
            current = voltage / resistance
            resistance = ratio * resistance / (ratio + resistance)
            voltage = resistance * current
        contributions.append(voltage)

    top = (1 << bits) - 1
    table = []
    for value in range(1 << bits):
        level = 0.0
        for k in range(bits):
            if value >> k & 1:
                level += contributions[k]
        table.append(int(level * top + 0.5))
    return table


def noise_outputs(shifts):
    """Noise waveform (register bits 20, 18, 14, 11, 9, 5, 2, 0 as output bits 11-4) after each
    shift of the LFSR with taps at bits 22 and 17."""
    register = 0x7FFFFF
    taps = (20, 18, 14, 11, 9, 5, 2, 0)
    outputs = []
    for _ in range(shifts):
        feedback = (register >> 22 ^ register >> 17) & 1
        register = (register << 1 | feedback) & 0x7FFFFF
        value = 0
        for position, bit in enumerate(taps):
            if register >> bit & 1:
                value |= 1 << (11 - position)
        outputs.append(value)
    return outputs


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: dac_tables.py OUTPUT\n")
        return 2
    tables = [
        ("wave6581", 12, 2.20, False),
        ("wave8580", 12, 2.00, True),
        ("env6581", 8, 2.20, False),
        ("env8580", 8, 2.00, True),
        ("cutoff6581", 11, 2.20, False),
        ("cutoff8580", 11, 2.00, True),
    ]
    with open(sys.argv[1], "w", encoding="ascii") as out:
        for name, bits, ratio, terminated in tables:
            values = ladder(bits, ratio, terminated)
            out.write("%s %d %s\n" % (name, len(values), " ".join(str(v) for v in values)))
        noise = noise_outputs(1000)
        out.write("noise %d %s\n" % (len(noise), " ".join(str(v) for v in noise)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
