#ifndef ZUVO_CART_SE5_H
#define ZUVO_CART_SE5_H

// Super Explode V5.0 (48): two 8 KiB banks; I/O 2 shows the last page of the bank, and
// $9F00-$9FFF read RAM.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int se5_bin_attach(const char *filename, BYTE *rawcart);
int se5_crt_attach(FILE *fd, BYTE *rawcart);
void se5_config_setup(BYTE *rawcart);
void se5_config_init(void);
void se5_detach(void);
int se5_snapshot_write_module(struct snapshot_s *s, int type);
int se5_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE se5_roml_read(WORD addr);

#endif
