// Envelope of the cycle-exact engine: attack timing for every rate, the exponential decay, the
// rate counter's wrap-around, the freeze at zero and its wrap cases, in both clockings.

#include <gtest/gtest.h>

#include <algorithm>

#include "sound/sidra/sidra_envelope.h"

namespace {

using Sidra::EnvelopeGenerator;

struct Clocking {
    const char *name;
    void (*run)(EnvelopeGenerator &, int);
};

const Clocking clockings[] = {
    {"one-cycle", [](EnvelopeGenerator &e, int n) { for (int i = 0; i < n; i++) e.clock(); }},
    {"many-cycle", [](EnvelopeGenerator &e, int n) { e.clock(n); }},
};

// Cycles until the level first equals `level`, clocked one cycle (or a one-cycle run) at a time.
long cycles_until(EnvelopeGenerator &e, const Clocking &c, int level, long limit)
{
    for (long n = 1; n <= limit; n++) {
        c.run(e, 1);
        if (e.env_counter == level) {
            return n;
        }
    }
    return -1;
}

TEST(SidraEnvelope, AttackReaches255AfterItsPeriods)
{
    for (const Clocking &c : clockings) {
        for (unsigned rate = 0; rate < 16; rate++) {
            SCOPED_TRACE(testing::Message() << c.name << " rate " << rate);
            const int period = EnvelopeGenerator::rate_counter_period[rate];
            EnvelopeGenerator e;
            e.writeATTACK_DECAY(rate << 4);
            e.writeCONTROL_REG(1);
            c.run(e, 255 * period - 1);
            EXPECT_EQ(e.env_counter, 254);
            c.run(e, 1);
            EXPECT_EQ(e.env_counter, 255);
            EXPECT_EQ(e.env_state, EnvelopeGenerator::DECAY_SUSTAIN);
        }
    }
}

TEST(SidraEnvelope, DecayFollowsTheExponentialPeriods)
{
    // Sustain 0, decay rate 0 (9 cycles): the levels where the divider changes, and the rate
    // periods it takes to reach them from 0xFF.
    // A level reached while the divider exceeds 1 comes one cycle after its step in one-cycle
    // clocking; the steps themselves keep their grid.
    const struct {
        int level, periods, delayed;
    } marks[] = {
        {0x5D, 162, 0}, {0x36, 162 + 39 * 2, 1}, {0x1A, 240 + 28 * 4, 1},
        {0x0E, 352 + 12 * 8, 1}, {0x06, 448 + 8 * 16, 1}, {0x00, 576 + 6 * 30, 1},
    };
    const int period = EnvelopeGenerator::rate_counter_period[0];
    for (const Clocking &c : clockings) {
        SCOPED_TRACE(c.name);
        const bool one_cycle = c.run == clockings[0].run;
        EnvelopeGenerator e;
        e.writeCONTROL_REG(1);
        c.run(e, 255 * period);
        ASSERT_EQ(e.env_counter, 0xFF);
        long elapsed = 0;
        for (const auto &m : marks) {
            const long want = (long)m.periods * period + (one_cycle ? m.delayed : 0);
            const long got = cycles_until(e, c, m.level, 100000);
            ASSERT_GT(got, 0) << "level " << m.level;
            elapsed += got;
            EXPECT_EQ(elapsed, want) << "level " << std::hex << m.level;
        }
        EXPECT_TRUE(e.frozen_at_zero);
        c.run(e, 10000);
        EXPECT_EQ(e.env_counter, 0);
    }
}

TEST(SidraEnvelope, LoweredPeriodWaitsForTheCounterToWrap)
{
    for (const Clocking &c : clockings) {
        SCOPED_TRACE(c.name);
        EnvelopeGenerator e;
        e.writeATTACK_DECAY(0xF0);  // attack 31251 cycles
        e.writeCONTROL_REG(1);
        c.run(e, 1000);
        ASSERT_EQ(e.rate_counter, 1000);
        e.writeATTACK_DECAY(0x00);  // 9 cycles, far below the count
        const long want = 0x7FFF + 9 - 1000;
        c.run(e, want - 1);
        EXPECT_EQ(e.env_counter, 0);
        c.run(e, 1);
        EXPECT_EQ(e.env_counter, 1);
    }
}

TEST(SidraEnvelope, WrapAndFreezeCases)
{
    for (const Clocking &c : clockings) {
        SCOPED_TRACE(c.name);

        // Gate-on at 0xFF: the attack wraps to 0 and freezes until the next gate-off and gate-on.
        EnvelopeGenerator top;
        top.writeCONTROL_REG(1);
        c.run(top, 255 * 9);
        top.writeSUSTAIN_RELEASE(0xF0);
        c.run(top, 100);
        ASSERT_EQ(top.env_counter, 0xFF);
        top.writeCONTROL_REG(0);
        top.writeCONTROL_REG(1);
        c.run(top, top.rate_period - top.rate_counter);
        EXPECT_EQ(top.env_counter, 0);
        EXPECT_TRUE(top.frozen_at_zero);
        c.run(top, 1000);
        EXPECT_EQ(top.env_counter, 0);
        top.writeCONTROL_REG(0);
        top.writeCONTROL_REG(1);
        c.run(top, 9);
        EXPECT_EQ(top.env_counter, 1);

        // Release from 0 before any step (not frozen): wraps to 0xFF and counts down.
        EnvelopeGenerator low;
        low.writeCONTROL_REG(1);
        low.writeCONTROL_REG(0);
        c.run(low, 9);
        EXPECT_EQ(low.env_counter, 0xFF);
        c.run(low, 9);
        EXPECT_EQ(low.env_counter, 0xFE);

        // Raising sustain above the level does not raise it: the decay goes on to 0.
        EnvelopeGenerator sus;
        sus.writeSUSTAIN_RELEASE(0x80);
        sus.writeCONTROL_REG(1);
        c.run(sus, 255 * 9);
        c.run(sus, 200000);
        ASSERT_EQ(sus.env_counter, 0x88);
        sus.writeSUSTAIN_RELEASE(0x70);
        c.run(sus, 200000);
        ASSERT_EQ(sus.env_counter, 0x77);
        sus.writeSUSTAIN_RELEASE(0xF0);
        c.run(sus, 400000);
        EXPECT_EQ(sus.env_counter, 0);
        EXPECT_TRUE(sus.frozen_at_zero);
    }
}

TEST(SidraEnvelope, DecrementDelayOnlyWhereTheDividerExceedsOne)
{
    // Release at level 0x5D (divider 2): the step sets the delay, the next cycle decrements.
    EnvelopeGenerator e;
    e.writeCONTROL_REG(1);
    e.clock(255 * 9);
    e.writeCONTROL_REG(0);
    e.env_counter = 0x5D;
    e.exp_period = 2;
    e.exp_counter = 1;
    e.rate_counter = 0;
    for (int i = 0; i < 9; i++) {
        e.clock();
    }
    EXPECT_EQ(e.env_counter, 0x5D);
    EXPECT_EQ(e.decrement_delay, 1);
    e.clock();
    EXPECT_EQ(e.env_counter, 0x5C);
    EXPECT_EQ(e.decrement_delay, 0);

    // A delayed decrement from 0 (only a crafted state has one) wraps as the chip's counter does.
    EnvelopeGenerator w;
    w.decrement_delay = 1;
    w.clock();
    EXPECT_EQ(w.env_counter, 0xFF);
}

TEST(SidraEnvelope, ManyCycleClockingRestartsAtSustain)
{
    EnvelopeGenerator e;
    e.writeSUSTAIN_RELEASE(0xF0);
    e.writeCONTROL_REG(1);
    e.clock(255 * 9);
    ASSERT_EQ(e.env_counter, 0xFF);
    e.clock(9 + 4);  // reaches the step at sustain: the rest of the run is dropped
    EXPECT_EQ(e.rate_counter, 0);
    e.clock(5);
    EXPECT_EQ(e.rate_counter, 5);
    EXPECT_EQ(e.env_counter, 0xFF);
}

// Frozen at zero, a many-cycle run only turns the rate counter and the divider over: the same
// counts as the counting loop, from counters below and above the period, for short and long runs.
TEST(SidraEnvelope, FrozenRunsCountAsTheLoopDoes)
{
    for (int32_t period : {9, 32, 31251}) {
        for (int32_t exp_period : {1, 2, 30}) {
            for (int32_t counter : {0, 5, period - 1, period + 3, 0x7FFE}) {
                for (int delta : {1, 9, 22, 100, 70000}) {
                    EnvelopeGenerator e;
                    e.frozen_at_zero = true;
                    e.env_state = EnvelopeGenerator::RELEASE;
                    e.env_counter = 0;
                    e.rate_period = period;
                    e.rate_counter = counter;
                    e.exp_period = exp_period;
                    e.exp_counter = exp_period - 1;
                    int32_t rc = counter, ec = exp_period - 1;
                    int32_t step = period - rc;
                    if (step <= 0) {
                        step += 0x7FFF;
                    }
                    for (int left = delta; left != 0;) {
                        if (left < step) {
                            rc += left;
                            if (rc & 0x8000) {
                                rc = (rc + 1) & 0x7FFF;
                            }
                            break;
                        }
                        rc = 0;
                        left -= step;
                        if (++ec == exp_period) {
                            ec = 0;
                        }
                        step = period;
                    }
                    e.clock(delta);
                    EXPECT_EQ(e.rate_counter, rc) << period << " " << exp_period << " " << counter << " " << delta;
                    EXPECT_EQ(e.exp_counter, ec) << period << " " << exp_period << " " << counter << " " << delta;
                    EXPECT_EQ(e.env_counter, 0);
                }
            }
        }
    }
}

// A stretch of cycles records each cycle's DAC level as the one-cycle step makes it and leaves the
// same counters, through attack, decay, resting at sustain, release, the freeze at zero and
// the late decrement, over stretches of 1 to 64 cycles.
TEST(SidraEnvelope, StretchesMatchOneCycleClocking)
{
    struct phase_t {
        unsigned ad, sr, control;
        int cycles;
    };
    static const phase_t phases[] = {
        {0x00, 0xF0, 1, 5000},    {0x09, 0xA3, 1, 400000}, {0x09, 0xA3, 0, 300000}, {0x21, 0x5A, 1, 200000},
        {0x21, 0x55, 1, 100000},  {0x21, 0x24, 0, 300000}, {0x00, 0x00, 1, 20000},  {0x02, 0x01, 0, 50000},
        {0x40, 0x80, 1, 70000},   {0x40, 0x80, 0, 7000},   {0x40, 0x86, 1, 90000},  {0x00, 0x30, 1, 60000},
        {0x00, 0x10, 1, 60000},   {0x00, 0x10, 0, 60000},
    };
    for (int model = 0; model < 2; model++) {
        EnvelopeGenerator one, stretch;
        one.set_chip_model((Sidra::chip_model)model);
        stretch.set_chip_model((Sidra::chip_model)model);
        uint32_t seed = 5;
        for (const phase_t &ph : phases) {
            for (EnvelopeGenerator *e : {&one, &stretch}) {
                e->writeATTACK_DECAY(ph.ad);
                e->writeSUSTAIN_RELEASE(ph.sr);
                e->writeCONTROL_REG(ph.control);
            }
            for (int done = 0; done < ph.cycles;) {
                seed = seed * 1103515245u + 12345u;
                const int m = std::min(ph.cycles - done, 1 + (int)((seed >> 16) % 64));
                int32_t got[64];
                stretch.clock_levels(got, m);
                for (int c = 0; c < m; c++) {
                    one.clock();
                    ASSERT_EQ(got[c], one.output()) << "ad " << ph.ad << " sr " << ph.sr << " cycle " << done + c;
                }
                done += m;
            }
            EXPECT_EQ(stretch.env_counter, one.env_counter);
            EXPECT_EQ(stretch.rate_counter, one.rate_counter);
            EXPECT_EQ(stretch.exp_counter, one.exp_counter);
            EXPECT_EQ(stretch.exp_period, one.exp_period);
            EXPECT_EQ(stretch.env_state, one.env_state);
            EXPECT_EQ(stretch.frozen_at_zero, one.frozen_at_zero);
            EXPECT_EQ(stretch.decrement_delay, one.decrement_delay);
        }
    }
}

TEST(SidraEnvelope, ResetAndRegisters)
{
    EnvelopeGenerator e;
    e.set_chip_model(Sidra::MOS8580);
    e.writeATTACK_DECAY(0x5A);
    e.writeSUSTAIN_RELEASE(0xC3);
    e.writeCONTROL_REG(1);
    EXPECT_EQ(e.rate_period, EnvelopeGenerator::rate_counter_period[5]);
    e.clock(5000);
    e.reset();
    EXPECT_EQ(e.readENV(), 0u);
    EXPECT_EQ(e.env_state, EnvelopeGenerator::RELEASE);
    EXPECT_TRUE(e.frozen_at_zero);
    EXPECT_EQ(e.rate_period, 9);
    EXPECT_EQ(e.exp_period, 1);
    EXPECT_EQ(e.sid_model, Sidra::MOS8580);
    for (int s = 0; s < 16; s++) {
        EXPECT_EQ(EnvelopeGenerator::sustain_level[s], 0x11 * s);
    }
}

}  // namespace
