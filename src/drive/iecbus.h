#ifndef ZUVO_DRIVE_IECBUS_H
#define ZUVO_DRIVE_IECBUS_H

// The IEC serial bus: one line byte per party, combined by AND (1 = released), and the pair of
// callbacks the computer's CIA2 uses, chosen by which devices are on the bus so that the common
// cases cost little. Every computer access first runs the drives up to the computer's clock.

#include "frame/types.h"

typedef struct iecbus_s {
    BYTE drv_bus[16];   // lines driven by device 0..15: bit 6 CLK, bit 7 DATA
    BYTE drv_data[16];  // inverted port output of device 0..15
    BYTE drv_port;      // lines as the devices read them: bit 0 DATA, bit 2 CLK, bit 7 ATN
    BYTE cpu_bus;       // lines the computer drives: bit 4 ATN, bit 6 CLK, bit 7 DATA
    BYTE cpu_port;      // lines as the computer reads them
    BYTE cpu_last_write;  // the computer's last write while no device is on the bus
} iecbus_t;

typedef enum iecbus_status_type_e {
    IECBUS_STATUS_TYPE_TRUEDRIVE = 0,
    IECBUS_STATUS_TYPE_DRIVETYPE = 1,
    IECBUS_STATUS_TYPE_IECDEVICE = 2,
    IECBUS_STATUS_TYPE_VIRTUALDEVICES = 3,
} iecbus_status_type_t;

typedef enum iecbus_device_kind_e {
    IECBUS_DEVICE_NONE = 0,
    IECBUS_DEVICE_TRUEDRIVE = 1,
    IECBUS_DEVICE_IECDEVICE = 2,
} iecbus_device_kind_t;

extern iecbus_t iecbus;
extern void (*iecbus_update_ports)(void);
extern void (*iecbus_callback_write)(BYTE data, CLOCK clock);
extern BYTE (*iecbus_callback_read)(CLOCK clock);
extern BYTE iecbus_atn_seen;  // 0x10 released, 0 asserted

void iecbus_init(void);
void iecbus_status_set(unsigned int type, unsigned int unit, unsigned int enable);
iecbus_device_kind_t iecbus_device_kind(unsigned int unit);
int iecbus_device_write(unsigned int unit, BYTE data);
BYTE iecbus_device_read(void);
void iecbus_cpu_undump(BYTE data);

// The callback pairs.
BYTE iecbus_read_nodevice(CLOCK clock);
void iecbus_write_nodevice(BYTE data, CLOCK clock);
BYTE iecbus_read_drives(CLOCK clock);
void iecbus_write_unit8(BYTE data, CLOCK clock);
void iecbus_write_unit9(BYTE data, CLOCK clock);
BYTE iecbus_read_general(CLOCK clock);
void iecbus_write_general(BYTE data, CLOCK clock);

// A true drive's line byte from its inverted port output and the computer's lines.
BYTE iecbus_drive_line_byte(int type, BYTE drv_data, BYTE cpu_bus);

// The machine's side of the lines (the C64's IEC glue).
void iec_update_cpu_bus(BYTE data);
void iec_update_ports(void);
void iec_update_ports_embedded(void);
void iec_drive_write(BYTE data, int dnr);
BYTE iec_drive_read(void);
iecbus_t *iecbus_drive_port(void);

// The line-level IEC devices of the storage layer.
void serial_iec_device_exec(CLOCK clock);

#endif
