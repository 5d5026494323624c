/*
 * Formats a printf-style message into allocated text, outputs it, then frees it.
 */
#include <cstdarg>

#include "frame/lib.h"
#include "monitor/monitor.h"

void mon_out(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char *text = lib_mvsprintf(format, ap);
    va_end(ap);
    mon_out_text(text);
    lib_free(text);
}
