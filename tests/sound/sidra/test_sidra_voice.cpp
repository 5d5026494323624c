// Voice output range and silence, the board's external filter in both clockings, and POT.

#include <gtest/gtest.h>

#include "sound/sidra/sidra_voice.h"

namespace {

using Sidra::ExternalFilter;
using Sidra::Voice;

// The extremes are products of a wave level measured from the zero level and the envelope. For the
// 6581 the zero level is 0x380 = 896, so the floor is -896 * 255 = -228480 and the ceiling (4095 -
// 896) * 255 = 815745.
TEST(SidraVoice, OutputSpansTheModelRange)
{
    const struct {
        Sidra::chip_model model;
        int32_t low, high;
    } cases[] = {{Sidra::MOS6581, -228480, 815745}, {Sidra::MOS8580, -520192, 519684}};
    for (const auto &c : cases) {
        Voice v;
        v.set_chip_model(c.model);
        int32_t low = 0, high = 0;
        // The step of 4095 visits only wave 0 and 4095, and the step of 255 only envelope 0 and
        // 255, so each model is probed at its four corners. Starting both extremes at 0 loses
        // nothing, because an envelope of 0 gives 0.
        for (uint32_t w = 0; w < 4096; w += 4095) {
            for (int env = 0; env < 256; env += 255) {
                v.wave.wave_output = w;
                v.envelope.env_counter = (uint8_t)env;
                low = std::min(low, v.output());
                high = std::max(high, v.output());
            }
        }
        EXPECT_EQ(low, c.low) << "model " << c.model;
        EXPECT_EQ(high, c.high) << "model " << c.model;
    }
}

TEST(SidraVoice, SilentAtTheZeroLevelOrWithoutEnvelope)
{
    for (Sidra::chip_model model : {Sidra::MOS6581, Sidra::MOS8580}) {
        Voice v;
        v.set_chip_model(model);
        EXPECT_EQ(v.wave_zero_level, model == Sidra::MOS6581 ? 0x380 : 0x800);
        // The DAC level that equals the zero level, at full envelope.
        v.envelope.env_counter = 255;
        // Searches by converted level instead of by wave code, because the DAC need not map a code
        // to the same number.
        for (uint32_t w = 0; w < 4096; w++) {
            v.wave.wave_output = w;
            if (v.wave.output() == v.wave_zero_level) {
                EXPECT_EQ(v.output(), 0) << "wave " << w;
            }
        }
        v.envelope.env_counter = 0;
        // 4095 is 585 * 7, so the stride still covers both ends of the wave range.
        for (uint32_t w = 0; w < 4096; w += 7) {
            v.wave.wave_output = w;
            ASSERT_EQ(v.output(), 0) << "wave " << w;
        }
    }
    // The control write reaches both halves.
    Voice v;
    v.writeCONTROL_REG(0x21);
    EXPECT_EQ(v.wave.waveform, 2u);
    EXPECT_EQ(v.envelope.gate, 1u);
}

TEST(SidraExternalFilter, DcDecaysTowardZero)
{
    for (bool many : {false, true}) {
        ExternalFilter f;
        int peak = 0;
        // The high-pass time constant is about 2^20 / 10 cycles: run ten of them.
        for (int i = 0; i < (many ? 1250000 / 8 : 1250000); i++) {
            if (many) {
                f.clock(8, 10000);
            } else {
                f.clock(10000);
            }
            peak = std::max(peak, f.output());
        }
        EXPECT_GT(peak, 9000) << (many ? "many" : "one");
        // The decay does not end at exactly 0: a run of 8 moves the high-pass by (10 * difference)
        // >> 17, which is 0 once the difference is 13107 or less, leaving up to 13107 >> 11 = 6 at
        // the output.
        EXPECT_LT(std::abs(f.output()), 200) << (many ? "many" : "one");
    }
}

TEST(SidraExternalFilter, DisabledPassesTheInput)
{
    ExternalFilter f;
    f.enable_filter(false);
    for (int x : {-32768, -1, 0, 1, 12345, 32767}) {
        f.clock(x);
        EXPECT_EQ(f.output(), x);
        f.clock(37, x);
        EXPECT_EQ(f.output(), x);
    }
    // Enabling again starts from that state.
    f.enable_filter(true);
    // Repeats the last sample of the loop, so a low-pass that kept its state has no distance to
    // travel and must stay put.
    f.clock(32767);
    EXPECT_EQ(f.vlp, 32767 << 11);
}

TEST(SidraExternalFilter, OneCycleRunUsesTruncatedCoefficients)
{
    // For one cycle the factors 13 / 8 and 10 / 8 both truncate to 1. The first four rows keep the
    // low-pass less than 2^17 above the high-pass, so the high-pass must not move; with an
    // untruncated 10 / 8, the difference of 131071 would already move it by 1.
    const struct {
        int32_t vlp, vhp;
    } cases[] = {{0, 0}, {1 << 16, 0}, {(1 << 17) - 1, 0}, {123456, 100000}};
    for (const auto &c : cases) {
        ExternalFilter f;
        f.vlp = c.vlp;
        f.vhp = c.vhp;
        f.clock(1, 1000);
        EXPECT_EQ(f.vlp, c.vlp + (((1000 << 11) - c.vlp) >> 4)) << c.vlp;
        EXPECT_EQ(f.vhp, c.vhp) << c.vlp;
    }
    ExternalFilter big;
    big.vlp = 1 << 20;
    big.clock(1, 0);
    EXPECT_EQ(big.vhp, 8);  // a difference of 2^20 moves the high-pass by 2^20 >> 17
}

// Runs from states on both sides of settling (the low-pass 0 or 1 below its input, the high-pass
// up to 13107 below the low-pass) move exactly as the stepping in runs of 8 cycles does.
TEST(SidraExternalFilter, RunsNearSettlingMatchTheSteps)
{
    const int32_t x = 1000;
    // With runs of 8 the low-pass step is (13 * d1) >> 4: 0 for d1 = 1, 1 for d1 = 2, and -1 for
    // d1 = -1, since the shift rounds down. The high-pass step flips likewise between 13107
    // (131070 >> 17 = 0) and 13108 (131080 >> 17 = 1).
    for (int32_t d1 : {-1, 0, 1, 2, 40}) {
        for (int32_t d2 : {-1, 0, 13107, 13108, 70000}) {
            for (int delta : {1, 7, 8, 22}) {
                ExternalFilter f;
                f.vlp = (x << 11) - d1;
                f.vhp = f.vlp - d2;
                int32_t lp = f.vlp, hp = f.vhp;
                for (int left = delta; left > 0; left -= 8) {
                    const int dt = left < 8 ? left : 8;
                    const int32_t old = lp;
                    // The high-pass moves on the low-pass value from before this step; updating
                    // the low-pass first would feed it a newer value and change the result.
                    hp += (((10 * dt) >> 3) * (old - hp)) >> 17;
                    lp += (((13 * dt) >> 3) * ((x << 11) - lp)) >> 4;
                }
                f.clock(delta, x);
                EXPECT_EQ(f.vlp, lp) << d1 << " " << d2 << " " << delta;
                EXPECT_EQ(f.vhp, hp) << d1 << " " << d2 << " " << delta;
            }
        }
    }
}

TEST(SidraExternalFilter, OverdriveClamps)
{
    // The output is (vlp - vhp) >> 11, clamped to 16 bits. 0x3FFFFFF gives 32767 unclamped and
    // 0x4000000 would give 32768; on the other side -0x4000000 is exactly -32768 and one less
    // needs the clamp. The last row shows rounding toward minus infinity: -204801 >> 11 = -101.
    const struct {
        int32_t vlp, vhp, out;
    } cases[] = {
        {0x3FFFFFF, 0, 32767}, {0x4000000, 0, 32767}, {0x7FFFFFFF, 0, 32767},
        {-0x4000000, 0, -32768}, {-0x4000001, 0, -32768}, {0, 0x4000000, -32768},
        {2048 * 100, 0, 100}, {-2048 * 100 - 1, 0, -101},
    };
    for (const auto &c : cases) {
        ExternalFilter f;
        f.vlp = c.vlp;
        f.vhp = c.vhp;
        EXPECT_EQ(f.output(), c.out) << c.vlp << " " << c.vhp;
    }
}

TEST(SidraPotentiometer, Reads255)
{
    Sidra::Potentiometer pot;
    EXPECT_EQ(pot.readPOT(), 255u);
}

}  // namespace
