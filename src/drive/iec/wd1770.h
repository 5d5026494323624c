#ifndef ZUVO_DRIVE_IEC_WD1770_H
#define ZUVO_DRIVE_IEC_WD1770_H

// The WD1770 floppy controller of the 1570/1571 and 1581, at sector level: a read fetches whole
// 512-byte sectors of the D81 image into a buffer the drive CPU drains through the data register;
// a write collects the CPU's bytes and stores whole sectors when the last one has arrived.

#include "drive/drive.h"
#include "frame/types.h"

struct disk_image_s;

#define WD1770_BUFFER_SIZE 6800

typedef struct wd1770_s {
    BYTE reg[4];  // 0 status / command, 1 track, 2 sector, 3 data
    int status_type;  // 1 after type I commands, 2 type II, 3 type III
    CLOCK busy_clk;   // start of the last command, 0 = none
    int busy;
    CLOCK spinup_clk;  // motor switched on, 0 = nothing pending
    int motor;
    int spun_up;
    int record_not_found;
    int current_track;  // 0..79
    int side;
    int byte_count;  // bytes still to transfer minus 1; -1 = none
    int buffer_index;
    int write_protect;
    int index_count;  // 0..10, once per frame
    int pending_write;  // command byte waiting for its data, 0 = none
    CLOCK attach_clk;   // 0 once the disk-change period is over
    struct disk_image_s *image;
    BYTE buffer[WD1770_BUFFER_SIZE];
} wd1770_t;

extern wd1770_t wd1770[4];

// 1 while the disk-change line reads "changed".
int wd1770_disk_change(drive_context_t *drv);

#endif
