#ifndef ZUVO_CART_DELAEP7X8_H
#define ZUVO_CART_DELAEP7X8_H

// Dela EP7x8 (25): the base ROM and seven 8 KiB EPROMs, 8K mode; the highest 0 bit of $DE00's
// value selects.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int delaep7x8_bin_attach(const char *filename, BYTE *rawcart);
int delaep7x8_crt_attach(FILE *fd, BYTE *rawcart);
void delaep7x8_config_setup(BYTE *rawcart);
void delaep7x8_config_init(void);
void delaep7x8_detach(void);
int delaep7x8_snapshot_write_module(struct snapshot_s *s, int type);
int delaep7x8_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
