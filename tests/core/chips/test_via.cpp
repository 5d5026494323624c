#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/chips/via_rig.h"
#include "core/chips/chip_snapshot.h"

namespace {

// Starts T1 with the given latch: T1C-L, then T1C-H one cycle later (the counter loads at that write).
void start_t1(ViaRig &r, unsigned latch)
{
    r.wr(VIA_T1CL, latch & 0xff);
    r.tick();
    r.wr(VIA_T1CH, latch >> 8);
}

TEST(Via, T1FreeRunningSequenceAndFlagTiming)
{
    ViaRig r;
    r.wr(VIA_ACR, 0x40);
    start_t1(r, 0x0010);
    CLOCK loaded = r.clk;

    // 0x10 down to 0, then 0xFFFF, then the latch again: a period of 0x12 cycles.
    const unsigned expected[] = {0x10, 0x0f, 0x0e, 0x0d, 0x0c, 0x0b, 0x0a, 0x09, 0x08, 0x07, 0x06, 0x05,
                                 0x04, 0x03, 0x02, 0x01, 0x00, 0xffff, 0x10, 0x0f, 0x0e};
    std::vector<CLOCK> flag_seen;
    for (unsigned k = 0; k < 0x50; k++) {
        if (r.rd(VIA_IFR) & VIA_IM_T1) {
            flag_seen.push_back(r.clk - loaded);
        }
        unsigned want = k < std::size(expected) ? expected[k] : expected[k % 0x12];
        EXPECT_EQ(r.t1(), want) << "cycle " << k;  // the low byte read clears the flag
        r.tick();
    }
    // The flag is set in the 0xFFFF cycle and read from the next one, once per period.
    EXPECT_EQ(flag_seen, (std::vector<CLOCK>{0x12, 0x24, 0x36, 0x48}));
}

TEST(Via, T1InterruptReachesTheOwnerAtTheUnderflowClock)
{
    ViaRig r;
    r.wr(VIA_IER, 0x80 | VIA_IM_T1);
    r.wr(VIA_ACR, 0x40);
    start_t1(r, 0x0010);
    CLOCK loaded = r.clk;
    r.tick(0x12);
    ASSERT_EQ(r.irq_edges.size(), 1u);
    EXPECT_EQ(r.irq_edges[0], (std::pair<int, CLOCK>{IK_IRQ, loaded + 0x11}));
    EXPECT_EQ(r.rd(VIA_IFR), 0x80 | VIA_IM_T1);
    r.rd(VIA_T1CL);
    EXPECT_EQ(r.irq, 0);
}

TEST(Via, T1ReadLowClearsFlagReadHighDoesNot)
{
    ViaRig r;
    start_t1(r, 0x0005);
    r.tick(10);
    ASSERT_EQ(r.rd(VIA_IFR) & VIA_IM_T1, VIA_IM_T1);
    r.rd(VIA_T1CH);
    EXPECT_EQ(r.rd(VIA_IFR) & VIA_IM_T1, VIA_IM_T1);
    r.rd(VIA_T1CL);
    EXPECT_EQ(r.rd(VIA_IFR) & VIA_IM_T1, 0);
}

TEST(Via, T1LowWriteChangesOnlyTheLatch)
{
    ViaRig r;
    start_t1(r, 0x0100);
    r.tick(4);
    unsigned before = r.t1_peek();
    r.wr(VIA_T1CL, 0x34);
    r.tick();
    EXPECT_EQ(r.t1_peek(), before - 1);
    EXPECT_EQ(r.rd(VIA_T1LL), 0x34);
    EXPECT_EQ(r.rd(VIA_T1LH), 0x01);
    r.wr(VIA_T1CH, 0x12);
    EXPECT_EQ(r.t1_peek(), 0x1234u);
}

// A latch write in the cycle after a free-running underflow whose alarm has not run yet (the
// instruction began before the alarm was due) must not shift the timer by a period.
TEST(Via, T1LatchWriteJustAfterAnUnrunUnderflowKeepsThePeriod)
{
    ViaRig a, b;
    for (ViaRig *r : {&a, &b}) {
        r->wr(VIA_ACR, 0x40);
        start_t1(*r, 0x0010);
        r->tick(0x10);  // the next cycle is the underflow
    }
    a.skip(3);
    a.wr(VIA_T1LL, 0x10);  // the store lands one cycle after the underflow
    alarm_context_run_due(a.ac, &a.clk);
    b.skip(3);
    alarm_context_run_due(b.ac, &b.clk);
    for (int k = 0; k < 0x40; k++) {
        ASSERT_EQ(a.t1_peek(), b.t1_peek()) << "cycle " << k;
        ASSERT_EQ(a.rd(VIA_IFR), b.rd(VIA_IFR)) << "cycle " << k;
        a.tick();
        b.tick();
    }
}

TEST(Via, T2CountsThroughZeroAndFlagsOnce)
{
    ViaRig r;
    r.wr(VIA_T2CL, 0x03);
    r.tick();
    r.wr(VIA_T2CH, 0x00);
    const unsigned expected[] = {3, 2, 1, 0, 0xffff, 0xfffe, 0xfffd};
    for (unsigned k = 0; k < std::size(expected); k++) {
        EXPECT_EQ(r.t2_peek(), expected[k]) << "cycle " << k;
        EXPECT_EQ((r.rd(VIA_IFR) & VIA_IM_T2) != 0, k >= 4) << "cycle " << k;
        r.tick();
    }
    r.rd(VIA_T2CL);
    r.tick(0x20000);
    EXPECT_EQ(r.rd(VIA_IFR) & VIA_IM_T2, 0);  // one-shot: no second flag
}

TEST(Via, Ca2HandshakeAndPulse)
{
    struct Case {
        BYTE pcr;
        bool read;      // PRA read, else write
        int ca1_edge;   // edge given to CA1 afterwards
        std::vector<int> levels;  // CA2 levels told to the owner after the PCR write
    } cases[] = {
        {0x08, true, 0, {0, 1}},   // handshake: access drives low, active (falling) CA1 edge high
        {0x08, false, 0, {0, 1}},
        {0x08, true, 1, {0}},      // rising edge is not the active one
        {0x09, true, 1, {0, 1}},   // CA1 active on rising edges
        {0x0a, true, 0, {0}},      // pulse: stays low until the PCR is written
        {0x0c, true, 0, {}},       // manual low: no port side effect
    };
    for (const Case &c : cases) {
        ViaRig r;
        r.wr(VIA_PCR, c.pcr);
        r.ca2_levels.clear();
        if (c.read) {
            r.rd(VIA_PRA);
        } else {
            r.wr(VIA_PRA, 0x55);
        }
        viacore_signal(r.via, VIA_SIG_CA1, c.ca1_edge);
        EXPECT_EQ(r.ca2_levels, c.levels) << "PCR " << std::hex << int(c.pcr);
    }

    ViaRig r;
    r.wr(VIA_PCR, 0x0a);
    r.rd(VIA_PRA);
    r.ca2_levels.clear();
    r.wr(VIA_PCR, 0x0a);
    EXPECT_EQ(r.ca2_levels, (std::vector<int>{1}));
}

TEST(Via, PortAccessClearsControlFlagsUnlessIndependent)
{
    struct Case {
        BYTE pcr;
        WORD reg;
        int edges_line;
        int ifr_after;
    } cases[] = {
        {0x05, VIA_PRA, VIA_SIG_CA1, 0},                    // CA1 flag cleared by PRA access
        {0x05, VIA_PRA_NHS, VIA_SIG_CA1, VIA_IM_CA1},       // no handshake register: kept
        {0x04, VIA_PRA, VIA_SIG_CA2, 0},                    // CA2 input, clearing mode
        {0x06, VIA_PRA, VIA_SIG_CA2, VIA_IM_CA2},           // CA2 independent interrupt: kept
        {0x50, VIA_PRB, VIA_SIG_CB1, 0},
        {0x40, VIA_PRB, VIA_SIG_CB2, 0},
        {0x60, VIA_PRB, VIA_SIG_CB2, VIA_IM_CB2},
    };
    for (const Case &c : cases) {
        ViaRig r;
        r.wr(VIA_PCR, c.pcr);
        viacore_signal(r.via, c.edges_line, 1);
        ASSERT_NE(r.rd(VIA_IFR), 0) << "PCR " << std::hex << int(c.pcr);
        r.rd(c.reg);
        EXPECT_EQ(r.rd(VIA_IFR) & 0x7f, c.ifr_after) << "PCR " << std::hex << int(c.pcr);
    }
}

TEST(Via, CA2InputIgnoredInOutputModeAndUnknownLines)
{
    ViaRig r;
    r.wr(VIA_PCR, 0x0c);
    viacore_signal(r.via, VIA_SIG_CA2, 0);
    viacore_signal(r.via, VIA_SIG_CA2, 1);
    viacore_signal(r.via, 4, 1);
    viacore_signal(r.via, -1, 1);
    EXPECT_EQ(r.rd(VIA_IFR), 0);
}

TEST(Via, IerSetAndClear)
{
    const struct {
        BYTE write;
        BYTE read;
    } steps[] = {{0xff, 0xff}, {0x7f, 0x80}, {0x82, 0x82}, {0x90, 0x92}, {0x02, 0x90}, {0x10, 0x80}};
    ViaRig r;
    for (const auto &s : steps) {
        r.wr(VIA_IER, s.write);
        EXPECT_EQ(r.rd(VIA_IER), s.read) << std::hex << int(s.write);
    }

    // Only the enabled CA1 raises the line; the IFR shows bit 7 only then.
    r.wr(VIA_IER, 0x82);
    r.wr(VIA_PCR, 0x00);
    viacore_signal(r.via, VIA_SIG_CB1, 0);
    EXPECT_EQ(r.irq, 0);
    EXPECT_EQ(r.rd(VIA_IFR), VIA_IM_CB1);
    viacore_signal(r.via, VIA_SIG_CA1, 0);
    EXPECT_EQ(r.irq, IK_IRQ);
    EXPECT_EQ(r.rd(VIA_IFR), 0x80 | VIA_IM_CB1 | VIA_IM_CA1);
}

// PB7 output read every cycle and read only now and then must agree.
std::vector<int> pb7_trace(BYTE acr, unsigned latch, unsigned cycles, unsigned every)
{
    ViaRig r;
    r.wr(VIA_ACR, acr);
    start_t1(r, latch);
    std::vector<int> out;
    for (unsigned k = 0; k < cycles; k++) {
        if (k % every == 0) {
            out.push_back(r.rd(VIA_PRB) >> 7);
        } else {
            out.push_back(-1);
        }
        r.tick();
    }
    return out;
}

TEST(Via, Pb7OneShotAndFreeRunning)
{
    // Latch 5: PB7 low from the T1C-H write to the 0xFFFF cycle (6 cycles)...
    std::vector<int> one_shot = pb7_trace(0x80, 5, 30, 1);
    for (unsigned k = 0; k < one_shot.size(); k++) {
        EXPECT_EQ(one_shot[k], k < 6 ? 0 : 1) << "one-shot cycle " << k;
    }
    // ...then toggling every 7 cycles in free-running mode.
    std::vector<int> free_run = pb7_trace(0xc0, 5, 40, 1);
    for (unsigned k = 0; k < free_run.size(); k++) {
        int expect = k < 6 ? 0 : ((k - 6) / 7) % 2 == 0 ? 1 : 0;
        EXPECT_EQ(free_run[k], expect) << "free-running cycle " << k;
    }
    for (BYTE acr : {0x80, 0xc0}) {
        for (unsigned every : {3u, 5u, 13u}) {
            std::vector<int> sparse = pb7_trace(acr, 5, 40, every);
            std::vector<int> dense = pb7_trace(acr, 5, 40, 1);
            for (unsigned k = 0; k < sparse.size(); k += every) {
                EXPECT_EQ(sparse[k], dense[k]) << "ACR " << int(acr) << " every " << every << " cycle " << k;
            }
        }
    }
}

TEST(Via, Pb7OnlyWithAcrBit7AndPeekChangesNothing)
{
    ViaRig r;
    r.pb_pins = 0x7f;
    start_t1(r, 5);
    EXPECT_EQ(r.rd(VIA_PRB), 0x7f);
    r.wr(VIA_DDRB, 0x0f);
    r.wr(VIA_PRB, 0xa5);
    EXPECT_EQ(r.rd(VIA_PRB), 0x75);  // inputs from the pins, outputs from PRB
    r.wr(VIA_ACR, 0x80);
    r.tick(9);
    via_context_t before = *r.via;
    viacore_peek(r.via, VIA_PRB);
    EXPECT_EQ(r.via->t1reload, before.t1reload);
    EXPECT_EQ(r.via->t1_pb7, before.t1_pb7);
    EXPECT_EQ(r.via->t1_pb7_toggle, before.t1_pb7_toggle);
    EXPECT_EQ(r.via->t1_pb7_force, before.t1_pb7_force);
}

TEST(Via, ReadModifyWriteStoresTwice)
{
    ViaRig r;
    r.wr(VIA_DDRB, 0xff);
    r.pb_pins = 0x00;
    r.wr(VIA_PRB, 0x40);
    ASSERT_EQ(r.rd(VIA_PRB), 0x40);
    r.pb_stores.clear();
    r.rmw = 1;
    CLOCK now = r.clk;
    r.wr(VIA_PRB, 0x80);
    EXPECT_EQ(r.rmw, 0);
    ASSERT_EQ(r.pb_stores.size(), 2u);
    EXPECT_EQ(r.pb_stores[0], (ViaRig::PortStore{0x40, 0x40, VIA_PRB, now - 1}));
    EXPECT_EQ(r.pb_stores[1], (ViaRig::PortStore{0x80, 0x40, VIA_PRB, now}));
    EXPECT_EQ(r.clk, now);
}

TEST(Via, PortOutputsSeenByTheOwner)
{
    ViaRig r;
    r.wr(VIA_PRA, 0x0f);
    r.wr(VIA_DDRA, 0xf0);
    ASSERT_EQ(r.pa_stores.size(), 2u);
    EXPECT_EQ(r.pa_stores[0].out, 0xff);  // all inputs read as 1
    EXPECT_EQ(r.pa_stores[1], (ViaRig::PortStore{0x0f, 0xff, VIA_DDRA, r.clk}));
    EXPECT_EQ(r.via->oldpa, 0x0f);
}

TEST(Via, ResetState)
{
    ViaRig r;
    r.wr(VIA_SR, 0x5a);
    r.wr(VIA_IER, 0xff);
    r.wr(VIA_PCR, 0xcc);
    start_t1(r, 0x1234);
    r.ca2_levels.clear();
    viacore_reset(r.via);
    EXPECT_EQ(r.rd(VIA_SR), 0x5a);  // kept
    EXPECT_EQ(r.rd(VIA_IER), 0x80);
    EXPECT_EQ(r.rd(VIA_PCR), 0x00);
    EXPECT_EQ(r.rd(VIA_T1LL), 0xff);
    EXPECT_EQ(r.rd(VIA_T1LH), 0xff);
    EXPECT_EQ(r.ca2_levels, (std::vector<int>{1}));
    EXPECT_EQ(r.via->oldpa, 0xff);
    EXPECT_EQ(r.ac->num_pending_alarms, 0u);
}

// Drives a few timers with reads between alarm runs; used on a rebased and an unrebased clock.
struct TimerScript {
    std::vector<unsigned> reads;

