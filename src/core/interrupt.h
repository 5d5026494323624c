#ifndef ZUVO_CORE_INTERRUPT_H
#define ZUVO_CORE_INTERRUPT_H

// Interrupt lines, pending requests, cycle-steal bookkeeping and the one-shot CPU trap of one CPU.
// interrupt_set_irq and interrupt_set_nmi are inline: chips call them from register accesses and
// alarms many times per frame.

#include "frame/types.h"

struct snapshot_module_s;

// A source's line word uses IK_NMI and IK_IRQ (int_line_kind); the record's pending kinds use
// all of them (int_pending_kind).
enum {
    IK_NONE = 0,
    IK_NMI = 1 << 0,
    IK_IRQ = 1 << 1,
    IK_RESET = 1 << 2,
    IK_TRAP = 1 << 3,
    IK_MONITOR = 1 << 4,
    IK_DMA = 1 << 5,
    IK_IRQPEND = 1 << 6,  // IRQ latch: IRQ still seen as pending until irq_pending_clk
};
typedef int int_line_kind;
typedef unsigned int int_pending_kind;

// One instruction can be interrupted by this many steals at most; further ones are still counted
// in the clock but not recorded.
#define INTRRUPT_MAX_DMA_PER_OPCODE 10007

typedef void (*interrupt_trap_func_t)(WORD addr, void *data);
typedef void (*interrupt_hook_func_t)(void);

struct interrupt_cpu_status_s {
    unsigned int num_ints;  // sources registered
    int *pending_int;       // per source: IK_NMI / IK_IRQ bits it holds
    char **int_name;

    int nirq;
    CLOCK irq_clk;
    int nnmi;
    CLOCK nmi_clk;

    unsigned int num_dma_per_opcode;  // steal records of the current instruction
    CLOCK num_cycles_left[INTRRUPT_MAX_DMA_PER_OPCODE];
    CLOCK dma_start_clk[INTRRUPT_MAX_DMA_PER_OPCODE];

    interrupt_trap_func_t trap_func;
    void *trap_data;

    unsigned int *last_opcode_info_ptr;

    unsigned int num_last_stolen_cycles;
    CLOCK last_stolen_cycles_clk;  // end of the most recent steal

    CLOCK irq_pending_clk;  // IRQ latch clock; CLOCK_MAX while a line is active or none dropped

    unsigned int global_pending_int;  // int_pending_kind bits

    interrupt_hook_func_t nmi_trap_func;
    interrupt_hook_func_t reset_trap_func;
};
typedef struct interrupt_cpu_status_s interrupt_cpu_status_t;

interrupt_cpu_status_t *interrupt_cpu_status_new(void);
void interrupt_cpu_status_init(interrupt_cpu_status_t *cs, unsigned int *last_opcode_info_ptr);
int interrupt_cpu_status_int_new(interrupt_cpu_status_t *cs, const char *name);
void interrupt_cpu_status_reset(interrupt_cpu_status_t *cs);
void interrupt_cpu_status_destroy(interrupt_cpu_status_t *cs);
void interrupt_set_nmi_trap_func(interrupt_cpu_status_t *cs, interrupt_hook_func_t func);

void interrupt_log_wrong_nirq(void);
void interrupt_log_wrong_nnmi(void);

// Effective assertion clock of a line raised at clk inside stolen cycles, written to *int_clk.
void interrupt_fixup_int_clk(interrupt_cpu_status_t *cs, CLOCK clk, CLOCK *int_clk);

