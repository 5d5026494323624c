// Stand-ins for the parts of the C64 machine that are built later: the IEC glue.

#include "c64/c64parts.h"

void c64iec_init(void)
{
}
