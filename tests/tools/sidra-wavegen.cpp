// Makes the combined-waveform tables of the cycle-exact engine (src/sound/sidra/sidra_wavetables.cpp).
//
//   sidra-wavegen > src/sound/sidra/sidra_wavetables.cpp    the tables from the parameters below
//   sidra-wavegen --check                                   the measured figures of every table
//   sidra-wavegen --tune MODEL SLOT [ROUNDS [SEED]]         searches parameters for one table
//
// The model: each output bit of a combined waveform is pulled towards its neighbours through a
// resistive net (weight 1 / (1 + k^2 distance) for a distance of k bits), and the pulse, held
// high, drives the net from above bit 11. Low and high bits drive the net with different
// strengths (the zero weight). Sawtooth and triangle combine by mixing each bit with the one
// below (the triangle is the sawtooth moved up one bit). A bit reads as 1 when its level clears
// the threshold; the top bit has its own weight. The figures of each table (non-zero entries,
// largest value, telling rows) are what the chip's output shows and what the search fits.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

struct params_t {
    double threshold;
    double pulse_strength;
    double top_bit;
    double distance;
    double mix;          // sawtooth with triangle only
    double zero_weight;  // drive of a low bit relative to a high one
};

struct row_t {
    int index;
    int value;
};

struct target_t {
    const char *name;
    int waveform;  // 3, 5, 6, 7
    int nonzero;
    int largest;
    row_t rows[4];
    bool halves_equal;
};

// [model][slot], slots in the order of waveforms 3, 5, 6, 7.
const target_t targets[2][4] = {
    {
        {"6581 sawtooth + triangle", 3, 216, 0x7F0, {{0x07E, 0x030}, {0x7FF, 0x7F0}, {0xEFF, 0x070}, {0xFFF, 0x7F0}}, true},
        {"6581 pulse + triangle", 5, 884, 0xFF0, {{0x1FD, 0x200}, {0x1FF, 0x3F0}, {0x7FF, 0xFF0}, {0xBFF, 0x000}}, false},
        {"6581 pulse + sawtooth", 6, 317, 0x7F0, {{0x0FF, 0x070}, {0xDFF, 0x5F0}, {0xF7F, 0x770}, {0xFFF, 0x7F0}}, false},
        {"6581 all three", 7, 16, 0x7F0, {{0x3FF, 0x3F0}, {0x7FB, 0x780}, {0x7FF, 0x7F0}, {0xFFF, 0x7F0}}, false},
    },
    {
        {"8580 sawtooth + triangle", 3, 543, 0xFF0, {{0x07E, 0x030}, {0x7FF, 0x7F0}, {0xEFF, 0x8F0}, {0xFFF, 0xFF0}}, false},
        {"8580 pulse + triangle", 5, 1700, 0xFF0, {{0x0FF, 0x070}, {0x1FE, 0x3F0}, {0x7FF, 0xFF0}, {0xBFF, 0x000}}, false},
        {"8580 pulse + sawtooth", 6, 1500, 0xFF0, {{0x07F, 0x030}, {0x0FF, 0x0F0}, {0xBFF, 0xBF0}, {0xFFF, 0xFF0}}, false},
        {"8580 all three", 7, 437, 0xFF0, {{0x3FF, 0x1F0}, {0x7EF, 0x700}, {0xEFF, 0xCF0}, {0xFFF, 0xFF0}}, false},
    },
};

// The fitted parameters, [model][slot].
const params_t fitted[2][4] = {
    {
        {0.978715144, 0, 0, 0.642445924, 0.73385692, 0.0221373214},
        {0.93613256, 1.91970538, 1.04686388, 0.0150889532, 0, 0.679880375},
        {0.820418187, 0.686477766, -0.455974037, 0.0202967097, 0, 1.17482231},
        {0.912486868, 1.20920821, 0.119410446, 0.0470295137, 0.517631272, 1},
    },
    {
        {0.966343695, 0, 1.00606541, 8.819209, 0.633933514, 1},
        {0.921182381, 2.76107138, 0.940517213, 0.124685459, 0, 1},
        {0.691870429, 0.593657912, 0.995537957, 0.0575597503, 0, 2.68617261},
        {0.891871228, 2.8143851, 1.05835709, 0.195431923, 0.480689281, 4.47794938},
    },
};

