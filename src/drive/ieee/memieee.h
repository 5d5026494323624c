#ifndef ZUVO_DRIVE_IEEE_MEMIEEE_H
#define ZUVO_DRIVE_IEEE_MEMIEEE_H

// The memory maps of the IEEE-488 drives.

#include "drive/drive.h"

// Where the job-code drives keep their RAM inside the drive's RAM: the 4 KB shared with the
// controller first, then the 256 bytes of RIOT RAM.
#define IEEE_SHARED_RAM 0x0000
#define IEEE_RIOT_RAM 0x1000

void memieee_init(drive_context_t *drv, unsigned int type);

// The chips behind the maps (the RIOTs and the 2031's bus VIA).
BYTE riot1_read(drive_context_t *drv, WORD addr);
void riot1_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE riot2_read(drive_context_t *drv, WORD addr);
void riot2_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE via1d2031_read(drive_context_t *drv, WORD addr);
void via1d2031_store(drive_context_t *drv, WORD addr, BYTE value);

#endif
