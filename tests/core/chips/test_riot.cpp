/*
 * Drives the RIOT chip core through register reads and writes on a clock that the tests move by
 * hand. A rig owns the clock, an alarm context, a clock guard and one chip, and its callbacks log
 * port stores, interrupt edges and restored state for comparison. Due alarms run before each clock
 * step, so a timer underflow is logged with the clock it fell on. The snapshot tests carry a
 * chip's state into a second rig, or offer hand-built modules that must be refused without
 * touching the chip.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/chips/chip_snapshot.h"
#include "core/chips/riotcore.h"
#include "core/clkguard.h"
#include "frame/lib.h"

namespace {

// Addresses as the chip decodes them.
constexpr WORD TIMER_WRITE = 0x14;  // | 0x08 interrupt enable | prescaler select
constexpr WORD TIMER_READ = 0x04;   // | 0x08 interrupt enable
constexpr WORD FLAGS_READ = 0x05;
// Shares its address with TIMER_READ: a write here sets edge control, a read gets the timer. The
// setting travels in the address bits, which is why the tests pass 0 as data.
constexpr WORD EDGE_CTRL = 0x04;    // | bit 1 PA7 interrupt | bit 0 rising edge
constexpr WORD IRQEN = 0x08;

// The chip keeps pointers to clk, rmw and the rig itself, so a rig must stay at one address;
// copying is deleted for that reason.
struct RiotRig {
    CLOCK clk;
    int rmw = 0;
    alarm_context_t *ac;
    clk_guard_t *guard;
    riot_context_t *riot;

    std::vector<BYTE> pa_stores, pb_stores, undumped_pa, undumped_pb;
    std::vector<std::pair<int, CLOCK>> irq_edges;
    int restored_irq = -1;
    int resets = 0;
    BYTE pa_pins = 0xff;

    static RiotRig *of(riot_context_t *r) { return static_cast<RiotRig *>(r->context); }

    explicit RiotRig(CLOCK start = 1000, const char *name = "RIOT1D8") : clk(start)
    {
        ac = alarm_context_new("Rig");
        guard = clk_guard_new(&clk, 0x2ffffd);
        // When the guard lowers clk, pending alarms must move back by the same amount, or they
        // would come due far too late.
        clk_guard_add_callback(
            guard, [](CLOCK amount, void *data) { alarm_context_time_warp(static_cast<alarm_context_t *>(data), amount, -1); },
            ac);
        riot = static_cast<riot_context_t *>(lib_calloc(1, sizeof(riot_context_t)));
        riotcore_setup_context(riot);
        riot->myname = lib_stralloc(name);
        riot->clk_ptr = &clk;
        riot->rmw_flag = &rmw;
        riot->context = this;
        riot->store_pra = [](riot_context_t *r, BYTE v) { of(r)->pa_stores.push_back(v); };
        riot->store_prb = [](riot_context_t *r, BYTE v) { of(r)->pb_stores.push_back(v); };
        riot->undump_pra = [](riot_context_t *r, BYTE v) { of(r)->undumped_pa.push_back(v); };
        riot->undump_prb = [](riot_context_t *r, BYTE v) { of(r)->undumped_pb.push_back(v); };
        riot->read_pra = [](riot_context_t *r) { return of(r)->pa_pins; };
        riot->reset = [](riot_context_t *r) { of(r)->resets++; };
        riot->set_irq = [](riot_context_t *r, int value, CLOCK at) { of(r)->irq_edges.push_back({value, at}); };
        riot->restore_irq = [](riot_context_t *r, int value) { of(r)->restored_irq = value; };
        riotcore_init(riot, ac, guard, 8);
        riotcore_reset(riot);
        // Drops whatever the first reset logged, so tests see just their own edges. resets stays
        // at 1, hence the 2 expected in ResetState.
        irq_edges.clear();
    }
    ~RiotRig()
    {
        riotcore_shutdown(riot);
        clk_guard_destroy(guard);
        alarm_context_destroy(ac);
    }
    RiotRig(const RiotRig &) = delete;
    RiotRig &operator=(const RiotRig &) = delete;

    // Alarms due at the instruction boundary run, then the clock moves to the next access.
    void tick(unsigned n = 1)
    {
        // Alarms run before the increment, so one due at clock 1120 fires in the tick that leaves
        // 1120; a read at 1120 before that tick does not see it yet.
        for (unsigned i = 0; i < n; i++) {
            alarm_context_run_due(ac, &clk);
            clk++;
        }
    }
    void run_to(CLOCK c)
    {
        while (clk < c) {
            tick();
        }
    }
    BYTE rd(WORD a) { return riotcore_read(riot, a); }
    void wr(WORD a, BYTE v) { riotcore_store(riot, a, v); }
    CLOCK alarm_clk() const
    {
        int i = riot->alarm->pending_idx;
        return i < 0 ? 0 : ac->pending_alarms[i].clk;
    }
};

TEST(Riot, TimerDividers)
{
    const struct {
        WORD select;
        CLOCK divider;
        // Dividers 8, 64 and 1024 give 0xff minus the divider, modulo 256: 0xff - 8 = 0xf7, 0xff -
        // 64 = 0xbf, and 1024 is a multiple of 256, so 0xff stays. With divider 1 the first clock
        // past zero shows 0xff.
        BYTE after_zero;  // value one count after the zero (per clock from there)
    } rows[] = {{0, 1, 0xff}, {1, 8, 0xf7}, {2, 64, 0xbf}, {3, 1024, 0xff}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.divider);
        RiotRig r;
        CLOCK w = r.clk;
        r.wr(TIMER_WRITE | IRQEN | row.select, 0x10);
        // A write of N shows N - 1 in the same clock, so 0x10 needs 15 more counts to reach zero:
        // with divider 8 and a write at 1000, that is clock 1120.
        EXPECT_EQ(r.rd(TIMER_READ | IRQEN), 0x0f);
        if (row.divider > 1) {
            r.run_to(w + row.divider - 1);
            EXPECT_EQ(r.rd(TIMER_READ | IRQEN), 0x0f);
        }
        r.run_to(w + row.divider);
        EXPECT_EQ(r.rd(TIMER_READ | IRQEN), 0x0e);

        CLOCK zero = w + 15 * row.divider;
        r.run_to(zero);
        EXPECT_EQ(r.rd(FLAGS_READ), 0x00);
        EXPECT_TRUE(r.irq_edges.empty());
        r.tick();  // the alarm runs at the zero clock
        EXPECT_EQ(r.irq_edges, (std::vector<std::pair<int, CLOCK>>{{1, zero}}));
        EXPECT_EQ(r.riot->r_irqfl, 0x80);
        r.run_to(zero + row.divider);
        EXPECT_EQ(r.rd(TIMER_READ), row.after_zero);
        EXPECT_EQ(r.irq_edges.back(), (std::pair<int, CLOCK>{0, r.clk}));  // timer read clears it
        r.run_to(r.clk + 1);
        EXPECT_EQ(r.rd(TIMER_READ), (BYTE)(row.after_zero - 1));  // now once per clock
    }
}

// Reads at any interval must not change what the timer shows, before or after it passes 0.
TEST(Riot, ReadingTheTimerChangesNeitherValueNorAlarm)
{
    for (WORD select = 0; select < 4; select++) {
        SCOPED_TRACE(select);
        RiotRig dense, sparse;
        dense.wr(TIMER_WRITE | IRQEN | select, 0x03);
        sparse.wr(TIMER_WRITE | IRQEN | select, 0x03);
        // 0x03 shows 2 at once and reaches zero after 2 * 1024 = 2048 clocks with the slowest
        // divider, so 6000 clocks go past zero for each select.
        for (unsigned k = 1; k < 6000; k++) {
            BYTE d = dense.rd(TIMER_READ | IRQEN);
            if (k % 300 == 0 || k % 1001 == 0) {
                ASSERT_EQ(sparse.rd(TIMER_READ | IRQEN), d) << "clock " << k;
                ASSERT_EQ(sparse.alarm_clk(), dense.alarm_clk()) << "clock " << k;
            }
            dense.tick();
            sparse.tick();
        }
    }
}

TEST(Riot, ZeroWriteFlagsAtOnceWhenEnabled)
{
    RiotRig r;
    // Zero leaves nothing to count down, so with interrupts enabled the flag comes at the write
    // itself, even with the 1024 divider. Without IRQEN the same write raises nothing.
    r.wr(TIMER_WRITE | 3, 0x00);
    EXPECT_TRUE(r.irq_edges.empty());
    EXPECT_EQ(r.rd(FLAGS_READ), 0x00);
    r.tick();
    r.wr(TIMER_WRITE | IRQEN | 3, 0x00);
    EXPECT_EQ(r.irq_edges, (std::vector<std::pair<int, CLOCK>>{{1, r.clk}}));
    EXPECT_EQ(r.rd(TIMER_READ | IRQEN), 0xff);
}

TEST(Riot, FlagReadClearsPa7OnlyTimerReadClearsTimer)
{
    RiotRig r;
    r.wr(EDGE_CTRL | 0x03, 0);  // rising edge, PA7 interrupt on
    r.wr(TIMER_WRITE | IRQEN, 0x00);
    riotcore_signal(r.riot, 0, 1);
    // 0x80 is the timer flag and 0x40 the PA7 flag. The read returns both and then clears 0x40, so
    // the next one gives 0x80.
    EXPECT_EQ(r.rd(FLAGS_READ), 0xc0);
    EXPECT_EQ(r.rd(FLAGS_READ), 0x80);
    EXPECT_EQ(r.irq_edges.size(), 1u);  // the timer flag still holds the line
    r.rd(TIMER_READ);
    EXPECT_EQ(r.rd(FLAGS_READ), 0x00);
    EXPECT_EQ(r.irq_edges.back().first, 0);
}

TEST(Riot, Pa7EdgeDetect)
{
    const struct {
        BYTE ctrl;
        int edge;
        BYTE flags;
        bool line;
    } rows[] = {
        {0x00, 0, 0x40, false}, {0x00, 1, 0x00, false}, {0x01, 1, 0x40, false},
        {0x01, 0, 0x00, false}, {0x02, 0, 0x40, true},  {0x03, 1, 0x40, true},
    };
    for (const auto &row : rows) {
        RiotRig r;
        r.wr(EDGE_CTRL | row.ctrl, 0);
        riotcore_signal(r.riot, 7, row.edge);
        // Checks the fields directly, because a FLAGS_READ would clear the PA7 flag and its
        // interrupt before the line is checked. The flag sets on the selected edge even when bit 1
        // leaves the interrupt off.
        EXPECT_EQ(r.riot->r_irqfl, row.flags) << int(row.ctrl) << " " << row.edge;
        EXPECT_EQ(r.riot->r_irqline != 0, row.line) << int(row.ctrl) << " " << row.edge;
    }

    // An edge of the wrong direction takes back a pending PA7 flag and its interrupt.
    RiotRig r;
    r.wr(EDGE_CTRL | 0x03, 0);
    riotcore_signal(r.riot, 0, 1);
    riotcore_signal(r.riot, 0, 0);
    EXPECT_EQ(r.rd(FLAGS_READ), 0x00);
    EXPECT_EQ(r.irq_edges, (std::vector<std::pair<int, CLOCK>>{{1, r.clk}, {0, r.clk}}));
}

TEST(Riot, PortsAndReadModifyWrite)
{
    RiotRig r;
    // Input bits go out as 1, so the stored byte is the data register OR the inverted direction:
    // 0x0f with direction 0 gives 0xff, and with direction 0xf0 gives 0x0f.
    r.wr(0, 0x0f);
    r.wr(1, 0xf0);
    r.wr(2, 0x00);
    r.wr(3, 0xff);
    EXPECT_EQ(r.pa_stores, (std::vector<BYTE>{0xff, 0x0f}));
    EXPECT_EQ(r.pb_stores, (std::vector<BYTE>{0xff, 0x00}));
    EXPECT_EQ(r.rd(1), 0xf0);
    r.pa_pins = 0x5a;
    // The callback's byte is returned as it is; mixing in the output register by direction 0xf0
    // would have given 0x0a.
    EXPECT_EQ(r.rd(0), 0x5a);
    r.pb_stores.clear();
    r.rmw = 1;
    r.wr(2, 0x81);  // first the value last read (0x5a), then the new one
    EXPECT_EQ(r.pb_stores, (std::vector<BYTE>{0x5a, 0x81}));
    EXPECT_EQ(r.rmw, 0);
}

TEST(Riot, ResetState)
{
    RiotRig r;
    r.wr(0, 0x12);
    r.wr(EDGE_CTRL | 3, 0);
    r.wr(TIMER_WRITE | IRQEN, 0);
    r.irq_edges.clear();
    riotcore_reset(r.riot);
    EXPECT_EQ(r.resets, 2);
    EXPECT_EQ(r.riot->riot_io[0], 0);
    EXPECT_EQ(r.riot->r_edgectrl, 0);
    EXPECT_EQ(r.riot->old_pa, 0xff);
    EXPECT_EQ(r.irq_edges, (std::vector<std::pair<int, CLOCK>>{{0, r.clk}}));
    EXPECT_EQ(r.rd(TIMER_READ), 0xff);
    r.tick(3);
    EXPECT_EQ(r.rd(TIMER_READ), 0xfc);
}

// Reads of timer and flags through a clock rebase; the timer is left running across it.
std::vector<int> rebase_trace(RiotRig &r, bool rebase, CLOCK *amount)
{
    std::vector<int> out;
    r.wr(TIMER_WRITE | IRQEN | 2, 0x40);
    for (unsigned k = 0; k < 9000; k++) {
        r.tick(1 + k % 3);
        if (k % 5 == 0) {
            out.push_back(r.rd(FLAGS_READ));
        }
        out.push_back(r.rd(TIMER_READ | IRQEN));
        // By now 2001 steps have taken 4002 clocks, just short of the first zero at 63 * 64 =
        // 4032. The new timer needs 8 * 1024 = 8192 clocks, so with a start 5000 clocks below the
        // limit the rebase falls 999 clocks into its first count of 1024.
        if (k == 2000) {
            r.wr(TIMER_WRITE | IRQEN | 3, 0x09);
        }
        if (rebase && *amount == 0 && r.clk >= 0x2ffffd) {
            *amount = clk_guard_prevent_overflow(r.guard);
        }
    }
    return out;
}

TEST(Riot, ClockRebaseWhileTimerRuns)
{
    RiotRig moved(0x2ffffd - 5000), kept(0x2ffffd - 5000);
    CLOCK amount = 0, unused = 0;
    std::vector<int> a = rebase_trace(moved, true, &amount);
    std::vector<int> b = rebase_trace(kept, false, &unused);
    ASSERT_NE(amount, 0u);
    EXPECT_EQ(moved.clk + amount, kept.clk);
    EXPECT_EQ(a, b);
    EXPECT_EQ(moved.irq_edges.size(), kept.irq_edges.size());
}

TEST(Riot, SnapshotRoundTripKeepsThePrescalerPhase)
{
    ChipSnapshotFile file;
    RiotRig src;
    src.wr(0, 0x21);
    src.wr(1, 0x0f);
    src.wr(2, 0x43);
    src.wr(3, 0xf0);
    src.wr(EDGE_CTRL | 3, 0);
    riotcore_signal(src.riot, 0, 1);
    src.wr(TIMER_WRITE | IRQEN | 3, 0x05);
    src.tick(1024 + 700);  // 700 clocks into a count of 1024
    ASSERT_EQ(file.write([&](snapshot_t *s) { return riotcore_snapshot_write_module(src.riot, s); }), 0);

    RiotRig dst(src.clk);
    ASSERT_EQ(file.read([&](snapshot_t *s) { return riotcore_snapshot_read_module(dst.riot, s); }), 0);
    EXPECT_EQ(dst.undumped_pa, (std::vector<BYTE>{0xf1}));
    EXPECT_EQ(dst.undumped_pb, (std::vector<BYTE>{0x4f}));
    EXPECT_EQ(dst.restored_irq, 1);
    EXPECT_EQ(dst.riot->r_edgectrl, 3);
    EXPECT_EQ(dst.alarm_clk(), src.alarm_clk());
    // 7 shares no factor with 1024, so the reads drift through the prescaler phases, and the run
    // goes far past the zero at 4 * 1024 clocks.
    for (unsigned k = 0; k < 6000; k++) {
        ASSERT_EQ(dst.rd(TIMER_READ | IRQEN), src.rd(TIMER_READ | IRQEN)) << k;
        ASSERT_EQ(dst.rd(FLAGS_READ), src.rd(FLAGS_READ)) << k;
        dst.tick(7);
        src.tick(7);
    }
}

// Module bytes: ORA, DDRA, ORB, DDRB, edge control, flags, timer, divider word, phase word, enable.
std::vector<BYTE> riot_module(WORD divider, WORD phase)
{
    // Words go low byte first, so a divider of 2048 becomes 0x00, 0x08. The result is 12 bytes
    // long.
    return {0x11, 0xff, 0x22, 0xff, 0x00, 0x00, 0x80, BYTE(divider & 0xff), BYTE(divider >> 8),
            BYTE(phase & 0xff), BYTE(phase >> 8), 0x01};
}

TEST(Riot, SnapshotRefusals)
{
    // A newer major version is refused even with good data. The phase must lie below the divider,
    // so 64 with phase 64 fails as well.
    const struct {
        BYTE major;
        std::vector<BYTE> data;
        const char *message;
    } rows[] = {
        {1, riot_module(8, 0), "RIOT1D8: Error - Snapshot module version (1.0) newer than 0.0."},
        {0, riot_module(0, 0), "invalid timer prescaler 0 or phase 0."},
        {0, riot_module(3, 0), "invalid timer prescaler 3 or phase 0."},
        {0, riot_module(2048, 0), "invalid timer prescaler 2048 or phase 0."},
        {0, riot_module(64, 64), "invalid timer prescaler 64 or phase 64."},
        {0, std::vector<BYTE>(11, 0), ""},  // one byte short
    };
    for (const auto &row : rows) {
        ChipSnapshotFile file;
        ASSERT_EQ(file.write_module("RIOT1D8", row.major, 0, row.data), 0);
        RiotRig r;
        // None of the modules holds 0x77 as ORA, so finding it afterwards shows that the refused
        // read left the register alone.
        r.wr(0, 0x77);
        testing::internal::CaptureStdout();
        int rc = file.read([&](snapshot_t *s) { return riotcore_snapshot_read_module(r.riot, s); });
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(rc, -1) << row.message;
        EXPECT_NE(out.find(row.message), std::string::npos) << out;
        EXPECT_EQ(r.riot->riot_io[0], 0x77);
        EXPECT_TRUE(r.undumped_pa.empty());
    }

    ChipSnapshotFile file;
    ASSERT_EQ(file.write_module("RIOT2D8", 0, 0, riot_module(8, 0)), 0);
    RiotRig r;
    testing::internal::CaptureStdout();
    EXPECT_EQ(file.read([&](snapshot_t *s) { return riotcore_snapshot_read_module(r.riot, s); }), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Could not find snapshot module RIOT1D8"), std::string::npos);
}

TEST(Riot, SnapshotWriteFailureIsReported)
{
    ChipSnapshotFile file;
    RiotRig r;
    // The second call differs just in its limit and succeeds, so the -1 comes from the failed file
    // write and not from the chip's state.
    EXPECT_EQ(file.write_module_with_file_limit([&](snapshot_t *s) { return riotcore_snapshot_write_module(r.riot, s); }), -1);
    EXPECT_EQ(file.write_module_with_file_limit([&](snapshot_t *s) { return riotcore_snapshot_write_module(r.riot, s); }, 1 << 20), 0);
}

} // namespace
