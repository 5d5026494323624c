// No host serial device: the userport RS232 interface keeps its timing but talks to nobody.

#include "printer/rs232drv.h"

#include "c64/c64hooks.h"

void rs232drv_init(void)
{
}

void rs232drv_reset(void)
{
}

int rs232drv_resources_init(void)
{
    return 0;
}

int rs232drv_cmdline_options_init(void)
{
    return 0;
}

void rs232drv_resources_shutdown(void)
{
}

int rs232drv_open(int device)
{
    (void)device;
    return -1;
}

void rs232drv_close(int fd)
{
    (void)fd;
}

int rs232drv_putc(int fd, BYTE b)
{
    (void)fd;
    (void)b;
    return -1;
}

int rs232drv_getc(int fd, BYTE *b)
{
    (void)fd;
    (void)b;
    return -1;
}
