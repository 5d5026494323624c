#ifndef ZUVO_STORAGE_VDRIVE_INTERNAL_H
#define ZUVO_STORAGE_VDRIVE_INTERNAL_H

// Shared between the virtual drive's modules.

#include "frame/log.h"
#include "storage/vdrive.h"

extern log_t vdrive_log;
extern log_t vdrive_command_log;
extern log_t vdrive_dir_log;
extern log_t vdrive_snapshot_log;

// The record of a unit 8 to 11 without the attach layer's complaint for other units.
vdrive_t *vdrive_internal_get(unsigned int unit);

// Writes a sector of the unit's image. A write that fails becomes the drive's error (26 for a
// read-only image, else 25 at that track and sector), so the DOS never answers 00,OK over a
// lost sector. 0 or -1.
int vdrive_write_sector(vdrive_t *vdrive, const BYTE *buf, unsigned int track, unsigned int sector);

#endif
