/*
 * Keeps one CPU's interrupt state: which numbered sources hold a line, which kinds of interrupt
 * are pending overall, and the clocks from which IRQ and NMI count. Sources are registered once
 * and survive a reset, while requests are flags in a shared pending word that the acknowledge and
 * trap functions clear. Cycle stealing moves the CPU clock and the line clocks together and
 * records each steal, and the clock fixup later reads those records to place a line that rose
 * around them. The snapshot functions save and restore this state in two parts.
 */
#include "core/interrupt.h"

#include <cstring>

#include "core/snapshot.h"
#include "frame/lib.h"
#include "frame/log.h"

namespace {

// last_opcode_info flag: the instruction (a taken branch within its page) delays interrupt
// recognition by one cycle.
constexpr unsigned int opinfo_delays_interrupt = 0x100;

// Mask for a restored pending word; bits outside it are dropped on reading.
constexpr unsigned int all_pending_kinds = IK_NMI | IK_IRQ | IK_RESET | IK_TRAP | IK_MONITOR | IK_DMA | IK_IRQPEND;

// Cycles a line must lead the CPU to be noticed: 2 after an instruction carrying the delay flag,
// otherwise 1, also when no opcode info is attached.
CLOCK interrupt_delay(const interrupt_cpu_status_t *cs)
{
    if (cs->last_opcode_info_ptr != nullptr && (*cs->last_opcode_info_ptr & opinfo_delays_interrupt)) {
        return 2;
    }
    return 1;
}

// Leaves null arrays and a zero count, so it can run again on the same status and registration can
// start over.
void free_sources(interrupt_cpu_status_t *cs)
{
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        lib_free(cs->int_name[i]);
    }
    lib_free(cs->int_name);
    lib_free(cs->pending_int);
    cs->int_name = nullptr;
    cs->pending_int = nullptr;
    cs->num_ints = 0;
}

}  // namespace

interrupt_cpu_status_t *interrupt_cpu_status_new(void)
{
    return static_cast<interrupt_cpu_status_t *>(lib_calloc(1, sizeof(interrupt_cpu_status_t)));
}

// Drops every registered source, so numbers handed out earlier become invalid. The status must
// already be zeroed or in use, because the old count and arrays are read.
void interrupt_cpu_status_init(interrupt_cpu_status_t *cs, unsigned int *last_opcode_info_ptr)
{
    free_sources(cs);
    cs->last_opcode_info_ptr = last_opcode_info_ptr;
}

// Returns the source's index in two parallel arrays, which grow together. The first source gets 0,
// and the name is kept as an own copy freed with the sources.
int interrupt_cpu_status_int_new(interrupt_cpu_status_t *cs, const char *name)
{
    unsigned int n = cs->num_ints;
    cs->pending_int = static_cast<int *>(lib_realloc(cs->pending_int, (n + 1) * sizeof(int)));
    cs->int_name = static_cast<char **>(lib_realloc(cs->int_name, (n + 1) * sizeof(char *)));
    cs->pending_int[n] = IK_NONE;
    cs->int_name[n] = lib_stralloc(name);
    cs->num_ints = n + 1;
    return (int)n;
}

// Only the sources and the opcode info pointer outlive the wipe; everything else becomes zero,
// including the trap functions, their data and the steal records.
void interrupt_cpu_status_reset(interrupt_cpu_status_t *cs)
{
    unsigned int num_ints = cs->num_ints;
    int *pending_int = cs->pending_int;
    char **int_name = cs->int_name;
    unsigned int *last_opcode_info_ptr = cs->last_opcode_info_ptr;

    for (unsigned int i = 0; i < num_ints; i++) {
        pending_int[i] = IK_NONE;
    }
    std::memset(static_cast<void *>(cs), 0, sizeof(*cs));

    cs->num_ints = num_ints;
    cs->pending_int = pending_int;
    cs->int_name = int_name;
    cs->last_opcode_info_ptr = last_opcode_info_ptr;
    // CLOCK_MAX means no pending clock, so zero would not do here.
    cs->irq_pending_clk = CLOCK_MAX;
}

