#ifndef ZUVO_DRIVE_IEEE_IEEECHIPS_H
#define ZUVO_DRIVE_IEEE_IEEECHIPS_H

// The chips of the IEEE-488 drives the family glue drives: the RIOTs, the 2031's bus VIA and the
// job-code floppy controller.

#include "drive/drive.h"

struct disk_image_s;
struct riot_context_s;
struct snapshot_s;

void via1d2031_setup_context(drive_context_t *drv);
void via1d2031_init(drive_context_t *drv);
void via1d2031_set_atn(drive_context_t *drv, int state);
void riot1_setup_context(drive_context_t *drv);
void riot2_setup_context(drive_context_t *drv);
void riot1_init(drive_context_t *drv);
void riot2_init(drive_context_t *drv);
void riot2_set_atn(drive_context_t *drv, int state);
// RIOT1's last port B output to the data lines again (held off while the computer holds ATN).
void riot1_set_pardata(struct riot_context_s *riot1);

void fdc_init(drive_context_t *drv);
void fdc_reset(unsigned int fnum, unsigned int type);
int fdc_attach_image(struct disk_image_s *image, unsigned int unit);
int fdc_detach_image(struct disk_image_s *image, unsigned int unit);
int fdc_snapshot_write_module(struct snapshot_s *s, int fnum);
int fdc_snapshot_read_module(struct snapshot_s *s, int fnum);

#endif
