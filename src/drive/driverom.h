#ifndef ZUVO_DRIVE_DRIVEROM_H
#define ZUVO_DRIVE_DRIVEROM_H

// Loading the drive DOS ROMs of every family, and the idle-trap patches in a unit's ROM image.

#include "drive/drive.h"

extern int drive_rom_load_ok;

void driverom_init(void);
int driverom_load_images(void);
void driverom_initialize_traps(drive_t *drive);

#endif
