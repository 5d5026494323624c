// Stand-ins for the parts of the disk drives that are built later.

// What the machine's drive and bus fan-out calls: no IEEE-488 drives, no drives on the expansion port.
#include "c64/c64fanout.h"
#include "drive/ieee/ieee.h"

int ieee_drive_image_attach(struct disk_image_s *, unsigned int) { return -1; }
int ieee_drive_image_detach(struct disk_image_s *, unsigned int) { return -1; }
// No IEEE-488 chips: nothing of theirs in a drive snapshot.
int ieee_drive_snapshot_write(struct drive_context_s *, struct snapshot_s *) { return 0; }
int ieee_drive_snapshot_read(struct drive_context_s *, struct snapshot_s *) { return 0; }
int ieee_drive_rom_do_checksum(unsigned int) { return -1; }
int ieee_drive_rom_check_loaded(unsigned int) { return -1; }
int ieee_drive_rom_read(unsigned int, WORD, BYTE *) { return -1; }
void ieee_drive_rom_setup_image(unsigned int) {}
void ieee_drive_rom_load(void) {}
void ieee_drive_setup_context(struct drive_context_s *) {}
void ieee_drive_mem_init(struct drive_context_s *, unsigned int) {}
void ieee_drive_reset(struct drive_context_s *) {}
void ieee_drive_init(struct drive_context_s *) {}
void ieee_drive_shutdown(struct drive_context_s *) {}
void ieee_drive_parallel_set_atn(int, struct drive_context_s *) {}
int ieee_drive_cmdline_options_init(void) { return 0; }
int ieee_drive_resources_init(void) { return 0; }
void ieee_drive_resources_shutdown(void) {}
