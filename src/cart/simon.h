#ifndef ZUVO_CART_SIMON_H
#define ZUVO_CART_SIMON_H

// Simons' BASIC (4): 16 KiB; reading $DE00 hides its ROMH, writing shows it again.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int simon_bin_attach(const char *filename, BYTE *rawcart);
int simon_crt_attach(FILE *fd, BYTE *rawcart);
void simon_config_setup(BYTE *rawcart);
void simon_config_init(void);
void simon_detach(void);
int simon_snapshot_write_module(struct snapshot_s *s, int type);
int simon_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
