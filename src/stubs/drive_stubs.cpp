// Stand-ins for the parts of the disk drives that are built later.

// What the machine's drive and bus fan-out calls: no IEEE-488 drives, no drives on the expansion port.
#include "c64/c64fanout.h"
#include "drive/ieee/ieeechips.h"
#include "drive/ieee/memieee.h"

// The RIOTs, the 2031's bus VIA and the job-code floppy controller of the IEEE-488 drives: no
// chips, their registers read as open bus, no disk reaches a controller.
BYTE riot1_read(drive_context_t *, WORD addr) { return (BYTE)(addr >> 8); }
void riot1_store(drive_context_t *, WORD, BYTE) {}
BYTE riot2_read(drive_context_t *, WORD addr) { return (BYTE)(addr >> 8); }
void riot2_store(drive_context_t *, WORD, BYTE) {}
BYTE via1d2031_read(drive_context_t *, WORD addr) { return (BYTE)(addr >> 8); }
void via1d2031_store(drive_context_t *, WORD, BYTE) {}
void via1d2031_setup_context(drive_context_t *) {}
void via1d2031_init(drive_context_t *) {}
void via1d2031_set_atn(drive_context_t *, int) {}
void riot1_setup_context(drive_context_t *) {}
void riot2_setup_context(drive_context_t *) {}
void riot1_init(drive_context_t *) {}
void riot2_init(drive_context_t *) {}
void riot2_set_atn(drive_context_t *, int) {}
void fdc_init(drive_context_t *) {}
void fdc_reset(unsigned int, unsigned int) {}
int fdc_attach_image(struct disk_image_s *, unsigned int) { return -1; }
int fdc_detach_image(struct disk_image_s *, unsigned int) { return -1; }
// Nothing of theirs in a drive snapshot.
int fdc_snapshot_write_module(struct snapshot_s *, int) { return 0; }
int fdc_snapshot_read_module(struct snapshot_s *, int) { return 0; }
