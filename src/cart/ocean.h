#ifndef ZUVO_CART_OCEAN_H
#define ZUVO_CART_OCEAN_H

// Ocean (5): up to 64 banks of 8 KiB in 16K mode, the same bank at $8000 and at $A000, chosen by
// a store to $DE00-$DEFF.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int ocean_bin_attach(const char *filename, BYTE *rawcart);
int ocean_crt_attach(FILE *fd, BYTE *rawcart);
void ocean_config_setup(BYTE *rawcart);
void ocean_config_init(void);
void ocean_detach(void);
int ocean_snapshot_write_module(struct snapshot_s *s, int type);
int ocean_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE ocean_romh_read(WORD addr);

#endif
