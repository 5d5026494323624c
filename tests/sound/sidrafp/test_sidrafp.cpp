// The Sidra-FP engine: DACs, envelope and oscillator edge cases, the filter constants, both
// sampling methods, the presets and messages of its hook record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "frame/resources.h"
#include "sound/sidrafp/sidrafp.h"

namespace {

// The tests assign these four directly rather than through the registry. Init still sees the
// change, because sid_settings gives the registry the address of the variable itself.
int sid_filters = 1;
int sid_model = 11;
int sid_sampling = 1;
int sid_passband = 90;

int set_int(int value, void *param)
{
    *static_cast<int *>(param) = value;
    return 0;
}

const resource_int_t sid_settings[] = {
    {"SidFilters", 1, RES_EVENT_NO, 0, &sid_filters, set_int, &sid_filters},
    {"SidModel", 11, RES_EVENT_NO, 0, &sid_model, set_int, &sid_model},
    {"SidSidraSampling", 1, RES_EVENT_NO, 0, &sid_sampling, set_int, &sid_sampling},
    {"SidSidraPassband", 90, RES_EVENT_NO, 0, &sid_passband, set_int, &sid_passband},
    RESOURCE_INT_LIST_END
};

void run(SIDFP &sid, int cycles)
{
    for (int i = 0; i < cycles; i++) {
        sid.clock_one();
    }
}

class SidraFP : public testing::Test {
protected:
    BYTE regs[32] = {0};
    sound_t *psid = nullptr;

    static void SetUpTestSuite()
    {
        resources_init("C64");
        ASSERT_EQ(resources_register_int(sid_settings), 0);
    }

    void SetUp() override
    {
        sid_filters = 1;
        sid_model = 11;
        sid_sampling = 1;
        sid_passband = 90;
    }

    void TearDown() override
    {
        if (psid != nullptr) {
            sidrafp_hooks.close(psid);
        }
    }

    // The init log line (or the warning) and init's result.
    std::string init(int rate, int *result)
    {
        // The engine is opened once and kept, so repeated calls in one test set up the same chip
        // again with new settings rather than a fresh one.
        if (psid == nullptr) {
            psid = sidrafp_hooks.open(regs);
        }
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        *result = sidrafp_hooks.init(psid, rate, 985248);
        std::string out = testing::internal::GetCapturedStdout();
        out += testing::internal::GetCapturedStderr();
        return out;
    }

    // Reads the handle as a pointer to a SIDFP pointer, so it works only while that pointer is the
    // first member of sound_t. Call it after init, as psid is null before.
    SIDFP &chip()
    {
        return **reinterpret_cast<SIDFP **>(psid);
    }
};

TEST(SidraFPDac, LinearAtOneAndKinkedBelow)
{
    SIDFP sid;
    // With a nonlinearity of 1 a bit is worth exactly its binary weight. The expected values are
    // powers of two and small integers, which float holds exactly, so EXPECT_EQ needs no
    // tolerance.
    sid.set_voice_nonlinearity(1.0f);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(sidrafp_dac()[i], (float)(1 << i)) << i;
    }
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(sidrafp_env_dac()[i], (float)i) << i;
    }
    EXPECT_EQ(SIDFP::kinked_dac(0, 0.96f, 12), 0.0f);
    EXPECT_EQ(SIDFP::kinked_dac(5, 0.96f, 0), 0.0f);
    // bit 1 alone at 0.96 over 2 bits: 0.96^2 * 4 * 1.92 / 1.92^2
    EXPECT_FLOAT_EQ(SIDFP::kinked_dac(2, 0.96f, 2), 0.96f * 0.96f * 4.0f / 1.92f);
}

