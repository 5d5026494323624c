#ifndef ZUVO_STORAGE_VDRIVEREL_H
#define ZUVO_STORAGE_VDRIVEREL_H

// Relative files of the virtual drive: fixed-length records packed back to back into data blocks,
// found through side sectors (groups of six, 120 block pointers each) and, on 1581 and 8250 disks,
// a super side sector listing the groups. A channel in mode 4 reads and writes one record at a
// time; the P command on channel 15 selects the record.

#include "frame/types.h"

struct vdrive_s;
struct cbmdos_cmd_parse_s;

void vdrive_rel_init(void);
// Opens the file the name finds, or makes it when there is none; 0 or 2 with the status stored.
int vdrive_rel_open(struct vdrive_s *vdrive, unsigned int secondary, struct cbmdos_cmd_parse_s *cmd_parse,
                    const char *name);
int vdrive_rel_read(struct vdrive_s *vdrive, BYTE *data, unsigned int secondary);
int vdrive_rel_write(struct vdrive_s *vdrive, BYTE data, unsigned int secondary);
int vdrive_rel_close(struct vdrive_s *vdrive, unsigned int secondary);
// Completes a record written since the last listen and moves on to the next record.
void vdrive_rel_listen(struct vdrive_s *vdrive, unsigned int secondary);
// Record numbers 0 and 1 both mean the first record; position 0 means 1. A DOS status.
int vdrive_rel_position(struct vdrive_s *vdrive, unsigned int secondary, unsigned int rec_lo, unsigned int rec_hi,
                        unsigned int position);
// Extends the file until it holds `record` (0-based): 0, or 1 with the status stored.
int vdrive_rel_add_records(struct vdrive_s *vdrive, unsigned int secondary, unsigned int record);
void vdrive_rel_fill_record(struct vdrive_s *vdrive, unsigned int secondary);
// The data block and the offset in it (0-253) of a record (0-based); track 0 when the channel
// holds no relative file or its side sectors do not reach the record.
void vdrive_rel_locate(struct vdrive_s *vdrive, unsigned int secondary, unsigned int record, unsigned int *track,
                       unsigned int *sector, unsigned int *offset);

#endif
