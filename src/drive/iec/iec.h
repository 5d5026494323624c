#ifndef ZUVO_DRIVE_IEC_IEC_H
#define ZUVO_DRIVE_IEC_IEC_H

// The serial-bus drive family (1541, 1541-II, 1570, 1571, 1571CR, 1581): its two VIAs, its memory
// maps and what it calls of the 1571/1581 chips and the parallel cable.

#include "drive/drive.h"
#include "frame/types.h"

struct disk_image_s;
struct snapshot_s;

// The bus VIA of the 1541 family (VIA1) and the disk VIA (VIA2, shared with the 2031).
void via1d1541_setup_context(drive_context_t *drv);
void via1d1541_init(drive_context_t *drv);
BYTE via1d1541_read(drive_context_t *drv, WORD addr);
void via1d1541_store(drive_context_t *drv, WORD addr, BYTE value);
void via2d_setup_context(drive_context_t *drv);
void via2d_init(drive_context_t *drv);
BYTE via2d_read(drive_context_t *drv, WORD addr);
void via2d_store(drive_context_t *drv, WORD addr, BYTE value);

// Lays the family's map of the type into the unit's page tables.
void memiec_init(drive_context_t *drv, unsigned int type);

// The 1571 and 1581 CIAs, the 1571 side glue and the WD1770.
// A drive CIA on the drive CPU's clock, read-modify-write flag and IRQ, named from `name_format`
// (one %d for the unit) with its TOD period; the chip's own callbacks are the caller's.
struct cia_context_s *drive_cia_new(drive_context_t *drv, const char *name_format, void *owner_private);
void cia1571_setup_context(drive_context_t *drv);
void cia1581_setup_context(drive_context_t *drv);
void cia1571_init(drive_context_t *drv);
void cia1581_init(drive_context_t *drv);
BYTE cia1571_read(drive_context_t *drv, WORD addr);
void cia1571_store(drive_context_t *drv, WORD addr, BYTE value);
BYTE cia1581_read(drive_context_t *drv, WORD addr);
void cia1581_store(drive_context_t *drv, WORD addr, BYTE value);
void glue1571_side_set(int side, drive_t *drive);
void wd1770d_init(drive_context_t *drv);
void wd1770d_reset(drive_context_t *drv);
BYTE wd1770d_read(drive_context_t *drv, WORD addr);
void wd1770d_store(drive_context_t *drv, WORD addr, BYTE value);
int wd1770_attach_image(struct disk_image_s *image, unsigned int unit);
int wd1770_detach_image(struct disk_image_s *image, unsigned int unit);
void wd1770_vsync_hook(void);

// The parallel cable's drive side.
void parallel_cable_drive_write(BYTE data, int handshake, unsigned int dnr);
BYTE parallel_cable_drive_read(int handshake);

#endif
