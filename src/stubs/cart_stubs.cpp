// Cartridge stand-in: the devices the port does not have yet.

#include "c64/c64hooks.h"

int digimax_userport_store(WORD addr, BYTE value)
{
    (void)addr;
    (void)value;
    return 0;
}
