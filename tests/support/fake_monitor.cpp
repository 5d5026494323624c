// The monitor's parts still to come, keeping the watch addresses memory accesses report and
// letting a test see each instruction count check.
#include <cstring>

#include "core/maincpu.h"
#include "monitor/monitor.h"
#include "support/fakes.h"

void (*fake_monitor_icount_hook)(WORD pc);

void monitor_check_icount(WORD pc)
{
    if (fake_monitor_icount_hook != nullptr) {
        fake_monitor_icount_hook(pc);
    }
}

std::vector<fake_watch_t> fake_monitor_watches;

void monitor_watch_push_load_addr(WORD addr, int mem)
{
    fake_monitor_watches.push_back({addr, mem, false});
}

void monitor_watch_push_store_addr(WORD addr, int mem)
{
    fake_monitor_watches.push_back({addr, mem, true});
}

int monitor_breakpoint_check_checkpoint(int, unsigned int, struct break_list_s *)
{
    return 0;
}

void monitor_check_icount_interrupt(void)
{
}

void monitor_check_watchpoints(WORD)
{
}

int mon_breakpoint_add_checkpoint(MON_ADDR, MON_ADDR, bool, bool, bool, bool)
{
    return 0;
}

void parse_and_execute_line(char *input)
{
    if (strcmp(input, "x") == 0) {
        exit_mon = 1;
    }
}

void asm6502_init(monitor_cpu_type_t *cpu_type)
{
    *cpu_type = {};
}
