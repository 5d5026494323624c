#ifndef ZUVO_CART_REXEP256_H
#define ZUVO_CART_REXEP256_H

// REX 256k EPROM Cart (27): the base ROM and eight sockets of 8, 16 or 32 KiB, selected at
// $DFA0; reading $DFC0 hides it, $DFE0 shows it.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int rexep256_bin_attach(const char *filename, BYTE *rawcart);
int rexep256_crt_attach(FILE *fd, BYTE *rawcart);
void rexep256_config_setup(BYTE *rawcart);
void rexep256_config_init(void);
void rexep256_detach(void);
int rexep256_snapshot_write_module(struct snapshot_s *s, int type);
int rexep256_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
