// CIA core driven by a fake owner that records what the chip hands out, with clocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <unistd.h>

#include "core/alarm.h"
#include "core/chips/ciacore.h"
#include "core/chips/ciatimer.h"
#include "core/clkguard.h"
#include "core/interrupt.h"
#include "core/snapshot.h"
#include "frame/lib.h"
#include "support/test_files.h"

static_assert(std::is_trivially_copyable_v<cia_context_t>);
static_assert(std::is_trivially_copyable_v<cia_timer_t>);

namespace {

struct IntCall {
    int value;
    CLOCK clk;
};

struct PortCall {
    CLOCK clk;
    BYTE value;
};

class FakeOwner {
public:
    CLOCK clk;
    int rmw = 0;
    alarm_context_t *alarms;
    interrupt_cpu_status_t *ints;
    clk_guard_t *guard;
    cia_context_t *cia;

    BYTE pa_in = 0xFF;
    BYTE pb_in = 0xFF;
    std::vector<IntCall> int_calls;
    std::vector<PortCall> pa_stores, pb_stores, pc_pulses;
    std::vector<BYTE> sdr_out;
    int line = 0;

    explicit FakeOwner(int model, CLOCK start = 1000, CLOCK tod_cycles = 100) : clk(start)
    {
        alarms = alarm_context_new("TestCPU");
        ints = interrupt_cpu_status_new();
        interrupt_cpu_status_init(ints, &opcode_info);
        guard = clk_guard_new(&clk, 0xFFF00000);
        clk_guard_add_callback(guard, warp, this);  // registered first, runs last, as the CPU's own

        cia = static_cast<cia_context_t *>(lib_calloc(1, sizeof(cia_context_t)));
        ciacore_setup_context(cia);
        cia->name = lib_stralloc("CIA1");
        cia->clk_ptr = &clk;
        cia->rmw_flag_ptr = &rmw;
        cia->tod_tick_cycles = tod_cycles;
        cia->model = model;
        cia->int_line = IK_IRQ;
        cia->owner_context = this;
        cia->set_int = [](cia_context_t *c, int value, CLOCK at) {
            auto *o = self(c);
            o->int_calls.push_back({value, at});
            o->line = value;
        };
        cia->store_pa = [](cia_context_t *c, CLOCK at, BYTE v) { self(c)->pa_stores.push_back({at, v}); };
        cia->store_pb = [](cia_context_t *c, CLOCK at, BYTE v) { self(c)->pb_stores.push_back({at, v}); };
        cia->pulse_pc = [](cia_context_t *c, CLOCK at) { self(c)->pc_pulses.push_back({at, 0}); };
        cia->store_sdr = [](cia_context_t *c, BYTE b) { self(c)->sdr_out.push_back(b); };
        cia->read_pa = [](cia_context_t *c) { return self(c)->pa_in; };
        cia->read_pb = [](cia_context_t *c) { return self(c)->pb_in; };
        ciacore_init(cia, alarms, ints, guard);
        ciacore_reset(cia);
        int_calls.clear();
    }
    ~FakeOwner()
    {
        ciacore_shutdown(cia);
        clk_guard_destroy(guard);
        interrupt_cpu_status_destroy(ints);
        alarm_context_destroy(alarms);
    }
    FakeOwner(const FakeOwner &) = delete;
    FakeOwner &operator=(const FakeOwner &) = delete;

    static FakeOwner *self(cia_context_t *c) { return static_cast<FakeOwner *>(c->owner_context); }
    static void warp(CLOCK amount, void *data)
    {
        alarm_context_time_warp(static_cast<FakeOwner *>(data)->alarms, amount, -1);
    }

