// Checkpoint lists against a fake CPU owner: ranges that wrap, list order, ignore counts,
// conditions read at the check, and the owner's check switched on and off with its mask.
// links fake_monconsole in place of zuvo_ui
#include <gtest/gtest.h>

#include "core/interrupt.h"
#include "monitor/asm6502.h"
#include "monitor/monbreak.h"
#include "monitor/monops.h"

namespace {

// Each test adds checkpoints through the monitor's own calls, then plays the CPU by calling the
// check with an address. Results come from what the check returns, from the global lists and
// masks, and from the monitor bit in a memspace's interrupt status. SetUp rewires these arrays and
// starts the monitor afresh, so checkpoint numbers begin at 1 in each test, and several tests name
// checkpoints by those numbers.
cpu_regs_t regs[NUM_MEMSPACES];
monitor_interface_t interfaces[NUM_MEMSPACES];
interrupt_cpu_status_t *status[NUM_MEMSPACES];
// Net count per memspace: each switch-on adds 1 and each switch-off takes 1, so switching on twice
// would show as 2.
int toggles[NUM_MEMSPACES];

// The context is no real pointer but the memspace number that SetUp cast to one.
void toggle(int on, void *context)
{
    toggles[(int)(intptr_t)context] += on ? 1 : -1;
}

class MonBreak : public testing::Test {
protected:
    void SetUp() override
    {
        static monitor_interface_t *drives[4];
        for (int mem = FIRST_SPACE; mem <= LAST_SPACE; mem++) {
            regs[mem] = {};
            interfaces[mem] = {};
            interfaces[mem].cpu_regs = &regs[mem];
            // The status objects are allocated once and kept for the tests that follow, so the
            // pending bits must be cleared each time or a check left on would leak into the next
            // test.
            if (status[mem] == nullptr) {
                status[mem] = interrupt_cpu_status_new();
                interrupt_cpu_status_init(status[mem], nullptr);
            }
            status[mem]->global_pending_int = 0;
            interfaces[mem].int_status = status[mem];
            interfaces[mem].toggle_watchpoints_func = toggle;
            interfaces[mem].context = (void *)(intptr_t)mem;
            toggles[mem] = 0;
        }
        for (int d = 0; d < 4; d++) {
            drives[d] = &interfaces[e_disk8_space + d];
        }
        asm6502_init(&type);
        monitor_cpu_type_t *types[] = {&type, nullptr};
        monitor_init(&interfaces[e_comp_space], drives, types);
    }
    void TearDown() override { monitor_shutdown(); }

    static bool trap(int mem) { return (status[mem]->global_pending_int & IK_MONITOR) != 0; }
    // Takes the list head afresh on each call, because a hit can delete the first node. Gives 1
    // for a stop and 0 to run on.
    static int hit(int mem, unsigned addr) { return monitor_breakpoint_check_checkpoint(mem, addr, breakpoints[mem]); }

