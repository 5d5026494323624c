// Stand-ins for the userport RS232 until it exists.

#include "c64/c64hooks.h"
#include "c64/c64mem.h"

int rs232drv_resources_init(void)
{
    return 0;
}

int rs232drv_cmdline_options_init(void)
{
    return 0;
}

int rsuser_resources_init(void)
{
    return 0;
}

int rsuser_cmdline_options_init(void)
{
    return 0;
}

void rs232drv_resources_shutdown(void)
{
}

void rs232drv_init(void)
{
}

void rs232drv_reset(void)
{
}

void rsuser_reset(void)
{
}

// What the machine's RS232 fan-out calls: no userport RS232.
#include "c64/c64fanout.h"

void rsuser_init(long, void (*)(void), void (*)(BYTE)) {}
