// Cartridge stand-in: the devices the port does not have yet.

#include "c64/c64hooks.h"

void reu_dma(int immediate)
{
    (void)immediate;
}
