#ifndef ZUVO_CART_COMAL80_H
#define ZUVO_CART_COMAL80_H

// Comal 80 (21): four 16 KiB banks, chosen by the values 0x80-0x83 at $DE00.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int comal80_bin_attach(const char *filename, BYTE *rawcart);
int comal80_crt_attach(FILE *fd, BYTE *rawcart);
void comal80_config_setup(BYTE *rawcart);
void comal80_config_init(void);
void comal80_detach(void);
int comal80_snapshot_write_module(struct snapshot_s *s, int type);
int comal80_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
