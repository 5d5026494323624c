#ifndef ZUVO_DRIVE_DRIVESNAPSHOT_H
#define ZUVO_DRIVE_DRIVESNAPSHOT_H

// The true drives' share of a machine snapshot: "DRIVE", per unit "DRIVECPU%d" with its chips,
// the disks and the ROM images. 0 or -1.

#include "drive/drive.h"

struct snapshot_s;

int drive_snapshot_write_module(struct snapshot_s *s, int save_disks, int save_roms);
int drive_snapshot_read_module(struct snapshot_s *s);
int drivecpu_snapshot_write_module(drive_context_t *drv, struct snapshot_s *s);
int drivecpu_snapshot_read_module(drive_context_t *drv, struct snapshot_s *s);

#endif
