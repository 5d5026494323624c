// The cycle-exact SID chip and its engine hooks: the resampler's design against an independent
// script, the refusals, the register and bus behaviour, the sampling methods' bookkeeping, the
// settings through init, and state records moved between chips.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/lib.h"
#include "frame/log.h"
#include "frame/resources.h"
#include "sound/sidengine.h"
#include "sound/sidra/sidra_fir.h"
#include "sound/sidra/sidra_sid.h"

namespace {

using Sidra::SID;

// Clock rate of a PAL machine in cycles per second. At 44100 Hz a sample is due every 985248 /
// 44100 = 22.34 cycles, the figure behind most cycle counts in these tests.
constexpr double PAL = 985248.0;

// One chip for the whole program: the first one builds the filter tables (half a second).
SID &chip()
{
    // Built on first use and kept until the program ends. Model, sampling method, voice mask and
    // external input carry over from test to test, so a test must set what it depends on, and one
    // that changes them puts back the 6581, mask 0x07 and input 0 that others assume.
    static SID *c = new SID;
    return *c;
}

// Runs the chip for the given cycles and returns the number of samples written, appending them to
// out when one is given. Cycles for which the buffer has no room stay in the local delta and are
// not reported.
int clock_cycles(SID &s, int cycles, std::vector<short> *out = nullptr)
{
    // Room for one sample per 8 cycles, plus a few for very short runs. At 44100 Hz only one in
    // about 22 cycles is needed; above 123156 Hz (985248 / 8) a long run ends when the buffer is
    // full, not when its cycles are used up.
    std::vector<short> buf((size_t)cycles / 8 + 4);
    int delta = cycles;
    const int n = s.clock(delta, buf.data(), (int)buf.size(), 1);
    if (out != nullptr) {
        out->insert(out->end(), buf.begin(), buf.begin() + n);
    }
    return n;
}

TEST(SidraSampling, FiguresOfTheResampler)
{
    SID &s = chip();
    ASSERT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_FAST, 44100));
    // The step is held in 16.16 fixed point: 22.34122 * 65536 = 1464154, with the fraction
    // dropped.
    EXPECT_EQ(s.cycles_per_sample, 1464154);
    EXPECT_EQ(s.ring, nullptr);
    EXPECT_EQ(s.fir_table, nullptr);
    struct {
        Sidra::sampling_method method;
        double rate;
        int length, phases;
    } cases[] = {
        {Sidra::SAMPLE_RESAMPLE, 44100, 1387, 16},
        {Sidra::SAMPLE_RESAMPLE_FAST, 44100, 1387, 4096},
        {Sidra::SAMPLE_RESAMPLE, 8000, 7637, 4},
        {Sidra::SAMPLE_RESAMPLE_FAST, 8000, 7637, 512},
    };
    // The filter's length follows the cycles per sample: 123.2 at 8000 Hz against 22.3 at 44100
    // Hz, so 7637 taps against 1387. The number of phases is a power of two and falls as the taps
    // grow, and the fast method takes far more phases than the plain one.
    for (const auto &c : cases) {
        ASSERT_TRUE(s.set_sampling_parameters(PAL, c.method, c.rate, 0.45 * c.rate)) << c.rate;
        EXPECT_EQ(s.fir_length, c.length) << c.method << " " << c.rate;
        EXPECT_EQ(s.fir_phases, c.phases) << c.method << " " << c.rate;
        EXPECT_NE(s.ring, nullptr);
    }
    // Comes after the resampling cases on purpose: the ring and the table exist at this point, so
    // null pointers show that leaving a resampling method drops both.
    ASSERT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_INTERPOLATE, 44100));
    EXPECT_EQ(s.ring, nullptr);
    EXPECT_EQ(s.fir_table, nullptr);
}

TEST(SidraSampling, CoefficientsMatchAnIndependentDesign)
{
    const char *path = std::getenv("SIDRA_FIR_REFERENCE");
    if (path == nullptr) {
        GTEST_SKIP() << "SIDRA_FIR_REFERENCE not set (run through ctest)";
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    SID &s = chip();
    // method_now starts at 0, a method that has no table, so the first data row always causes a
    // set-up.
    int method_now = 0, compared = 0, worst = 0;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // Each row holds method, phase, tap and coefficient. The table is redesigned whenever the
        // method column changes, so rows of one method belong together in the reference file.
        int method, phase, tap, value;
        std::istringstream(line) >> method >> phase >> tap >> value;
        if (method != method_now) {
            ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)method, 44100, 19845, 0.97));
            method_now = method;
        }
        // The table is stored phase after phase, fir_length taps each: phase 2, tap 5 of a
        // 1387-tap design is entry 2 * 1387 + 5 = 2779.
        const int got = s.fir_table[(size_t)phase * s.fir_length + tap];
        worst = std::max(worst, std::abs(got - value));
        compared++;
    }
    // 20 phases of 1387 taps make 27740 rows. Without this count an empty or cut-off reference
    // file would pass.
    EXPECT_EQ(compared, 16 * 1387 + 4 * 1387);
    // One unit of difference is allowed, since the two designs may round a coefficient
    // differently.
    EXPECT_LE(worst, 1);
}

