#ifndef ZUVO_STORAGE_IECDEVICE_H
#define ZUVO_STORAGE_IECDEVICE_H

// Line-level IEC devices: for units 4, 5 and 8 to 11 where it is switched on, a device that
// watches ATN, CLK and DATA of the IEC bus and answers at bit level as a listener or talker, with
// the serial bus's handshake and timings. Decoded commands and bytes go through the serial
// dispatcher, so the unit's slot serves them as it serves the Kernal traps. Polled: the bus
// calls serial_iec_device_exec whenever the computer touches its IEC port.

#include "frame/types.h"

#define IEC_DEVICE_ATTENTION 0x80
#define IEC_DEVICE_LISTENER 0x40
#define IEC_DEVICE_TALKER 0x20

typedef struct iec_line_device_s {
    BYTE active;
    BYTE data;
    BYTE state;
    BYTE flags;
    BYTE primary;
    BYTE secondary;
    BYTE secondary_prev;
    BYTE st[16];
    CLOCK timeout;
} iec_line_device_t;

void serial_iec_device_init(void);
void serial_iec_device_reset(void);
void serial_iec_device_exec(CLOCK clock);
void serial_iec_device_set_machine_parameter(long cycles_per_sec);
int serial_iec_device_resources_init(void);
int serial_iec_device_cmdline_options_init(void);

// One polling step of one active unit: bus as iecbus_device_read gives it (bit 7 ATN, bit 2 CLK,
// bit 0 DATA, 1 released). Returns 1 when the unit changes what it drives; *drive is then the
// byte for iecbus_device_write (bit 7 DATA, bit 6 CLK, 1 released).
int serial_iec_device_exec_unit(unsigned int unit, BYTE bus, CLOCK clock, BYTE *drive);
iec_line_device_t *serial_iec_device_get(unsigned int unit);

// The IEC bus lines as devices see and drive them (the drive layer defines these); the write
// returns 1 once the bus was recomputed.
BYTE iecbus_device_read(void);
int iecbus_device_write(unsigned int unit, BYTE data);

#endif
