/*
 * Stub console whose calls return 0 and ignore their arguments.
 */
#include "frame/console.h"

int console_init(void)
{
    return 0;
}

int console_out(console_t *, const char *, ...)
{
    return 0;
}

int console_close_all(void)
{
    return 0;
}