static inline void interrupt_set_irq(interrupt_cpu_status_t *cs, int int_num, int value, CLOCK clk)
{
    if (cs == nullptr || int_num < 0 || (unsigned int)int_num >= cs->num_ints) {
        return;
    }
    int &line = cs->pending_int[int_num];
    if (value) {
        if (line & IK_IRQ) {
            return;
        }
        cs->nirq++;
        cs->global_pending_int |= (unsigned int)(IK_IRQ | IK_IRQPEND);
        line |= IK_IRQ;
        cs->irq_pending_clk = CLOCK_MAX;
        if (clk < cs->last_stolen_cycles_clk) {
            interrupt_fixup_int_clk(cs, clk, &cs->irq_clk);
        } else {
            cs->irq_clk = clk;
        }
    } else {
        if (!(line & IK_IRQ)) {
            return;
        }
        if (cs->nirq <= 0) {
            interrupt_log_wrong_nirq();
            return;
        }
        line &= ~IK_IRQ;
        if (--cs->nirq == 0) {
            // The CPU still sees the line for a few cycles; IK_IRQPEND stays until then.
            cs->irq_pending_clk = clk + 3;
            cs->global_pending_int &= ~(unsigned int)IK_IRQ;
        }
    }
}

static inline void interrupt_set_nmi(interrupt_cpu_status_t *cs, int int_num, int value, CLOCK clk)
{
    if (cs == nullptr || int_num < 0 || (unsigned int)int_num >= cs->num_ints) {
        return;
    }
    int &line = cs->pending_int[int_num];
    if (value) {
        if (line & IK_NMI) {
            return;
        }
        // NMI is an edge: only the first source to pull the line starts one.
        if (cs->nnmi == 0 && !(cs->global_pending_int & IK_NMI)) {
            cs->global_pending_int |= IK_NMI;
            if (clk < cs->last_stolen_cycles_clk) {
                interrupt_fixup_int_clk(cs, clk, &cs->nmi_clk);
            } else {
                cs->nmi_clk = clk;
            }
        }
        cs->nnmi++;
        line |= IK_NMI;
    } else {
        if (!(line & IK_NMI)) {
            return;
        }
        if (cs->nnmi <= 0) {
            interrupt_log_wrong_nnmi();
            return;
        }
        line &= ~IK_NMI;
        cs->nnmi--;
    }
}

// Line bits only: used by chip snapshot readers, the counts come back through the CPU module.
void interrupt_restore_irq(interrupt_cpu_status_t *cs, int int_num, int value);
void interrupt_restore_nmi(interrupt_cpu_status_t *cs, int int_num, int value);

void interrupt_trigger_reset(interrupt_cpu_status_t *cs, CLOCK clk);
void interrupt_ack_reset(interrupt_cpu_status_t *cs);
void interrupt_ack_dma(interrupt_cpu_status_t *cs);
void interrupt_monitor_trap_on(interrupt_cpu_status_t *cs);
void interrupt_monitor_trap_off(interrupt_cpu_status_t *cs);

// Called by the CPU loop between instructions: clears TRAP and runs the stored function.
void interrupt_do_trap(interrupt_cpu_status_t *cs, WORD address);

// Cycle stealing on any record and clock; dma_maincpu_steal_cycles is this on the main CPU.
void interrupt_steal_cycles(interrupt_cpu_status_t *cs, CLOCK *cpu_clk, CLOCK start_clk,
                            unsigned int num, CLOCK sub);

void interrupt_cpu_status_time_warp(interrupt_cpu_status_t *cs, CLOCK warp_amount, int warp_direction);

int interrupt_write_snapshot(const interrupt_cpu_status_t *cs, struct snapshot_module_s *m);
int interrupt_read_snapshot(interrupt_cpu_status_t *cs, struct snapshot_module_s *m);
int interrupt_write_new_snapshot(const interrupt_cpu_status_t *cs, struct snapshot_module_s *m);
int interrupt_read_new_snapshot(interrupt_cpu_status_t *cs, struct snapshot_module_s *m);

// On the main CPU's record (maincpu_int_status) and clock (maincpu_clk).
void interrupt_maincpu_trigger_trap(interrupt_trap_func_t trap_func, void *data);
void dma_maincpu_steal_cycles(CLOCK start_clk, unsigned int num, CLOCK sub);

#endif
