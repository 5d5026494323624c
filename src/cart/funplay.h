#ifndef ZUVO_CART_FUNPLAY_H
#define ZUVO_CART_FUNPLAY_H

// Fun Play (7): 16 banks of 8 KiB in 16K mode; the bank number's bits are permuted in the CRT
// file and in the register at $DE00.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int funplay_bin_attach(const char *filename, BYTE *rawcart);
int funplay_crt_attach(FILE *fd, BYTE *rawcart);
void funplay_config_setup(BYTE *rawcart);
void funplay_config_init(void);
void funplay_detach(void);
int funplay_snapshot_write_module(struct snapshot_s *s, int type);
int funplay_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