TEST(SidraFPEnvelope, AttackZeroThenExponentialSteps)
{
    SIDFP sid;
    sid.write(5, 0x00); // attack 0, decay 0
    sid.write(6, 0x00); // sustain 0
    sid.write(4, 0x01);
    EnvelopeGeneratorFP &e = sid.voice[0].envelope;
    // Attack 0 steps every 9 cycles, so 255 steps take 2295 cycles. One cycle short of that the
    // counter is at 254, and the next cycle both completes the attack and switches to decay.
    run(sid, 255 * 9 - 1);
    EXPECT_EQ(e.readENV(), 254);
    run(sid, 1);
    EXPECT_EQ(e.readENV(), 255);
    EXPECT_EQ(e.state, EnvelopeGeneratorFP::DECAY_SUSTAIN);
    // Decay 0 (period 9): the exponential period changes as the counter passes each point.
    struct { int level; int period; } steps[] = {{93, 2}, {54, 4}, {26, 8}, {14, 16}, {6, 30}, {0, 1}};
    // The levels fall in order, so a single decay passes through the whole table. The period
    // checked is the one for the steps that follow: from 93 to 54, for example, 39 steps take 2 *
    // 9 cycles each, 702 in total.
    for (auto s : steps) {
        int guard = 0;
        while (e.envelope_counter != s.level && guard++ < 1000000) {
            sid.clock_one();
        }
        EXPECT_EQ(e.exponential_period, s.period) << s.level;
    }
    EXPECT_EQ(e.hold_zero, 1);
    run(sid, 100000);
    EXPECT_EQ(e.readENV(), 0);
}

TEST(SidraFPEnvelope, AShorterPeriodRunsTheCounterRound)
{
    EnvelopeGeneratorFP e;
    // The counter is already past the new period of 9, so it is moved down by 0x7FFF to -32667,
    // which lies 32676 counts below 9. A later period above the counter's old place, such as
    // 31251, gives the 0x7FFF back.
    e.rate_counter = 100;
    e.update_rate_period(9);
    EXPECT_EQ(e.rate_counter, 100 - 0x7FFF);
    e.update_rate_period(31251);
    EXPECT_EQ(e.rate_counter, 100);
}

TEST(SidraFPWave, TestBitFillsTheNoiseRegisterAndReleaseStepsIt)
{
    SIDFP sid;
    sid.set_voice_nonlinearity(1.0f);
    WaveformGeneratorFP &w = sid.voice[0].wave;
    // The register is emptied first so that the fill to ones can be seen. It comes after exactly
    // 200000 cycles with the test bit held, hence one check at 199999 and one a cycle later.
    w.shift_register = 0;
    sid.write(4, 0x88); // noise + test
    run(sid, 199999);
    EXPECT_EQ(w.shift_register & 0x7FFFFF, 0u);
    run(sid, 1);
    EXPECT_EQ(w.shift_register & 0x7FFFFF, 0x7FFFFFu);
    EXPECT_EQ(w.accumulator, 0u);
    sid.write(4, 0x80); // release test: shifted in NOT bit 17 (0)
    EXPECT_EQ(w.shift_register & 0x7FFFFF, 0x7FFFFEu);
    EXPECT_EQ(w.readback, 0xFE); // every output tap set but bit 0
}

TEST(SidraFPWave, CombinedNoiseGivesZeroLevelFromTheNextStep)
{
    SIDFP sid;
    sid.set_voice_nonlinearity(1.0f);
    sid.write(14, 0x00);
    sid.write(15, 0x10); // voice 3 steps noise every 128 cycles
    sid.write(18, 0x90); // noise + pulse
    // 300 cycles reach past the first noise step at 128, so the combined waveform has taken
    // effect. Both sides are then checked: the held output level and the digital OSC value.
    run(sid, 300);
    EXPECT_EQ(sid.voice[2].wave.held_output, sid.voice[2].wave.wave_zero);
    EXPECT_EQ(sid.read(27), 0);
}

TEST(SidraFPWave, WaveformZeroHoldsTheSawtoothLevelAndOsc)
{
    SIDFP sid;
    sid.set_chip_model(SIDFP_MOS8580);
    sid.set_voice_nonlinearity(1.0f);
    sid.write(14, 0x34);
    sid.write(15, 0x12);
    sid.write(18, 0x20);
    run(sid, 1234);
    const uint8_t osc = sid.read(27);
    const WaveformGeneratorFP &w = sid.voice[2].wave;
    // The level is copied out now because w is a reference and its accumulator keeps moving in the
    // later run. The index is the top 12 of 24 bits, within the second block of 4096 entries.
    const float level = sidrafp_wftable()[1 * 4096 + (w.accumulator >> 12)];
    EXPECT_NE(osc, 0);
    sid.write(18, 0x00);
    run(sid, 5000);
    EXPECT_EQ(sid.read(27), osc);
    EXPECT_EQ(w.held_output, level);
}

