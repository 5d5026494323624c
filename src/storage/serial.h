#ifndef ZUVO_STORAGE_SERIAL_H
#define ZUVO_STORAGE_SERIAL_H

// Serial-bus devices at file level. Sixteen slots, one per unit, hold the operations of whatever
// serves the unit (a virtual drive, a host folder, a real drive, a printer). The Kernal's
// serial-bus routines are trapped; their handlers turn each bus event into a call of the
// dispatcher, which sends it to the real-drive layer for units of type 2 and to the byte
// protocol ("fsdrive": name collection, channel opening at UNLISTEN, single bytes) for the rest.
// Results come back as Kernal status bits ORed into ST at $90.

#include "frame/types.h"

struct vdrive_s;
struct cbmdos_cmd_parse_s;
struct trap_s;

#define SERIAL_MAXDEVICES 16
#define SERIAL_CHANNELS 16

// What serves a unit.
#define SERIAL_DEVICE_NONE 0
#define SERIAL_DEVICE_FS 1
#define SERIAL_DEVICE_REAL 2
#define SERIAL_DEVICE_RAW 3
#define SERIAL_DEVICE_VIRT 4

// Kernal status bits.
#define SERIAL_ST_WRITE_TIMEOUT 0x01
#define SERIAL_ST_READ_TIMEOUT 0x02
#define SERIAL_ST_EOF 0x40
#define SERIAL_ST_DEVICE_NOT_PRESENT 0x80
#define SERIAL_ST_WRITE_NO_DEVICE 0x83

typedef int serial_getf_t(struct vdrive_s *context, BYTE *data, unsigned int secondary);
typedef int serial_putf_t(struct vdrive_s *context, BYTE data, unsigned int secondary);
typedef int serial_openf_t(struct vdrive_s *context, const BYTE *name, unsigned int length,
                           unsigned int secondary, struct cbmdos_cmd_parse_s *cmd_parse);
typedef int serial_closef_t(struct vdrive_s *context, unsigned int secondary);
typedef void serial_flushf_t(struct vdrive_s *context, unsigned int secondary);
typedef void serial_listenf_t(struct vdrive_s *context, unsigned int secondary);

// Status bits a dispatcher call reports to its caller.
typedef void serial_status_cb_t(BYTE st);

typedef struct serial_s {
    int inuse;
    int isopen[SERIAL_CHANNELS];  // 0 closed, 1 collecting the name, 2 open
    char *name;
    serial_getf_t *getf;
    serial_putf_t *putf;
    serial_openf_t *openf;
    serial_closef_t *closef;
    serial_flushf_t *flushf;    // may be null
    serial_listenf_t *listenf;  // may be null
    BYTE nextbyte[SERIAL_CHANNELS];
    BYTE nextok[SERIAL_CHANNELS];
    int nextstatus[SERIAL_CHANNELS];
    int type;
    // Read ahead by the IEEE-488 bus traps.
    BYTE ieeebyte[SERIAL_CHANNELS];
    BYTE ieeeok[SERIAL_CHANNELS];
    int ieeestatus[SERIAL_CHANNELS];
} serial_t;

// Slots. No range check on the unit: 0 to 15.
serial_t *serial_device_get(unsigned int unit);
int serial_device_type_get(unsigned int unit);
void serial_device_type_set(int type, unsigned int unit);

// 1 for a unit above 15, else 0 (also when the slot's type 0 leaves it without a device).
int machine_bus_device_attach(unsigned int unit, const char *name, serial_getf_t *getf, serial_putf_t *putf,
                              serial_openf_t *openf, serial_closef_t *closef, serial_flushf_t *flushf,
                              serial_listenf_t *listenf);
int machine_bus_device_detach(unsigned int unit);
void machine_bus_init(void);

// Trap set-up, reset and shutdown.
int serial_init(const struct trap_s *trap_list);
void serial_trap_init(WORD tmpin);
void serial_traps_reset(void);
void serial_shutdown(void);
int serial_resources_init(void);
int serial_cmdline_options_init(void);
void serial_trap_eof_callback_set(void (*func)(void));
void serial_trap_attention_callback_set(void (*func)(void));
void serial_trap_truedrive_set(unsigned int flag);
int serial_realdevice_enable(void);
void serial_realdevice_disable(void);

// The trap rows' handlers: 1 when the routine's work is done (the CPU resumes at $EDAB), 0 when
// the ROM's own code runs.
int serial_attention_handler(WORD addr);
int serial_send_handler(WORD addr);
int serial_receive_handler(WORD addr);
int serial_ready_handler(WORD addr);
// ORs status bits into ST ($90) as the CPU sees it; the traps' dispatcher callback.
void serial_trap_status_or(BYTE st);

// Dispatcher: the unit is the low four bits of the device byte.
int serial_iec_bus_init(void);
void serial_iec_bus_reset(void);
void serial_iec_bus_open(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void serial_iec_bus_close(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void serial_iec_bus_listen(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void serial_iec_bus_talk(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void serial_iec_bus_unlisten(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void serial_iec_bus_untalk(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
BYTE serial_iec_bus_read(unsigned int device, BYTE secondary, serial_status_cb_t *st_func);
void serial_iec_bus_write(unsigned int device, BYTE secondary, BYTE data, serial_status_cb_t *st_func);

// What this layer calls in the printers (they define it).
int printer_serial_late_init(void);

#endif