// 12-bit output (low four bits 0) for accumulator bits 23-12 = index.
int combined_value(int waveform, const params_t &p, int index)
{
    double o[12];
    for (int i = 0; i < 12; i++) {
        o[i] = (index >> i) & 1;
    }
    if ((waveform & 3) == 1) {
        const bool invert = index & 0x800;
        for (int i = 10; i >= 0; i--) {
            o[i + 1] = invert ? 1.0 - o[i] : o[i];
        }
        o[0] = 0;
    } else if ((waveform & 3) == 3) {
        o[0] = p.mix * o[0];
        for (int i = 1; i < 12; i++) {
            o[i] = (1.0 - p.mix) * o[i - 1] + p.mix * o[i];
        }
    }
    o[11] *= p.top_bit;

    double d[13];
    for (int k = 0; k <= 12; k++) {
        d[k] = 1.0 / (1.0 + k * k * p.distance);
    }
    const bool pulse = waveform >= 5;
    double n[12];
    for (int i = 0; i < 12; i++) {
        double sum = 0, weight = 0;
        for (int j = 0; j < 12; j++) {
            const double w = d[i > j ? i - j : j - i] * (1.0 + (p.zero_weight - 1.0) * (1.0 - o[j]));
            sum += w * o[j];
            weight += w;
        }
        if (pulse) {
            sum += d[12 - i] * p.pulse_strength;
            weight += d[12 - i];
        }
        n[i] = sum / weight;
    }
    int value = 0;
    for (int i = 4; i < 12; i++) {
        if ((n[i] + o[i]) * 0.5 > p.threshold) {
            value |= 1 << i;
        }
    }
    return value;
}

void make_table(int waveform, const params_t &p, int *out)
{
    for (int i = 0; i < 4096; i++) {
        out[i] = combined_value(waveform, p, i);
    }
}

// How far a table is from its target figures; 0 when every figure holds.
int misfit(const target_t &t, const int *table, bool print)
{
    int nonzero = 0, largest = 0;
    for (int i = 0; i < 4096; i++) {
        nonzero += table[i] != 0;
        largest = table[i] > largest ? table[i] : largest;
    }
    int rows_wrong = 0;
    for (const row_t &r : t.rows) {
        rows_wrong += __builtin_popcount((unsigned)(table[r.index] ^ r.value));
    }
    int halves_wrong = 0;
    if (t.halves_equal) {
        for (int i = 0; i < 2048; i++) {
            halves_wrong += table[i] != table[i + 2048];
        }
    }
    if (print) {
        printf("%-26s non-zero %4d (%4d)  largest 0x%03X (0x%03X)  rows", t.name, nonzero, t.nonzero,
               largest, t.largest);
        for (const row_t &r : t.rows) {
            printf(" %03X:%03X(%03X)", r.index, table[r.index], r.value);
        }
        printf("%s\n", halves_wrong ? "  halves differ" : "");
    }
    return abs(nonzero - t.nonzero) + 50 * rows_wrong + 200 * (largest != t.largest) + halves_wrong;
}

int check()
{
    int bad = 0;
    int table[4096];
    for (int m = 0; m < 2; m++) {
        for (int s = 0; s < 4; s++) {
            make_table(targets[m][s].waveform, fitted[m][s], table);
            bad += misfit(targets[m][s], table, true) != 0;
        }
    }
    return bad ? 1 : 0;
}

