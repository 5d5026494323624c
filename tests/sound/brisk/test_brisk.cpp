// The Brisk engine through its hook record: tables against an independent script, noise, the
// waveform and envelope edge cases, the bus value, filters off, the dump text.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/maincpu.h"
#include "frame/lib.h"
#include "frame/resources.h"
#include "sound/brisk/brisk.h"

namespace {

// These two variables are the settings themselves: sid_settings names each one both as the value
// to read and as set_int's param, so resources_set_int changes them here.
int sid_filters = 1;
int sid_model = 0;

// Accepts any value, since each entry passes the address of its own variable as param; the 0
// returned reports success.
int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t sid_settings[] = {
    {"SidFilters", 1, RES_EVENT_NO, 0, &sid_filters, set_int, &sid_filters},
    {"SidModel", 0, RES_EVENT_NO, 0, &sid_model, set_int, &sid_model},
    RESOURCE_INT_LIST_END
};

// Shared fixture for the suites below. psid is the opaque handle the hooks take, and chip() views
// the same memory as the engine's own struct so tests can read and poke its state. The fixture
// owns the handle: a test that closes it early must either open another or set psid to null, or
// TearDown would close it twice.
class Brisk : public testing::Test {
protected:
    // Handed to the engine by open(). Tests that fill it beforehand start the chip with those
    // registers already set, as the dump test does.
    BYTE regs[32] = {0};
    sound_t *psid = nullptr;

    // Runs once for each suite built on this fixture, so the parameterised suites repeat both
    // calls.
    static void SetUpTestSuite()
    {
        resources_init("C64");
        ASSERT_EQ(resources_register_int(sid_settings), 0);
    }

    void SetUp() override
    {
        // The settings and the clock are globals that outlive a test, so each test starts again
        // from filters on, model 0 and cycle 1000.
        resources_set_int("SidFilters", 1);
        resources_set_int("SidModel", 0);
        maincpu_clk = 1000;
    }

    void TearDown() override
    {
        // psid is still null when a test skipped before open(), or closed the chip itself and
        // cleared the pointer.
        if (psid != nullptr) {
            brisk_hooks.close(psid);
        }
    }

    brisk_chip_t *chip()
    {
        return reinterpret_cast<brisk_chip_t *>(psid);
    }

    // Settings and registers must be in place before this call, because init builds the tables
    // from the settings in force at that moment.
    void open(int rate = 44100)
    {
        psid = brisk_hooks.open(regs);
        ASSERT_EQ(brisk_hooks.init(psid, rate, 985248), 1);
    }

    void store(WORD reg, BYTE value)
    {
        brisk_hooks.store(psid, reg, value);
    }

    BYTE read(WORD reg)
    {
        return brisk_hooks.read(psid, reg);
    }