    void setup(ViaRig &r)
    {
        r.wr(VIA_ACR, 0xc0);
        r.wr(VIA_IER, 0x80 | VIA_IM_T1 | VIA_IM_T2);
        start_t1(r, 0x0123);
        r.tick();
        r.wr(VIA_T2CL, 0x00);
        r.tick();
        r.wr(VIA_T2CH, 0x04);
    }

    // Reads land inside instructions, before the due alarms have run.
    void step(ViaRig &r, unsigned k)
    {
        r.skip(1 + k % 4);
        reads.push_back(r.rd(VIA_IFR));
        reads.push_back(viacore_peek(r.via, VIA_T1CL) | viacore_peek(r.via, VIA_T1CH) << 8);
        reads.push_back(viacore_peek(r.via, VIA_T2CL) | viacore_peek(r.via, VIA_T2CH) << 8);
        reads.push_back(r.rd(VIA_PRB) & 0x80);
        if (k % 97 == 0) {
            r.rd(VIA_T1CL);
        }
        if (k % 131 == 0) {
            r.rd(VIA_T2CL);
        }
        alarm_context_run_due(r.ac, &r.clk);
    }
};

TEST(Via, ClockRebaseWhileTimersRun)
{
    const CLOCK limit = 0x2ffffd;
    ViaRig moved(limit - 300), kept(limit - 300);
    TimerScript a, b;
    a.setup(moved);
    b.setup(kept);
    CLOCK amount = 0;
    for (unsigned k = 0; k < 2000; k++) {
        a.step(moved, k);
        b.step(kept, k);
        if (amount == 0 && moved.clk >= limit) {
            amount = clk_guard_prevent_overflow(moved.guard);
            ASSERT_NE(amount, 0u);
        }
    }
    ASSERT_NE(amount, 0u);
    EXPECT_EQ(moved.clk + amount, kept.clk);
    EXPECT_EQ(a.reads, b.reads);
    ASSERT_EQ(moved.irq_edges.size(), kept.irq_edges.size());
    for (size_t i = 0; i < moved.irq_edges.size(); i++) {
        CLOCK at = moved.irq_edges[i].second;
        // Edges before the rebase happened on the old clock.
        EXPECT_TRUE(at == kept.irq_edges[i].second || at + amount == kept.irq_edges[i].second) << i;
    }
}

TEST(Via, SnapshotRoundTrip)
{
    ChipSnapshotFile file;
    ViaRig src;
    TimerScript script;
    script.setup(src);
    src.wr(VIA_PCR, 0xec);
    src.wr(VIA_DDRA, 0x3c);
    src.wr(VIA_PRA, 0xa6);
    src.wr(VIA_DDRB, 0x0f);
    src.wr(VIA_PRB, 0x5a);
    src.wr(VIA_SR, 0x77);
    src.pa_pins = 0x12;
    src.rd(VIA_PRA);
    for (unsigned k = 0; k < 300; k++) {
        script.step(src, k);
    }
    ASSERT_EQ(file.write([&](snapshot_t *s) { return viacore_snapshot_write_module(src.via, s); }), 0);

    ViaRig dst(src.clk);
    ASSERT_EQ(file.read([&](snapshot_t *s) { return viacore_snapshot_read_module(dst.via, s); }), 0);
    EXPECT_EQ(dst.undumped_pa, (std::vector<BYTE>{0xa6 | 0xc3}));
    EXPECT_EQ(dst.undumped_pb, (std::vector<BYTE>{0xfa}));
    EXPECT_EQ(dst.restored_int, src.via->ifr & src.via->ier & 0x7f);
    EXPECT_EQ(dst.via->ila, 0x12);
    EXPECT_EQ(dst.via->ca2_state, 0);  // PCR $EC: CA2 held low, CB2 held high
    EXPECT_EQ(dst.via->cb2_state, 1);
    for (WORD reg : {VIA_DDRA, VIA_DDRB, VIA_T1LL, VIA_T1LH, VIA_SR, VIA_ACR, VIA_PCR, VIA_IER}) {
        EXPECT_EQ(viacore_peek(dst.via, reg), viacore_peek(src.via, reg)) << reg;
    }
    dst.irq = src.irq;
    TimerScript after_src, after_dst;
    for (unsigned k = 300; k < 1500; k++) {
        after_src.step(src, k);
        after_dst.step(dst, k);
    }
    EXPECT_EQ(after_src.reads, after_dst.reads);
}

TEST(Via, SnapshotNewerMajorVersionRefusedWithMessage)
{
    ChipSnapshotFile file;
    ASSERT_EQ(file.write_module("VIA1D0", 2, 3, std::vector<BYTE>(19, 0)), 0);
    ViaRig r;
    r.wr(VIA_IER, 0x84);
    testing::internal::CaptureStdout();
    int rc = file.read([&](snapshot_t *s) { return viacore_snapshot_read_module(r.via, s); });
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, -1);
    EXPECT_NE(out.find("Snapshot module version (2.3) newer than 1.0."), std::string::npos) << out;
    EXPECT_EQ(r.rd(VIA_IER), 0x84);
}

