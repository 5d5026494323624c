// What the I/O-switched utility cartridges share.

#include "cart/iocarts.h"

#include "cart/c64cartmem.h"
#include "cart/cartmodule.h"

// Both readers serve fixed 256-byte windows of ROML bank 0, masking the offset so it cannot leave
// its page.
BYTE iocarts_rom_1e00_read(WORD offset)
{
    return roml_banks[0x1e00 + (offset & 0xff)];
}

BYTE iocarts_rom_1f00_read(WORD offset)
{
    return roml_banks[0x1f00 + (offset & 0xff)];
}

long iocarts_place_first(const cartmodule_chip_t *)
{
    return 0;
}
