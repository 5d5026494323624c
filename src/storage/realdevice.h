#ifndef ZUVO_STORAGE_REALDEVICE_H
#define ZUVO_STORAGE_REALDEVICE_H

// A real drive on the host's serial bus through the bus library: what the serial dispatcher
// calls for units of type 2.

#include "frame/types.h"
#include "storage/serial.h"

void realdevice_init(void);
int realdevice_enable(void);
void realdevice_disable(void);
void realdevice_reset(void);
void realdevice_open(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void realdevice_close(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void realdevice_listen(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void realdevice_talk(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void realdevice_unlisten(serial_status_cb_t *st_func);
void realdevice_untalk(serial_status_cb_t *st_func);
BYTE realdevice_read(serial_status_cb_t *st_func);
void realdevice_write(BYTE data, serial_status_cb_t *st_func);

#endif
