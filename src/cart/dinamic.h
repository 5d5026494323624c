#ifndef ZUVO_CART_DINAMIC_H
#define ZUVO_CART_DINAMIC_H

// Dinamic (17): 16 banks of 8 KiB in 8K mode, chosen by reading $DE00-$DE0F.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int dinamic_bin_attach(const char *filename, BYTE *rawcart);
int dinamic_crt_attach(FILE *fd, BYTE *rawcart);
void dinamic_config_setup(BYTE *rawcart);
void dinamic_config_init(void);
void dinamic_detach(void);
int dinamic_snapshot_write_module(struct snapshot_s *s, int type);
int dinamic_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
