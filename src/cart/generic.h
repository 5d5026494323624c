#ifndef ZUVO_CART_GENERIC_H
#define ZUVO_CART_GENERIC_H

// Generic 8K (-3), 16K (-2) and ultimax (-6) ROM cartridges. Their memory handlers read the shared
// stores with the current banks and serve every main-slot type without handlers of its own.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

int generic_8kb_bin_attach(const char *filename, BYTE *rawcart);
int generic_16kb_bin_attach(const char *filename, BYTE *rawcart);
int generic_ultimax_bin_attach(const char *filename, BYTE *rawcart);
void generic_8kb_config_setup(BYTE *rawcart);
void generic_16kb_config_setup(BYTE *rawcart);
void generic_ultimax_config_setup(BYTE *rawcart);
void generic_8kb_config_init(void);
void generic_16kb_config_init(void);
void generic_ultimax_config_init(void);
void generic_8kb_detach(void);
void generic_16kb_detach(void);
void generic_ultimax_detach(void);
// The generic CRT reader's steps: the port user record of -3, -2 or -6, and whether the ultimax
// cartridge also has ROML (its record's GAME flag).
int generic_register(int type);
void generic_ultimax_set_roml_flag(int flag);
// "CARTGENERIC", one module for the three ids.
int generic_snapshot_write_module(struct snapshot_s *s, int type);
int generic_snapshot_read_module(struct snapshot_s *s, int type, int apply);
int generic_crt_attach(FILE *fd, BYTE *rawcart);

BYTE generic_roml_read(WORD addr);
void generic_roml_store(WORD addr, BYTE value);
BYTE generic_romh_read(WORD addr);
int generic_romh_phi1_read(WORD addr, BYTE *value);
int generic_romh_phi2_read(WORD addr, BYTE *value);
// For the 8K and 16K types, whose ROMH the VIC-II never sees.
int generic_romh_phi_undriven(WORD addr, BYTE *value);
int generic_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);

#endif
