#ifndef ZUVO_CART_TIMEDCARTS_H
#define ZUVO_CART_TIMEDCARTS_H

// ROM cartridges that switch themselves off after a time, as a discharging capacitor would:
// Epyx FastLoad (10) stays on for 512 cycles after each ROM or $DE00 read; Stardos (31) keeps a
// level that $DE00 accesses raise and $DF00 accesses lower, shows ROML between its thresholds'
// hysteresis and always replaces the Kernal. Both time themselves with an alarm of the main CPU.

#include <cstdio>

#include "c64/c64hooks.h"
#include "cart/iocarts.h"
#include "frame/types.h"

IOCARTS_FAMILY(epyxfastload)
void epyxfastload_reset(void);
BYTE epyxfastload_roml_read(WORD addr);

IOCARTS_FAMILY(stardos)
BYTE stardos_roml_read(WORD addr);
BYTE stardos_romh_read(WORD addr);
int stardos_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);
int stardos_romh_phi1_read(WORD addr, BYTE *value);
int stardos_romh_phi2_read(WORD addr, BYTE *value);

#endif
