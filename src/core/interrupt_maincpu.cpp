// The main CPU's entry points; kept apart so that users of a plain interrupt record do not need
// the main CPU linked in.

#include "core/interrupt.h"

extern CLOCK maincpu_clk;
extern interrupt_cpu_status_t *maincpu_int_status;

void interrupt_maincpu_trigger_trap(interrupt_trap_func_t trap_func, void *data)
{
    interrupt_cpu_status_t *cs = maincpu_int_status;
    // One slot: a second request before the next instruction boundary replaces the first.
    cs->trap_func = trap_func;
    cs->trap_data = data;
    cs->global_pending_int |= IK_TRAP;
}

void dma_maincpu_steal_cycles(CLOCK start_clk, unsigned int num, CLOCK sub)
{
    interrupt_steal_cycles(maincpu_int_status, &maincpu_clk, start_clk, num, sub);
}
