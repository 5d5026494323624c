#ifndef ZUVO_C64_PLUS256K_H
#define ZUVO_C64_PLUS256K_H

// The +256K expansion: 256 KB in four 64 KB banks, one for pages $00-$0F and one for $10-$FF,
// switched through a register at $D100 that can write-protect itself until reset.

#include "frame/types.h"

extern int plus256k_enabled;
extern int plus256k_low_bank;
extern int plus256k_high_bank;
extern int plus256k_protected;
extern BYTE plus256k_register;
extern int plus256k_video_bank;
extern BYTE *plus256k_ram;

int plus256k_resources_init(void);
int plus256k_cmdline_options_init(void);
void plus256k_resources_shutdown(void);
void plus256k_init(void);
void plus256k_reset(void);
void plus256k_shutdown(void);

BYTE plus256k_ram_low_read(WORD addr);
void plus256k_ram_low_store(WORD addr, BYTE value);
BYTE plus256k_ram_high_read(WORD addr);
void plus256k_ram_high_store(WORD addr, BYTE value);
BYTE plus256k_vicii_read(WORD addr);
BYTE plus256k_vicii_read0(WORD addr);
void plus256k_vicii_store(WORD addr, BYTE value);
void plus256k_vicii_store0(WORD addr, BYTE value);

// Puts the bank operations into the page tables; does nothing while off.
void mem_patch_plus256k(void);

#endif
