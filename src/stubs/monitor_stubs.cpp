// Stand-ins for the monitor until it exists.

#include <cstdarg>
#include <cstdio>

#include "core/chips/ciacore.h"
#include "startup/init_hooks.h"

#include "core/monitor_interface.h"

mon_cart_cmd_t mon_cart_cmd = {};

int monitor_cmdline_options_init(void)
{
    return 0;
}

void monitor_shutdown(void)
{
}

// Without a monitor console the chip dumps go to the standard output.
void mon_out(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
}

// What the main CPU loop calls; no monitor, so nothing to check and nothing to enter.

#include "core/maincpu.h"

int caller_space = 0;
// Memory spaces: 0 default, 1 computer, 2 to 5 the drives of units 8 to 11.
int monitor_mask[6] = { 0, 0, 0, 0, 0, 0 };
struct break_list_s *breakpoints[6] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };

int monitor_force_import(int)
{
    return 0;
}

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

void monitor_startup(void)
{
}

void monitor_startup_trap(void)
{
}

// Monitor stand-in for the C64 machine: no monitor.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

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

void asm6502_init(struct monitor_cpu_type_s *cpu_type)
{
    (void)cpu_type;
}

void monitor_init(struct monitor_interface_s *maincpu_interface, struct monitor_interface_s *drive_interface[],
                  struct monitor_cpu_type_s **asmarray)
{
    (void)maincpu_interface;
    (void)drive_interface;
    (void)asmarray;
}

void mon_ioreg_add_list(struct mem_ioreg_list_s **list, const char *name, WORD start, WORD end,
                        int (*dump)(WORD addr))
{
    (void)list;
    (void)name;
    (void)start;
    (void)end;
    (void)dump;
}

int monitor_diskspace_mem(int dnr)
{
    return dnr + 2;
}
