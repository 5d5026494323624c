#ifndef ZUVO_CART_GS_H
#define ZUVO_CART_GS_H

// C64 Games System (15): 64 banks of 8 KiB in 8K mode; a store to $DE00-$DE3F selects the bank
// by its address, a read of the page goes back to bank 0.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int gs_bin_attach(const char *filename, BYTE *rawcart);
int gs_crt_attach(FILE *fd, BYTE *rawcart);
void gs_config_setup(BYTE *rawcart);
void gs_config_init(void);
void gs_detach(void);
int gs_snapshot_write_module(struct snapshot_s *s, int type);
int gs_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
