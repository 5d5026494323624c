#ifndef ZUVO_PRINTER_RS232DRV_H
#define ZUVO_PRINTER_RS232DRV_H

// The host serial driver below the userport RS232 interface. This system opens no host device:
// every open fails, so no byte is ever exchanged.

#include "frame/types.h"

void rs232drv_init(void);
void rs232drv_reset(void);
int rs232drv_resources_init(void);
int rs232drv_cmdline_options_init(void);
void rs232drv_resources_shutdown(void);

// A handle of 0 or more, or -1.
int rs232drv_open(int device);
void rs232drv_close(int fd);
// 0 when the byte went out, -1 when not.
int rs232drv_putc(int fd, BYTE b);
// Nonzero when a byte was received and stored in *b.
int rs232drv_getc(int fd, BYTE *b);

#endif
