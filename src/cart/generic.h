#ifndef ZUVO_CART_GENERIC_H
#define ZUVO_CART_GENERIC_H

// Generic 8K (-3), 16K (-2) and ultimax (-6) ROM cartridges. Their memory handlers read the shared
// stores with the current banks and serve every main-slot type without handlers of its own.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

BYTE generic_roml_read(WORD addr);
void generic_roml_store(WORD addr, BYTE value);
BYTE generic_romh_read(WORD addr);
int generic_romh_phi1_read(WORD addr, BYTE *value);
int generic_romh_phi2_read(WORD addr, BYTE *value);
// For the 8K and 16K types, whose ROMH the VIC-II never sees.
int generic_romh_phi_undriven(WORD addr, BYTE *value);
int generic_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);

#endif
