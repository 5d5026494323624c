// Timer unit against an independent cycle-by-cycle model written from the bit rules (no table).
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/chips/ciatimer.h"

namespace {

// Derives each next state bit from the current word alone, so the bits move like a pipeline: with
// CT_RUN and CT_PHI2 set, CT_PIPE appears one cycle later and CT_COUNT two. Bits that are not
// carried over, such as CT_STEP, CT_FORCE and CT_UNDERFLOW, last one cycle. The counter plays no
// part here; Ref::step() adds what depends on it.
WORD ref_next(WORD s)
{
    auto has = [s](unsigned bit) { return (s & bit) != 0; };
    WORD n = 0;
    n |= has(CT_RUN) ? CT_RUN : 0;
    n |= has(CT_RUN) && has(CT_PHI2) ? CT_PIPE : 0;
    n |= has(CT_ONESHOT) ? CT_ONESHOT : 0;
    n |= has(CT_PHI2) ? CT_PHI2 : 0;
    // CT_STEP skips the CT_PIPE stage, so a pulse enables counting in the very next cycle, and
    // only while CT_RUN is set.
    n |= has(CT_PIPE) || (has(CT_RUN) && has(CT_STEP)) ? CT_COUNT : 0;
    n |= has(CT_FORCE) ? CT_FORCE2 : 0;
    n |= has(CT_ONESHOT) ? CT_ONESHOT1 : 0;
    n |= has(CT_FORCE2) ? CT_LOAD : 0;
    n |= has(CT_COUNT) ? CT_COUNTED : 0;
    n |= has(CT_ONESHOT1) ? CT_ONESHOT2 : 0;
    return n;
}

// Reference timer that moves one cycle per step() call. The tests apply the same writes to it and
// to the real timer, then compare state, counter and underflows.
struct Ref {
    WORD state = 0;
    WORD counter = 0xFFFF;
    WORD latch = 0xFFFF;
    CLOCK clk = 0;

