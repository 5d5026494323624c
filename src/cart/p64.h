#ifndef ZUVO_CART_P64_H
#define ZUVO_CART_P64_H

// Prophet64 (43): 32 banks of 8 KiB at $DF00; bit 5 switches it off.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int p64_bin_attach(const char *filename, BYTE *rawcart);
int p64_crt_attach(FILE *fd, BYTE *rawcart);
void p64_config_setup(BYTE *rawcart);
void p64_config_init(void);
void p64_detach(void);
int p64_snapshot_write_module(struct snapshot_s *s, int type);
int p64_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
