#ifndef ZUVO_C64_C64IO_H
#define ZUVO_C64_C64IO_H

// The expansion-port I/O pages $DE00-$DEFF (IO1) and $DF00-$DFFF (IO2).

#include "frame/types.h"

BYTE c64io1_read(WORD addr);
void c64io1_store(WORD addr, BYTE value);
BYTE c64io1_peek(WORD addr);
BYTE c64io2_read(WORD addr);
void c64io2_store(WORD addr, BYTE value);
BYTE c64io2_peek(WORD addr);

struct mem_ioreg_list_s;
// Appends the registered I/O sources to the monitor's register list.
void c64io_ioreg_add_list(struct mem_ioreg_list_s **list);

#endif
