// The monitor's stand-in, keeping the I/O register list the machine builds and the watch addresses
// memory accesses report.
#include "support/fakes.h"

#define mon_ioreg_add_list standin_mon_ioreg_add_list
#define monitor_watch_push_load_addr standin_monitor_watch_push_load_addr
#define monitor_watch_push_store_addr standin_monitor_watch_push_store_addr
#define monitor_check_icount standin_monitor_check_icount
#include "stubs/monitor_stubs.cpp"
#undef mon_ioreg_add_list
#undef monitor_watch_push_load_addr
#undef monitor_watch_push_store_addr
#undef monitor_check_icount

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

std::vector<fake_ioreg_t> fake_monitor_ioregs;

void mon_ioreg_add_list(struct mem_ioreg_list_s **, const char *name, WORD start, WORD end, int (*)(WORD))
{
    fake_monitor_ioregs.push_back({name, start, end});
}
