// Stand-ins for the monitor until it exists.

#include "frame/init_hooks.h"

int monitor_cmdline_options_init(void)
{
    return 0;
}

void monitor_shutdown(void)
{
}
