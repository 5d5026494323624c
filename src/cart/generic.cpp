// Generic 8K, 16K and ultimax ROM cartridges, and the memory handlers every main-slot type
// without its own uses.

#include "cart/generic.h"

#include "cart/c64cartmem.h"

BYTE generic_roml_read(WORD addr)
{
    if (export_ram) {
        return export_ram0[addr & 0x1fff];
    }
    return roml_banks[(roml_bank << 13) + (addr & 0x1fff)];
}

void generic_roml_store(WORD addr, BYTE value)
{
    if (export_ram) {
        export_ram0[addr & 0x1fff] = value;
    }
}

BYTE generic_romh_read(WORD addr)
{
    return romh_banks[(romh_bank << 13) + (addr & 0x1fff)];
}

int generic_romh_phi1_read(WORD addr, BYTE *value)
{
    *value = generic_romh_read(addr);
    return 1;
}

int generic_romh_phi2_read(WORD addr, BYTE *value)
{
    *value = generic_romh_read(addr);
    return 1;
}

int generic_romh_phi_undriven(WORD, BYTE *)
{
    return -1;
}

int generic_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value)
{
    if (addr >= 0x8000 && addr <= 0x9fff) {
        *value = generic_roml_read(addr);
        return 1;
    }
    bool ultimax = !lines->exrom && lines->game;
    if ((ultimax && addr >= 0xe000) || (!ultimax && addr >= 0xa000 && addr <= 0xbfff)) {
        *value = generic_romh_read(addr);
        return 1;
    }
    return 0;
}
