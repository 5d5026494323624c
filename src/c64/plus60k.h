#ifndef ZUVO_C64_PLUS60K_H
#define ZUVO_C64_PLUS60K_H

// The +60K expansion: a second 60 KB bank for $1000-$FFFF, switched by bit 7 of a register at
// $D100 (or $D040).

#include "frame/types.h"

extern int plus60k_enabled;
extern int plus60k_base;  // $D040 or $D100
extern int plus60k_bank;  // 0 main RAM, 1 the expansion
extern BYTE *plus60k_ram;

int plus60k_resources_init(void);
int plus60k_cmdline_options_init(void);
void plus60k_resources_shutdown(void);
void plus60k_init(void);
void plus60k_reset(void);
void plus60k_shutdown(void);

BYTE plus60k_ram_read(WORD addr);
void plus60k_ram_store(WORD addr, BYTE value);
void plus60k_vicii_mem_vbank_store(WORD addr, BYTE value);
void plus60k_vicii_mem_vbank_39xx_store(WORD addr, BYTE value);
void plus60k_vicii_mem_vbank_3fxx_store(WORD addr, BYTE value);
void plus60k_ram_hi_store(WORD addr, BYTE value);
BYTE plus60k_vicii_read(WORD addr);
BYTE plus60k_vicii_read0(WORD addr);
void plus60k_vicii_store(WORD addr, BYTE value);
void plus60k_vicii_store0(WORD addr, BYTE value);
BYTE plus60k_vicii_read_old(WORD addr);
void plus60k_vicii_store_old(WORD addr, BYTE value);

// The fetch limits and the page-table substitution of the table build; does nothing while off.
void mem_patch_plus60k(void);

#endif
