#ifndef ZUVO_DRIVE_IEC_C64EXP_C64EXP_H
#define ZUVO_DRIVE_IEC_C64EXP_C64EXP_H

// Drive extensions reached from the computer's userport: the parallel cable (standard on the
// 1541's VIA1 or the 1571's CIA, or on an MC6821 PIA at $5000 of the Dolphin DOS 3 kind) and the
// Professional DOS ROM at $6000-$7FFF of a 1570/1571.

#include "drive/drive.h"
#include "frame/types.h"

enum {
    PARALLEL_CABLE_NONE = 0,
    PARALLEL_CABLE_STANDARD = 1,
    PARALLEL_CABLE_DD3 = 2,
};

typedef struct mc6821_s {
    BYTE pra;
    BYTE ddra;
    BYTE cra;
    BYTE prb;
    BYTE ddrb;
    BYTE crb;
    drive_t *drive;
} mc6821_t;

extern mc6821_t mc6821[DRIVE_NUM];

void mc6821_init(drive_context_t *drv);
void mc6821_reset(drive_context_t *drv);
// Line 0 CA1, 1 CA2, 2 CB1, 3 CB2: sets the control register's flag, raises no interrupt.
void mc6821_set_signal(drive_context_t *drv, int line);
void mc6821_mem_init(drive_context_t *drv, unsigned int type);
BYTE mc6821_read(drive_context_t *drv, WORD addr);
void mc6821_store(drive_context_t *drv, WORD addr, BYTE value);

void profdos_init(void);
void profdos_reset(drive_context_t *drv);
void profdos_mem_init(drive_context_t *drv, unsigned int type);
int profdos_load_1571(const char *name);
BYTE profdos_read(drive_context_t *drv, WORD addr);
void profdos_shutdown(void);
// The unit's address latch, 0..15.
int profdos_latch(unsigned int dnr);

// The cable's bytes: the computer's, then units 8 to 11.
BYTE parallel_cable_cpu_value(void);
BYTE parallel_cable_drive_value(unsigned int dnr);

#endif