    monitor_cpu_type_t type{};
};

TEST(MonIsInRange, WrapsAroundTheTop)
{
    // With start $FFF0 above end $0010 the range runs over the top: $FFF8 is in as it is past the
    // start, $0005 as it is before the end, and $8000 is neither.
    struct {
        unsigned start, end, loc;
        bool in;
    } rows[] = {
        {0xfff0, 0x0010, 0xfff8, true}, {0xfff0, 0x0010, 0x0005, true}, {0xfff0, 0x0010, 0x8000, false},
        {0x1000, 0x1000, 0x1000, true}, {0x1000, 0x1fff, 0x2000, false}, {0x1000, 0x1fff, 0x0fff, false},
    };
    for (auto &r : rows) {
        EXPECT_EQ(mon_is_in_range(new_addr(1, r.start), new_addr(1, r.end), r.loc), r.in) << std::hex << r.start << "-" << r.end << " " << r.loc;
    }
    // BAD_ADDR as the end makes the range a single address.
    EXPECT_TRUE(mon_is_in_range(new_addr(1, 0x1234), BAD_ADDR, 0x1234));
    EXPECT_FALSE(mon_is_in_range(new_addr(1, 0x1234), BAD_ADDR, 0x1235));
}

TEST_F(MonBreak, MaskAndCheckFollowTheLists)
{
    // Of the four flags the first makes a trace, the middle two a watchpoint and the last a
    // checkpoint that goes with its hit. With none set it is a plain break.
    int b = mon_breakpoint_add_checkpoint(new_addr(2, 0xeaa0), BAD_ADDR, false, false, false, false);
    int w = mon_breakpoint_add_checkpoint(new_addr(2, 0x0100), new_addr(2, 0x01ff), false, true, true, false);
    EXPECT_EQ(monitor_mask[2], MI_BREAK | MI_WATCH);
    EXPECT_EQ(toggles[2], 1);
    EXPECT_TRUE(trap(2));
    EXPECT_FALSE(trap(1));

    mon_breakpoint_delete_checkpoint(w);
    EXPECT_EQ(monitor_mask[2], MI_BREAK);
    EXPECT_EQ(toggles[2], 0) << "watch tables off again";
    EXPECT_TRUE(trap(2));

    // A step of the computer keeps its own check; the drive's goes with its last checkpoint.
    caller_space = 1;
    // The step lands in the mask of caller_space, here the computer, while the break still belongs
    // to memspace 2.
    mon_instructions_step(-1);
    mon_breakpoint_delete_checkpoint(b);
    EXPECT_EQ(monitor_mask[2], 0);
    EXPECT_FALSE(trap(2));
    EXPECT_EQ(monitor_mask[1], MI_STEP);
    EXPECT_TRUE(trap(1));
}

TEST_F(MonBreak, IgnoreCountsAndHits)
{
    int n = mon_breakpoint_add_checkpoint(new_addr(1, 0xc022), BAD_ADDR, false, false, false, false);
    // A count of 2 lets two crossings pass and the third stops.
    mon_breakpoint_set_ignore_count(n, 2);
    EXPECT_EQ(hit(1, 0xc022), 0);
    EXPECT_EQ(hit(1, 0xc022), 0);
    EXPECT_EQ(hit(1, 0xc022), 1);
    EXPECT_EQ(hit(1, 0xc023), 0);
    // Without a count one crossing passes.
    mon_breakpoint_set_ignore_count(n, -1);
    EXPECT_EQ(hit(1, 0xc022), 0);
    EXPECT_EQ(hit(1, 0xc022), 1);
    mon_breakpoint_switch_checkpoint(0, n);
    EXPECT_EQ(hit(1, 0xc022), 0);
}

TEST_F(MonBreak, TraceAndBreakOnOneAddressStopInEitherOrder)
{
    mon_breakpoint_add_checkpoint(new_addr(1, 0xc020), BAD_ADDR, true, false, false, false);
    mon_breakpoint_add_checkpoint(new_addr(1, 0xc020), BAD_ADDR, false, false, false, false);
    EXPECT_EQ(hit(1, 0xc020), 1);
    // -1 deletes all checkpoints, but numbering goes on: the next two are 3 (the break) and 4 (the
    // trace).
    mon_breakpoint_delete_checkpoint(-1);
    EXPECT_EQ(breakpoints[1], nullptr);
    mon_breakpoint_add_checkpoint(new_addr(1, 0xc020), BAD_ADDR, false, false, false, false);
    mon_breakpoint_add_checkpoint(new_addr(1, 0xc020), BAD_ADDR, true, false, false, false);
    EXPECT_EQ(hit(1, 0xc020), 1);
    // A trace alone only reports.
    mon_breakpoint_delete_checkpoint(3);
    EXPECT_EQ(hit(1, 0xc020), 0);
}

TEST_F(MonBreak, UntilIsGoneAfterItsHitAndTheWalkGoesOn)
{
    int u = mon_breakpoint_add_checkpoint(new_addr(1, 0xc00f), BAD_ADDR, false, false, false, true);
    EXPECT_EQ(exit_mon, 1);
    exit_mon = 0;
    int t = mon_breakpoint_add_checkpoint(new_addr(1, 0xc00f), BAD_ADDR, true, false, false, false);
    // The until was added first and so heads the list; its node goes while the trace is still
    // ahead in the walk. The 1 comes from the until, as a trace alone gives 0.
    EXPECT_EQ(hit(1, 0xc00f), 1);
    EXPECT_EQ(breakpoints[1]->checkpt->checknum, t);
    EXPECT_EQ(breakpoints[1]->next, nullptr);
    (void)u;
}

TEST_F(MonBreak, ListsKeepAddressOrder)
{
    // Sorted by start address, with equal addresses in the order they were added: $1000 (2), $1000
    // (4), $2000 (3), $3000 (1).
    for (unsigned a : {0x3000u, 0x1000u, 0x2000u, 0x1000u}) {
        mon_breakpoint_add_checkpoint(new_addr(1, a), BAD_ADDR, false, false, false, false);
    }
    std::vector<int> order;
    for (break_list_t *n = breakpoints[1]; n != nullptr; n = n->next) {
        order.push_back(n->checkpt->checknum);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1}));
}

TEST_F(MonBreak, ConditionsAreSignedAndReadTheRegistersAtTheCheck)
{
    // A negative reg makes a constant. Otherwise the upper 16 bits of reg_num hold memspace 1 and
    // the lower ones the register. calloc leaves both children null, which marks a leaf.
    auto leaf = [](int value, int reg) {
        mon_cond_node_t *n = (mon_cond_node_t *)calloc(1, sizeof(mon_cond_node_t));
        n->value = value;
        n->is_reg = reg >= 0;
        n->reg_num = reg >= 0 ? (1 << 16) | reg : 0;
        return n;
    };
    auto op = [](int o, mon_cond_node_t *l, mon_cond_node_t *r) {
        mon_cond_node_t *n = (mon_cond_node_t *)calloc(1, sizeof(mon_cond_node_t));
        n->operation = o;
        n->child1 = l;
        n->child2 = r;
        return n;
    };
    int n = mon_breakpoint_add_checkpoint(new_addr(1, 0xc022), BAD_ADDR, false, false, false, false);
    mon_breakpoint_set_checkpoint_condition(n, op(e_EQU, leaf(0, e_X), leaf(2, -1)));
    // The condition is X == 2 and was set before X had a value, so 3 must pass and 2 must stop
    // without setting it again.
    regs[1].x = 3;
    EXPECT_EQ(hit(1, 0xc022), 0);
    regs[1].x = 2;
    EXPECT_EQ(hit(1, 0xc022), 1);

    // An unsigned compare would take -1 as the largest value and give 0.
    mon_cond_node_t *neg = op(e_LT, leaf(-1, -1), leaf(0, -1));
    EXPECT_EQ(mon_evaluate_conditional(neg), 1) << "compared as signed";
    mon_delete_conditional(neg);
    // An operator that lacks a child must give 0 and not follow the null pointer.
    mon_cond_node_t *half = op(e_AND, leaf(1, -1), nullptr);
    EXPECT_EQ(mon_evaluate_conditional(half), 0);
    mon_delete_conditional(half);
}

}  // namespace
