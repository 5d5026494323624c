// Stand-ins for the parts of the monitor still to come: checkpoints, watchpoints and stepping.
// The commands that reach them print nothing.

#include "c64/c64hooks.h"
#include "core/maincpu.h"
#include "frame/lib.h"
#include "monitor/monitor.h"
#include "monitor/monops.h"

int monitor_breakpoint_check_checkpoint(int, unsigned int, struct break_list_s *)
{
    return 0;
}

void monitor_check_icount(WORD)
{
}

void monitor_check_icount_interrupt(void)
{
}

void monitor_check_watchpoints(WORD)
{
}

void monitor_watch_push_load_addr(WORD addr, int mem)
{
    (void)addr;
    (void)mem;
}

void monitor_watch_push_store_addr(WORD addr, int mem)
{
    (void)addr;
    (void)mem;
}

int mon_breakpoint_add_checkpoint(MON_ADDR, MON_ADDR, bool, bool, bool, bool)
{
    return 0;
}

void mon_delete_conditional(mon_cond_node_t *cnode)
{
    if (cnode != nullptr) {
        mon_delete_conditional(cnode->child1);
        mon_delete_conditional(cnode->child2);
        lib_free(cnode);
    }
}

void mon_breakpoint_print_checkpoints(void)
{
}

void mon_breakpoint_switch_checkpoint(int, int)
{
}

void mon_breakpoint_set_ignore_count(int, int)
{
}

void mon_breakpoint_delete_checkpoint(int)
{
}

void mon_breakpoint_set_checkpoint_condition(int, mon_cond_node_t *cnode)
{
    mon_delete_conditional(cnode);
}

void mon_breakpoint_set_checkpoint_command(int, char *cmd)
{
    lib_free(cmd);
}

void mon_instructions_step(int)
{
}

void mon_instructions_next(int)
{
}

void mon_instruction_return(void)
{
}

void mon_jump(MON_ADDR)
{
}