TEST(SidraSampling, DefaultPassbandIsCappedAtLowRates)
{
    SID &s = chip();
    // Designs a filter and returns its length, which stands in for the passband in the comparisons
    // below. It uses EXPECT because the fatal ASSERT macros cannot be used in a function that
    // returns a value.
    auto length = [&](double rate, double pass) {
        EXPECT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_RESAMPLE, rate, pass));
        return s.fir_length;
    };
    // A negative passband asks for the default, which is 0.45 times the rate but at most 20000 Hz.
    // At 44100 Hz that gives 19845; at 48000 Hz it would give 21600, so 20000 is used.
    EXPECT_EQ(length(44100, -1), length(44100, 19845));
    EXPECT_EQ(length(48000, -1), length(48000, 20000));
    // Shows that the length does react to the passband, without which the two equalities above
    // would prove nothing.
    EXPECT_NE(length(48000, -1), length(48000, 21600));
}

TEST(SidraSampling, RefusalsChangeNothing)
{
    SID &s = chip();
    ASSERT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_RESAMPLE, 44100));
    // Moves sample_phase away from the 0 that a successful set-up leaves, so that a refused call
    // which restarted the phase would be noticed.
    clock_cycles(s, 1000);
    const int32_t phase = s.sample_phase, cps = s.cycles_per_sample, length = s.fir_length;
    // The address is kept, not the contents: a refused call may not even rebuild an identical
    // table.
    const short *table = s.fir_table;
    struct {
        Sidra::sampling_method method;
        double rate, pass, scale;
    } cases[] = {
        {Sidra::SAMPLE_RESAMPLE, 7500, -1, 0.97},
        {Sidra::SAMPLE_RESAMPLE_FAST, 44100, 0.45 * 44100 + 1, 0.97},
        {Sidra::SAMPLE_RESAMPLE, 44100, -1, 0.89},
        {Sidra::SAMPLE_RESAMPLE_FAST, 44100, -1, 1.01},
    };
    // Each case breaks one limit of the resampling methods: a rate that is too low (8000 Hz is
    // still accepted), a passband 1 Hz above 0.45 times the rate, and a scale just below or just
    // above the accepted range.
    for (const auto &c : cases) {
        EXPECT_FALSE(s.set_sampling_parameters(PAL, c.method, c.rate, c.pass, c.scale)) << c.rate;
        EXPECT_EQ(s.sampling, Sidra::SAMPLE_RESAMPLE);
        EXPECT_EQ(s.sample_phase, phase);
        EXPECT_EQ(s.cycles_per_sample, cps);
        EXPECT_EQ(s.fir_length, length);
        EXPECT_EQ(s.fir_table, table);
    }
    // Without resampling neither passband nor scale matters.
    EXPECT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_FAST, 7500, 10000, 0.5));
    // The same rate, passband and scale that would be refused for resampling pass here, because
    // these methods design no filter.
    EXPECT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_INTERPOLATE, 7500, 10000, 0.5));
}

TEST(SidraSampling, NoRoomOrAShortRunWritesNothing)
{
    SID &s = chip();
    // Methods 0 to 3 are the real ones and 7 is an unknown number; all must keep the same books.
    for (int m : {0, 1, 2, 3, 7}) {
        ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)m, 44100));
        short buf[4] = {0};
        int delta = 100;
        // With no room the call must return before it uses a cycle, although 100 cycles would make
        // four samples due. Delta and phase therefore stay as they were.
        EXPECT_EQ(s.clock(delta, buf, 0, 1), 0) << m;
        EXPECT_EQ(delta, 100) << m;
        EXPECT_EQ(s.sample_phase, 0) << m;

        delta = 10;
        EXPECT_EQ(s.clock(delta, buf, 4, 1), 0) << m;
        EXPECT_EQ(delta, 0) << m;
        // sample_phase counts in 1/65536 of a cycle and goes down as cycles pass without a sample:
        // 10 cycles leave it at -655360.
        EXPECT_EQ(s.sample_phase, -10 * 65536) << m;

        // Room for two of the five due: two written, the rest of the cycles left over.
        ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)m, 44100));
        // 115 cycles at 22.34 each make five samples due, counted from the phase of 0 that the new
        // set-up gives.
        delta = 5 * 23;
        // A step of 2 puts the samples in buf[0] and buf[2], so four shorts are enough. Two
        // samples use about 45 of the 115 cycles and leave about 70, well above the 44 checked.
        EXPECT_EQ(s.clock(delta, buf, 2, 2), 2) << m;
        EXPECT_GT(delta, 2 * 22) << m;
    }
}

TEST(SidraSampling, UnknownMethodsSampleAsFast)
{
    SID &s = chip();
    std::vector<short> fast, other;
    for (auto [method, out] : {std::pair{0, &fast}, std::pair{7, &other}}) {
        // Model and reset come before each run so that both methods start from the same chip. The
        // 6581 takes a write at once, so the five stores below need no cycles between them.
        s.set_chip_model(Sidra::MOS6581);
        s.reset();
        ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)method, 44100));
        for (auto [r, v] : {std::pair{1u, 0x1Du}, {5u, 0u}, {6u, 0xF0u}, {24u, 0x0Fu}, {4u, 0x41u}}) {
            s.write(r, v);
        }
        clock_cycles(s, 20000, out);
    }
    EXPECT_EQ(fast, other);
}

