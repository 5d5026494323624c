#ifndef ZUVO_CART_ZAXXON_H
#define ZUVO_CART_ZAXXON_H

// Zaxxon (18): 4 or 8 KiB ROML and two ROMH banks in 16K mode; reading $8000-$8FFF selects
// ROMH bank 0, $9000-$9FFF bank 1.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

int zaxxon_bin_attach(const char *filename, BYTE *rawcart);
int zaxxon_crt_attach(FILE *fd, BYTE *rawcart);
void zaxxon_config_setup(BYTE *rawcart);
void zaxxon_config_init(void);
void zaxxon_detach(void);
int zaxxon_snapshot_write_module(struct snapshot_s *s, int type);
int zaxxon_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE zaxxon_roml_read(WORD addr);
int zaxxon_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);

#endif
