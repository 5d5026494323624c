/*
 * Declares the calls that set up, run, save and restore one IEEE-488 drive unit, and those that
 * manage the DOS ROMs, settings and options shared by the family. Unit calls mostly take the drive
 * context, while ROM calls go by drive type or drive index. Forward declarations suffice because
 * the structures are passed only by pointer.
 */
#ifndef ZUVO_DRIVE_IEEE_IEEE_H
#define ZUVO_DRIVE_IEEE_IEEE_H

// The IEEE-488 drive family: the 2031 and the job-code drives 2040, 3040, 4040, 1001, 8050, 8250.

#include "frame/types.h"

struct drive_context_s;
struct disk_image_s;
struct snapshot_s;

void ieee_drive_setup_context(struct drive_context_s *drv);
void ieee_drive_init(struct drive_context_s *drv);
void ieee_drive_reset(struct drive_context_s *drv);
void ieee_drive_shutdown(struct drive_context_s *drv);
void ieee_drive_mem_init(struct drive_context_s *drv, unsigned int type);
int ieee_drive_snapshot_write(struct drive_context_s *drv, struct snapshot_s *s);
int ieee_drive_snapshot_read(struct drive_context_s *drv, struct snapshot_s *s);
int ieee_drive_image_attach(struct disk_image_s *image, unsigned int unit);
int ieee_drive_image_detach(struct disk_image_s *image, unsigned int unit);
// The computer's ATN changed (nonzero = pulled).
void ieee_drive_parallel_set_atn(int state, struct drive_context_s *drv);

void ieee_drive_rom_load(void);
int ieee_drive_rom_check_loaded(unsigned int type);
int ieee_drive_rom_read(unsigned int type, WORD addr, BYTE *data);
// Counts from 0, so unit 8 is passed as 0.
void ieee_drive_rom_setup_image(unsigned int unit);
int ieee_drive_rom_do_checksum(unsigned int dnr);

int ieee_drive_cmdline_options_init(void);
int ieee_drive_resources_init(void);
void ieee_drive_resources_shutdown(void);

#endif