void interrupt_cpu_status_destroy(interrupt_cpu_status_t *cs)
{
    if (cs != nullptr) {
        free_sources(cs);
    }
    lib_free(cs);
}

void interrupt_set_nmi_trap_func(interrupt_cpu_status_t *cs, interrupt_hook_func_t func)
{
    cs->nmi_trap_func = func;
}

void interrupt_log_wrong_nirq(void)
{
    log_error(LOG_DEFAULT, "interrupt_set_irq(): wrong nirq!");
}

void interrupt_log_wrong_nnmi(void)
{
    log_error(LOG_DEFAULT, "interrupt_set_nmi(): wrong nnmi!");
}

// Computes the clock for a line that rose at clk, counting back from the end of the last steal.
// With none recorded for this opcode, that end is the result.
void interrupt_fixup_int_clk(interrupt_cpu_status_t *cs, CLOCK clk, CLOCK *int_clk)
{
    const CLOCK delay = interrupt_delay(cs);
    const unsigned int num_dma = cs->num_dma_per_opcode;
    CLOCK cycles_left = 0;
    CLOCK last_cycles_left = 0;
    CLOCK last_start_clk = CLOCK_MAX;

    if (num_dma > 0) {
        unsigned int i = num_dma;
        cycles_left = cs->num_cycles_left[0];
        // Searches from the newest steal back to the one at or just before clk, remembering the
        // steal after it. Example: steals start at 100 with 5 cycles left and at 106 with 2 left;
        // clk 104 selects the first, then the gap 106 - 104 - 1 = 1 is below 5 - 2, giving 2 + 1 =
        // 3 cycles left.
        while (i-- > 0) {
            if (cs->dma_start_clk[i] - 1 <= clk) {
                cycles_left = cs->num_cycles_left[i];
                break;
            }
            last_cycles_left = cs->num_cycles_left[i];
            last_start_clk = cs->dma_start_clk[i];
        }
        // The line rose between two cycles of a steal.
        if (last_start_clk - clk - 1 < cycles_left - last_cycles_left) {
            cycles_left = last_cycles_left + last_start_clk - clk - 1;
        }
    }

    CLOCK result = cs->last_stolen_cycles_clk;
    // A line that rose before the first steal is older by that distance, so its clock moves back
    // as well.
    if (num_dma > 0 && cs->dma_start_clk[0] > clk) {
        result -= cs->dma_start_clk[0] - clk;
    }
    // Enough CPU cycles remained for the line to be noticed, so it is dated delay + 1 before the
    // end of the steal. With an end at 146 and delay 1, that gives 144.
    if (cycles_left >= delay) {
        result -= delay + 1;
    }
    *int_clk = result;
}

// Sets only the source's own flag; the line count and the pending word come from the snapshot.
// Call it after interrupt_read_snapshot, which clears these flags. Unknown numbers are ignored.
void interrupt_restore_irq(interrupt_cpu_status_t *cs, int int_num, int value)
{
    if (cs == nullptr || int_num < 0 || (unsigned int)int_num >= cs->num_ints) {
        return;
    }
    if (value) {
        cs->pending_int[int_num] |= IK_IRQ;
    } else {
        cs->pending_int[int_num] &= ~IK_IRQ;
    }
}

void interrupt_restore_nmi(interrupt_cpu_status_t *cs, int int_num, int value)
{
    if (cs == nullptr || int_num < 0 || (unsigned int)int_num >= cs->num_ints) {
        return;
    }
    if (value) {
        cs->pending_int[int_num] |= IK_NMI;
    } else {
        cs->pending_int[int_num] &= ~IK_NMI;
    }
}

// Only raises the request; clk has no influence.
void interrupt_trigger_reset(interrupt_cpu_status_t *cs, CLOCK clk)
{
    (void)clk;
    if (cs == nullptr) {
        return;
    }
    cs->global_pending_int |= IK_RESET;
}