    // One cycle; true when the timer underflowed in it.
    bool step()
    {
        // Tests the old state, before ref_next(), so the decrement comes one cycle after CT_COUNT
        // appears. Started at S with latch 3, CT_COUNT is set at S+2 and the counter first reads 2
        // at S+3.
        if (counter != 0 && (state & CT_COUNT)) {
            counter--;
        }
        WORD s = ref_next(state);
        clk++;
        bool underflow = false;
        // Uses the new state: a counter at zero underflows only if counting goes on. Under
        // continuous counting the zero is replaced by the latch within the same cycle, so latch 3
        // reads 3, 2, 1, 3, 3. With pulses the counter can rest at zero until the next one.
        if (counter == 0 && (s & CT_COUNT)) {
            s |= CT_UNDERFLOW | CT_LOAD;
            underflow = true;
        }
        // Serves both underflow and forced load. Clearing CT_COUNT holds the reloaded value for
        // one extra cycle, which makes the period latch + 1. It also keeps CT_COUNT from standing
        // beside a zero counter when the latch is 0.
        if (s & CT_LOAD) {
            counter = latch;
            s &= (WORD)~CT_COUNT;
        }
        // Looks at the delayed one-shot bits, not CT_ONESHOT itself, so clearing one-shot mode in
        // the cycle just before an underflow still stops the timer. CT_PIPE must go too, or it
        // would set CT_COUNT once more after the stop.
        if ((s & CT_UNDERFLOW) && (s & (CT_ONESHOT1 | CT_ONESHOT2))) {
            s &= (WORD)~(CT_RUN | CT_PIPE);
        }
        state = s;
        return underflow;
    }
    // Replaces the four control-driven bits and keeps the pipeline bits already in flight. Bit
    // 0x20 is inverted: writing 0x01 gives 0x21, which counts cycles, while writing 0x21 gives
    // 0x01, which counts pulses only.
    void set_ctrl(BYTE b) { state = (WORD)(((b & 0x39) ^ 0x20) | (state & 0xFFC6)); }
    void latch_lo(BYTE b)
    {
        latch = (WORD)((latch & 0xFF00) | b);
        if (state & CT_LOAD) {
            counter = (WORD)((counter & 0xFF00) | b);
        }
    }
    void latch_hi(BYTE b)
    {
        latch = (WORD)((latch & 0xFF) | (b << 8));
        if (!(state & CT_RUN) || (state & CT_LOAD)) {
            counter = latch;
        }
    }
};

cia_timer_t fresh_timer(CLOCK clk)
{
    cia_timer_t t{};
    ciat_init(&t, "T", clk, nullptr);
    ciat_reset(&t, clk);
    return t;
}

// Stopped timer with latch and counter set through the latch registers.
cia_timer_t loaded_timer(CLOCK clk, WORD value)
{
    cia_timer_t t = fresh_timer(clk);
    // The low byte must go first: on a stopped timer the high byte write copies the whole latch to
    // the counter, while a low byte write alone leaves the counter as it was.
    cia_timer_set_latch_lo(&t, (BYTE)value);
    cia_timer_set_latch_hi(&t, (BYTE)(value >> 8));
    return t;
}

constexpr CLOCK S = 1000;

TEST(CiaTimer, WorkedTableContinuous)
{
    struct Row {
        CLOCK at;
        WORD state;
        WORD counter;
        CLOCK underflows;
    };
    const Row rows[] = {
        {S + 0, 0x0021, 3, 0}, {S + 1, 0x0023, 3, 0}, {S + 2, 0x0063, 3, 0}, {S + 3, 0x0863, 2, 0},
        {S + 4, 0x0863, 1, 0}, {S + 5, 0x0E23, 3, 1}, {S + 6, 0x0063, 3, 0}, {S + 7, 0x0863, 2, 0},
        {S + 8, 0x0863, 1, 0}, {S + 9, 0x0E23, 3, 1},
    };
    cia_timer_t t = loaded_timer(S - 10, 3);
    // Brings the timer to S first, so that the control write takes effect at S and the row offsets
    // count from it.
    cia_timer_update(&t, S);
    cia_timer_set_ctrl(&t, 0x01);
    EXPECT_EQ(t.alarm_clk, S + 5);
    for (const Row &r : rows) {
        SCOPED_TRACE(r.at - S);
        // The return value covers only the cycles since the previous update, so the underflow
        // column is per row, not a running total.
        EXPECT_EQ(cia_timer_update(&t, r.at), r.underflows);
        EXPECT_EQ(t.state, r.state);
        EXPECT_EQ(t.counter, r.counter);
    }

    // The same stretch in one jump.
    cia_timer_t j = loaded_timer(S - 10, 3);
    cia_timer_update(&j, S);
    cia_timer_set_ctrl(&j, 0x01);
    // The jump crosses the underflows at S+5 and S+9.
    EXPECT_EQ(cia_timer_update(&j, S + 9), 2u);
    EXPECT_EQ(j.state, 0x0E23);
    EXPECT_EQ(j.counter, 3);
}

TEST(CiaTimer, OneShotStopsAtItsUnderflow)
{
    cia_timer_t t = loaded_timer(S, 3);
    cia_timer_set_ctrl(&t, 0x09);
    EXPECT_EQ(cia_timer_update(&t, S + 4), 0u);
    EXPECT_TRUE(ciat_is_running(&t));
    EXPECT_EQ(cia_timer_update(&t, S + 5), 1u);
    EXPECT_EQ(t.state, 0x1F28);
    EXPECT_EQ(t.counter, 3);
    EXPECT_FALSE(ciat_is_running(&t));
    // The alarm clock still holds the underflow just passed; cia_timer_set_alarm() recomputes it,
    // and a stopped timer has none to come.
    EXPECT_EQ(t.alarm_clk, S + 5);
    cia_timer_set_alarm(&t);
    EXPECT_EQ(t.alarm_clk, CLOCK_MAX);
    EXPECT_EQ(cia_timer_update(&t, S + 100000), 0u);
    EXPECT_EQ(t.counter, 3);
}

TEST(CiaTimer, ForceLoadTakesTheLatchTwoCyclesLater)
{
    cia_timer_t t = fresh_timer(S);
    cia_timer_set_latch_hi(&t, 0x00);  // stopped: counter = latch = 0x00FF
    cia_timer_set_latch_lo(&t, 0x05);  // latch 5, counter stays
    ASSERT_EQ(t.counter, 0x00FF);
    cia_timer_set_ctrl(&t, 0x11);
    // The force bit needs two cycles to become CT_LOAD, so 5 appears at S+2. The load clears
    // CT_COUNT, which holds 5 through S+3 before counting goes on.
    const WORD expect[] = {0x00FF, 0x00FF, 5, 5, 4, 3};
    for (CLOCK k = 0; k < 6; k++) {
        cia_timer_update(&t, S + k);
        EXPECT_EQ(t.counter, expect[k]) << "at S+" << k;
    }
}

TEST(CiaTimer, PeriodIsLatchPlusOne)
{
    for (WORD latch : {0, 1, 2, 7, 0x1234}) {
        SCOPED_TRACE(latch);
        cia_timer_t t = loaded_timer(S, latch);
        cia_timer_set_ctrl(&t, 0x01);
        CLOCK first = t.alarm_clk;
        // Two cycles of pipeline delay, then one per count: latch 3 would underflow at S+5, and
        // latch 0 at S+2.
        EXPECT_EQ(first, S + latch + 2);
        // Underflow clocks one by one through the alarm clock.
        for (int i = 0; i < 5; i++) {
            cia_timer_update(&t, first + i * (latch + 1));
            cia_timer_set_alarm(&t);
            EXPECT_EQ(t.alarm_clk, first + (i + 1) * (CLOCK)(latch + 1));
        }
        cia_timer_t j = loaded_timer(S, latch);
        cia_timer_set_ctrl(&j, 0x01);
        // The underflow at first plus 1000 full periods gives 1001.
        EXPECT_EQ(cia_timer_update(&j, first + 1000 * (latch + 1)), 1001u);
    }
}

TEST(CiaTimer, LatchWrites)
{
    // High byte: loads a stopped counter, not a running one.
    cia_timer_t t = loaded_timer(S, 100);
    cia_timer_set_ctrl(&t, 0x01);
    cia_timer_update(&t, S + 10);
    WORD running = t.counter;
    cia_timer_set_latch_hi(&t, 0x20);
    EXPECT_EQ(t.counter, running);
    // 100 is 0x64, so the new high byte makes 0x2064. The running counter would take it only at
    // its next reload.
    EXPECT_EQ(t.latch, 0x2064);
    cia_timer_set_ctrl(&t, 0x00);
    cia_timer_update(&t, S + 20);
    cia_timer_set_latch_hi(&t, 0x30);
    EXPECT_EQ(t.counter, 0x3064);

    // Low byte in the reload cycle reaches the counter too.
    cia_timer_t r = loaded_timer(S, 3);
    cia_timer_set_ctrl(&r, 0x01);
    cia_timer_update(&r, S + 5);
    ASSERT_TRUE(r.state & CT_LOAD);
    cia_timer_set_latch_lo(&r, 7);
    EXPECT_EQ(r.counter, 7);
    // The reload cycle starts a full period with the new value, 7 + 1 = 8 cycles.
    EXPECT_EQ(r.alarm_clk, S + 5 + 8);
    cia_timer_update(&r, S + 6);
    cia_timer_set_latch_lo(&r, 9);
    // CT_LOAD has gone by S+6, so 9 reaches the latch only.
    EXPECT_EQ(r.counter, 7);
}

TEST(CiaTimer, CountsStepPulses)
{
    // Counting steps only (PHI2 clear): latch N underflows at every (N+1)-th pulse.
    for (WORD latch : {0, 1, 4}) {
        SCOPED_TRACE(latch);
        cia_timer_t t = loaded_timer(S, latch);
        cia_timer_set_ctrl(&t, 0x21);
        // Without CT_PHI2 nothing counts until a pulse arrives, so no underflow can be predicted.
        EXPECT_EQ(t.alarm_clk, CLOCK_MAX);
        CLOCK underflows = 0;
        CLOCK clk = S;
        for (int pulse = 0; pulse < 20; pulse++) {
            underflows += cia_timer_update(&t, clk);
            ciat_add_step(&t);
            // Three cycles let a pulse pass fully: CT_COUNT is set in the first and the counter
            // drops in the second.
            clk += 3;
        }
        // Collects the effect of the last pulse, which the loop added after its final update.
        underflows += cia_timer_update(&t, clk);
        EXPECT_EQ(underflows, 20u / (latch + 1));
    }
}

TEST(CiaTimer, StateWordCheck)
{
    EXPECT_TRUE(ciat_state_valid(0, 0));
    EXPECT_TRUE(ciat_state_valid(0x0863, 5));
    EXPECT_TRUE(ciat_state_valid(0x0E23, 3));
    EXPECT_TRUE(ciat_state_valid(0x1F28, 3));
    EXPECT_FALSE(ciat_state_valid(0x2000, 1));   // no transition sets it
    EXPECT_FALSE(ciat_state_valid(0xFFFF, 1));   // would index past the table
    EXPECT_FALSE(ciat_state_valid(0x0863, 0));   // counting with a zero counter
    EXPECT_FALSE(ciat_state_valid(0x0C63, 5));   // underflow without reload
}

// Random starts and long gaps: the closed-form jumps and the next-underflow clock must match
// stepping cycle by cycle.
TEST(CiaTimer, JumpsAgreeWithStepping)
{
    std::mt19937 rng(12);
    // The range is 0 to n - 1, so n must be at least 1.
    auto below = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng); };
    // Spreads gaps evenly over orders of magnitude, so short jumps are as well covered as long
    // ones. The result is at least 1.
    auto log_uniform = [&](double max) {
        return (CLOCK)std::exp(std::uniform_real_distribution<double>(0.0, std::log(max))(rng));
    };
    const WORD small_latches[] = {0, 1, 2, 3};
    const BYTE pulse_ctrl_bits[] = {0x00, 0x20};

    for (int n = 0; n < 10000; n++) {
        SCOPED_TRACE(n);
        CLOCK start = 100 + below(1000000);
        // A quarter of the runs use latches 0 to 3, where reloads crowd the pipeline and uniform
        // 16-bit values would hardly ever land.
        WORD latch = below(4) == 0 ? small_latches[below(4)] : (WORD)below(0x10000);
        WORD counter = below(2) ? latch : (WORD)below(0x10000);

        cia_timer_t t = fresh_timer(start);
        Ref r;
        r.clk = start;
        // Stopped: the high byte write loads the counter from the latch.
        cia_timer_set_latch_lo(&t, (BYTE)latch);
        cia_timer_set_latch_hi(&t, (BYTE)(latch >> 8));
        r.latch_lo((BYTE)latch);
        r.latch_hi((BYTE)(latch >> 8));
        if (!ciat_is_running(&t) && below(2)) {
            t.counter = r.counter = counter;  // as a stop earlier would have left it
        }

        // One or two control writes a few cycles apart hit the pipeline in every phase; timers
        // counting pulses get a pulse now and then.
        int writes = 1 + (int)below(2);
        for (int w = 0; w < writes; w++) {
            BYTE ctrl = (BYTE)(below(0x40) | pulse_ctrl_bits[below(4) == 0]);
            cia_timer_set_ctrl(&t, ctrl);
            r.set_ctrl(ctrl);
            if ((t.state & CT_RUN) && below(4) == 0) {
                ciat_add_step(&t);
                r.state |= CT_STEP;
            }
            // A pause of 0 to 5 cycles may leave the pipeline half filled, or put the second write
            // in the same cycle as the first.
            CLOCK pause = below(6);
            cia_timer_update(&t, t.clk + pause);
            for (CLOCK k = 0; k < pause; k++) {
                r.step();
            }
            ASSERT_EQ(t.state, r.state);
            ASSERT_EQ(t.counter, r.counter);
        }

        // Taken before the jumps, so it can be checked against the first underflow the reference
        // finds afterwards.
        CLOCK predicted = cia_timer_alarm_clk(&t);
        CLOCK gap = below(20) == 0 ? log_uniform(1e7) : log_uniform(1e5);
        CLOCK target = t.clk + gap;
        CLOCK first_underflow = CLOCK_MAX;
        CLOCK ref_underflows = 0;

        // Up to three jumps on the way to the target.
        CLOCK got_underflows = 0;
        int legs = 1 + (int)below(3);
        for (int leg = 1; leg <= legs; leg++) {
            // Earlier legs stop anywhere up to the target, possibly without moving; the last lands
            // on it exactly. Splitting the gap must not change the state or the underflow total.
            CLOCK to = leg == legs ? target : t.clk + below(target - t.clk + 1);
            got_underflows += cia_timer_update(&t, to);
            while (r.clk < to) {
                if (r.step()) {
                    if (first_underflow == CLOCK_MAX) {
                        first_underflow = r.clk;
                    }
                    ref_underflows++;
                }
            }
            ASSERT_EQ(t.clk, r.clk);
            ASSERT_EQ(t.state, r.state);
            ASSERT_EQ(t.counter, r.counter);
            ASSERT_EQ(got_underflows, ref_underflows);
        }

        if (first_underflow != CLOCK_MAX) {
            ASSERT_EQ(predicted, first_underflow);
        } else if (predicted != CLOCK_MAX) {
            // The predicted clock lies beyond the target, so the reference runs on to its next
            // underflow to confirm it. The longest period is 0xFFFF + 1 = 0x10000 cycles; the
            // extra 0x10 leaves room for pipeline delays.
            ASSERT_GT(predicted, target);
            ASSERT_LE(predicted - target, 0x10010u);
            while (!r.step()) {
            }
            ASSERT_EQ(predicted, r.clk);
        } else if (below(8) == 0) {
            // No underflow predicted: none within the longest possible period.
            for (int k = 0; k < 0x10010; k++) {
                ASSERT_FALSE(r.step());
            }
        }
    }
}

}  // namespace
