#ifndef ZUVO_CART_IDE64_H
#define ZUVO_CART_IDE64_H

// IDE64 (id 39): up to four ATA disks as host image files of 512-byte sectors, a 128 KiB ROM in
// eight 16 KiB banks (four before version 4), 32 KiB RAM and a DS1302 clock, all in I/O-1 at
// $DE20-$DEFF. No snapshot: a snapshot with the IDE64 attached fails.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int ide64_resources_init(void);
void ide64_resources_shutdown(void);
int ide64_cmdline_options_init(void);

int ide64_bin_attach(const char *filename, BYTE *rawcart);
int ide64_crt_attach(FILE *fd, BYTE *rawcart);
void ide64_config_setup(BYTE *rawcart);
void ide64_config_init(void);
void ide64_detach(void);
int ide64_snapshot_write_module(struct snapshot_s *s, int type);
int ide64_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE ide64_roml_read(WORD addr);
BYTE ide64_romh_read(WORD addr);
BYTE ide64_a000_bfff_read(WORD addr);
BYTE ide64_1000_7fff_read(WORD addr);
void ide64_1000_7fff_store(WORD addr, BYTE value);
BYTE ide64_c000_cfff_read(WORD addr);
void ide64_c000_cfff_store(WORD addr, BYTE value);

#endif
