#ifndef ZUVO_CART_DELAEP256_H
#define ZUVO_CART_DELAEP256_H

// Dela EP256 (26): the base ROM and 32 sockets of 8 KiB, 8K mode, $DE00.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int delaep256_bin_attach(const char *filename, BYTE *rawcart);
int delaep256_crt_attach(FILE *fd, BYTE *rawcart);
void delaep256_config_setup(BYTE *rawcart);
void delaep256_config_init(void);
void delaep256_detach(void);
int delaep256_snapshot_write_module(struct snapshot_s *s, int type);
int delaep256_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