TEST(SidraChip, The8580TakesAWriteACycleLateButTheBusAtOnce)
{
    SID &s = chip();
    ASSERT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_INTERPOLATE, 44100));
    for (auto model : {Sidra::MOS6581, Sidra::MOS8580}) {
        s.set_chip_model(model);
        s.reset();
        s.write(24, 0x0F);
        // Register 0 can only be written, so reading it gives back the value last put on the bus,
        // on both models before any cycle has passed.
        EXPECT_EQ(s.read(0), 0x0Fu);
        EXPECT_EQ(s.filter.vol, model == Sidra::MOS8580 ? 0u : 15u) << model;
        clock_cycles(s, 1);
        EXPECT_EQ(s.filter.vol, 15u) << model;
        EXPECT_EQ(s.write_delay, 0);
    }
    // A pending write outlives a reset, which clears the bus value it writes.
    s.write(24, 0x0F);
    // If the value were kept with the pending write, it would set res to 15 and filt to 1. The
    // zeros checked after the reset show that the value is taken from the bus at the moment the
    // write lands.
    s.write(23, 0xF1);
    s.reset();
    EXPECT_EQ(s.write_delay, 1);
    clock_cycles(s, 1);
    EXPECT_EQ(s.write_delay, 0);
    EXPECT_EQ(s.filter.vol, 0u);
    EXPECT_EQ(s.filter.filt, 0u);
    EXPECT_EQ(s.filter.res, 0u);
    // The many-cycle step performs it after its first cycle as well.
    ASSERT_TRUE(s.set_sampling_parameters(PAL, Sidra::SAMPLE_FAST, 44100));
    s.write(24, 0x03);
    clock_cycles(s, 50);
    EXPECT_EQ(s.filter.vol, 3u);
    // The next test sets no model and writes registers back to back, so it needs the 6581 here.
    s.set_chip_model(Sidra::MOS6581);
}

TEST(SidraChip, ReadsAndTheDecayingBus)
{
    SID &s = chip();
    // Method 0 goes through the many-cycle step and method 2 sees every cycle; the bus must decay
    // at the same cycle in both.
    for (int m : {0, 2}) {
        ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)m, 44100));
        s.reset();
        s.write(14, 0x40);  // voice 3 fast, so OSC3 moves
        s.write(15, 0x40);
        s.write(18, 0x21);
        s.write(20, 0xF0);
        // The last write, and so the one that starts the decay counted below. Register 30 belongs
        // to no voice or filter, which leaves the bus as the only place where the value shows.
        s.write(30, 0x5A);
        EXPECT_EQ(s.bus_value, 0x5Au);
        EXPECT_EQ(s.filter.vol, 0u) << "register 30 reaches no component";
        clock_cycles(s, 3000);
        EXPECT_EQ(s.read(25), 255u);
        EXPECT_EQ(s.read(26), 255u);
        EXPECT_EQ(s.read(27), s.voice[2].wave.readOSC());
        EXPECT_EQ(s.read(28), s.voice[2].envelope.readENV());
        EXPECT_EQ(s.read(28), 255u) << "attack 0, sustain 15: full within 2300 cycles";
        // Registers 25 to 28 have just been read and gave other values; the bus must still hold
        // 0x5A, so those reads do not refresh it.
        for (unsigned r : {0u, 4u, 24u, 29u, 31u}) {
            EXPECT_EQ(s.read(r), 0x5Au) << r;
        }
        // The bus holds its value for 0x4000 = 16384 cycles after the write. 3000 + 13383 = 16383
        // cycles still show it, and one more clears it.
        clock_cycles(s, 0x4000 - 3000 - 1);
        EXPECT_EQ(s.read(0), 0x5Au) << m;
        clock_cycles(s, 1);
        EXPECT_EQ(s.read(0), 0u) << m;
    }
}

TEST(SidraChip, AStateLoadOfAn8580TakesAllRegistersAtOnce)
{
    SID &s = chip();
    s.set_chip_model(Sidra::MOS8580);
    SID::State st;
    for (int i = 0; i < 25; i++) {
        // Each register gets its own value, so two swapped registers would show. Registers 0 and 1
        // hold 0x11 and 0x12, giving frequency 0x1211; registers 21 and 22 hold 0x26 and 0x27,
        // giving cut-off 0x27 << 3 | 6 = 0x13E.
        st.registers[i] = (char)(0x11 + i);
    }
    s.write_state(st);
    EXPECT_EQ(s.voice[0].wave.freq, 0x1211u);
    EXPECT_EQ(s.voice[2].envelope.release, (unsigned)(0x11 + 20) & 0xF);
    EXPECT_EQ(s.filter.fc, (unsigned)((0x11 + 22) << 3 | ((0x11 + 21) & 7)) & 0x7FF);
    EXPECT_EQ(s.filter.vol, (unsigned)(0x11 + 24) & 0xF);
    EXPECT_EQ(s.write_delay, 0);
    s.set_chip_model(Sidra::MOS6581);
}