TEST(SidraFPWave, Osc3WithNoiseReadsTheTopOutputBits)
{
    SIDFP sid;
    sid.write(14, 0x00);
    sid.write(15, 0x40);
    sid.write(18, 0x80);
    run(sid, 3000);
    const uint32_t s = sid.voice[2].wave.shift_register;
    const int bits[8] = {0, 2, 5, 9, 11, 14, 18, 20};
    uint8_t want = 0;
    for (int k = 0; k < 8; k++) {
        // Register bit bits[k] lands in result bit k. A register of 0x7FFFFE, with just bit 0
        // clear, would give 0xFE.
        want |= (uint8_t)(((s >> bits[k]) & 1) << k);
    }
    EXPECT_EQ(sid.read(27), want);
}

TEST(SidraFPFilter, Type4CutoffAndType3Distortion)
{
    FilterFP f;
    f.set_clock_frequency(985248.0f);
    f.set_chip_model(2);
    f.writeFC_LO(7);
    f.writeFC_HI(0xFF);
    // FC is 0xFF * 8 + 7 = 2047, so the cutoff is 6.55 * 2047 + 20 = 13427.85 Hz and w0 is 2 * pi
    // * 13427.85 / 985248 = 0.0856. The second call shows that new properties update w0 without FC
    // being written again.
    f.set_type4_properties(6.55f, 20.0f);
    EXPECT_NEAR(f.w0, 0.0856f, 0.0001f);
    f.set_type4_properties(5.7f, 20.0f);
    EXPECT_NEAR(f.w0, 0.0745f, 0.0001f);
    f.writeMODE_VOL(0x0F);
    EXPECT_FLOAT_EQ(f.clock(5000000.0f, 0, 0, 0), 5000000.0f);

    FilterFP g;
    g.writeMODE_VOL(0x0F);
    EXPECT_FLOAT_EQ(g.clock(3300000.0f, 0, 0, 0), 3300000.0f);
    // Above 3300000 half of the excess is kept: 3300000 + 2000000 / 2 = 4300000. The filter set to
    // model 2 above passes 5000000 unchanged.
    EXPECT_FLOAT_EQ(g.clock(5300000.0f, 0, 0, 0), 4300000.0f);
}

TEST(SidraFPFilter, RoutingVoice3OffVolumeAndDisable)
{
    // The voices are fed 1, 2 and 4, so a sum tells exactly which of them reached the output. The
    // low three bits of res_filt route the voices, and bit 7 of mode_vol drops an unrouted voice
    // 3.
    struct { uint8_t res_filt, mode_vol; bool enabled; float want; } cases[] = {
        {0x00, 0x8F, true, 1.0f + 2.0f},          // voice 3 off, unrouted: dropped
        {0x04, 0x8F, true, 1.0f + 2.0f},          // routed voice 3 reaches the filter, not the sum
        {0x00, 0x0F, true, 1.0f + 2.0f + 4.0f},
        {0x00, 0x00, true, 0.0f},                 // volume 0
        {0x07, 0x0F, false, 1.0f + 2.0f + 4.0f}, // disabled: all direct
    };
    for (auto c : cases) {
        FilterFP f;
        f.set_chip_model(2);
        f.enable_filter(c.enabled);
        f.writeRES_FILT(c.res_filt);
        f.writeMODE_VOL(c.mode_vol);
        // Dividing by the volume factor takes the volume out of the comparison. At volume 0 the
        // divisor becomes 1, so the result is 0 rather than 0 / 0.
        EXPECT_FLOAT_EQ(f.clock(1.0f, 2.0f, 4.0f, 0.0f) / (f.volume_factor ? f.volume_factor : 1.0f), c.want)
            << std::hex << (int)c.res_filt << " " << (int)c.mode_vol;
    }
    FilterFP f;
    // Here the routing is written before the filter is disabled, the reverse of the loop, so both
    // orders are covered.
    f.writeRES_FILT(0x07);
    f.enable_filter(false);
    EXPECT_EQ(f.routing, 0);
}

TEST(SidraFPFilter, FastexpBitPattern)
{
    for (float x : {0.0f, -1.0f, 1.5f, -20.0f}) {
        // The sum must be formed as the function forms it, since the first check wants equal
        // values. At x = 0 the pattern is 1064866816, which reads as about 0.971 rather than 1,
        // hence the 7 % tolerance against std::exp.
        const int32_t bits = (int32_t)(x * 12102203.0f + 1064866816.0f);
        float want;
        std::memcpy(&want, &bits, sizeof want);
        EXPECT_EQ(sidrafp_fastexp(x), want) << x;
        EXPECT_NEAR(sidrafp_fastexp(x), std::exp(x), std::exp(x) * 0.07f) << x;
    }
}

