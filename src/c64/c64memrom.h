#ifndef ZUVO_C64_C64MEMROM_H
#define ZUVO_C64_C64MEMROM_H

// The C64's ROM images. Data reads of the Kernal see it as loaded; opcode fetches go through the
// trap copy, which is where ROM traps are written.

#include "c64/c64mem.h"
#include "frame/types.h"

extern BYTE c64memrom_basic64_rom[C64_BASIC_ROM_SIZE];
extern BYTE c64memrom_kernal64_rom[C64_KERNAL_ROM_SIZE];
extern BYTE c64memrom_kernal64_trap_rom[C64_KERNAL_ROM_SIZE];

BYTE c64memrom_basic64_read(WORD addr);
BYTE c64memrom_kernal64_read(WORD addr);
BYTE c64memrom_rom64_read(WORD addr);
void c64memrom_rom64_store(WORD addr, BYTE value);
BYTE c64memrom_trap_read(WORD addr);
void c64memrom_trap_store(WORD addr, BYTE value);

#endif