    // Runs every alarm due before clock `to` at its own clock (as instruction boundaries would),
    // then stands at `to`.
    void run_before(CLOCK to)
    {
        while (alarm_context_next_pending_clk(alarms) < to) {
            clk = alarm_context_next_pending_clk(alarms);
            alarm_context_run_due(alarms, &clk);
        }
        clk = to;
    }
    BYTE read(CLOCK at, WORD addr)
    {
        run_before(at);
        return ciacore_read(cia, addr);
    }
    BYTE peek(CLOCK at, WORD addr)
    {
        run_before(at);
        return ciacore_peek(cia, addr);
    }
    // A store acts one cycle before the CPU clock: this one lands at store clock `at`.
    void store(CLOCK at, WORD addr, BYTE v)
    {
        run_before(at);
        clk = at + 1;
        ciacore_store(cia, addr, v);
    }
    // Clocks at which the line was asserted.
    std::vector<CLOCK> asserts() const
    {
        std::vector<CLOCK> out;
        for (const IntCall &c : int_calls) {
            if (c.value) {
                out.push_back(c.clk);
            }
        }
        return out;
    }

private:
    unsigned int opcode_info = 0;
};

// Continuous timer with latch n, started at store clock `at`: underflows at at + n + 2, then
// every n + 1 cycles.
void start_timer(FakeOwner &o, CLOCK at, bool timer_b, WORD latch, BYTE ctrl = 0x01)
{
    WORD lo = timer_b ? CIA_TBL : CIA_TAL;
    o.store(at - 3, lo, (BYTE)latch);
    o.store(at - 2, lo + 1, (BYTE)(latch >> 8));
    o.store(at, timer_b ? CIA_CRB : CIA_CRA, ctrl);
}

constexpr CLOCK S = 2000;

struct ModelCase {
    int model;
    const char *name;
};
const ModelCase models[] = {{CIA_MODEL_6526, "6526"}, {CIA_MODEL_6526A, "6526A"}};

TEST(CiaCore, InterruptTimingWithoutIcrRead)
{
    // The new chip asserts in the underflow cycle, the old one a cycle later.
    for (const ModelCase &m : models) {
        SCOPED_TRACE(m.name);
        FakeOwner o(m.model);
        o.store(S - 10, CIA_ICR, 0x81);
        start_timer(o, S, false, 5);
        CLOCK underflow = S + 7;
        o.run_before(underflow + 5);
        ASSERT_EQ(o.asserts().size(), 1u);
        EXPECT_EQ(o.asserts()[0], m.model == CIA_MODEL_6526A ? underflow : underflow + 1);
        EXPECT_EQ(o.read(underflow + 5, CIA_ICR), 0x81);
        EXPECT_EQ(o.line, 0);
    }
}

TEST(CiaCore, IcrReadInTheUnderflowCycle)
{
    for (const ModelCase &m : models) {
        SCOPED_TRACE(m.name);
        FakeOwner o(m.model);
        o.store(S - 10, CIA_ICR, 0x81);
        start_timer(o, S, false, 5);
        CLOCK underflow = S + 7;
        BYTE icr = o.read(underflow, CIA_ICR);
        o.run_before(underflow + 6);  // up to the next underflow
        if (m.model == CIA_MODEL_6526) {
            // Swallowed: flag without the interrupt bit, and no interrupt at all.
            EXPECT_EQ(icr, 0x01);
            EXPECT_TRUE(o.asserts().empty());
        } else {
            // Asserted in that cycle and released by the same read.
            EXPECT_EQ(icr, 0x81);
            ASSERT_EQ(o.asserts().size(), 1u);
            EXPECT_EQ(o.asserts()[0], underflow);
            EXPECT_EQ(o.int_calls.back().value, 0);
            EXPECT_EQ(o.int_calls.back().clk, underflow);
        }
        // The next period interrupts normally again.
        o.run_before(underflow + 6 + 2);
        EXPECT_FALSE(o.asserts().empty());
    }
}

TEST(CiaCore, TimerBUnderflowOneCycleAfterIcrRead)
{
    for (const ModelCase &m : models) {
        SCOPED_TRACE(m.name);
        FakeOwner o(m.model);
        o.store(S - 10, CIA_ICR, 0x82);
        start_timer(o, S, true, 5);
        CLOCK underflow = S + 7;
        EXPECT_EQ(o.read(underflow - 1, CIA_ICR), 0x00);
        o.run_before(underflow + 3);
        ASSERT_EQ(o.asserts().size(), 1u);
        EXPECT_EQ(o.asserts()[0], underflow + 1);
        // The old chip signals but loses the timer B flag.
        EXPECT_EQ(o.read(underflow + 3, CIA_ICR), m.model == CIA_MODEL_6526 ? 0x80 : 0x82);
    }
}

TEST(CiaCore, MaskWriteWithFlagAlreadySet)
{
    for (const ModelCase &m : models) {
        SCOPED_TRACE(m.name);
        FakeOwner o(m.model);
        start_timer(o, S, false, 5);
        o.run_before(S + 20);
        EXPECT_EQ(o.peek(S + 20, CIA_ICR), 0x01);  // flag set, masked off
        EXPECT_TRUE(o.asserts().empty());
        o.store(S + 30, CIA_ICR, 0x81);
        ASSERT_FALSE(o.asserts().empty());
        EXPECT_EQ(o.asserts()[0], m.model == CIA_MODEL_6526A ? S + 31 : S + 32);
    }
}

TEST(CiaCore, IcrPeekKeepsAndReadClears)
{
    FakeOwner o(CIA_MODEL_6526A);
    o.store(S - 10, CIA_ICR, 0x81);
    start_timer(o, S, false, 5);
    o.run_before(S + 10);
    EXPECT_EQ(o.line, IK_IRQ);
    EXPECT_EQ(o.peek(S + 10, CIA_ICR), 0x81);
    EXPECT_EQ(o.peek(S + 10, CIA_ICR), 0x81);
    EXPECT_EQ(o.line, IK_IRQ);
    EXPECT_EQ(o.read(S + 10, CIA_ICR), 0x81);
    EXPECT_EQ(o.line, 0);
    EXPECT_EQ(o.peek(S + 10, CIA_ICR), 0x00);
}

TEST(CiaCore, TimerBCountsTimerA)
{
    FakeOwner o(CIA_MODEL_6526A);
    // Timer A underflows every 10 cycles from S + 11; timer B with latch 2 underflows one cycle
    // after every third of them.
    o.store(S - 20, CIA_TBL, 2);
    o.store(S - 19, CIA_TBH, 0);
    o.store(S - 18, CIA_CRB, 0x41);
    start_timer(o, S, false, 9);
    CLOCK third = S + 11 + 20;
    o.read(third - 1, CIA_ICR);
    EXPECT_EQ(o.read(third, CIA_ICR) & CIA_IM_TB, 0);
    EXPECT_EQ(o.read(third + 1, CIA_ICR) & CIA_IM_TB, CIA_IM_TB);
    EXPECT_EQ(o.read(third + 30, CIA_ICR) & CIA_IM_TB, 0);
    EXPECT_EQ(o.read(third + 31, CIA_ICR) & CIA_IM_TB, CIA_IM_TB);

    // Latch 0 (force-loaded): an underflow one cycle after every timer A underflow.
    o.store(S + 200, CIA_TBL, 0);
    o.store(S + 202, CIA_CRB, 0x51);
    for (CLOCK k = 21; k < 25; k++) {
        CLOCK ta = S + 11 + 10 * k;
        o.read(ta - 1, CIA_ICR);
        EXPECT_EQ(o.read(ta, CIA_ICR), CIA_IM_TA);
        EXPECT_EQ(o.read(ta + 1, CIA_ICR), CIA_IM_TB);
    }
}

TEST(CiaCore, ReadModifyWriteStoresTwice)
{
    FakeOwner o(CIA_MODEL_6526A);
    o.store(S, CIA_DDRA, 0xFF);
    o.pa_stores.clear();
    o.pa_in = 0x0F;
    EXPECT_EQ(o.read(S + 10, CIA_PRA), 0x0F);
    o.rmw = 1;
    o.store(S + 12, CIA_PRA, 0xF0);
    EXPECT_EQ(o.rmw, 0);
    ASSERT_EQ(o.pa_stores.size(), 2u);
    EXPECT_EQ(o.pa_stores[0].value, 0x0F);
    EXPECT_EQ(o.pa_stores[0].clk, S + 12);  // one cycle before the CPU clock of the second
    EXPECT_EQ(o.pa_stores[1].value, 0xF0);
    EXPECT_EQ(o.pa_stores[1].clk, S + 13);
    EXPECT_EQ(o.clk, S + 13);

}

TEST(CiaCore, Pb6TimerOutput)
{
    FakeOwner o(CIA_MODEL_6526A);
    // Toggle mode: starting sets PB6, each underflow inverts it.
    start_timer(o, S, false, 5, 0x07);
    EXPECT_EQ(o.peek(S + 1, CIA_PRB) & 0x40, 0x40);
    EXPECT_EQ(o.peek(S + 6, CIA_PRB) & 0x40, 0x40);
    EXPECT_EQ(o.peek(S + 7, CIA_PRB) & 0x40, 0x00);
    EXPECT_EQ(o.peek(S + 13, CIA_PRB) & 0x40, 0x40);
    EXPECT_EQ(o.peek(S + 100007, CIA_PRB) & 0x40, 0x00);  // 16668 underflows later, odd again

    // Pulse mode: high only in the underflow cycle.
    FakeOwner p(CIA_MODEL_6526A);
    start_timer(p, S, false, 5, 0x03);
    EXPECT_EQ(p.peek(S + 6, CIA_PRB) & 0x40, 0x00);
    EXPECT_EQ(p.peek(S + 7, CIA_PRB) & 0x40, 0x40);
    EXPECT_EQ(p.peek(S + 8, CIA_PRB) & 0x40, 0x00);
    // Underflows alone never reach the owner as port stores.
    EXPECT_TRUE(p.pb_stores.empty());

    // Reads give a PC pulse, peeks do not.
    p.read(S + 20, CIA_PRB);
    p.peek(S + 21, CIA_PRB);
    ASSERT_EQ(p.pc_pulses.size(), 1u);
    EXPECT_EQ(p.pc_pulses[0].clk, S + 20);
}

struct Tod {
    BYTE hr, min, sec, ten;
};

void set_tod(FakeOwner &o, CLOCK at, Tod t)
{
    o.store(at, CIA_TOD_HR, t.hr);
    o.store(at + 1, CIA_TOD_MIN, t.min);
    o.store(at + 2, CIA_TOD_SEC, t.sec);
    o.store(at + 3, CIA_TOD_TEN, t.ten);
}

TEST(CiaCore, TodLatchAndHours)
{
    FakeOwner o(CIA_MODEL_6526A, 1000, 100);  // 60 Hz divider: a tenth every 600 cycles
    EXPECT_EQ(o.peek(S, CIA_TOD_HR), 0x01);
    set_tod(o, S, {0x11, 0x59, 0x59, 0x09});
    CLOCK t0 = S + 3;

    // Hours then tenths: frozen in between though tenths pass.
    EXPECT_EQ(o.read(t0 + 10, CIA_TOD_HR), 0x11);
    EXPECT_EQ(o.read(t0 + 2000, CIA_TOD_MIN), 0x59);
    EXPECT_EQ(o.read(t0 + 2001, CIA_TOD_SEC), 0x59);
    EXPECT_EQ(o.read(t0 + 2002, CIA_TOD_TEN), 0x09);
    // Unfrozen: the live time, carried into the next hour with PM set.
    EXPECT_EQ(o.read(t0 + 2003, CIA_TOD_SEC), 0x00);
    EXPECT_EQ(o.peek(t0 + 2003, CIA_TOD_HR), 0x92);

    // 12 written in clock mode flips PM; writing hours stops the clock until tenths.
    o.store(S + 5000, CIA_TOD_HR, 0x12);
    EXPECT_EQ(o.peek(S + 5001, CIA_TOD_HR), 0x92);
    o.store(S + 5002, CIA_TOD_HR, 0x92);
    EXPECT_EQ(o.peek(S + 5003, CIA_TOD_HR), 0x12);
    BYTE ten = o.peek(S + 5003, CIA_TOD_TEN);
    EXPECT_EQ(o.peek(S + 9000, CIA_TOD_TEN), ten);
    o.store(S + 9001, CIA_TOD_TEN, 0x00);
    EXPECT_NE(o.peek(S + 9001 + 700, CIA_TOD_TEN), 0x00);
    // 12 PM -> 1 PM keeps PM; 9 -> 10 in BCD.
    set_tod(o, S + 20000, {0x12, 0x59, 0x59, 0x09});  // stored as 12 PM
    EXPECT_EQ(o.peek(S + 20003 + 700, CIA_TOD_HR), 0x81);
    set_tod(o, S + 30000, {0x09, 0x59, 0x59, 0x09});
    EXPECT_EQ(o.peek(S + 30003 + 700, CIA_TOD_HR), 0x10);
}

TEST(CiaCore, TodDivider)
{
    // Count TOD input ticks until the tenths move, from a freshly started clock.
    auto ticks_to_tenth = [](FakeOwner &o, CLOCK from) {
        BYTE start = o.peek(from, CIA_TOD_TEN);
        for (int ticks = 1; ticks < 20; ticks++) {
            if (o.peek(from + ticks * 100, CIA_TOD_TEN) != start) {
                return ticks;
            }
        }
        return -1;
    };
    for (BYTE cra : {0x00, 0x80}) {
        SCOPED_TRACE((int)cra);
        FakeOwner o(CIA_MODEL_6526A, 1000, 100);
        o.store(S, CIA_CRA, cra);
        o.store(o.cia->tod_next_clk - 50, CIA_TOD_TEN, 0);
        CLOCK tick = o.cia->tod_next_clk;
        EXPECT_EQ(ticks_to_tenth(o, tick - 1 + 0), cra ? 5 : 6);
    }
    // Switching to 50 Hz with the counter at 5 runs it on through 6, 7, 0 up to 5.
    FakeOwner o(CIA_MODEL_6526A, 1000, 100);
    o.store(o.cia->tod_next_clk - 50, CIA_TOD_TEN, 0);
    CLOCK tick = o.cia->tod_next_clk;
    o.run_before(tick + 4 * 100 + 1);  // five ticks in
    ASSERT_EQ(o.cia->tod_tick_count, 5);
    o.store(o.clk, CIA_CRA, 0x80);
    EXPECT_EQ(ticks_to_tenth(o, o.clk), 8);
}

TEST(CiaCore, TodTickRunLateKeepsItsPeriod)
{
    // A CPU stalled past the tick runs the alarm late; the next tick stays on the input's grid.
    FakeOwner o(CIA_MODEL_6526A, 1000, 100);
    CLOCK due = o.cia->tod_next_clk;
    o.clk = due + 40;
    alarm_context_run_due(o.alarms, &o.clk);
    EXPECT_EQ(o.cia->tod_next_clk, due + 100);
    EXPECT_EQ(alarm_context_next_pending_clk(o.alarms), due + 100);
}

TEST(CiaCore, TodAlarm)
{
    FakeOwner o(CIA_MODEL_6526A, 1000, 100);
    o.store(S, CIA_ICR, 0x84);
    o.store(S + 1, CIA_CRB, 0x80);
    set_tod(o, S + 2, {0x01, 0x00, 0x00, 0x03});  // alarm 1:00:00.3
    o.store(S + 10, CIA_CRB, 0x00);
    set_tod(o, S + 11, {0x01, 0x00, 0x00, 0x00});
    EXPECT_TRUE(o.asserts().empty());
    o.run_before(S + 14 + 3 * 600 + 100);
    ASSERT_EQ(o.asserts().size(), 1u);
    EXPECT_EQ(o.read(o.clk, CIA_ICR), 0x84);
}

TEST(CiaCore, SerialOutShiftsOnTimerA)
{
    FakeOwner o(CIA_MODEL_6526A);
    o.store(S - 10, CIA_ICR, 0x88);
    start_timer(o, S, false, 3, 0x41);
    o.store(S + 1, CIA_SDR, 0xA5);
    // Loaded at the first underflow (S + 5), then 14 more half-bit underflows every 4 cycles.
    o.run_before(S + 5 + 14 * 4);
    EXPECT_TRUE(o.sdr_out.empty());
    o.run_before(S + 5 + 14 * 4 + 1);
    ASSERT_EQ(o.sdr_out.size(), 1u);
    EXPECT_EQ(o.sdr_out[0], 0xA5);
    EXPECT_EQ(o.read(o.clk, CIA_ICR) & CIA_IM_SDR, CIA_IM_SDR);

    // Serial input is ignored in output mode and taken in input mode.
    ciacore_set_sdr(o.cia, 0x11);
    EXPECT_EQ(o.peek(o.clk, CIA_SDR), 0xA5);
    o.store(o.clk, CIA_CRA, 0x01);
    ciacore_set_sdr(o.cia, 0x11);
    EXPECT_EQ(o.peek(o.clk + 1, CIA_SDR), 0x11);
}

TEST(CiaCore, ClockRebaseKeepsTimersInStep)
{
    // Two chips with the same history, one of them 0xFFDFB438 cycles (the rebase amount at
    // 19656 cycles per frame) earlier; after the rebase both must agree.
    const CLOCK amount = 0xFFDFB438;
    FakeOwner o(CIA_MODEL_6526A, 0xFFEF0000);
    FakeOwner ref(CIA_MODEL_6526A, 0xFFEF0000 - amount);
    for (FakeOwner *f : {&o, &ref}) {
        clk_guard_set_clk_base(f->guard, 19656);
        f->store(f->clk + 10, CIA_ICR, 0x83);
        start_timer(*f, f->clk + 20, false, 1000);
        start_timer(*f, f->clk + 20, true, 3001);
        f->read(f->clk + 5000, CIA_ICR);
    }
    o.run_before(0xFFF00010);
    ASSERT_EQ(clk_guard_prevent_overflow(o.guard), amount);
    ref.run_before(o.clk);
    o.int_calls.clear();
    ref.int_calls.clear();
    for (CLOCK dt : {0u, 1u, 777u, 5000u, 12345u}) {
        EXPECT_EQ(o.read(o.clk + dt, CIA_TAL), ref.read(ref.clk + dt, CIA_TAL));
        EXPECT_EQ(o.read(o.clk, CIA_TAH), ref.read(ref.clk, CIA_TAH));
        EXPECT_EQ(o.read(o.clk, CIA_TBL), ref.read(ref.clk, CIA_TBL));
        EXPECT_EQ(o.read(o.clk, CIA_TBH), ref.read(ref.clk, CIA_TBH));
        EXPECT_EQ(o.read(o.clk, CIA_ICR), ref.read(ref.clk, CIA_ICR));
        EXPECT_EQ(o.cia->tod_next_clk, ref.cia->tod_next_clk);
    }
    EXPECT_FALSE(o.asserts().empty());
    EXPECT_EQ(o.asserts(), ref.asserts());
}

// --- snapshots -----------------------------------------------------------------------------

class TempFile {
public:
    TempFile()
    {
        path = (std::filesystem::temp_directory_path()
                / ("zuvo_cia_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + ".zsf"))
                   .string();
    }
    ~TempFile() { std::remove(path.c_str()); }
    std::string path;

private:
    static inline int counter = 0;
};

int write_snapshot(FakeOwner &o, const std::string &path)
{
    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    if (s == nullptr) {
        return -1;
    }
    int r = ciacore_snapshot_write_module(o.cia, s);
    return snapshot_close(s) < 0 ? -1 : r;
}

int read_snapshot(FakeOwner &o, const std::string &path)
{
    BYTE major, minor;
    snapshot_t *s = snapshot_open(path.c_str(), &major, &minor, "C64");
    if (s == nullptr) {
        return -1;
    }
    int r = ciacore_snapshot_read_module(o.cia, s);
    snapshot_close(s);
    return r;
}

// A busy chip: timer A interrupting, timer B counting it with PB7 toggling, TOD running and
// latched, a byte in the serial shifter, an interrupt signalled and not yet acknowledged.
void make_busy(FakeOwner &o)
{
    o.store(S, CIA_DDRA, 0x3F);
    o.store(S + 1, CIA_PRA, 0x15);
    o.store(S + 2, CIA_DDRB, 0x0F);
    o.store(S + 3, CIA_ICR, 0x83);
    o.store(S + 4, CIA_TBL, 3);
    o.store(S + 5, CIA_TBH, 0);
    o.store(S + 6, CIA_CRB, 0x47);
    start_timer(o, S + 20, false, 37, 0x41);
    set_tod(o, S + 30, {0x11, 0x22, 0x33, 0x04});
    o.read(S + 500, CIA_TOD_HR);
    o.store(S + 1600, CIA_SDR, 0x5A);  // shifting at the snapshot
    o.store(S + 1650, CIA_SDR, 0xC3);  // and waiting behind it
    o.run_before(S + 1733);
}

TEST(CiaCore, SnapshotRoundTrip)
{
    TempFile f;
    FakeOwner a(CIA_MODEL_6526);
    make_busy(a);
    ASSERT_EQ(write_snapshot(a, f.path), 0);

    FakeOwner b(CIA_MODEL_6526);
    b.run_before(a.clk);
    ASSERT_EQ(read_snapshot(b, f.path), 0);
    EXPECT_EQ(b.cia->irq_asserted, a.cia->irq_asserted);
    EXPECT_EQ(b.cia->ta->alarm_clk, a.cia->ta->alarm_clk);
    EXPECT_EQ(b.cia->tb->alarm_clk, a.cia->tb->alarm_clk);

    // Both chips then behave the same: register reads along the way and interrupt clocks.
    a.int_calls.clear();
    b.int_calls.clear();
    CLOCK at = a.clk;
    for (int step = 0; step < 60; step++) {
        at += 1 + step * 7;
        for (WORD r = 0; r < 16; r++) {
            if (r == CIA_ICR && step % 3 != 0) {
                continue;  // let interrupts stand for a while
            }
            ASSERT_EQ(a.read(at, r), b.read(at, r)) << "register " << r << " step " << step;
        }
    }
    EXPECT_FALSE(a.asserts().empty());
    EXPECT_EQ(a.asserts(), b.asserts());
    EXPECT_EQ(a.sdr_out, b.sdr_out);
}

// Offsets into the file: 37 header bytes, 22 module header bytes, then the module data.
constexpr size_t DATA = 37 + 22;

TEST(CiaCore, SnapshotRefusesWhatTheChipCannotHold)
{
    TempFile good;
    FakeOwner a(CIA_MODEL_6526A);
    make_busy(a);
    ASSERT_EQ(write_snapshot(a, good.path), 0);
    const std::vector<char> original = read_bytes<char>(good.path);

    struct Patch {
        const char *what;
        size_t offset;
        std::vector<BYTE> bytes;
    };
    const Patch patches[] = {
        {"state word past the table", DATA + 37, {0xFF, 0xFF}},
        {"state bit no transition sets", DATA + 39, {0x00, 0x20}},
        {"underflow without reload", DATA + 37, {0x63, 0x0C}},
        {"counting with a zero counter", DATA + 4, {0x00, 0x00}},
        {"serial count", DATA + 22, {15}},
        {"ICR read age", DATA + 27, {5}},
        {"flag bits", DATA + 20, {0x60}},
        {"toggle byte", DATA + 21, {0x01}},
        {"TOD flags", DATA + 28, {0x04}},
        {"sdr pending", DATA + 42, {2}},
        {"tick count", DATA + 44, {8}},
        {"major version", 37 + 16, {3}},
        {"module cut after the counters", 37 + 18, {22 + 8, 0, 0, 0}},
    };
    for (const Patch &p : patches) {
        SCOPED_TRACE(p.what);
        std::vector<char> bytes = original;
        if (p.offset == DATA + 4) {
            // Only meaningful while timer A counts: force the saved state to a counting one.
            bytes[DATA + 37] = 0x63;
            bytes[DATA + 38] = 0x08;
        }
        for (size_t i = 0; i < p.bytes.size(); i++) {
            bytes[p.offset + i] = (char)p.bytes[i];
        }
        TempFile bad;
        write_bytes(bad.path, bytes);

        FakeOwner b(CIA_MODEL_6526A);
        make_busy(b);
        b.store(b.clk + 5, CIA_PRA, 0x2A);
        cia_context_t before = *b.cia;
        cia_timer_t ta = *b.cia->ta;
        cia_timer_t tb = *b.cia->tb;
        EXPECT_EQ(read_snapshot(b, bad.path), -1);
        EXPECT_EQ(std::memcmp(&before, b.cia, sizeof(before)), 0);
        EXPECT_EQ(std::memcmp(&ta, b.cia->ta, sizeof(ta)), 0);
        EXPECT_EQ(std::memcmp(&tb, b.cia->tb, sizeof(tb)), 0);
    }

    // The untouched file still loads.
    FakeOwner c(CIA_MODEL_6526A);
    c.run_before(a.clk);
    EXPECT_EQ(read_snapshot(c, good.path), 0);
}

TEST(CiaCore, SnapshotOlderMinorVersion)
{
    // Minor 1 ends after the state words: no shifter, no line byte, no tick count.
    TempFile f;
    FakeOwner a(CIA_MODEL_6526A);
    a.store(S, CIA_ICR, 0x81);
    start_timer(a, S + 10, false, 20);
    a.run_before(S + 100);
    ASSERT_EQ(a.line, IK_IRQ);
    ASSERT_EQ(write_snapshot(a, f.path), 0);
    std::vector<char> bytes = read_bytes<char>(f.path);
    bytes[37 + 17] = 1;
    bytes.resize(DATA + 41);
    bytes[37 + 18] = (char)(22 + 41);
    write_bytes(f.path, bytes);

    FakeOwner b(CIA_MODEL_6526A);
    b.run_before(a.clk);
    ASSERT_EQ(read_snapshot(b, f.path), 0);
    EXPECT_EQ(b.cia->irq_asserted, 1);  // from the signalled bit of the flags
    EXPECT_EQ(b.cia->tod_tick_count, 0);
}

}  // namespace
