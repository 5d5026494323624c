// The monitor's output straight to the standard output, for tests that read chip and port dumps.
// replaces src/monitor/monout.cpp in zuvo_monitor
#include <cstdarg>
#include <cstdio>

#include "monitor/monitor.h"

void mon_out(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
}
