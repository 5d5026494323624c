#ifndef ZUVO_CART_SUPERGAMES_H
#define ZUVO_CART_SUPERGAMES_H

// Super Games (8): four 16 KiB banks at $DF00, with 8K, 16K and off modes.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int supergames_bin_attach(const char *filename, BYTE *rawcart);
int supergames_crt_attach(FILE *fd, BYTE *rawcart);
void supergames_config_setup(BYTE *rawcart);
void supergames_config_init(void);
void supergames_detach(void);
int supergames_snapshot_write_module(struct snapshot_s *s, int type);
int supergames_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
