#ifndef ZUVO_DRIVE_ROTATION_H
#define ZUVO_DRIVE_ROTATION_H

// The disk of a true drive turning under the head: elapsed drive cycles become GCR bits at the
// speed zone's rate, shifted into the 10-bit read register (SYNC, byte framing, byte ready, the
// injected one after four zeros and the noise of long zero runs) or written from the byte to
// write. Lazy: every access that can observe the disk catches it up first.

#include "drive/drive.h"

typedef struct rotation_s {
    int accum;  // millionths of a bit carried between calls
    CLOCK rotation_last_clk;
    DWORD last_read_data;  // the last 10 bits read, newest in bit 0
    BYTE last_write_data;  // bits still to write, next in bit 7
    int bit_counter;
    int zero_count;
    int frequency;  // 0: 1 MHz drive clock, 1: 2 MHz
    int speed_zone;
    DWORD seed;
} rotation_t;

void rotation_init(int freq, unsigned int dnr);
void rotation_reset(drive_t *drive);
void rotation_speed_zone_set(unsigned int zone, unsigned int dnr);
void rotation_begins(drive_t *drive);
void rotation_rotate_disk(drive_t *drive);
BYTE rotation_sync_found(drive_t *drive);
void rotation_byte_read(drive_t *drive);
void rotation_table_get(DWORD *rotation_table_ptr);
void rotation_table_set(DWORD *rotation_table_ptr);
void rotation_overflow_callback(CLOCK sub, unsigned int dnr);

// The state of one unit, for tests and the drive snapshot.
const rotation_t *rotation_state(unsigned int dnr);

#endif
