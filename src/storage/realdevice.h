#ifndef ZUVO_STORAGE_REALDEVICE_H
#define ZUVO_STORAGE_REALDEVICE_H

// A real drive on the host's serial bus through the bus library: what the serial dispatcher
// calls for units of type 2.

#include <cstddef>

#include "frame/types.h"
#include "storage/serial.h"

// The bus library's handle of an open driver.
typedef int cbm_file_t;

// The thirteen functions of the bus library, looked up by name.
typedef struct opencbm_functions_s {
    int (*p_cbm_driver_open)(cbm_file_t *f, int port);
    void (*p_cbm_driver_close)(cbm_file_t f);
    const char *(*p_cbm_get_driver_name)(int port);
    int (*p_cbm_listen)(cbm_file_t f, BYTE dev, BYTE secadr);
    int (*p_cbm_talk)(cbm_file_t f, BYTE dev, BYTE secadr);
    int (*p_cbm_open)(cbm_file_t f, BYTE dev, BYTE secadr, const void *fname, size_t len);
    int (*p_cbm_close)(cbm_file_t f, BYTE dev, BYTE secadr);
    int (*p_cbm_raw_read)(cbm_file_t f, void *buf, size_t size);
    int (*p_cbm_raw_write)(cbm_file_t f, const void *buf, size_t size);
    int (*p_cbm_unlisten)(cbm_file_t f);
    int (*p_cbm_untalk)(cbm_file_t f);
    int (*p_cbm_get_eoi)(cbm_file_t f);
    int (*p_cbm_reset)(cbm_file_t f);
} opencbm_functions_t;

// 0 when the library "libopencbm.so" is loaded with all thirteen functions, else -1.
int opencbmlib_open(opencbm_functions_t *functions);
int opencbmlib_close(void);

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

// A small channel layer over the dispatcher, for real drives.
int serial_iec_open(unsigned int unit, unsigned int secondary, const char *name, unsigned int length);
int serial_iec_read(unsigned int unit, unsigned int secondary, BYTE *data);
int serial_iec_write(unsigned int unit, unsigned int secondary, BYTE data);
int serial_iec_close(unsigned int unit, unsigned int secondary);
// The listing read over the bus into a new buffer (the caller frees it); its length.
int serial_iec_lib_directory(unsigned int unit, const char *pattern, BYTE **buf);
int serial_iec_lib_read_sector(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buf);
int serial_iec_lib_write_sector(unsigned int unit, unsigned int track, unsigned int sector, BYTE *buf);

#endif
