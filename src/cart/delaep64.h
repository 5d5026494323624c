#ifndef ZUVO_CART_DELAEP64_H
#define ZUVO_CART_DELAEP64_H

// Dela EP64 (24): the base ROM and eight 8 KiB or two 32 KiB EPROMs, 8K mode, $DE00.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int delaep64_bin_attach(const char *filename, BYTE *rawcart);
int delaep64_crt_attach(FILE *fd, BYTE *rawcart);
void delaep64_config_setup(BYTE *rawcart);
void delaep64_config_init(void);
void delaep64_detach(void);
int delaep64_snapshot_write_module(struct snapshot_s *s, int type);
int delaep64_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
