#ifndef ZUVO_CART_MAGICFORMEL_H
#define ZUVO_CART_MAGICFORMEL_H

// Magic Formel (14): up to 128 KiB of ROM in 8 KiB banks at $E000 (the CPU in ultimax mode, every
// other area the computer's), 8 KiB of RAM one page at a time at $DE00, and at $DF00 an interface
// laid out like a 6821: ports A and B select bank, RAM page and whether the ROM is in; CB2 can
// lock it out.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

int magicformel_bin_attach(const char *filename, BYTE *rawcart);
int magicformel_crt_attach(FILE *fd, BYTE *rawcart);
void magicformel_config_setup(BYTE *rawcart);
void magicformel_config_init(void);
void magicformel_reset(void);
void magicformel_freeze(void);
void magicformel_detach(void);
int magicformel_snapshot_write_module(struct snapshot_s *s, int type);
int magicformel_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE magicformel_romh_read_hirom(WORD addr);
BYTE magicformel_romh_read(WORD addr);
int magicformel_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);
// The VIC-II never sees the cartridge: -1 for every address.
int magicformel_romh_phi1_read(WORD addr, BYTE *value);
int magicformel_romh_phi2_read(WORD addr, BYTE *value);

#endif