void interrupt_ack_reset(interrupt_cpu_status_t *cs)
{
    // Cleared before the hook runs, so a reset requested inside the hook stays pending.
    cs->global_pending_int &= ~(unsigned int)IK_RESET;
    if (cs->reset_trap_func != nullptr) {
        cs->reset_trap_func();
    }
}

void interrupt_ack_dma(interrupt_cpu_status_t *cs)
{
    cs->global_pending_int &= ~(unsigned int)IK_DMA;
}

void interrupt_monitor_trap_on(interrupt_cpu_status_t *cs)
{
    cs->global_pending_int |= IK_MONITOR;
}

void interrupt_monitor_trap_off(interrupt_cpu_status_t *cs)
{
    cs->global_pending_int &= ~(unsigned int)IK_MONITOR;
}

void interrupt_do_trap(interrupt_cpu_status_t *cs, WORD address)
{
    // Cleared first so that the trap function can request another trap without losing it.
    cs->global_pending_int &= ~(unsigned int)IK_TRAP;
    interrupt_trap_func_t func = cs->trap_func;
    if (func != nullptr) {
        func(address, cs->trap_data);
    }
}

// Takes num cycles from the CPU, starting at start_clk + sub. Example: CPU at 103, start 100, sub
// 0, num 40 puts the CPU at 143 and the steal's end at 140. An IRQ clock of 98 becomes 138, still
// 5 behind the CPU, while 101 becomes 140.
void interrupt_steal_cycles(interrupt_cpu_status_t *cs, CLOCK *cpu_clk, CLOCK start_clk,
                            unsigned int num, CLOCK sub)
{
    if (num == 0) {
        return;
    }
    // A steal starting exactly where the last one ended extends it: 3 cycles followed by 40 count
    // as 43.
    if (cs->last_stolen_cycles_clk == start_clk) {
        cs->num_last_stolen_cycles += num;
    } else {
        cs->num_last_stolen_cycles = num;
    }

    const CLOCK steal_clk = start_clk + sub;
    const unsigned int idx = cs->num_dma_per_opcode;
    // Past the table's end the steal is not recorded; the clocks below still count it.
    if (idx < INTRRUPT_MAX_DMA_PER_OPCODE) {
        // Must use the CPU clock before num is added, as this is how many of its cycles lie after
        // the steal's start.
        cs->num_cycles_left[idx] = *cpu_clk - steal_clk;
        cs->dma_start_clk[idx] = steal_clk;
        cs->num_dma_per_opcode = idx + 1;
    }

    const CLOCK delay = interrupt_delay(cs);
    // For the opcode's first steal, starting exactly the delay before the CPU clock, a line raised
    // at or after start_clk is dated one cycle earlier. The tests need the line clocks as they
    // were before the shift below.
    const bool first = idx == 0 && *cpu_clk - delay == steal_clk;
    const CLOCK irq_adjust = (first && cs->irq_clk >= start_clk) ? 1 : 0;
    const CLOCK nmi_adjust = (first && cs->nmi_clk >= start_clk) ? 1 : 0;

    *cpu_clk += num;
    cs->last_stolen_cycles_clk = steal_clk + num;

    // A line raised during the steal counts from its end.
    if (cs->irq_clk > steal_clk) {
        cs->irq_clk = steal_clk + num;
    } else {
        cs->irq_clk += num;
    }
    if (cs->nmi_clk > steal_clk) {
        cs->nmi_clk = steal_clk + num;
    } else {
        cs->nmi_clk += num;
    }
    cs->irq_clk -= irq_adjust;
    cs->nmi_clk -= nmi_adjust;
}

