/*
 * Drives the interrupt bookkeeping record directly, with no CPU running: each test passes clock
 * values by hand and then reads the record's fields. The fixture builds a fresh record with two
 * registered sources, so raises, releases and cycle steals start from a known state. Lines are
 * counted per source, while a global mask and a few clock fields hold the combined result that the
 * checks look at. The last test sends that state through a snapshot file and back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/interrupt.h"
#include "core/snapshot.h"

namespace {

struct IntFixture : ::testing::Test {
    interrupt_cpu_status_t *cs = nullptr;
    // The record keeps a pointer to this variable, so assigning it in a test changes what later
    // interrupt calls see.
    unsigned int last_opcode_info = 0;
    int src_a = -1, src_b = -1;

    void SetUp() override
    {
        cs = interrupt_cpu_status_new();
        interrupt_cpu_status_init(cs, &last_opcode_info);
        src_a = interrupt_cpu_status_int_new(cs, "A");
        src_b = interrupt_cpu_status_int_new(cs, "B");
    }
    void TearDown() override { interrupt_cpu_status_destroy(cs); }
};

TEST_F(IntFixture, SourcesNumberedInOrder)
{
    EXPECT_EQ(src_a, 0);
    EXPECT_EQ(src_b, 1);
    EXPECT_STREQ(cs->int_name[1], "B");
}

TEST_F(IntFixture, IrqLatchAfterLastOfTwoSourcesReleases)
{
    interrupt_set_irq(cs, src_a, 1, 100);
    interrupt_set_irq(cs, src_b, 1, 120);
    EXPECT_EQ(cs->nirq, 2);
    // A second source moves the IRQ clock forward even though the line is already held: 100
    // becomes 120. A repeated raise by the same source does not.
    EXPECT_EQ(cs->irq_clk, 120u);
    EXPECT_EQ(cs->global_pending_int, (unsigned)(IK_IRQ | IK_IRQPEND));

    interrupt_set_irq(cs, src_a, 0, 130);
    EXPECT_EQ(cs->global_pending_int, (unsigned)(IK_IRQ | IK_IRQPEND));
    // CLOCK_MAX means no end is set for the latch, because B still holds the line.
    EXPECT_EQ(cs->irq_pending_clk, CLOCK_MAX);

    interrupt_set_irq(cs, src_b, 0, 140);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_IRQPEND);
    // The last release at 140 puts the end of the latch three cycles later, at 143. IK_IRQPEND
    // stays set although IK_IRQ is gone.
    EXPECT_EQ(cs->irq_pending_clk, 143u);
}

TEST_F(IntFixture, RepeatedRaiseAndBadSourcesChangeNothing)
{
    interrupt_set_irq(cs, src_a, 1, 100);
    interrupt_set_irq(cs, src_a, 1, 200);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->irq_clk, 100u);

    // Only ids 0 and 1 are registered, so 2, -1 and 7 are out of range. These calls and the one on
    // a null record must return without touching the counts.
    interrupt_set_irq(cs, 2, 1, 300);
    interrupt_set_irq(cs, -1, 1, 300);
    interrupt_set_nmi(cs, 7, 1, 300);
    interrupt_set_irq(nullptr, 0, 1, 300);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->nnmi, 0);

    interrupt_set_irq(cs, src_b, 0, 300);  // B never raised: nothing
    EXPECT_EQ(cs->nirq, 1);
}

// NMI is requested only when the count of holding sources goes from 0 to 1, so nmi_clk keeps the
// clock of that first raise (10, not 20).
TEST_F(IntFixture, NmiIsAnEdgeAcrossSources)
{
    interrupt_set_nmi(cs, src_a, 1, 10);
    interrupt_set_nmi(cs, src_b, 1, 20);
    EXPECT_EQ(cs->nnmi, 2);
    EXPECT_EQ(cs->nmi_clk, 10u);
    cs->global_pending_int &= ~(unsigned)IK_NMI;  // the CPU takes the NMI

    interrupt_set_nmi(cs, src_a, 0, 30);
    // The count goes 2, 1, 2 and does not reach 0, so the NMI already taken is not requested
    // again.
    interrupt_set_nmi(cs, src_a, 1, 40);  // B still holds the line: no new edge
    EXPECT_EQ(cs->global_pending_int & IK_NMI, 0u);
    EXPECT_EQ(cs->nmi_clk, 10u);
    EXPECT_EQ(cs->nnmi, 2);

    interrupt_set_nmi(cs, src_a, 0, 50);
    interrupt_set_nmi(cs, src_b, 0, 60);
    interrupt_set_nmi(cs, src_b, 1, 70);  // line was free: a new edge
    EXPECT_EQ(cs->global_pending_int & IK_NMI, (unsigned)IK_NMI);
    EXPECT_EQ(cs->nmi_clk, 70u);
}

TEST_F(IntFixture, ReleaseWithZeroCountLogsAndKeepsState)
{
    interrupt_restore_irq(cs, src_a, 1);  // bit without a count, as a snapshot can leave it
    interrupt_restore_nmi(cs, src_a, 1);
    testing::internal::CaptureStdout();
    interrupt_set_irq(cs, src_a, 0, 5);
    interrupt_set_nmi(cs, src_a, 0, 5);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("interrupt_set_irq(): wrong nirq!"), std::string::npos) << out;
    EXPECT_NE(out.find("interrupt_set_nmi(): wrong nnmi!"), std::string::npos) << out;
    // With a count of 0 the release stops after logging: the source's bits stay set and the count
    // does not go below zero.
    EXPECT_EQ(cs->pending_int[src_a], IK_IRQ | IK_NMI);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
}

TEST_F(IntFixture, SecondTrapReplacesFirst)
{
    // Static, because a lambda without captures is needed to convert to the plain function pointer
    // in trap_func.
    static std::string calls;
    calls.clear();
    cs->trap_func = [](WORD addr, void *data) { calls += std::string(static_cast<const char *>(data)) + std::to_string(addr); };
    auto request = [&](const char *tag) {
        // the same slot interrupt_maincpu_trigger_trap fills on the main CPU's record
        cs->trap_data = const_cast<char *>(tag);
        cs->global_pending_int |= IK_TRAP;
    };
    request("first");
    request("second");
    interrupt_do_trap(cs, 0x1234);
    // One call only, with the second request's data; 4660 is 0x1234 in decimal.
    EXPECT_EQ(calls, "second4660");
    EXPECT_EQ(cs->global_pending_int & IK_TRAP, 0u);
}

TEST_F(IntFixture, StealBookkeeping)
{
    CLOCK clk = 1000;
    // A steal of zero cycles leaves no trace: no clock change and no table entry.
    interrupt_steal_cycles(cs, &clk, 1000, 0, 0);
    EXPECT_EQ(clk, 1000u);
    EXPECT_EQ(cs->num_dma_per_opcode, 0u);
    EXPECT_EQ(cs->num_last_stolen_cycles, 0u);

    interrupt_steal_cycles(cs, &clk, 1000, 3, 0);
    EXPECT_EQ(clk, 1003u);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 1003u);
    interrupt_steal_cycles(cs, &clk, 1003, 2, 0);  // starts where the first ended
    // Adjoining steals add up to one run, 3 + 2 = 5, yet each takes its own table entry. The steal
    // at 2000 leaves a gap after 1005, so the run starts again at 4.
    EXPECT_EQ(cs->num_last_stolen_cycles, 5u);
    EXPECT_EQ(cs->num_dma_per_opcode, 2u);
    interrupt_steal_cycles(cs, &clk, 2000, 4, 0);
    EXPECT_EQ(cs->num_last_stolen_cycles, 4u);
}

TEST_F(IntFixture, IrqAtStealStartCountsFromOneBeforeItsEnd)
{
    interrupt_set_irq(cs, src_a, 1, 500);
    CLOCK clk = 501;  // one cycle past the steal's start
    interrupt_steal_cycles(cs, &clk, 500, 40, 0);
    EXPECT_EQ(cs->irq_clk, 500u + 40u - 1u);
    // The CPU clock advances by the full 40 from where it stood, 501 to 541, while the IRQ clock
    // is derived from the steal's start: 539.
    EXPECT_EQ(clk, 541u);
}

TEST_F(IntFixture, LineRaisedInsideStolenCycles)
{
    struct Case {
        unsigned int opinfo;
        CLOCK raise_at;
        CLOCK expect;
    };
    // One steal of 3 cycles at 100 with the CPU one cycle in; it ends at 103.
    const Case cases[] = {
        {0, 101, 101},      // cycles left 1 >= delay 1: three cycles before the end
        {0x100, 101, 103},  // branch delay: the steal's end
        {0, 98, 99},        // before the steal: moved back by how far it precedes it
    };
    for (const Case &c : cases) {
        // Without this reset the source would still be held from the previous case and its raise
        // ignored, and older steals would remain in the table.
        interrupt_cpu_status_reset(cs);
        last_opcode_info = c.opinfo;
        CLOCK clk = 101;
        interrupt_steal_cycles(cs, &clk, 100, 3, 0);
        // In the last case the raise at 98 is two cycles ahead of the steal at 100, so the first
        // case's 101 becomes 99.
        interrupt_set_irq(cs, src_a, 1, c.raise_at);
        EXPECT_EQ(cs->irq_clk, c.expect) << "raised at " << c.raise_at << " opinfo " << c.opinfo;
    }
}

TEST_F(IntFixture, StealsBeyondTableAreClamped)
{
    CLOCK clk = 0;
    for (unsigned int i = 0; i < INTRRUPT_MAX_DMA_PER_OPCODE + 50; i++) {
        interrupt_steal_cycles(cs, &clk, clk, 1, 0);
    }
    // The table stops filling at its limit, but the clock and the length of the unbroken run go on
    // counting all the steals.
    EXPECT_EQ(cs->num_dma_per_opcode, (unsigned)INTRRUPT_MAX_DMA_PER_OPCODE);
    EXPECT_EQ(clk, INTRRUPT_MAX_DMA_PER_OPCODE + 50u);
    EXPECT_EQ(cs->num_last_stolen_cycles, INTRRUPT_MAX_DMA_PER_OPCODE + 50u);
    interrupt_set_irq(cs, src_a, 1, clk - 2);  // walks the full table
    EXPECT_LE(cs->irq_clk, clk);
}

TEST_F(IntFixture, TimeWarp)
{
    cs->irq_clk = 5000;
    cs->nmi_clk = 100;
    cs->last_stolen_cycles_clk = 1000;
    cs->irq_pending_clk = CLOCK_MAX;
    interrupt_cpu_status_time_warp(cs, 1000, 0);
    EXPECT_EQ(cs->irq_clk, 5000u);
    interrupt_cpu_status_time_warp(cs, 1000, -1);
    EXPECT_EQ(cs->irq_clk, 4000u);
    // Moving back by more than the value stops at 0, since 100 - 1000 would wrap in an unsigned
    // clock.
    EXPECT_EQ(cs->nmi_clk, 0u);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 0u);
    // CLOCK_MAX is a marker and not a time, so the warp must leave it alone; the real value 3000
    // does move.
    EXPECT_EQ(cs->irq_pending_clk, CLOCK_MAX);
    cs->irq_pending_clk = 3000;
    interrupt_cpu_status_time_warp(cs, 1000, 1);
    EXPECT_EQ(cs->irq_clk, 5000u);
    EXPECT_EQ(cs->irq_pending_clk, 4000u);
}

TEST_F(IntFixture, ResetKeepsSourcesOnly)
{
    interrupt_set_irq(cs, src_a, 1, 10);
    interrupt_set_nmi(cs, src_b, 1, 10);
    interrupt_monitor_trap_on(cs);
    interrupt_set_nmi_trap_func(cs, [] {});
    interrupt_cpu_status_reset(cs);
    EXPECT_EQ(cs->num_ints, 2u);
    EXPECT_STREQ(cs->int_name[0], "A");
    EXPECT_EQ(cs->pending_int[0], 0);
    EXPECT_EQ(cs->pending_int[1], 0);
    EXPECT_EQ(cs->nirq, 0);
    EXPECT_EQ(cs->nnmi, 0);
    EXPECT_EQ(cs->global_pending_int, 0u);
    // Trap functions do not survive a reset and have to be installed again, unlike the sources and
    // the opcode info pointer.
    EXPECT_EQ(cs->nmi_trap_func, nullptr);
    EXPECT_EQ(cs->irq_pending_clk, CLOCK_MAX);
    EXPECT_EQ(cs->last_opcode_info_ptr, &last_opcode_info);
}

TEST_F(IntFixture, RequestsBetweenInstructions)
{
    static int reset_traps;
    reset_traps = 0;
    interrupt_trigger_reset(nullptr, 0);
    interrupt_trigger_reset(cs, 0);
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_RESET);
    cs->reset_trap_func = [] { reset_traps++; };
    // Acknowledging clears the request and runs the reset callback once.
    interrupt_ack_reset(cs);
    EXPECT_EQ(cs->global_pending_int, 0u);
    EXPECT_EQ(reset_traps, 1);
    interrupt_monitor_trap_on(cs);
    EXPECT_EQ(cs->global_pending_int, (unsigned)IK_MONITOR);
    interrupt_monitor_trap_off(cs);
    cs->global_pending_int = IK_DMA;
    interrupt_ack_dma(cs);
    EXPECT_EQ(cs->global_pending_int, 0u);
}

TEST_F(IntFixture, SnapshotPartsRoundTrip)
{
    char dir[] = "/tmp/zuvo-int-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/int.zsf";

    interrupt_set_irq(cs, src_a, 1, 1234);
    interrupt_set_nmi(cs, src_b, 1, 2345);
    interrupt_set_irq(cs, src_b, 1, 1300);
    interrupt_set_irq(cs, src_b, 0, 1400);
    cs->num_last_stolen_cycles = 7;
    cs->last_stolen_cycles_clk = 999;
    // Copied before the reset below wipes the record, so that matching values can only have come
    // from the file.
    interrupt_cpu_status_t saved = *cs;

    snapshot_t *s = snapshot_create(path.c_str(), 1, 1, "C64");
    ASSERT_NE(s, nullptr);
    snapshot_module_t *m = snapshot_module_create(s, "MAINCPU", 1, 1);
    ASSERT_EQ(interrupt_write_snapshot(cs, m), 0);
    ASSERT_EQ(interrupt_write_new_snapshot(cs, m), 0);
    ASSERT_EQ(snapshot_module_close(m), 0);
    ASSERT_EQ(snapshot_close(s), 0);

    interrupt_cpu_status_reset(cs);
    BYTE major, minor;
    s = snapshot_open(path.c_str(), &major, &minor, "C64");
    ASSERT_NE(s, nullptr);
    m = snapshot_module_open(s, "MAINCPU", &major, &minor);
    ASSERT_NE(m, nullptr);
    // The module is read as a stream, so the two parts must be read in the order they were
    // written.
    ASSERT_EQ(interrupt_read_snapshot(cs, m), 0);
    ASSERT_EQ(interrupt_read_new_snapshot(cs, m), 0);
    BYTE extra;
    EXPECT_EQ(snapshot_module_read_byte(m, &extra), -1);  // nothing else was written
    snapshot_module_close(m);
    snapshot_close(s);

    EXPECT_EQ(cs->irq_clk, saved.irq_clk);
    EXPECT_EQ(cs->nmi_clk, saved.nmi_clk);
    EXPECT_EQ(cs->irq_pending_clk, saved.irq_pending_clk);
    EXPECT_EQ(cs->num_last_stolen_cycles, 7u);
    EXPECT_EQ(cs->last_stolen_cycles_clk, 999u);
    EXPECT_EQ(cs->nirq, 1);
    EXPECT_EQ(cs->nnmi, 1);
    EXPECT_EQ(cs->global_pending_int, saved.global_pending_int);
    // The counts return from the file but the per-source bits do not. Each bit has to come back
    // through interrupt_restore_irq or interrupt_restore_nmi, which leave the count alone;
    // interrupt_set_irq would count the line twice.
    EXPECT_EQ(cs->pending_int[0], 0);  // lines come back through the chips' restore calls

    // The file goes first, because rmdir removes only an empty directory.
    unlink(path.c_str());
    rmdir(dir);
}

}  // namespace