TEST(SidraFPSampling, InterpolationStepAndRemainder)
{
    SIDFP sid;
    EXPECT_NEAR(sid.cycles_per_sample, 22.34f, 0.01f);
    int16_t buf[8];
    int d = 10;
    EXPECT_EQ(sid.clock(d, buf, 8, 1), 0);
    EXPECT_EQ(d, 0);
    EXPECT_FLOAT_EQ(sid.sample_offset, -10.0f);
    d = 100;
    EXPECT_EQ(sid.clock(d, buf, 8, 1), 4); // 10 + 100 cycles hold four 22.34-cycle steps
}

TEST(SidraFPSampling, BusValueLivesFor34000Cycles)
{
    SIDFP sid;
    int16_t buf[4096];
    sid.write(30, 0x5A);
    int d = 33999;
    sid.clock(d, buf, 4096, 1);
    EXPECT_EQ(sid.read(30), 0x5A);
    d = 1;
    sid.clock(d, buf, 4096, 1);
    EXPECT_EQ(sid.read(30), 0);
}

TEST(SidraFPSampling, AFullBufferKeepsItsCyclesInBothMethods)
{
    for (int method : {SIDFP_INTERPOLATE, SIDFP_RESAMPLE}) {
        SIDFP one, small;
        for (SIDFP *sid : {&one, &small}) {
            ASSERT_TRUE(sid->set_sampling_parameters(985248, method, 44100, 19845));
            sid->write(0, 0x45);
            sid->write(1, 0x1D);
            sid->write(6, 0xF0);
            sid->write(4, 0x21);
            sid->write(24, 0x0F);
        }
        int16_t all[600], part[3];
        int d = 10000;
        const int n = one.clock(d, all, 600, 1);
        EXPECT_EQ(n, 447) << method;
        EXPECT_EQ(d, 0);
        // Three at a time: the rest of the budget waits in the count, never run ahead.
        int left = 10000, k = 0;
        while (left > 0 && k < n) {
            const int before = left;
            const int got = small.clock(left, part, 3, 1);
            for (int i = 0; i < got; i++, k++) {
                ASSERT_EQ(part[i], all[k]) << method << " sample " << k;
            }
            if (got == 3 && left != 0) {
                // Three samples take fewer than 3 * 23 = 69 cycles. If more is missing from the
                // budget after a full buffer, the engine ran on past it.
                EXPECT_GT(left, before - 3 * 23) << method;
            }
        }
        EXPECT_EQ(k, n) << method;
    }
}

TEST(SidraFPSampling, FirSizes)
{
    SIDFP sid;
    ASSERT_TRUE(sid.set_sampling_parameters(985248, SIDFP_RESAMPLE, 44100, 19845));
    EXPECT_EQ(sid.fir_n, 1387);
    EXPECT_EQ(sid.fir_r, 13);
    ASSERT_TRUE(sid.set_sampling_parameters(985248, SIDFP_RESAMPLE, 48000, 21600));
    EXPECT_EQ(sid.fir_n, 781);
    EXPECT_EQ(sid.fir_r, 14);
    EXPECT_FALSE(sid.set_sampling_parameters(985248, SIDFP_RESAMPLE, 8000, 3600));
    EXPECT_EQ(sid.fir_n, 781); // the refused filter leaves the last one
}