    // Advances the engine by n samples and returns them. A count other than n fails the test
    // through EXPECT, so the buffer still comes back.
    std::vector<int16_t> render(int n)
    {
        std::vector<int16_t> out((size_t)n);
        int cycles = 0;
        EXPECT_EQ(brisk_hooks.calculate_samples(psid, out.data(), n, 1, &cycles), n);
        return out;
    }
};

// Every init table as the reference script computes it from the formulas.
struct reference_case_t {
    // model is the SidModel setting. The script is told only whether it is 1 or 2, so those two
    // share one set of reference tables.
    int rate, filters, model;
};

class BriskTables : public Brisk, public testing::WithParamInterface<reference_case_t> {};

TEST_P(BriskTables, EqualTheReferenceScript)
{
    const reference_case_t &c = GetParam();
    if (system("command -v python3 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 not installed";
    }
    resources_set_int("SidFilters", c.filters);
    resources_set_int("SidModel", c.model);
    open(c.rate);
    // The arguments are rate, clock, filters and a 0 or 1 for the model; the case {22050, 1, 2}
    // ends in "22050 985248 1 1".
    std::string cmd = std::string("python3 ") + ZUVO_SOURCE_DIR + "/tests/sound/brisk/brisk_reference.py "
                      + std::to_string(c.rate) + " 985248 " + std::to_string(c.filters) + " "
                      + std::to_string(c.model == 1 || c.model == 2);
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    const brisk_tables_t &t = brisk_tables;
    // Neighbouring floats of the same sign have bit patterns one apart, so comparing the patterns
    // as integers lets ulp = 1 accept a last-bit rounding difference: 0x3f800000 is 1.0f and
    // 0x3f800001 the next float up.
    auto float_bits = [](float f) {
        uint32_t u;
        memcpy(&u, &f, sizeof u);
        return (long long)u;
    };
    // Counts the rows of each table. Without the checks on it at the end, a script that printed
    // nothing would leave mismatches at 0 and pass.
    std::map<std::string, int> seen;
    char name[32];
    long long index, value;
    // Carried from one "lfsr" row to the next, so those rows must arrive in index order from 0;
    // the "noise" rows start afresh each time and may come in any order.
    uint32_t lfsr = 0x7ffff8;
    int mismatches = 0;
    // The width 31 leaves room in name for the terminator. Reading stops at the end of the output
    // or at the first row without all three fields.
    while (fscanf(p, "%31s %lld %lld", name, &index, &value) == 3) {
        const std::string n = name;
        seen[n]++;
        long long ours;
        long long ulp = 0;
        const size_t i = (size_t)index;
        if (n == "speed") {
            ours = chip()->speed_factor;
        } else if (n == "rate") {
            ours = chip()->rate[i];
        } else if (n == "level") {
            ours = chip()->level[i];
        } else if (n == "lowpass") {
            ours = float_bits(t.lowpass[i]);
            ulp = 1;
        } else if (n == "bandpass") {
            ours = float_bits(t.bandpass[i]);
            ulp = 1;
        } else if (n == "resonance") {
            ours = float_bits(t.resonance[i]);
            ulp = 1;
        } else if (n == "amplitude") {
            ours = t.amplitude[i];
        } else if (n == "triangle") {
            ours = t.triangle[i];
        } else if (n == "sawtooth") {
            ours = t.sawtooth[i];
        } else if (n == "pulse") {
            ours = t.pulse[i];
        } else if (n == "noise_low") {
            ours = t.noise_low[i];
        } else if (n == "noise_mid") {
            ours = t.noise_mid[i];
        } else if (n == "noise_high") {
            ours = t.noise_high[i];
        } else if (n == "lfsr") {
            // The engine's register after index carry shifts, low 23 bits.
            ours = lfsr & 0x7fffff;
            lfsr = brisk_noise_shift16(lfsr);
        } else if (n == "noise") {
            // The noise value at shift n of the register after index / 16 carry shifts.
            uint32_t reg = 0x7ffff8;
            // Index 35, for example, takes 35 / 16 = 2 carry shifts and then reads at shift 35 %
            // 16 = 3; the 128 rows cover 8 registers at 16 shifts each.
            for (long long k = 0; k < index / 16; k++) {
                reg = brisk_noise_shift16(reg);
            }
            ours = brisk_noise_value(reg, (unsigned int)(index % 16));
        } else {
            ADD_FAILURE() << "unknown table " << n;
            // ours has no value for an unknown name, so the row must not reach the comparison.
            continue;
        }
        // mismatches rises only when the first condition holds, and it goes on counting after the
        // first ten have been printed.
        if (llabs(ours - value) > ulp && mismatches++ < 10) {
            ADD_FAILURE() << n << "[" << index << "]: ours " << ours << ", script " << value;
        }
    }
    pclose(p);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(seen["lowpass"], 2048);
    EXPECT_EQ(seen["noise"], 128);
    EXPECT_EQ(seen["rate"], 16);
}

INSTANTIATE_TEST_SUITE_P(Cases, BriskTables,
                         testing::Values(reference_case_t{44100, 1, 0}, reference_case_t{48000, 0, 1},
                                         reference_case_t{22050, 1, 2}, reference_case_t{8000, 1, 0}));

TEST_F(Brisk, QuotedTableValues)
{
    open();
    // 5719 is 985248 * 256 / 44100 rounded down: the clock cycles per sample with eight fraction
    // bits.
    EXPECT_EQ(chip()->speed_factor, 5719u);
    // This is 15 * 0x8888888, slightly below the envelope's top of 0x7fffffff.
    EXPECT_EQ(chip()->level[15], 0x7ffffff8u);
    EXPECT_EQ(brisk_tables.resonance[0], 2.0f);
    EXPECT_EQ(brisk_tables.resonance[15], 1.0f);
    EXPECT_EQ(brisk_tables.triangle[4095], 15);
    EXPECT_EQ(brisk_tables.amplitude[0], -89);
    // The 6581's pulse+triangle half is its 512-entry table read at phase / 8.
    for (int i = 0; i < 4096; i++) {
        // Eight neighbouring phases share an entry: i = 984 reads entry 123, whose level 95
        // becomes 95 * 128 = 12160. The factor lifts 8-bit levels to 15 bits.
        ASSERT_EQ(brisk_tables.pulse_tri[4096 + i], brisk_wave_6581_pulse_tri[i / 8] * 128) << i;
        ASSERT_EQ(brisk_tables.pulse_saw[4096 + i], 0) << i;
    }
    // brisk_tables is global and rebuilt by init, so the model has to change before the next
    // open(). TearDown closes that second chip.
    brisk_hooks.close(psid);
    resources_set_int("SidModel", 1);
    open();
    for (int i = 0; i < 4096; i++) {
        ASSERT_EQ(brisk_tables.pulse_saw[4096 + i], brisk_wave_8580_pulse_saw[i] * 128) << i;
        // The lower 4096 entries are the half where the pulse is low, which stays silent.
        ASSERT_EQ(brisk_tables.pulse_tri[i], 0) << i;
    }
}

struct known_level_t {
    int index;
    int level;
};

struct combined_case_t {
    const char *name;
    const BYTE *table;
    int size;
    int nonzero;
    int first;  // the first index with a level, -1 when not known
    std::vector<known_level_t> known;
};

// The count and the first nonzero index catch a shifted or shortened table; the known levels then
// pin single entries.
TEST(BriskCombined, CountsAndKnownLevelsOfTheChips)
{
    const combined_case_t cases[] = {
        {"tri+saw", brisk_wave_tri_saw, 4096, 665, -1,
         {{0, 0}, {126, 1}, {127, 3}, {252, 7}, {511, 15}, {1023, 31}, {2047, 127}, {3071, 31}, {4032, 240},
          {4095, 255}}},
        {"8580 pulse+tri", brisk_wave_8580_pulse_tri, 4096, 1257, 510, {{510, 28}, {511, 63}, {4095, 0}}},
        {"8580 pulse+saw", brisk_wave_8580_pulse_saw, 4096, 1221, 255, {{255, 7}, {511, 31}, {4095, 255}}},
        {"8580 pulse+tri+saw", brisk_wave_8580_pulse_tri_saw, 4096, 325, 1023, {{1023, 15}, {4095, 255}}},
        {"6581 pulse+tri", brisk_wave_6581_pulse_tri, 512, 81, 123, {{123, 95}, {151, 112}, {199, 128}}},
    };
    for (const combined_case_t &c : cases) {
        int nonzero = 0, first = -1;
        for (int i = 0; i < c.size; i++) {
            if (c.table[i] != 0) {
                nonzero++;
                if (first < 0) {
                    first = i;
                }
            }
        }
        EXPECT_EQ(nonzero, c.nonzero) << c.name;
        if (c.first >= 0) {
            EXPECT_EQ(first, c.first) << c.name;
        }
        for (const known_level_t &k : c.known) {
            EXPECT_EQ(c.table[k.index], k.level) << c.name << " at " << k.index;
        }
    }
}

TEST_F(Brisk, InitRefusesASampleSpeedBelowOne)
{
    // Opened by hand because the fixture's open() asserts that init succeeds.
    psid = brisk_hooks.open(regs);
    EXPECT_EQ(brisk_hooks.init(psid, 0, 985248), 0);
    EXPECT_EQ(brisk_hooks.init(psid, -5, 985248), 0);
}

// Voice 3 is the one OSC3 shows.
TEST_F(Brisk, TestAndGateSilencesAndReseeds)
{
    open();
    // Registers 14 to 20 belong to voice 3, which is v[2]: frequency in 14 and 15, low byte first,
    // pulse width in 16 and 17, control in 18.
    store(14, 0x00);
    store(15, 0x40);
    store(18, 0x81);
    render(200);
    // Shows that noise has moved the register off its seed, so finding the seed again below proves
    // a reseed.
    EXPECT_NE(chip()->v[2].noise_reg, 0x7ffff8u);
    // Test and gate with no waveform bit.
    store(18, 0x09);
    render(1);
    EXPECT_EQ(chip()->v[2].phase_step, 0u);
    EXPECT_EQ(chip()->v[2].phase, 0u);
    EXPECT_EQ(chip()->v[2].noise_reg, 0x7ffff8u);
    EXPECT_EQ(read(27), 0);
}

TEST_F(Brisk, PulseHighWithTestOrWidthZero)
{
    open();
    store(14, 0x00);
    store(15, 0x10);
    store(16, 0x00);
    store(17, 0x08);
    store(18, 0x48);  // pulse + test: held high
    for (int i = 0; i < 5; i++) {
        render(17);
        EXPECT_EQ(read(27), 255);
    }
    store(17, 0x00);  // width 0: high all the way round
    store(18, 0x40);
    // Frequency 0x1000 takes 2^24 / 4096 = 4096 cycles a turn, about 183 samples, so 50 steps of
    // 13 samples look at points over more than three turns.
    for (int i = 0; i < 50; i++) {
        render(13);
        EXPECT_EQ(read(27), 255) << i;
    }
    // Width 0 with pulse+sawtooth: the phase walks the whole combined half.
    store(18, 0x60);
    render(1);
    EXPECT_EQ(chip()->v[2].wave, brisk_tables.pulse_saw + 4096);
    EXPECT_EQ(chip()->v[2].wave_offset, 0u);
}

TEST_F(Brisk, NoiseWithAnotherWaveformLocksTheRegisterAtZeroUntilTest)
{
    open();
    store(14, 0x00);
    store(15, 0x40);
    // Nibbles 9 to 15 are those with the noise bit, 8, and at least one other waveform bit.
    for (BYTE nibble = 9; nibble <= 15; nibble++) {
        store(18, (BYTE)(nibble << 4));
        render(10);
        EXPECT_EQ(read(27), 0) << (int)nibble;
        EXPECT_EQ(chip()->v[2].noise_reg, 0u);
    }
    store(18, 0x80);
    render(500);
    EXPECT_EQ(chip()->v[2].noise_reg, 0u);
    EXPECT_EQ(read(27), 0);
    // One sample with test held is what revives the register; the 500 samples of noise alone
    // before it did not.
    store(18, 0x88);
    render(1);
    store(18, 0x80);
    render(500);
    EXPECT_NE(chip()->v[2].noise_reg, 0u);
}

TEST_F(Brisk, AttackEndsAtTheTopAndDecays)
{
    open();
    store(5, 0x00);
    store(6, 0x00);
    store(4, 0x01);
    // Lets the voice take up the gate. The loop below runs only while the voice is in attack, and
    // its limit ends the test if the attack never does.
    render(1);
    brisk_voice_t &v = chip()->v[0];
    int n = 0;
    while (v.env_phase == BRISK_ATTACK && n < 100000) {
        render(1);
        n++;
    }
    EXPECT_EQ(v.env_phase, BRISK_DECAY);
    // Going one sample at a time stops the loop on the very sample that ends the attack, where the
    // envelope sits exactly at its top, before any decay step.
    EXPECT_EQ(v.env, 0x7fffffffu);
}

struct segment_case_t {
    // The envelope value to start from, and how many times the decay step should be halved there.
    uint32_t env;
    unsigned int shift;
};

class BriskDecay : public Brisk, public testing::WithParamInterface<segment_case_t> {};

TEST_P(BriskDecay, StepHalvesOnEachSegment)
{
    open();
    store(5, 0x09);
    store(6, 0x00);
    store(4, 0x01);
    render(1);
    brisk_voice_t &v = chip()->v[0];
    // Sets the level directly instead of waiting for a decay to reach it.
    v.env = GetParam().env;
    v.env_phase = BRISK_DECAY;
    store(5, 0x09);
    render(1);
    EXPECT_EQ(v.env_phase, BRISK_DECAY);
    // At 0x1bffffff the shift is 2, so the step is 183008 / 4 = 45752, negative because the
    // envelope falls.
    EXPECT_EQ(v.env_step, -(int32_t)(chip()->rate[9] >> GetParam().shift));
}

// The value is set before the sample's own step (183008 at decay 9), so each case sits more than
// one step above the threshold below it.
INSTANTIATE_TEST_SUITE_P(Segments, BriskDecay,
                         testing::Values(segment_case_t{0x7fffffff, 0}, segment_case_t{0x30100000, 0},
                                         segment_case_t{0x2fffffff, 1}, segment_case_t{0x1c100000, 1},
                                         segment_case_t{0x1bffffff, 2}, segment_case_t{0x0e100000, 2},
                                         segment_case_t{0x0dffffff, 3}, segment_case_t{0x08100000, 3},
                                         segment_case_t{0x07ffffff, 4}, segment_case_t{0x04100000, 4},
                                         segment_case_t{0x03ffffff, 5}, segment_case_t{0x00100000, 5}));

TEST_F(Brisk, LoweringSustainRestartsTheDecay)
{
    open();
    store(5, 0x00);
    store(6, 0xf0);
    store(4, 0x01);
    brisk_voice_t &v = chip()->v[0];
    render(2000);
    ASSERT_EQ(v.env_phase, BRISK_SUSTAIN);
    store(6, 0x80);
    render(1);
    EXPECT_EQ(v.env_phase, BRISK_DECAY);
    render(200000);
    EXPECT_EQ(v.env_phase, BRISK_SUSTAIN);
    // The decay moves in whole steps and may stop a little below the sustain level, so the value
    // is bounded by the next level down rather than compared exactly.
    EXPECT_LE(v.env, chip()->level[8]);
    EXPECT_GT(v.env, chip()->level[7]);
}

struct bus_case_t {
    CLOCK after;
    BYTE value;
};

class BriskBus : public Brisk, public testing::WithParamInterface<bus_case_t> {};

// Reads of register 5 and of 0x1e both return the last byte on the bus. Bits go from the lowest
// up, giving 0xff << ((after - 1) / 13) for after > 0: 26 cycles shift by 1 to 0xfe, 27 by 2 to
// 0xfc, and 105 by 8, leaving 0.
TEST_P(BriskBus, AWrittenValueFadesOneBitEveryThirteenCycles)
{
    open();
    store(5, 0xff);
    maincpu_clk += GetParam().after;
    EXPECT_EQ(read(5), GetParam().value);
    EXPECT_EQ(read(0x1e), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cycles, BriskBus,
                         testing::Values(bus_case_t{0, 0xff}, bus_case_t{13, 0xff}, bus_case_t{14, 0xfe},
                                         bus_case_t{26, 0xfe}, bus_case_t{27, 0xfc}, bus_case_t{104, 0x80},
                                         bus_case_t{105, 0x00}, bus_case_t{100000, 0x00}));

TEST_F(Brisk, Osc3ReadsLeaveTheOscillatorAlone)
{
    open();
    store(14, 0x45);
    store(15, 0x1d);
    store(18, 0x80);
    render(300);
    const uint32_t phase = chip()->v[2].phase, noise = chip()->v[2].noise_reg;
    const BYTE first = read(27);
    EXPECT_EQ(read(27), first);
    EXPECT_EQ(chip()->v[2].phase, phase);
    EXPECT_EQ(chip()->v[2].noise_reg, noise);
    // Sawtooth: the top 8 bits of the phase.
    store(18, 0x20);
    render(1);
    // The 12-bit phase index times 8 is the 15-bit sawtooth level, and >> 7 keeps its top 8 bits:
    // phase 0xabcdef00 gives 0xabc, then 0x55e0, then 0xab.
    EXPECT_EQ(read(27), (BYTE)((chip()->v[2].phase >> 20) * 8 >> 7));
}

TEST_F(Brisk, PotsReadFullAndEnv3FollowsVoice3)
{
    open();
    EXPECT_EQ(read(25), 255);
    EXPECT_EQ(read(26), 255);
    chip()->v[2].env = 0x7fffffff;
    EXPECT_EQ(read(28), 255);
    // ENV3 is the envelope >> 23, so 0x00800000 is the smallest value that reads as 1.
    chip()->v[2].env = 0x00800000;
    EXPECT_EQ(read(28), 1);
}

TEST_F(Brisk, FiltersOffRouteNoVoice)
{
    resources_set_int("SidFilters", 0);
    // Plays one voice from registers set before open() and returns its samples. The two calls
    // differ in resonance, routing and filter mode but share volume 15, so with filters off they
    // must sound the same.
    auto run = [&](BYTE res_filt, BYTE mode_vol) {
        memset(regs, 0, sizeof regs);
        regs[0] = 0x45;
        regs[1] = 0x1d;
        regs[6] = 0xf0;
        regs[4] = 0x21;
        regs[0x16] = 0x10;
        regs[0x17] = res_filt;
        regs[0x18] = mode_vol;
        open();
        for (const brisk_voice_t &v : chip()->v) {
            EXPECT_EQ(v.filter, 0);
        }
        std::vector<int16_t> out = render(4000);
        brisk_hooks.close(psid);
        // Keeps TearDown from closing the chip a second time.
        psid = nullptr;
        return out;
    };
    EXPECT_EQ(run(0xf7, 0x1f), run(0x00, 0x0f));
}

TEST_F(Brisk, StoresAboveTheRegisterFileLeaveTheOutputAlone)
{
    auto run = [&](bool extra) {
        memset(regs, 0, sizeof regs);
        open();
        store(0x18, 0x1f);
        store(0x17, 0xf1);
        store(0x16, 0x40);
        store(0, 0x45);
        store(1, 0x1d);
        store(6, 0xf0);
        store(4, 0x41);
        store(3, 0x08);
        std::vector<int16_t> out;
        for (int i = 0; i < 40; i++) {
            if (extra) {
                // These 128 addresses span the 32 registers four times over, so a store that
                // merely masked the address would hit every register.
                for (WORD r = 0x20; r <= 0x9f; r++) {
                    store(r, (BYTE)(r * 7 + i));
                }
            }
            std::vector<int16_t> part = render(100);
            out.insert(out.end(), part.begin(), part.end());
        }
        // Copied before close() ends the chip's life, then appended to the samples so that one
        // comparison covers both sound and registers.
        std::vector<BYTE> file(chip()->regs, chip()->regs + 32);
        brisk_hooks.close(psid);
        psid = nullptr;
        out.insert(out.end(), file.begin(), file.end());
        return out;
    };
    EXPECT_EQ(run(true), run(false));
}

TEST_F(Brisk, ResetClearsTheRegistersAndTakesTheClock)
{
    regs[4] = 0x21;
    regs[0x18] = 0x0f;
    open();
    brisk_hooks.reset(psid, 5000);
    for (BYTE r : chip()->regs) {
        EXPECT_EQ(r, 0);
    }
    EXPECT_EQ(chip()->bus_clock, 5000u);
    brisk_hooks.prevent_clk_overflow(psid, 4000);
    // The stored clock drops by the same 4000 as the machine's clock, 5000 to 1000, which keeps
    // the age of the bus value unchanged.
    EXPECT_EQ(chip()->bus_clock, 1000u);
}

TEST_F(Brisk, DumpTextOfKnownRegisters)
{
    regs[0] = 0x45;
    regs[1] = 0x1d;
    regs[2] = 0x00;
    regs[3] = 0x08;
    regs[4] = 0x21;
    regs[0x18] = 0x8f;
    maincpu_clk = 1234;
    open();
    char *text = brisk_hooks.dump_state(psid);
    // From the registers: v is the low nibble of 0x8f, w is 0x1d45 = 7493 divided by 16, the (2)
    // is the waveform nibble of 0x21, and p is 0x800 of 4096.
    EXPECT_STREQ(text, "#SID: clk=1234 v=15 s3=0\n"
                       "#SID: V0: e=  0.0%(A) w= 468.3Hz(2) f=  0.0% p= 50.0%\n"
                       "#SID: V1: e=  0.0%(I) w=   0.0Hz(0) f=  0.0% p=  0.0%\n"
                       "#SID: V2: e=  0.0%(I) w=   0.0Hz(0) f=  0.0% p=  0.0%\n");
    // The dump text belongs to the caller and is released with lib_free.
    lib_free(text);
}

} // namespace