// 32-bit interpolation products would wrap on a full-scale square wave: both resamplers must
// agree with the plain chip output's swing.
TEST(SidraSampling, FullScaleSquareWaveStaysInRange)
{
    SID &s = chip();
    std::vector<short> two, three;
    for (auto [m, out] : {std::pair{2, &two}, std::pair{3, &three}}) {
        s.set_chip_model(Sidra::MOS8580);
        s.reset();
        // A reset lets a pending write live on, so a default state is loaded as well; both runs
        // then start alike whatever ran before.
        s.write_state(SID::State());
        // Ten times the usual rate gives a sample every 2.23 cycles, which keeps the edges of the
        // square wave steep, and 1.0 is a larger scale than the default-like 0.97 used elsewhere.
        ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)m, 441000, -1, 1.0));
        s.enable_external_filter(false);
        for (auto [r, v] : {std::pair{1u, 0x10u}, {3u, 0x08u}, {5u, 0u}, {6u, 0xF0u}, {24u, 0x0Fu}, {4u, 0x41u}}) {
            s.write(r, v);
            // The 8580 takes a write one cycle late, so each store gets a cycle to land before the
            // next one.
            clock_cycles(s, 1);
        }
        clock_cycles(s, 100000, out);
    }
    s.enable_external_filter(true);
    ASSERT_EQ(two.size(), three.size());
    int worst = 0, swing = 0;
    // The first 1000 samples, about 2230 cycles, are left out because the envelope is still rising
    // there.
    for (size_t i = 1000; i < two.size(); i++) {
        worst = std::max(worst, std::abs(two[i] - three[i]));
        swing = std::max(swing, std::abs((int)two[i]));
    }
    // Guards the comparison below against silence. The two methods may differ by their
    // interpolation, but a wrapped product would be off by far more than a quarter of the peak.
    EXPECT_GT(swing, 4000);
    EXPECT_LT(worst, swing / 4);
    s.set_chip_model(Sidra::MOS6581);
}

// Every dot-product kernel the host runs gives the plain 32-bit wrapping sum, over lengths around
// their vector widths and with the extreme products that wrap.
TEST(SidraSampling, EveryDotProductKernelSumsAsThePlainOne)
{
    const Sidra::fir_kernel_t *kernels[8];
    const int count = Sidra::fir_kernels_available(kernels, 8);
    // Besides the plain kernel the host must offer at least one other, or the loop over k would
    // check nothing.
    ASSERT_GE(count, 2);
    EXPECT_STREQ(kernels[0]->name, "plain");
    // 1500 values cover the longest run, 1387 taps, from the largest offset, 3.
    std::vector<short> a(1500), b1(1500), b2(1500);
    uint32_t seed = 12345;
    for (bool extreme : {false, true}) {
        for (size_t i = 0; i < a.size(); i++) {
            seed = seed * 1103515245u + 12345u;
            // -32768 squared is 2^30, so two such products already wrap to -2^31 and four wrap to
            // 0. b2 stays mixed in both rounds, which keeps the two sums of dot2 unlike and would
            // reveal exchanged results.
            a[i] = extreme ? -32768 : (short)(seed >> 16);
            b1[i] = extreme ? -32768 : (short)(seed >> 8);
            b2[i] = (short)(seed ^ (seed >> 13));
        }
        for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 1387}) {
            // Only x is shifted, so the kernels meet samples and coefficients with different
            // alignments, as happens when a window slides through the ring.
            for (int offset : {0, 1, 3}) {
                const short *x = a.data() + offset;
                const int32_t want1 = kernels[0]->dot(x, b1.data(), n);
                const int32_t want2 = kernels[0]->dot(x, b2.data(), n);
                for (int k = 1; k < count; k++) {
                    EXPECT_EQ(kernels[k]->dot(x, b1.data(), n), want1) << kernels[k]->name << " n " << n;
                    int32_t s1 = 0, s2 = 0;
                    kernels[k]->dot2(x, b1.data(), b2.data(), n, &s1, &s2);
                    EXPECT_EQ(s1, want1) << kernels[k]->name << " n " << n;
                    EXPECT_EQ(s2, want2) << kernels[k]->name << " n " << n;
                }
            }
        }
    }
    // The kernel chosen for normal use is checked too, not just the listed ones.
    EXPECT_EQ(Sidra::fir_kernel().dot(a.data(), b1.data(), 64), kernels[0]->dot(a.data(), b1.data(), 64));
}

