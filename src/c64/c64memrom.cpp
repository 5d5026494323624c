// The ROM arrays and their read and store paths.

#include "c64/c64memrom.h"

// Holds the BASIC and Kernal images and maps CPU addresses onto them by masking. The Kernal exists
// twice: the rom64 functions work on the plain copy and the trap functions on the other. A store
// to one does not reach the other, so whoever changes the Kernal must bring the trap copy up to
// date.
BYTE c64memrom_basic64_rom[C64_BASIC_ROM_SIZE];
BYTE c64memrom_kernal64_rom[C64_KERNAL_ROM_SIZE];
BYTE c64memrom_kernal64_trap_rom[C64_KERNAL_ROM_SIZE];

BYTE c64memrom_basic64_read(WORD addr)
{
    return c64memrom_basic64_rom[addr & 0x1fff];
}

BYTE c64memrom_kernal64_read(WORD addr)
{
    return c64memrom_kernal64_rom[addr & 0x1fff];
}

BYTE c64memrom_rom64_read(WORD addr)
{
    // The top nibble picks the ROM: 0xb123 is BASIC offset 0x1123.
    switch (addr & 0xf000) {
    case 0xa000:
    case 0xb000:
        return c64memrom_basic64_rom[addr & 0x1fff];
    case 0xd000:
        return chargen_read(addr);
    case 0xe000:
    case 0xf000:
        return c64memrom_kernal64_rom[addr & 0x1fff];
    default:
        return 0;
    }
}

void c64memrom_rom64_store(WORD addr, BYTE value)
{
    switch (addr & 0xf000) {
    case 0xa000:
    case 0xb000:
        c64memrom_basic64_rom[addr & 0x1fff] = value;
        break;
    case 0xd000:
        chargen_store(addr, value);
        break;
    case 0xe000:
    case 0xf000:
        c64memrom_kernal64_rom[addr & 0x1fff] = value;
        break;
    default:
        break;
    }
}

BYTE c64memrom_trap_read(WORD addr)
{
    return addr >= 0xe000 ? c64memrom_kernal64_trap_rom[addr & 0x1fff] : 0;
}

void c64memrom_trap_store(WORD addr, BYTE value)
{
    if (addr >= 0xe000) {
        c64memrom_kernal64_trap_rom[addr & 0x1fff] = value;
    }
}
