#ifndef ZUVO_CART_ACTIONREPLAY_H
#define ZUVO_CART_ACTIONREPLAY_H

// The Action Replay register model: Action Replay V5 (1), Atomic Power (9), Action Replay MK4 (30)
// and MK3 (35). A store to $DE00-$DEFF sets mode, bank and flags; bit 2 hides the register and the
// $DF00 window until reset, power-up or freeze.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;
struct cartmodule_chip_s;
struct io_source_s;

// Shared by the members: the image copied to ROML banks (and ROMH banks when romh is set), the
// ROM byte $1F00 + offset of the current ROML bank when it is one of the first banks (1 and the
// byte, else 0), and the CRT test of four or two 8 KiB packets by bank.
void arfamily_copy_banks(const BYTE *rawcart, unsigned int size, int romh);
int arfamily_rom_window(WORD offset, int banks, BYTE *value);
long arfamily_place_4banks(const struct cartmodule_chip_s *chip);
// The $DF00 window of the members with RAM: RAM page $1F00 while ram is set, else the ROM window;
// nothing while inactive. The read sets the source's answered flag.
BYTE arfamily_df00_read(struct io_source_s *source, int active, int ram, WORD addr);
void arfamily_df00_store(int active, int ram, WORD addr, BYTE value);
long arfamily_place_2banks(const struct cartmodule_chip_s *chip);

int actionreplay_bin_attach(const char *filename, BYTE *rawcart);
int actionreplay_crt_attach(FILE *fd, BYTE *rawcart);
void actionreplay_config_setup(BYTE *rawcart);
void actionreplay_config_init(void);
void actionreplay_reset(void);
void actionreplay_freeze(void);
void actionreplay_detach(void);
int actionreplay_snapshot_write_module(struct snapshot_s *s, int type);
int actionreplay_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE actionreplay_roml_read(WORD addr);
void actionreplay_roml_store(WORD addr, BYTE value);
// The store under ROML outside ultimax: the cartridge RAM takes it and so does the computer's.
int actionreplay_roml_watch_store(WORD addr, BYTE value);

int atomicpower_bin_attach(const char *filename, BYTE *rawcart);
int atomicpower_crt_attach(FILE *fd, BYTE *rawcart);
void atomicpower_config_setup(BYTE *rawcart);
void atomicpower_config_init(void);
void atomicpower_reset(void);
void atomicpower_freeze(void);
void atomicpower_detach(void);
int atomicpower_snapshot_write_module(struct snapshot_s *s, int type);
int atomicpower_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE atomicpower_roml_read(WORD addr);
void atomicpower_roml_store(WORD addr, BYTE value);
int atomicpower_roml_watch_store(WORD addr, BYTE value);
BYTE atomicpower_romh_read(WORD addr);
void atomicpower_romh_store(WORD addr, BYTE value);

int actionreplay4_bin_attach(const char *filename, BYTE *rawcart);
int actionreplay4_crt_attach(FILE *fd, BYTE *rawcart);
void actionreplay4_config_setup(BYTE *rawcart);
void actionreplay4_config_init(void);
void actionreplay4_reset(void);
void actionreplay4_freeze(void);
void actionreplay4_detach(void);
int actionreplay4_snapshot_write_module(struct snapshot_s *s, int type);
int actionreplay4_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE actionreplay4_roml_read(WORD addr);

int actionreplay3_bin_attach(const char *filename, BYTE *rawcart);
int actionreplay3_crt_attach(FILE *fd, BYTE *rawcart);
void actionreplay3_config_setup(BYTE *rawcart);
void actionreplay3_config_init(void);
void actionreplay3_reset(void);
void actionreplay3_freeze(void);
void actionreplay3_detach(void);
int actionreplay3_snapshot_write_module(struct snapshot_s *s, int type);
int actionreplay3_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE actionreplay3_roml_read(WORD addr);
BYTE actionreplay3_romh_read(WORD addr);

#endif
