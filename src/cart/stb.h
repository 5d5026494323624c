#ifndef ZUVO_CART_STB_H
#define ZUVO_CART_STB_H

// Structured BASIC (22): two 8 KiB banks chosen by the address of an access to $DE00-$DEFF.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int stb_bin_attach(const char *filename, BYTE *rawcart);
int stb_crt_attach(FILE *fd, BYTE *rawcart);
void stb_config_setup(BYTE *rawcart);
void stb_config_init(void);
void stb_detach(void);
int stb_snapshot_write_module(struct snapshot_s *s, int type);
int stb_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
