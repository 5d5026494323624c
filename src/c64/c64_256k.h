#ifndef ZUVO_C64_C64_256K_H
#define ZUVO_C64_C64_256K_H

// The 256K expansion: 256 KB in sixteen 16 KB segments, four of them seen at $0000, $4000, $8000
// and $C000, switched through a PIA-like register set in the expansion-port I/O area.

#include "frame/types.h"

extern int c64_256k_enabled;
extern int c64_256k_start;  // base of the register set: $DE00, $DE80, $DF00 or $DF80

extern BYTE c64_256k_PRA, c64_256k_DDA, c64_256k_CRA;
extern BYTE c64_256k_PRB, c64_256k_DDB, c64_256k_CRB;
extern int c64_256k_segment0, c64_256k_segment1, c64_256k_segment2, c64_256k_segment3;
extern int cia_vbank;
extern int video_bank_segment;
extern BYTE *c64_256k_ram;

int c64_256k_resources_init(void);
int c64_256k_cmdline_options_init(void);
void c64_256k_resources_shutdown(void);
void c64_256k_init(void);
void c64_256k_reset(void);
void c64_256k_shutdown(void);

// CIA2's VIC bank change while the expansion is on.
void c64_256k_cia_set_vbank(int vbank);

BYTE c64_256k_ram_segment0_read(WORD addr);
BYTE c64_256k_ram_segment1_read(WORD addr);
BYTE c64_256k_ram_segment2_read(WORD addr);
BYTE c64_256k_ram_segment3_read(WORD addr);
void c64_256k_ram_segment0_store(WORD addr, BYTE value);
void c64_256k_ram_segment1_store(WORD addr, BYTE value);
void c64_256k_ram_segment2_store(WORD addr, BYTE value);
void c64_256k_ram_segment3_store(WORD addr, BYTE value);

// Puts the segment operations into the page tables; does nothing while off.
void mem_patch_c64_256k(void);

#endif
