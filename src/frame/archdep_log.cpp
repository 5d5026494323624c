#include "frame/archdep.h"

#include <cstdarg>

void archdep_startup_log_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vfprintf(stderr, format, ap);
    va_end(ap);
}

int archdep_default_logger(const char *prefix, const char *text)
{
    // Flushed per line, so that a full disk or a closed pipe shows in the result.
    if (fputs(prefix, stdout) == EOF || fputs(text, stdout) == EOF || fputc('\n', stdout) == EOF
        || fflush(stdout) == EOF) {
        return -1;
    }
    return 0;
}

FILE *archdep_open_default_log_file(void)
{
    return stdout;
}