// Shifts the stored clocks when the CPU clock is rebased: forward for a positive direction, back
// for a negative one, stopping at 0. Warping 500 back by 800 gives 0.
void interrupt_cpu_status_time_warp(interrupt_cpu_status_t *cs, CLOCK warp_amount, int warp_direction)
{
    if (warp_direction == 0) {
        return;
    }
    auto move = [&](CLOCK &clk) {
        if (warp_direction > 0) {
            clk += warp_amount;
        } else {
            clk = (clk > warp_amount) ? clk - warp_amount : 0;
        }
    };
    move(cs->irq_clk);
    move(cs->nmi_clk);
    move(cs->last_stolen_cycles_clk);
    // The marker for no pending clock must not move, or it would turn into a real clock.
    if (cs->irq_pending_clk != CLOCK_MAX) {
        move(cs->irq_pending_clk);
    }
}

// The order of the five values is the format; interrupt_read_snapshot reads them in the same
// order.
int interrupt_write_snapshot(const interrupt_cpu_status_t *cs, snapshot_module_t *m)
{
    if (snapshot_module_write_dword(m, cs->irq_clk) < 0
        || snapshot_module_write_dword(m, cs->nmi_clk) < 0
        || snapshot_module_write_dword(m, cs->irq_pending_clk) < 0
        || snapshot_module_write_dword(m, cs->num_last_stolen_cycles) < 0
        || snapshot_module_write_dword(m, cs->last_stolen_cycles_clk) < 0) {
        return -1;
    }
    return 0;
}

// Clears all line state even if reading then fails, but stores the clocks only once all five have
// arrived. It must run before interrupt_read_new_snapshot, whose counts it would otherwise zero.
int interrupt_read_snapshot(interrupt_cpu_status_t *cs, snapshot_module_t *m)
{
    for (unsigned int i = 0; i < cs->num_ints; i++) {
        cs->pending_int[i] = IK_NONE;
    }
    cs->global_pending_int = 0;
    cs->nirq = 0;
    cs->nnmi = 0;

    DWORD irq_clk, nmi_clk, irq_pending_clk, num_last_stolen_cycles, last_stolen_cycles_clk;
    if (snapshot_module_read_dword(m, &irq_clk) < 0
        || snapshot_module_read_dword(m, &nmi_clk) < 0
        || snapshot_module_read_dword(m, &irq_pending_clk) < 0
        || snapshot_module_read_dword(m, &num_last_stolen_cycles) < 0
        || snapshot_module_read_dword(m, &last_stolen_cycles_clk) < 0) {
        return -1;
    }
    cs->irq_clk = irq_clk;
    cs->nmi_clk = nmi_clk;
    cs->irq_pending_clk = irq_pending_clk;
    cs->num_last_stolen_cycles = num_last_stolen_cycles;
    cs->last_stolen_cycles_clk = last_stolen_cycles_clk;
    return 0;
}

int interrupt_write_new_snapshot(const interrupt_cpu_status_t *cs, snapshot_module_t *m)
{
    if (snapshot_module_write_dword(m, (DWORD)cs->nirq) < 0
        || snapshot_module_write_dword(m, (DWORD)cs->nnmi) < 0
        || snapshot_module_write_dword(m, cs->global_pending_int) < 0) {
        return -1;
    }
    return 0;
}

// Sources must be registered beforehand, since the counts are checked against them: with 3
// sources, a count of 4 is refused. On failure nothing is changed.
int interrupt_read_new_snapshot(interrupt_cpu_status_t *cs, snapshot_module_t *m)
{
    DWORD nirq, nnmi, pending;
    if (snapshot_module_read_dword(m, &nirq) < 0
        || snapshot_module_read_dword(m, &nnmi) < 0
        || snapshot_module_read_dword(m, &pending) < 0) {
        return -1;
    }
    // A line count beyond the registered sources could never be released again.
    if (nirq > cs->num_ints || nnmi > cs->num_ints) {
        return -1;
    }
    cs->nirq = (int)nirq;
    cs->nnmi = (int)nnmi;
    cs->global_pending_int = pending & all_pending_kinds;
    return 0;
}