// Random restarts over wide ranges, each refined by a shrinking local search.
int tune(int m, int s, long rounds, unsigned seed)
{
    const target_t &t = targets[m][s];
    const bool pulse = t.waveform >= 5, mixes = (t.waveform & 3) == 3;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> step(0.0, 1.0);
    int table[4096];
    auto fit_of = [&](const params_t &p) {
        make_table(t.waveform, p, table);
        return misfit(t, table, false);
    };
    params_t best = fitted[m][s];
    int best_fit = fit_of(best);
    for (long round = 0; round < rounds && best_fit != 0; round++) {
        params_t start = best;
        int start_fit = best_fit;
        for (int i = 0; i < 3000; i++) {
            params_t p;
            p.threshold = 0.5 + 0.5 * unit(rng);
            p.pulse_strength = pulse ? 4 * unit(rng) : 0;
            p.top_bit = t.halves_equal ? 0 : -1 + 2.5 * unit(rng);
            p.distance = exp(log(0.001) + unit(rng) * log(20000.0));
            p.mix = mixes ? unit(rng) : 0;
            p.zero_weight = exp(log(0.1) + unit(rng) * log(100.0));
            const int fit = fit_of(p);
            if (i == 0 || fit < start_fit) {
                start = p;
                start_fit = fit;
            }
        }
        double scale = 0.05;
        for (int i = 0; i < 20000 && start_fit != 0; i++) {
            params_t p = start;
            p.threshold += step(rng) * scale * 0.2;
            if (pulse) {
                p.pulse_strength += step(rng) * scale * 2;
            }
            if (!t.halves_equal) {
                p.top_bit += step(rng) * scale;
            }
            p.distance *= exp(step(rng) * scale * 3);
            if (mixes) {
                p.mix += step(rng) * scale * 0.5;
            }
            p.zero_weight *= exp(step(rng) * scale * 3);
            const int fit = fit_of(p);
            if (fit <= start_fit) {
                start = p;
                start_fit = fit;
            }
            if (i % 1000 == 999) {
                scale *= 0.7;
            }
        }
        if (start_fit < best_fit) {
            best = start;
            best_fit = start_fit;
            printf("round %ld: misfit %d {%.9g, %.9g, %.9g, %.9g, %.9g, %.9g}\n", round, best_fit,
                   best.threshold, best.pulse_strength, best.top_bit, best.distance, best.mix,
                   best.zero_weight);
            fflush(stdout);
        }
    }
    make_table(t.waveform, best, table);
    misfit(t, table, true);
    printf("{%.9g, %.9g, %.9g, %.9g, %.9g, %.9g}\n", best.threshold, best.pulse_strength, best.top_bit,
           best.distance, best.mix, best.zero_weight);
    return best_fit == 0 ? 0 : 1;
}

void emit()
{
    printf("// Generated by tests/tools/sidra-wavegen.cpp: sidra-wavegen > src/sound/sidra/sidra_wavetables.cpp\n"
           "// Do not edit; change the generator's parameters and run it again.\n\n"
           "#include \"sound/sidra/sidra_wavetables.h\"\n\n"
           "namespace Sidra {\n\n"
           "const uint8_t combined_waveforms[2][4][4096] = {\n");
    int table[4096];
    for (int m = 0; m < 2; m++) {
        printf("    {\n");
        for (int s = 0; s < 4; s++) {
            make_table(targets[m][s].waveform, fitted[m][s], table);
            printf("        // %s\n        {\n", targets[m][s].name);
            for (int i = 0; i < 4096; i += 16) {
                printf("           ");
                for (int j = 0; j < 16; j++) {
                    printf(" 0x%02X,", table[i + j] >> 4);
                }
                printf("\n");
            }
            printf("        },\n");
        }
        printf("    },\n");
    }
    printf("};\n\n}  // namespace Sidra\n");
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 1) {
        emit();
        return 0;
    }
    if (strcmp(argv[1], "--check") == 0) {
        return check();
    }
    if (strcmp(argv[1], "--tune") == 0 && argc >= 4) {
        const int m = atoi(argv[2]), s = atoi(argv[3]);
        if (m >= 0 && m < 2 && s >= 0 && s < 4) {
            return tune(m, s, argc > 4 ? atol(argv[4]) : 100, argc > 5 ? (unsigned)atol(argv[5]) : 1234);
        }
    }
    fprintf(stderr, "usage: sidra-wavegen [--check | --tune MODEL SLOT [ROUNDS [SEED]]]\n");
    return 2;
}
