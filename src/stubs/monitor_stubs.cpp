// Stand-ins for the parts of the monitor still to come: checkpoints, watchpoints, stepping, the
// command language and the 6502 CPU type.

#include <cstring>

#include "c64/c64hooks.h"
#include "core/maincpu.h"
#include "monitor/monitor.h"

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

// Only leaving is understood.
void parse_and_execute_line(char *input)
{
    if (strcmp(input, "x") == 0) {
        exit_mon = 1;
    } else if (strcmp(input, "quit") == 0) {
        exit_mon = 2;
    }
}

namespace {

// The PC, for the dot address on entry; nothing else of the 6502 type exists yet.
unsigned int standin_register_get_val(int mem, int reg_id)
{
    monitor_interface_t *mi = mon_interfaces[mem];
    if (reg_id != e_PC || mi == nullptr || mi->cpu_regs == nullptr) {
        return 0;
    }
    return mi->cpu_regs->pc & 0xffff;
}

}  // namespace

void asm6502_init(monitor_cpu_type_t *cpu_type)
{
    *cpu_type = {};
    cpu_type->cpu_type = 0;
    cpu_type->mon_register_get_val = standin_register_get_val;
}
