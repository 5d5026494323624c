// The monitor's stand-in, keeping the I/O register list the machine builds.
#include "support/fakes.h"

#define mon_ioreg_add_list standin_mon_ioreg_add_list
#include "stubs/monitor_stubs.cpp"
#undef mon_ioreg_add_list

std::vector<fake_ioreg_t> fake_monitor_ioregs;

void mon_ioreg_add_list(struct mem_ioreg_list_s **, const char *name, WORD start, WORD end, int (*)(WORD))
{
    fake_monitor_ioregs.push_back({name, start, end});
}
