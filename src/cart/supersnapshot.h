#ifndef ZUVO_CART_SUPERSNAPSHOT_H
#define ZUVO_CART_SUPERSNAPSHOT_H

// Super Snapshot V4 (40): 32 KiB ROM, 8 KiB RAM, a mode register at $DF00 and a counter at $DF01
// that maps the RAM when counted down. Super Snapshot V5 (20): 64 KiB ROM, four RAM banks, one
// register at $DE00/$DE01.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int supersnapshot_v4_bin_attach(const char *filename, BYTE *rawcart);
int supersnapshot_v4_crt_attach(FILE *fd, BYTE *rawcart);
void supersnapshot_v4_config_setup(BYTE *rawcart);
void supersnapshot_v4_config_init(void);
void supersnapshot_v4_freeze(void);
void supersnapshot_v4_detach(void);
int supersnapshot_v4_snapshot_write_module(struct snapshot_s *s, int type);
int supersnapshot_v4_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE supersnapshot_v4_roml_read(WORD addr);
void supersnapshot_v4_roml_store(WORD addr, BYTE value);

int supersnapshot_v5_bin_attach(const char *filename, BYTE *rawcart);
int supersnapshot_v5_crt_attach(FILE *fd, BYTE *rawcart);
void supersnapshot_v5_config_setup(BYTE *rawcart);
void supersnapshot_v5_config_init(void);
void supersnapshot_v5_freeze(void);
void supersnapshot_v5_detach(void);
int supersnapshot_v5_snapshot_write_module(struct snapshot_s *s, int type);
int supersnapshot_v5_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE supersnapshot_v5_roml_read(WORD addr);
void supersnapshot_v5_roml_store(WORD addr, BYTE value);

// The raw layout of both: 16 KiB banks, each ROML n then ROMH n.
void supersnapshot_copy_banks(const BYTE *rawcart, int banks);

#endif