// The methods that see every cycle give the same samples and end in the same state however the
// cycles are handed over: all at once between stores, or in pieces of 1 to 700 cycles. The
// stores reach ring modulation, combined noise, the test bit, hard sync, resting and frozen
// envelopes, both filter models and the 8580's late write.
TEST(SidraSampling, HowTheCyclesArriveChangesNoSample)
{
    struct store_t {
        int cycle;
        unsigned reg, value;
    };
    // Ordered by cycle, since the run only moves forward. The first 19 stores come one cycle
    // apart, which gives each late 8580 write its own cycle.
    static const store_t stores[] = {
        {0, 24, 0x1F},     {1, 23, 0xF7},    {2, 22, 0x30},    {3, 0, 0x45},     {4, 1, 0x1D},
        {5, 5, 0x09},      {6, 6, 0xA0},     {7, 4, 0x21},     {8, 7, 0x00},     {9, 8, 0x2B},
        {10, 10, 0x00},    {11, 11, 0x08},   {12, 12, 0x00},   {13, 13, 0x40},   {14, 11, 0x41},
        {15, 15, 0x09},    {16, 19, 0x00},   {17, 20, 0xF0},   {18, 18, 0x15},   {9000, 18, 0x91},
        {20000, 4, 0x20},  {26000, 11, 0x49}, {30000, 11, 0x41}, {40000, 4, 0x23}, {52000, 18, 0x81},
        {60000, 23, 0x35}, {61000, 24, 0x6F}, {70000, 18, 0x80}, {90000, 4, 0x11}, {90001, 11, 0x43},
    };
    constexpr int END = 120000;
    for (auto model : {Sidra::MOS6581, Sidra::MOS8580}) {
        // Method 0 is left out because it advances many cycles at a time, so its result may depend
        // on how a run is cut.
        for (int method : {1, 2, 3}) {
            std::vector<short> whole, pieces;
            SID::State whole_state, pieces_state;
            for (bool in_pieces : {false, true}) {
                SID &s = chip();
                s.set_chip_model(model);
                s.reset();
                s.write_state(SID::State());
                // Set after the state load, so that the load does not decide the mask.
                s.set_voice_mask(0x07);
                ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)method, 44100));
                std::vector<short> &out = in_pieces ? pieces : whole;
                uint32_t seed = 99;
                int now = 0;
                auto run_to = [&](int cycle) {
                    while (now < cycle) {
                        seed = seed * 1103515245u + 12345u;
                        // A piece is 1 to 700 cycles, cut to what is left before the next store.
                        // The seed starts at 99 in each run, so a failure repeats with the same
                        // pieces.
                        const int piece =
                            in_pieces ? std::min(cycle - now, 1 + (int)((seed >> 16) % 700)) : cycle - now;
                        now += piece;
                        clock_cycles(s, piece, &out);
                    }
                };
                for (const store_t &st : stores) {
                    run_to(st.cycle);
                    s.write(st.reg, st.value);
                }
                run_to(END);
                (in_pieces ? pieces_state : whole_state) = s.read_state();
            }
            const std::string what = "model " + std::to_string(model) + " method " + std::to_string(method);
            ASSERT_EQ(whole.size(), pieces.size()) << what;
            EXPECT_EQ(whole, pieces) << what;
            const SID::State &a = whole_state, &b = pieces_state;
            EXPECT_EQ(std::memcmp(a.registers, b.registers, sizeof a.registers), 0) << what;
            // Compares one span of members from bus_value up to frozen_at_zero, so it depends on
            // their order in State. The three flags are compared separately to keep any padding
            // after them out, and a member added behind them needs its own comparison.
            EXPECT_EQ(std::memcmp(&a.bus_value, &b.bus_value,
                                  offsetof(SID::State, frozen_at_zero) - offsetof(SID::State, bus_value)),
                      0)
                << what;
            EXPECT_EQ(std::memcmp(a.frozen_at_zero, b.frozen_at_zero, 3), 0) << what;
            EXPECT_EQ(std::memcmp(a.decrement_delay, b.decrement_delay, sizeof a.decrement_delay), 0) << what;
        }
    }
    chip().set_chip_model(Sidra::MOS6581);
}

// Hard sync that never fires (its source stands still) takes the chip through the plain one-cycle
// step; without the sync bit the same sound goes through the stretches. Both give the same
// samples, with the filter, mixer and routing of both models in play.
TEST(SidraSampling, StretchesSoundAsTheOneCycleStep)
{
    struct store_t {
        int cycle;
        unsigned reg, value;
    };
    // Registers 14 and 15 are absent on purpose: voice 3, the sync source of voice 1, keeps
    // frequency 0 and never triggers a sync. A store to either would make the two runs differ for
    // good reason. The cycles must also ascend, or the run length below turns negative.
    static const store_t stores[] = {
        {0, 24, 0x3F},    {1, 23, 0xC3},    {2, 22, 0x50},    {3, 0, 0x45},     {4, 1, 0x1D},
        {5, 5, 0x00},     {6, 6, 0xF0},     {7, 4, 0x21},     {8, 8, 0x2B},     {9, 10, 0x08},
        {10, 13, 0x90},   {11, 11, 0x55},   {12, 18, 0x08},   {13, 20, 0x30},   {14, 18, 0x11},
        {30000, 23, 0x75}, {30001, 24, 0x5C}, {45000, 23, 0x02}, {45001, 24, 0x1A}, {60000, 11, 0x54},
    };
    for (auto model : {Sidra::MOS6581, Sidra::MOS8580}) {
        for (int method : {1, 2}) {
            std::vector<short> plain, stretched;
            for (bool sync : {true, false}) {
                SID &s = chip();
                s.set_chip_model(model);
                s.reset();
                s.write_state(SID::State());
                // The external input mixed in, as with digi boost.
                s.set_voice_mask(0x0F);
                s.input(-20000);
                ASSERT_TRUE(s.set_sampling_parameters(PAL, (Sidra::sampling_method)method, 44100));
                std::vector<short> &out = sync ? plain : stretched;
                int now = 0;
                for (const store_t &st : stores) {
                    clock_cycles(s, st.cycle - now, &out);
                    now = st.cycle;
                    // Only voice 1's control register gets the sync bit: 0x21 becomes 0x23 in the
                    // plain run, and the other stores are the same in both.
                    s.write(st.reg, st.reg == 4 && sync ? st.value | 2 : st.value);
                }
                clock_cycles(s, 80000 - now, &out);
            }
            ASSERT_EQ(plain.size(), stretched.size());
            EXPECT_EQ(plain, stretched) << "model " << model << " method " << method;
            const auto [low, high] = std::minmax_element(plain.begin(), plain.end());
            // Makes sure that there is sound to compare; two silent runs would be equal as well.
            EXPECT_GT(*high - *low, 400) << "model " << model << " method " << method;
        }
    }
    chip().set_chip_model(Sidra::MOS6581);
    chip().set_voice_mask(0x07);
    chip().input(0);
}

