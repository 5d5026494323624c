// Stand-ins for the monitor until it exists.

#include <cstdarg>
#include <cstdio>

#include "core/chips/ciacore.h"
#include "frame/init_hooks.h"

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