TEST(Via, SnapshotMissingOrShortModuleRefusedSilently)
{
    ChipSnapshotFile file;
    ASSERT_EQ(file.write_module("VIA1D0", 1, 0, std::vector<BYTE>(18, 0xff)), 0);
    ViaRig r;
    r.wr(VIA_IER, 0x84);
    ViaRig other(1000, "VIA2D0");
    testing::internal::CaptureStdout();
    EXPECT_EQ(file.read([&](snapshot_t *s) { return viacore_snapshot_read_module(r.via, s); }), -1);
    EXPECT_EQ(file.read([&](snapshot_t *s) { return viacore_snapshot_read_module(other.via, s); }), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(r.rd(VIA_IER), 0x84);  // a short module changes nothing
    EXPECT_TRUE(r.undumped_pa.empty());
}

TEST(Via, SnapshotUnderAnOlderModuleNameLoads)
{
    ChipSnapshotFile file;
    ViaRig old_chip(5000, "OLDVIA");
    old_chip.wr(VIA_SR, 0x3c);
    ASSERT_EQ(file.write([&](snapshot_t *s) { return viacore_snapshot_write_module(old_chip.via, s); }), 0);
    ViaRig r(5000, "NEWVIA", "OLDVIA");
    ASSERT_EQ(file.read([&](snapshot_t *s) { return viacore_snapshot_read_module(r.via, s); }), 0);
    EXPECT_EQ(r.rd(VIA_SR), 0x3c);
}

TEST(Via, SnapshotWriteFailureIsReported)
{
    ChipSnapshotFile file;
    ViaRig r;
    EXPECT_EQ(file.write_module_with_file_limit([&](snapshot_t *s) { return viacore_snapshot_write_module(r.via, s); }), -1);
    EXPECT_EQ(file.write_module_with_file_limit([&](snapshot_t *s) { return viacore_snapshot_write_module(r.via, s); }, 1 << 20), 0);
}

} // namespace