// The engine hooks, with the settings the SID glue owns.
int sid_settings_values[6] = {1, 0, 0, 90, 97, 0};

// Setter shared by all the test's settings: param points at the setting's own slot in
// sid_settings_values. It accepts any value, so out-of-range settings reach the engine.
int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t first_settings[] = {
    {"SidFilters", 1, RES_EVENT_NO, 0, &sid_settings_values[0], set_int, &sid_settings_values[0]},
    {"SidModel", 0, RES_EVENT_NO, 0, &sid_settings_values[1], set_int, &sid_settings_values[1]},
    RESOURCE_INT_LIST_END
};
// Registered apart from first_settings so that one test can run init while these do not exist yet.
const resource_int_t sidra_settings[] = {
    {"SidSidraSampling", 0, RES_EVENT_NO, 0, &sid_settings_values[2], set_int, &sid_settings_values[2]},
    {"SidSidraPassband", 90, RES_EVENT_NO, 0, &sid_settings_values[3], set_int, &sid_settings_values[3]},
    {"SidSidraGain", 97, RES_EVENT_NO, 0, &sid_settings_values[4], set_int, &sid_settings_values[4]},
    {"SidSidraFilterBias", 0, RES_EVENT_NO, 0, &sid_settings_values[5], set_int, &sid_settings_values[5]},
    RESOURCE_INT_LIST_END
};

const char *const LOG_FILE = "sidra-test.log";
size_t log_seen = 0;