TEST_F(SidraFP, PresetsAndTheirLogLines)
{
    struct { int model, sampling, rate, passband; const char *line; } cases[] = {
        {11, 2, 44100, 90, "Sidra-FP: 6581R4AR 3789, filter on, sampling rate 44100 Hz with resampling, cutoff 19845 Hz"},
        {11, 2, 44100, 100, "Sidra-FP: 6581R4AR 3789, filter on, sampling rate 44100 Hz with resampling, cutoff 20000 Hz"},
        {8, 1, 44100, 90, "Sidra-FP: 6581R3 4885, filter on, sampling rate 44100 Hz with interpolation"},
        {9, 1, 44100, 90, "Sidra-FP: 6581R3 0486S, filter on"},
        {10, 1, 44100, 90, "Sidra-FP: 6581R3 3984, filter on"},
        {12, 1, 44100, 90, "Sidra-FP: 6581R3 4485, filter on"},
        {13, 1, 44100, 90, "Sidra-FP: 6581R4 1986S, filter on"},
        {16, 3, 96000, 90, "Sidra-FP: 8580R5 3691, filter on, sampling rate 96000 Hz with resampling, cutoff 20000 Hz"},
        {17, 1, 44100, 90, "Sidra-FP: 8580R5 3691 + digi boost, filter on"},
        {18, 1, 44100, 90, "Sidra-FP: 8580R5 1489, filter on"},
        {19, 1, 44100, 90, "Sidra-FP: 8580R5 1489 + digi boost, filter on"},
        {0, 1, 44100, 90, "Sidra-FP: 6581R4AR 3789, filter on"},
    };
    // The same chip goes through the rows in turn, so a checked value left over from an earlier
    // preset would show. Model 0 has to stay last, because the checks after the loop read the
    // state it leaves.
    for (auto c : cases) {
        sid_model = c.model;
        sid_sampling = c.sampling;
        sid_passband = c.passband;
        int result = 0;
        const std::string log = init(c.rate, &result);
        EXPECT_EQ(result, 1) << c.model;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        const bool is6581 = c.model < 16;
        EXPECT_EQ(chip().chip_model, is6581 ? SIDFP_MOS6581 : SIDFP_MOS8580) << c.model;
        EXPECT_EQ(chip().filter.distortion_point, is6581 ? 3300000.0f : 0.0f) << c.model;
        if (c.sampling >= 2 && c.rate == 44100) {
            EXPECT_EQ(chip().fir_n, 1387) << c.passband; // 90 % and 100 % both pass 19845 Hz
        }
        EXPECT_EQ(chip().ext_in, (c.model == 17 || c.model == 19) ? -32768.0f * 48.0f : 0.0f) << c.model;
    }
    // The fallback is the 6581R4AR whole.
    EXPECT_FLOAT_EQ(chip().filter.base_resistance, 1141069.9f);
    EXPECT_FLOAT_EQ(chip().filter.offset, 2.7601677e8f);
    EXPECT_FLOAT_EQ(chip().filter.minimum_resistance, 16402.867f);
    sid_model = 18;
    int result = 0;
    init(44100, &result);
    EXPECT_FLOAT_EQ(chip().filter.slope, 5.7f);
    EXPECT_FLOAT_EQ(chip().filter.intercept, 20.0f);
}

TEST_F(SidraFP, InitRefusals)
{
    sid_sampling = 2;
    int result = 1;
    std::string log = init(8000, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("Sidra-FP: unable to set sampling mode; try increasing sampling frequency to 44.1-48 kHz "
                       "and keep passband around 80-90 %."),
              std::string::npos)
        << log;
    result = 1;
    init(0, &result);
    EXPECT_EQ(result, 0);
}

TEST_F(SidraFP, StateHooksRoundTrip)
{
    int result = 0;
    init(44100, &result);
    const BYTE writes[][2] = {{0, 0x12}, {1, 0x34}, {2, 0x56}, {3, 0x07}, {4, 0x41}, {5, 0x9A}, {6, 0xBC},
                              {11, 0x15}, {18, 0x16}, {21, 0x05}, {22, 0xAB}, {23, 0xF3}, {24, 0x9F}};
    for (auto &w : writes) {
        sidrafp_hooks.store(psid, w[0], w[1]);
    }
    sid_engine_state_t a;
    std::memset(&a, 0, sizeof a);
    sidrafp_hooks.state_read(psid, &a);
    for (auto &w : writes) {
        EXPECT_EQ(a.registers[w[0]], w[1]) << (int)w[0];
    }
    EXPECT_EQ(a.bus_value, 0x9F);
    // No cycle runs between the stores and this read, so the last written byte still has its whole
    // life of 34000 cycles ahead.
    EXPECT_EQ(a.bus_value_time, 34000);
    EXPECT_EQ(a.rate_period[0], 9);
    EXPECT_EQ(a.shift_register[0], 0x7FFFF8u);

    BYTE zero[32] = {0};
    sound_t *other = sidrafp_hooks.open(zero);
    // The state goes from the first engine through a into one that was opened but not initialised,
    // and is read back into b, so the comparison covers both directions.
    sidrafp_hooks.state_write(other, &a);
    sid_engine_state_t b;
    std::memset(&b, 0, sizeof b);
    sidrafp_hooks.state_read(other, &b);
    sidrafp_hooks.close(other);
    EXPECT_EQ(std::memcmp(a.registers, b.registers, 27), 0);
    EXPECT_EQ(b.bus_value, a.bus_value);
    EXPECT_EQ(b.bus_value_time, a.bus_value_time);
}

} // namespace
