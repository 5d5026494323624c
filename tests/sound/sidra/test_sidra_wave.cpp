// Oscillator of the cycle-exact engine: waveform tables, the noise register and its timing,
// the test bit, pulse comparator, sync, ring modulation, DAC float and the combined-noise
// write-back, in one-cycle and many-cycle clocking.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sound/sidra/sidra_reference.h"
#include "sound/sidra/sidra_wave.h"

namespace {

using Sidra::WaveformGenerator;

// The tables are static and shared by the generators. Each is indexed by the top 12 bits of the
// accumulator, so 0x5A5000 reads entry 0x5A5.
const uint16_t *table(int model, int waveform)
{
    return WaveformGenerator::wave_tables[model][waveform];
}

// One cycle as the chip runs it for a lone generator.
void cycle(WaveformGenerator &g)
{
    // The order matters: synchronize() can zero an accumulator that clock() has just advanced, and
    // the output has to be taken from the final value.
    g.clock();
    g.synchronize();
    g.set_waveform_output();
}

TEST(SidraWaveTables, TriangleAndSawtooth)
{
    WaveformGenerator g;
    for (int m = 0; m < 2; m++) {
        for (int i = 0; i < 4096; i++) {
            // The rising half is even (0 to 4094) and the falling half odd (4095 down to 1), so
            // the peak is at index 2048 and the last entry is 1, not 0.
            const int triangle = i < 2048 ? 2 * i : 4095 - 2 * (i - 2048);
            ASSERT_EQ(table(m, 1)[i], triangle) << "model " << m << " index " << i;
            ASSERT_EQ(table(m, 2)[i], i) << "model " << m << " index " << i;
            // No waveform and pulse alone have flat tables of ones; for pulse that leaves
            // pulse_level to decide between 0 and 0xFFF.
            ASSERT_EQ(table(m, 0)[i], 0xFFF);
            ASSERT_EQ(table(m, 4)[i], 0xFFF);
        }
    }
}

TEST(SidraWaveTables, CombinedWaveformFigures)
{
    WaveformGenerator g;
    // Each row pins a whole table by its count of nonzero entries and its largest entry, then
    // checks four entries as index and value pairs. A change that keeps the counts but moves the
    // entries shows up in the spot rows.
    const struct {
        int model, waveform, nonzero, largest;
        int rows[4][2];
    } cases[] = {
        {0, 3, 216, 0x7F0, {{0x07E, 0x030}, {0x7FF, 0x7F0}, {0xEFF, 0x070}, {0xFFF, 0x7F0}}},
        {0, 5, 884, 0xFF0, {{0x1FD, 0x200}, {0x1FF, 0x3F0}, {0x7FF, 0xFF0}, {0xBFF, 0x000}}},
        {0, 6, 317, 0x7F0, {{0x0FF, 0x070}, {0xDFF, 0x5F0}, {0xF7F, 0x770}, {0xFFF, 0x7F0}}},
        {0, 7, 16, 0x7F0, {{0x3FF, 0x3F0}, {0x7FB, 0x780}, {0x7FF, 0x7F0}, {0xFFF, 0x7F0}}},
        {1, 3, 543, 0xFF0, {{0x07E, 0x030}, {0x7FF, 0x7F0}, {0xEFF, 0x8F0}, {0xFFF, 0xFF0}}},
        {1, 5, 1700, 0xFF0, {{0x0FF, 0x070}, {0x1FE, 0x3F0}, {0x7FF, 0xFF0}, {0xBFF, 0x000}}},
        {1, 6, 1500, 0xFF0, {{0x07F, 0x030}, {0x0FF, 0x0F0}, {0xBFF, 0xBF0}, {0xFFF, 0xFF0}}},
        {1, 7, 437, 0xFF0, {{0x3FF, 0x1F0}, {0x7EF, 0x700}, {0xEFF, 0xCF0}, {0xFFF, 0xFF0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " waveform " << c.waveform);
        const uint16_t *t = table(c.model, c.waveform);
        int nonzero = 0, largest = 0;
        for (int i = 0; i < 4096; i++) {
            // Combined waveforms carry 8 significant bits in the upper part of the 12-bit value,
            // so the low nibble stays clear.
            ASSERT_EQ(t[i] & 0xF, 0) << "index " << i;
            nonzero += t[i] != 0;
            largest = t[i] > largest ? t[i] : largest;
        }
        EXPECT_EQ(nonzero, c.nonzero);
        EXPECT_EQ(largest, c.largest);
        for (const auto &r : c.rows) {
            EXPECT_EQ(t[r[0]], r[1]) << "row " << std::hex << r[0];
        }
    }
    // For this 6581 combination the top index bit has no effect: 0x7FF and 0xFFF both give 0x7F0.
    // The 8580 table is not symmetric, with 0x7F0 and 0xFF0 at the same two places.
    for (int i = 0; i < 2048; i++) {
        ASSERT_EQ(table(0, 3)[i], table(0, 3)[i + 2048]) << "6581 sawtooth + triangle halves, index " << i;
    }
}

TEST(SidraNoise, FirstShiftsFollowTheReferenceLfsr)
{
    // Entry 0 is the output after the first shift, not the output of the initial register.
    const std::vector<long> want = sidra_reference("noise");
    ASSERT_EQ(want.size(), 1000u);
    WaveformGenerator g;
    g.writeCONTROL_REG(0x80);
    g.writeFREQ_HI(0x10);  // 0x1000 x 256 cycles: bit 19 rises exactly once per run
    for (size_t i = 0; i < want.size(); i++) {
        g.clock(256);
        g.set_waveform_output(256);
        ASSERT_EQ(g.noise_output, want[i]) << "after shift " << i + 1;
        // Noise is the only waveform selected, so the selected output must equal the raw noise
        // output.
        ASSERT_EQ(g.wave_output, (uint32_t)want[i]) << "after shift " << i + 1;
    }
}

// A many-cycle step shifts the register once per rise of accumulator bit 19 inside it: whole
// periods of 2^20, remainders below and above half a period, starts on either side of the bit,
// and a step that wraps the 24-bit accumulator.
TEST(SidraNoise, ManyCycleStepsShiftOncePerRise)
{
    // Take 0x0FFFFF with frequency 0x8000. After 0x10 cycles the accumulator is 0x17FFFF, where
    // bit 19 has fallen but not risen again, so there is no shift; one more cycle gives 0x187FFF
    // and one shift. In the row with 48, the distance 0x2FFFD00 is 47 whole periods plus 0xFFD00,
    // and that remainder goes through one more rise.
    const struct {
        uint32_t accumulator, freq;
        int delta;
        int rises;
    } cases[] = {
        {0x000000, 0x1000, 0x80, 1},    {0x07FFFF, 0x0001, 1, 1},      {0x080000, 0x0001, 1, 0},
        {0x0FFFFF, 0x8000, 0x10, 0},    {0x0FFFFF, 0x8000, 0x11, 1},   {0x080000, 0xFFFF, 0x20, 1},
        {0xF80000, 0x1000, 0x100, 1},   {0x7FFFF0, 0xFFFF, 0x300, 48}, {0x123456, 0x0000, 1000, 0},
        {0x0C0000, 0x0400, 0x200, 0},   {0x0C0000, 0x0400, 0x300, 1},
    };
    for (const auto &c : cases) {
        WaveformGenerator g;
        g.writeFREQ_LO(c.freq & 0xFF);
        g.writeFREQ_HI(c.freq >> 8);
        g.accumulator = c.accumulator;
        // Copied before the clocking, so the expected register starts from the same contents and
        // differs only by the shifts made below.
        WaveformGenerator want = g;
        for (int i = 0; i < c.rises; i++) {
            // Feedback is bit 22 XOR bit 17 and the register is 23 bits wide. From 0x7FFFFF the
            // two bits cancel, a 0 comes in and the result is 0x7FFFFE.
            const uint32_t bit0 = ((want.shift_register >> 22) ^ (want.shift_register >> 17)) & 1;
            want.shift_register = ((want.shift_register << 1) | bit0) & 0x7FFFFF;
        }
        g.clock(c.delta);
        EXPECT_EQ(g.shift_register, want.shift_register) << std::hex << c.accumulator << " " << c.freq << " " << c.delta;
        EXPECT_EQ(g.accumulator, (c.accumulator + (uint32_t)c.delta * c.freq) & 0xFFFFFF);
    }
}

TEST(SidraNoise, RegisterRepeatsAfterItsFullPeriod)
{
    WaveformGenerator g;
    g.writeFREQ_HI(0x10);
    uint32_t shifts = 0;
    // Each pass adds 0x1000 * 256 = 2^20 to the accumulator and so makes one shift. The bound ends
    // the loop if the start value never returns; the count would then be 2^23 and fail the check.
    // The period is 2^23 - 1 because the all-zero state feeds back 0 and lies outside the cycle.
    do {
        g.clock(256);
        shifts++;
    } while (g.shift_register != 0x7FFFFF && shifts < (1u << 23));
    EXPECT_EQ(shifts, (1u << 23) - 1);
}

TEST(SidraNoise, ShiftTimingInBothClockings)
{
    // One-cycle: bit 19 rises in the first cycle, the register shifts two cycles later.
    WaveformGenerator g;
    // One below the point where bit 19 is set, so a frequency of 1 makes it rise in the very next
    // cycle.
    g.accumulator = 0x7FFFF;
    g.writeFREQ_LO(1);
    g.clock();
    g.clock();
    EXPECT_EQ(g.shift_register, 0x7FFFFFu);
    g.clock();
    EXPECT_EQ(g.shift_register, 0x7FFFFEu);

    // Many-cycle: within the step that crosses bit 19.
    WaveformGenerator f;
    f.accumulator = 0x7FFFF;
    f.writeFREQ_LO(1);
    f.clock(1);
    EXPECT_EQ(f.shift_register, 0x7FFFFEu);

    // A shift still pending from one-cycle clocking is not carried out by a many-cycle run.
    WaveformGenerator p;
    p.accumulator = 0x7FFFF;
    p.writeFREQ_LO(1);
    p.clock();
    // Bit 19 is already set and ten cycles at frequency 1 do not make it rise again, so a shift
    // seen here could only be the pending one. The delay count must come through untouched.
    p.clock(10);
    EXPECT_EQ(p.shift_register, 0x7FFFFFu);
    EXPECT_EQ(p.noise_shift_delay, 2);
}

TEST(SidraNoise, TestBitRefillsAfter0x8000Cycles)
{
    struct Clocking {
        const char *name;
        void (*hold)(WaveformGenerator &, int);
    };
    const Clocking clockings[] = {
        {"one-cycle", [](WaveformGenerator &g, int n) { for (int i = 0; i < n; i++) g.clock(); }},
        {"many-cycle", [](WaveformGenerator &g, int n) { g.clock(n); }},
    };
    for (const Clocking &c : clockings) {
        SCOPED_TRACE(c.name);
        WaveformGenerator g;
        g.writeCONTROL_REG(0x80);
        g.writeFREQ_HI(0x10);
        // Thirty shifts move the register away from all ones; otherwise the refill could not be
        // told from an untouched register.
        for (int i = 0; i < 30; i++) {
            g.clock(256);
        }
        g.writeCONTROL_REG(0x88);
        const uint32_t scrambled = g.shift_register;
        ASSERT_NE(scrambled, 0x7FFFFFu);
        // Stops one cycle short of the 0x8000 count, so the single cycle that follows must be the
        // one that refills.
        c.hold(g, 0x7FFF);
        EXPECT_EQ(g.shift_register, scrambled);
        EXPECT_EQ(g.accumulator, 0u);
        c.hold(g, 1);
        EXPECT_EQ(g.shift_register, 0x7FFFFFu);
        // All the taps read 1 after the refill, and they fill only the upper 8 of the 12 output
        // bits.
        EXPECT_EQ(g.noise_output, 0xFF0);
        EXPECT_EQ(g.noise_reset_time, 0);
    }
    // A many-cycle run past the count refills too.
    WaveformGenerator g;
    g.shift_register = 0x123456;
    g.writeCONTROL_REG(0x08);
    g.clock(0x9000);
    EXPECT_EQ(g.shift_register, 0x7FFFFFu);
}

TEST(SidraNoise, ReleasingTestShiftsInInvertedBit17)
{
    const struct {
        uint32_t before, after;
    } cases[] = {
        {0x7FFFFF, 0x7FFFFE},  // bit 17 set: 0 comes in
        {0x000000, 0x000001},  // bit 17 clear: 1 comes in
        {0x420001, 0x040002},  // bit 22 drops out
    };
    for (const auto &c : cases) {
        WaveformGenerator g;
        g.writeCONTROL_REG(0x08);
        // Planted while the test bit is held, so the next control write, which clears that bit,
        // makes its one shift from exactly this value.
        g.shift_register = c.before;
        g.writeCONTROL_REG(0x80);
        EXPECT_EQ(g.shift_register, c.after) << std::hex << c.before;
        // The control write refreshes the output itself; no clocking happens in between.
        EXPECT_EQ(g.wave_output, g.noise_output);
    }
}

TEST(SidraWave, PulseWidthEdgesAndComparatorLag)
{
    // Width 0: high everywhere; 0xFFF: high only with the top 12 accumulator bits all ones.
    const struct {
        uint32_t pw, accumulator, level;
    } levels[] = {
        {0x000, 0x000000, 0xFFF}, {0x000, 0xFFFFFF, 0xFFF}, {0xFFF, 0xFFEFFF, 0x000},
        {0xFFF, 0xFFF000, 0xFFF}, {0x800, 0x7FFFFF, 0x000}, {0x800, 0x800000, 0xFFF},
    };
    for (const auto &c : levels) {
        WaveformGenerator g;
        // Must be set before the width, because the width writes compare against the accumulator
        // as it stands. The high byte goes last, so the final level comes from the complete width.
        g.accumulator = c.accumulator;
        g.writePW_LO(c.pw & 0xFF);
        g.writePW_HI(c.pw >> 8);  // the write sets the level at once
        EXPECT_EQ(g.pulse_level, c.level) << std::hex << c.pw << " " << c.accumulator;
    }

    // One-cycle: the output follows the comparator of the cycle before.
    WaveformGenerator g;
    g.writePW_HI(0x08);
    g.accumulator = 0x7FF000;
    g.writeFREQ_HI(0x10);
    g.writeCONTROL_REG(0x40);
    EXPECT_EQ(g.wave_output, 0u);
    // 0x7FF000 + 0x1000 = 0x800000, which reaches the width of 0x800 exactly. The comparison is
    // inclusive, so the level turns high, but this cycle still outputs the earlier one.
    cycle(g);  // the accumulator crosses the width in this cycle
    EXPECT_GE(g.accumulator >> 12, 0x800u);
    EXPECT_EQ(g.wave_output, 0u);
    cycle(g);
    EXPECT_EQ(g.wave_output, 0xFFFu);

    // Many-cycle: no lag.
    WaveformGenerator f;
    f.writePW_HI(0x08);
    f.accumulator = 0x7FF000;
    f.writeFREQ_HI(0x10);
    f.writeCONTROL_REG(0x40);
    f.clock(1);
    f.set_waveform_output(1);
    EXPECT_EQ(f.wave_output, 0xFFFu);
}

TEST(SidraWave, SyncAndItsException)
{
    // Voice 1 takes voice 3 as source, 2 takes 1, 3 takes 2. Voice 1's MSB rises; voice 2 syncs.
    const struct {
        bool v1_sync_bit, v3_msb_rises, v2_reset;
    } cases[] = {
        {false, false, true},
        {false, true, true},
        {true, false, true},
        {true, true, false},  // voice 1 is being synced itself in the same cycle
    };
    for (const auto &c : cases) {
        // The links form a ring of three. Voice 2 has frequency 0, so its accumulator stays at
        // 0x123456 unless a sync clears it, and comparing with 0 is enough to detect the sync.
        WaveformGenerator v[3];
        v[0].set_sync_source(&v[2]);
        v[1].set_sync_source(&v[0]);
        v[2].set_sync_source(&v[1]);
        v[0].accumulator = 0x7FFFFF;
        v[0].writeFREQ_LO(1);
        v[0].writeCONTROL_REG(c.v1_sync_bit ? 0x22 : 0x20);
        v[1].accumulator = 0x123456;
        v[1].writeCONTROL_REG(0x22);
        v[2].accumulator = c.v3_msb_rises ? 0x7FFFFF : 0x100000;
        v[2].writeFREQ_LO(1);
        // All three voices must be clocked before any is synchronized. Voice 2's decision depends
        // on voice 1's MSB and, for the exception, on voice 3's MSB in the same cycle, and voice 3
        // is clocked last.
        for (auto &g : v) {
            g.clock();
        }
        for (auto &g : v) {
            g.synchronize();
        }
        EXPECT_EQ(v[1].accumulator == 0, c.v2_reset)
            << "sync bit " << c.v1_sync_bit << " source MSB " << c.v3_msb_rises;
    }
}

TEST(SidraWave, RingModulationNeedsSawtoothClear)
{
    const struct {
        unsigned control;
        uint32_t mask;
    } cases[] = {{0x14, 0x800000}, {0x04, 0x800000}, {0x34, 0}, {0x24, 0}, {0x10, 0}};
    // The mask needs the ring bit (0x04) set and sawtooth (0x20) clear. Triangle is not required:
    // control 0x04 alone still gives the mask.
    for (const auto &c : cases) {
        WaveformGenerator g;
        g.writeCONTROL_REG(c.control);
        EXPECT_EQ(g.ring_mask, c.mask) << std::hex << c.control;
    }

    // Ring-modulated triangle: the source's MSB inverts the output.
    WaveformGenerator source, g;
    g.set_sync_source(&source);
    g.accumulator = 0x100000;
    source.accumulator = 0x800000;
    g.writeCONTROL_REG(0x14);
    // The source's MSB flips the top index bit, turning 0x100 into 0x900 on the falling half: 4095
    // - 2 * 0x100.
    EXPECT_EQ(g.wave_output, 4095u - 0x200);
    // Adding sawtooth clears the mask, so the entry at 0x100 is read unchanged although the
    // source's MSB is still set.
    g.writeCONTROL_REG(0x34);
    EXPECT_EQ(g.wave_output, (uint32_t)table(0, 3)[0x100]);
}

TEST(SidraWave, DacFloatsFor0x4000Cycles)
{
    struct Clocking {
        const char *name;
        void (*run)(WaveformGenerator &, int);
    };
    const Clocking clockings[] = {
        {"one-cycle", [](WaveformGenerator &g, int n) { for (int i = 0; i < n; i++) cycle(g); }},
        {"many-cycle", [](WaveformGenerator &g, int n) { g.clock(n); g.set_waveform_output(n); }},
    };
    for (const Clocking &c : clockings) {
        SCOPED_TRACE(c.name);
        WaveformGenerator g;
        // The frequency stays 0, so sawtooth holds a steady 0x5A5, a value recognisable as the
        // held level after the waveform is switched off.
        g.accumulator = 0x5A5000;
        g.writeCONTROL_REG(0x20);
        ASSERT_EQ(g.wave_output, 0x5A5u);
        // With no waveform selected the output keeps its last value while a countdown runs; the
        // all-ones table for waveform 0 does not appear.
        g.writeCONTROL_REG(0x00);
        // 0x3FFF cycles keep the level and the next one drops it, in one-cycle steps as well as in
        // a single run.
        c.run(g, 0x3FFF);
        EXPECT_EQ(g.wave_output, 0x5A5u);
        c.run(g, 1);
        EXPECT_EQ(g.wave_output, 0u);
        EXPECT_EQ(g.dac_float_time, 0);
    }
}

TEST(SidraWave, CombinedNoiseClearsRegisterBitsUntilRefill)
{
    WaveformGenerator g;
    g.writeCONTROL_REG(0xA0);  // noise + sawtooth at accumulator 0: output 0
    EXPECT_EQ(g.wave_output, 0u);
    // 0x144A25 has eight bits set (20, 18, 14, 11, 9, 5, 2 and 0), the taps behind output bits 11
    // down to 4. An output of 0 clears them all and leaves the other register bits alone.
    EXPECT_EQ(g.shift_register, 0x7FFFFFu & ~0x144A25u);
    EXPECT_EQ(g.noise_output, 0);

    g.accumulator = 0xFFF000;  // sawtooth all ones: the cleared taps stay cleared
    g.set_waveform_output();
    EXPECT_EQ(g.wave_output, 0u);
    // Selecting noise alone does not restore anything: the output is still read from the cleared
    // taps, and no clock has shifted new bits into them.
    g.writeCONTROL_REG(0x80);
    EXPECT_EQ(g.wave_output, 0u);

    // Only the taps under zero output bits are cleared.
    WaveformGenerator h;
    h.accumulator = 0xF0F000;
    h.writeCONTROL_REG(0xA0);
    // Sawtooth gives 0xF0F and noise 0xFF0, so their AND is 0xF00. Output bits 7 to 4 are zero and
    // clear taps 9, 5, 2 and 0, while the four upper taps keep their ones.
    EXPECT_EQ(h.wave_output, 0xF00u);
    EXPECT_EQ(h.shift_register, 0x7FFFFFu & ~(0x000200u | 0x20u | 0x4u | 0x1u));

    g.writeCONTROL_REG(0x88);
    for (int i = 0; i < 0x8000; i++) {
        g.clock();
    }
    g.writeCONTROL_REG(0x80);
    EXPECT_EQ(g.shift_register, 0x7FFFFEu);  // refilled, then the release shift
    EXPECT_NE(g.wave_output, 0u);
}

TEST(SidraWave, ManyCycleRunsMatchOneCycleClocking)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20; trial++) {
        const unsigned freq = rng() & 0xFFFF;
        const int cycles = 20000 + (int)(rng() % 20000);
        WaveformGenerator one;
        one.writeFREQ_LO(freq & 0xFF);
        one.writeFREQ_HI(freq >> 8);
        // Noise alone keeps the combined-waveform write-back out of the comparison, so the
        // register changes by shifts only.
        one.writeCONTROL_REG(0x80);
        WaveformGenerator many = one;
        for (int i = 0; i < cycles; i++) {
            one.clock();
        }
        // Let the last delayed shift happen without moving on.
        one.writeFREQ_LO(0);
        one.writeFREQ_HI(0);
        one.clock();
        one.clock();

        for (int left = cycles; left > 0;) {
            // The first ten trials use runs of up to 40 cycles, at most about 2.5 periods of bit
            // 19. The rest go up to 5000 cycles, which can hold over 300 shifts in one call.
            const int run = 1 + (int)(rng() % (trial < 10 ? 40 : 5000));
            const int n = run < left ? run : left;
            many.clock(n);
            left -= n;
        }
        EXPECT_EQ(many.accumulator, one.accumulator) << "freq " << freq;
        EXPECT_EQ(many.shift_register, one.shift_register) << "freq " << freq;
    }
}

// A stretch of cycles of a lone oscillator (no hard sync) gives each cycle's voice output as the
// one-cycle step does, and leaves the same state, for each kind of waveform set-up.
TEST(SidraWave, StretchesMatchOneCycleClocking)
{
    struct setup_t {
        unsigned control, freq, pw;
    };
    // Columns are control, frequency and pulse width. None of the control values has the sync bit
    // (0x02), which a stretch does not handle. Set-ups without a waveform (0x01, 0x09) exercise
    // the floating DAC, 0x09 also the test bit, and 0x15 and 0x45 the ring bit.
    static const setup_t setups[] = {
        {0x11, 0x1234, 0},    {0x21, 0xFFFF, 0},   {0x41, 0x0C00, 0x800}, {0x81, 0x8000, 0},
        {0x15, 0x2345, 0},    {0x31, 0x0F00, 0},   {0x61, 0x0800, 0x300}, {0x91, 0x7000, 0},
        {0xF1, 0x4000, 0x900}, {0x09, 0x1000, 0},  {0x01, 0x3000, 0},     {0x45, 0x0001, 0x001},
    };
    std::mt19937 rng(11);
    for (int model = 0; model < 2; model++) {
        for (const setup_t &su : setups) {
            WaveformGenerator source, one;
            one.set_sync_source(&source);
            for (WaveformGenerator *g : {&source, &one}) {
                g->set_chip_model((Sidra::chip_model)model);
            }
            source.writeFREQ_LO(0x77);
            source.writeFREQ_HI(0x2A);
            source.writeCONTROL_REG(0x20);
            one.writeFREQ_LO(su.freq & 0xFF);
            one.writeFREQ_HI(su.freq >> 8);
            one.writePW_LO(su.pw & 0xFF);
            one.writePW_HI(su.pw >> 8);
            // The first write leaves the test bit out, so for 0x09 the second one raises it on a
            // generator already set up. For the other set-ups both writes carry the same value.
            one.writeCONTROL_REG(su.control & ~8u);
            one.writeCONTROL_REG(su.control);
            // Copied only after the whole set-up, so both generators start from identical state,
            // including the link to the source.
            WaveformGenerator stretch = one;
            const uint16_t *dac = WaveformGenerator::model_dac[model];
            // 100000 cycles outlast both the DAC float (0x4000) and the test-bit refill (0x8000),
            // so each countdown expires somewhere inside a stretch.
            for (int done = 0; done < 100000;) {
                // Between 1 and 64 cycles; the upper end is the size of the arrays below.
                const int m = 1 + (int)(rng() % 64);
                int32_t level[64], want[64], got[64];
                uint32_t ring[64];
                for (int c = 0; c < m; c++) {
                    level[c] = (int32_t)(rng() % 256);
                    source.clock();
                    // Recorded for each cycle because the source has already moved on by m cycles
                    // when the stretch is computed; reading it then would ring-modulate with the
                    // wrong MSB. It is clocked before the reference generator, so both see the
                    // value of the same cycle.
                    ring[c] = source.accumulator;
                    one.clock();
                    one.set_waveform_output();
                    // The zero level is passed to the stretch as an argument, so 0x380 serves both
                    // models as long as the two sides agree. A DAC value of 4095 at level 255
                    // gives 815745.
                    want[c] = (dac[one.wave_output] - 0x380) * level[c];
                }
                stretch.clock_outputs(m, level, 0x380, ring, got);
                for (int c = 0; c < m; c++) {
                    ASSERT_EQ(got[c], want[c]) << "control " << su.control << " model " << model << " cycle " << done + c;
                }
                done += m;
            }
            // Equal outputs are not enough: the counters, the pending shift and the MSB flag must
            // match too, or one-cycle clocking resumed after a stretch would diverge.
            EXPECT_EQ(stretch.accumulator, one.accumulator);
            EXPECT_EQ(stretch.msb_went_high, one.msb_went_high);
            EXPECT_EQ(stretch.shift_register, one.shift_register);
            EXPECT_EQ(stretch.noise_shift_delay, one.noise_shift_delay);
            EXPECT_EQ(stretch.noise_reset_time, one.noise_reset_time);
            EXPECT_EQ(stretch.noise_gate, one.noise_gate);
            EXPECT_EQ(stretch.pulse_level, one.pulse_level);
            EXPECT_EQ(stretch.wave_output, one.wave_output);
            EXPECT_EQ(stretch.dac_float_time, one.dac_float_time);
        }
    }
}

TEST(SidraWave, ResetKeepsLinksAndModel)
{
    WaveformGenerator a, b;
    b.set_sync_source(&a);
    b.set_chip_model(Sidra::MOS8580);
    // 0x3B selects sawtooth and triangle and sets the test, sync and gate bits, so reset has
    // something to clear in each of them.
    b.writeCONTROL_REG(0x3B);
    b.writeFREQ_HI(0x12);
    b.reset();
    EXPECT_EQ(b.sync_source, &a);
    EXPECT_EQ(a.sync_target, &b);
    EXPECT_EQ(b.sid_model, Sidra::MOS8580);
    // The table pointer returns to waveform 0 but stays in the 8580 set, as the model survives the
    // reset.
    EXPECT_EQ(b.wave_table, table(1, 0));
    EXPECT_EQ(b.freq, 0u);
    EXPECT_EQ(b.test_bit, 0u);
    // The test bit was held, yet reset leaves the register at all ones; releasing the bit through
    // a control write would have shifted it to 0x7FFFFE.
    EXPECT_EQ(b.shift_register, 0x7FFFFFu);
    EXPECT_EQ(b.readOSC(), 0u);
}

}  // namespace
