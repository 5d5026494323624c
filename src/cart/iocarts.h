#ifndef ZUVO_CART_IOCARTS_H
#define ZUVO_CART_IOCARTS_H

// Utility ROM cartridges without a freeze button whose ROM the I/O pages switch, or which replace
// the Kernal: EXOS (44), MACH 5 (51), Warp Speed (16), REX Utility (12), ROSS (23) and Mikro
// Assembler (28).

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

// A type's raw attach, CRT attach, first and power-up configuration, detach and snapshot pair.
#define IOCARTS_FAMILY(prefix)                                                                 \
    int prefix##_bin_attach(const char *filename, BYTE *rawcart);                              \
    int prefix##_crt_attach(FILE *fd, BYTE *rawcart);                                          \
    void prefix##_config_setup(BYTE *rawcart);                                                 \
    void prefix##_config_init(void);                                                           \
    void prefix##_detach(void);                                                                \
    int prefix##_snapshot_write_module(struct snapshot_s *s, int type);                        \
    int prefix##_snapshot_read_module(struct snapshot_s *s, int type, int apply);

IOCARTS_FAMILY(exos)
IOCARTS_FAMILY(mach5)
IOCARTS_FAMILY(warpspeed)
IOCARTS_FAMILY(rex)
IOCARTS_FAMILY(ross)
IOCARTS_FAMILY(mikroass)

// The ROM pages several of them show in the I/O pages: ROML bank 0's $1E00 and $1F00 pages.
BYTE iocarts_rom_1e00_read(WORD offset);
BYTE iocarts_rom_1f00_read(WORD offset);
// A CRT packet whose header is not tested: its data at the start of the attach buffer.
struct cartmodule_chip_s;
long iocarts_place_first(const struct cartmodule_chip_s *chip);

// EXOS: its 8 KiB in ROMH bank 0 replace the Kernal; the VIC-II never sees them.
BYTE exos_romh_read(WORD addr);
int exos_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);
int exos_romh_phi1_read(WORD addr, BYTE *value);
int exos_romh_phi2_read(WORD addr, BYTE *value);

#endif
