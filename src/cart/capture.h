#ifndef ZUVO_CART_CAPTURE_H
#define ZUVO_CART_CAPTURE_H

// Capture (34): 8 KiB ROM, 8 KiB RAM and no registers. Off until the first freeze, then the CPU
// stays in ultimax mode and the cartridge decides per access whether it answers: it watches
// $FFF7-$FFF9 and the page $FE00 to know when to show its ROM.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

int capture_bin_attach(const char *filename, BYTE *rawcart);
int capture_crt_attach(FILE *fd, BYTE *rawcart);
void capture_config_setup(BYTE *rawcart);
void capture_config_init(void);
void capture_reset(void);
void capture_freeze(void);
void capture_detach(void);
int capture_snapshot_write_module(struct snapshot_s *s, int type);
int capture_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE capture_romh_read(WORD addr);
void capture_romh_store(WORD addr, BYTE value);
BYTE capture_1000_7fff_read(WORD addr);
void capture_1000_7fff_store(WORD addr, BYTE value);
int capture_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);
// The VIC-II never sees the cartridge: -1 for every address.
int capture_romh_phi1_read(WORD addr, BYTE *value);
int capture_romh_phi2_read(WORD addr, BYTE *value);

#endif