// Returns what was added to the log since the previous call and moves the mark to the end. A call
// whose result is ignored discards earlier lines, so that the next one sees only the output of the
// step under test.
std::string log_text()
{
    std::ifstream in(LOG_FILE, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string s = all.size() > log_seen ? all.substr(log_seen) : "";
    log_seen = all.size();
    return s;
}

SID *sid_of(sound_t *psid)
{
    // Reads the chip pointer as the first member of the engine's sound_t, so it must stay first
    // there.
    return *reinterpret_cast<SID **>(psid);
}

// Fixture for tests that go through sidra_hooks. Chips made with open() are closed after each
// test, so a test must not close them itself, while settings and log are set up once and shared by
// the whole program.
class SidraHooks : public testing::Test {
protected:
    BYTE regs[32] = {0};
    std::vector<sound_t *> open_chips;

    static void SetUpTestSuite()
    {
        static bool once = false;
        if (!once) {
            resources_init("C64");
            ASSERT_EQ(resources_register_int(first_settings), 0);
            log_set_logfile_name(LOG_FILE, nullptr);
            ASSERT_EQ(log_init(), 0);
            once = true;
        }
    }

    void TearDown() override
    {
        for (sound_t *p : open_chips) {
            sidra_hooks.close(p);
        }
    }

    sound_t *open()
    {
        // Creates the shared chip first, so that it is the one that builds the filter tables.
        chip();
        sound_t *p = sidra_hooks.open(regs);
        open_chips.push_back(p);
        return p;
    }

    // The tests after the first see all the settings.
    static void register_sidra_settings()
    {
        static bool done = false;
        if (!done) {
            ASSERT_EQ(resources_register_int(sidra_settings), 0);
            done = true;
        }
    }

    void SetUp() override
    {
        // The exception goes by the test's name: if it no longer began with AMissing, the settings
        // would be registered before it and its first init would succeed.
        if (!std::string(testing::UnitTest::GetInstance()->current_test_info()->name()).starts_with("AMissing")) {
            register_sidra_settings();
        }
    }

    static void set(const char *name, int value) { ASSERT_EQ(resources_set_int(name, value), 0) << name; }
};

// Runs first: until the glue's settings exist, init cannot read them.
TEST_F(SidraHooks, AMissingSettingFailsInit)
{
    sound_t *p = open();
    log_text();
    EXPECT_EQ(sidra_hooks.init(p, 44100, 985248), 0);
    EXPECT_EQ(log_text().find("Sidra:"), std::string::npos);
    register_sidra_settings();
    // The same chip is used again, which shows that a failed init leaves it fit for another try.
    EXPECT_EQ(sidra_hooks.init(p, 44100, 985248), 1);
}

TEST_F(SidraHooks, EachModelRowAndItsLine)
{
    struct {
        int model, filters, sampling;
        Sidra::chip_model chip;
        unsigned mask;
        int input;
        const char *line;
    } rows[] = {
        {0, 1, 0, Sidra::MOS6581, 0x07, 0, "Sidra: MOS6581, filter on, sampling rate 44100Hz - fast"},
        {1, 0, 1, Sidra::MOS8580, 0x07, 0, "Sidra: MOS8580, filter off, sampling rate 44100Hz - interpolating"},
        {2, 1, 2, Sidra::MOS8580, 0x0F, -32768,
         "Sidra: MOS8580 + digi boost, filter on, sampling rate 44100Hz - resampling, pass to 19845Hz"},
        {4, 1, 3, Sidra::MOS8580, 0x0F, -32768,
         "Sidra: DTVSID, filter on, sampling rate 44100Hz - resampling, pass to 19845Hz"},
        {3, 1, 9, Sidra::MOS6581, 0x07, 0, "Sidra: MOS6581, filter on, sampling rate 44100Hz - fast"},
    };
    sound_t *p = open();
    SID *s = sid_of(p);
    // The unknown SidModel 3 comes after 8580 rows, so its 6581 result shows that init sets the
    // model rather than leaving the last one. The passband of 90 percent of half the rate gives
    // 19845 Hz in the log line.
    for (const auto &r : rows) {
        set("SidModel", r.model);
        set("SidFilters", r.filters);
        set("SidSidraSampling", r.sampling);
        log_text();
        ASSERT_EQ(sidra_hooks.init(p, 44100, 985248), 1) << r.line;
        // The newline is part of the search, so text after the expected line would fail too.
        EXPECT_NE(log_text().find(std::string(r.line) + "\n"), std::string::npos) << r.line;
        EXPECT_EQ(s->sid_model, r.chip) << r.line;
        EXPECT_EQ(s->filter.voice_mask, 0xF0 | r.mask) << r.line;
        const Sidra::Filter::model_filter_t &f = Sidra::Filter::model_filter[s->filter.sid_model];
        // With input 0 this is mixer[0], 26075. With digi boost on the 8580 it is 26075 + (3 *
        // 1724 * -32768 >> 14) = 26075 - 10344 = 15731.
        EXPECT_EQ(s->filter.vext, (int)f.mixer[0] + ((3 * f.voice_scale * r.input) >> 14)) << r.line;
        EXPECT_EQ(s->filter.enabled, r.filters != 0);
        EXPECT_EQ(s->extfilt.enabled, r.filters != 0);
    }
    // A new chip under SidModel 4 stays as constructed.
    sound_t *q = open();
    // SidModel is still 3 from the last row, and this chip has not been through any other model.
    ASSERT_EQ(sidra_hooks.init(q, 44100, 985248), 1);
    EXPECT_EQ(sid_of(q)->sid_model, Sidra::MOS6581);
    EXPECT_EQ(sid_of(q)->filter.voice_mask, 0xF7u);
    set("SidModel", 0);
    set("SidFilters", 1);
    set("SidSidraSampling", 0);
}

TEST_F(SidraHooks, OutOfSpecFailsWithItsWarning)
{
    sound_t *p = open();
    struct {
        int sampling, gain, speed;
        int ok;
    } cases[] = {
        {2, 97, 7500, 0}, {3, 89, 44100, 0}, {0, 89, 44100, 1}, {0, 97, 0, 0}, {0, 97, -5, 0},
        {0, 97, 30, 0},   {0, 97, 31, 1},
    };
    // Rate and gain limits count for resampling only, so gain 89 passes with method 0. At 30 Hz a
    // sample takes 32841.6 cycles, which in 16.16 form exceeds a signed 32-bit value; at 31 Hz it
    // takes 31782.2 and fits.
    for (const auto &c : cases) {
        set("SidSidraSampling", c.sampling);
        set("SidSidraGain", c.gain);
        log_text();
        EXPECT_EQ(sidra_hooks.init(p, c.speed, 985248), c.ok) << c.speed << " " << c.gain;
        const std::string log = log_text();
        EXPECT_EQ(log.find("Sidra: Out of spec, increase sampling rate or decrease maximum speed") != std::string::npos,
                  c.ok == 0)
            << log;
    }
    set("SidSidraSampling", 0);
    set("SidSidraGain", 97);
}

TEST_F(SidraHooks, OpenWritesTheRegisterFileAndStoresReachTheBusOnly)
{
    // Filled before open(), which is when the chip takes the register file. The two frequency
    // bytes combine to 0x1234.
    regs[0] = 0x34;
    regs[1] = 0x12;
    regs[24] = 0x0F;
    regs[25] = 0x77;
    sound_t *p = open();
    SID *s = sid_of(p);
    EXPECT_EQ(s->voice[0].wave.freq, 0x1234u);
    EXPECT_EQ(s->filter.vol, 15u);
    sidra_hooks.store(p, 0x40, 0x99);  // a sound cartridge's register through the same store
    EXPECT_EQ(sidra_hooks.read(p, 3), 0x99);
    // Address 0x40 cut to five bits would be register 0, the low frequency byte; the unchanged
    // frequency shows that it is not wrapped that way.
    EXPECT_EQ(s->voice[0].wave.freq, 0x1234u);
    EXPECT_EQ(s->filter.vol, 15u);
    char *dump = sidra_hooks.dump_state(p);
    EXPECT_STREQ(dump, "");
    lib_free(dump);
}

void play_tones(sound_t *p)
{
    const std::pair<WORD, BYTE> set_up[] = {
        {0, 0x45}, {1, 0x1D}, {3, 0x08}, {5, 0x22}, {6, 0xA4}, {4, 0x41},   // voice 1 pulse
        {7, 0x00}, {8, 0x30}, {12, 0x09}, {13, 0x80}, {11, 0x23},           // voice 2 saw, synced
        {14, 0x10}, {15, 0x07}, {19, 0x44}, {20, 0x65}, {18, 0x15},         // voice 3 ring triangle
        {22, 0x40}, {23, 0xF3}, {24, 0x1F},
    };
    short buf[512];
    for (auto [r, v] : set_up) {
        sidra_hooks.store(p, r, v);
        // Seven cycles between stores let each late 8580 write land.
        int delta = 7;
        sidra_hooks.calculate_samples(p, buf, 512, 1, &delta);
    }
    int delta = 123457;
    sidra_hooks.calculate_samples(p, buf, 512, 1, &delta);
    // No cycles follow this store, so on the 8580 the state is saved with a write still pending,
    // and the record has to carry it.
    sidra_hooks.store(p, 18, 0x14);  // voice 3 into release
}

// OSC3 (register 27) is the waveform output, which no record carries: a loaded chip shows it
// from its next cycle on.
bool same_state(const SID::State &a, const SID::State &b)
{
    // Compares registers 0 to 26 and 28 to 31, leaving out 27.
    return std::memcmp(a.registers, b.registers, 27) == 0 && std::memcmp(a.registers + 28, b.registers + 28, 4) == 0 &&
           a.bus_value == b.bus_value &&
           a.bus_value_time == b.bus_value_time && a.write_delay == b.write_delay &&
           a.write_register == b.write_register &&
           std::memcmp(a.accumulator, b.accumulator, offsetof(SID::State, frozen_at_zero) -
                                                         offsetof(SID::State, accumulator)) == 0 &&
           std::memcmp(a.frozen_at_zero, b.frozen_at_zero, 3) == 0 &&
           std::memcmp(a.decrement_delay, b.decrement_delay, sizeof a.decrement_delay) == 0;
}

TEST_F(SidraHooks, AStateMovedToANewChipPlaysOnAlike)
{
    for (int model : {0, 1}) {
        for (int sampling : {0, 2}) {
            set("SidModel", model);
            set("SidSidraSampling", sampling);
            sound_t *a = open();
            ASSERT_EQ(sidra_hooks.init(a, 44100, 985248), 1);
            play_tones(a);
            sid_engine_state_t rec;
            std::memset(&rec, 0, sizeof rec);
            sidra_hooks.state_read(a, &rec);

            sound_t *b = open();
            ASSERT_EQ(sidra_hooks.init(b, 44100, 985248), 1);
            sidra_hooks.state_write(b, &rec);
            ASSERT_TRUE(same_state(sid_of(a)->read_state(), sid_of(b)->read_state())) << model << sampling;
            EXPECT_EQ(sid_of(b)->filter.voice_mask, 0xF7u) << "the model's mask, not the loaded 0xFF";

            short buf[4];
            int differ = 0;
            // Both chips advance one cycle at a time and are compared after each, stopping at the
            // first difference.
            for (int c = 0; c < 100000 && differ == 0; c++) {
                for (sound_t *p : {a, b}) {
                    int delta = 1;
                    sidra_hooks.calculate_samples(p, buf, 4, 1, &delta);
                }
                // Voice 3 is ring-modulated by voice 2, which is synced by voice 1, so this one
                // register reveals an error in the accumulator of any voice.
                differ += sidra_hooks.read(a, 27) != sidra_hooks.read(b, 27);
                differ += sidra_hooks.read(a, 28) != sidra_hooks.read(b, 28);
            }
            EXPECT_EQ(differ, 0) << model << " " << sampling;
        }
    }
    set("SidModel", 0);
    set("SidSidraSampling", 0);
}

TEST_F(SidraHooks, RecordsFromFilesStayInRange)
{
    set("SidModel", 2);
    sound_t *p = open();
    ASSERT_EQ(sidra_hooks.init(p, 44100, 985248), 1);
    sid_engine_state_t rec;
    std::memset(&rec, 0, sizeof rec);
    rec.registers[4] = 0x19;  // test bit held: the accumulator stays where it is loaded
    rec.accumulator[0] = 0xFFFFFFFF;
    rec.shift_register[0] = 0xFFFFFFFF;
    rec.rate_counter[0] = 0xFFFF;
    rec.rate_period[0] = 0x9000;
    rec.exp_period[0] = 3;
    rec.rate_period[1] = 0;
    rec.exp_period[1] = 0;
    rec.noise_reset_time[0] = INT32_MIN;
    rec.dac_float_time[1] = -5;
    rec.bus_value_time = INT32_MIN;
    rec.rate_period[2] = 31251;
    rec.exp_period[2] = 30;
    // The load brings each field into range: the accumulator is cut to 24 bits, the shift register
    // to 23 and the rate counter to 15. Periods it does not accept become 9 and 1, negative times
    // become 1, and the accepted 31251 and 30 stay.
    sidra_hooks.state_write(p, &rec);
    SID *s = sid_of(p);
    EXPECT_EQ(s->voice[0].wave.accumulator, 0xFFFFFFu);
    EXPECT_EQ(s->voice[0].wave.shift_register, 0x7FFFFFu);
    EXPECT_EQ(s->voice[0].envelope.rate_counter, 0x7FFF);
    for (int v : {0, 1}) {
        EXPECT_EQ(s->voice[v].envelope.rate_period, 9) << v;
        EXPECT_EQ(s->voice[v].envelope.exp_period, 1) << v;
    }
    EXPECT_EQ(s->voice[0].wave.noise_reset_time, 1);
    EXPECT_EQ(s->voice[1].wave.dac_float_time, 1);
    EXPECT_EQ(s->voice[2].envelope.rate_period, 31251);
    EXPECT_EQ(s->voice[2].envelope.exp_period, 30);
    EXPECT_EQ(s->filter.voice_mask, 0xFFu) << "digi boost keeps the external input";
    short buf[64];
    int delta = 1000;
    // Runs the chip on from the loaded values, including the bus time, which has no check of its
    // own above.
    sidra_hooks.calculate_samples(p, buf, 64, 1, &delta);
    set("SidModel", 0);
}

}  // namespace
