#ifndef ZUVO_CART_MAGICDESK_H
#define ZUVO_CART_MAGICDESK_H

// Magic Desk (19): up to 64 banks of 8 KiB in 8K mode from $DE00; bit 7 switches it off.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int magicdesk_bin_attach(const char *filename, BYTE *rawcart);
int magicdesk_crt_attach(FILE *fd, BYTE *rawcart);
void magicdesk_config_setup(BYTE *rawcart);
void magicdesk_config_init(void);
void magicdesk_detach(void);
int magicdesk_snapshot_write_module(struct snapshot_s *s, int type);
int magicdesk_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
