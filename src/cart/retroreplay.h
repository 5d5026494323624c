#ifndef ZUVO_CART_RETROREPLAY_H
#define ZUVO_CART_RETROREPLAY_H

// Retro Replay (36): an Action Replay compatible freezer with 128 KiB of flash in two 64 KiB
// halves chosen by the bank jumper, 32 KiB of RAM and a second control register at $DE01. With
// the flash jumper set it does not freeze and its flash can be programmed from the computer.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;
struct cart_export_lines_t;

// The clock port bit of $DE01: kept and saved, no device here listens.
extern int rr_clockport_enabled;

int retroreplay_resources_init(void);
void retroreplay_resources_shutdown(void);
int retroreplay_cmdline_options_init(void);

int retroreplay_bin_attach(const char *filename, BYTE *rawcart);
int retroreplay_crt_attach(FILE *fd, BYTE *rawcart, const char *filename);
void retroreplay_config_setup(BYTE *rawcart);
void retroreplay_config_init(void);
void retroreplay_reset(void);
void retroreplay_freeze(void);
int retroreplay_freeze_allowed(void);
void retroreplay_detach(void);
int retroreplay_bin_save(const char *filename);
int retroreplay_crt_save(const char *filename);
int retroreplay_flush_image(void);
int retroreplay_snapshot_write_module(struct snapshot_s *s, int type);
int retroreplay_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE retroreplay_roml_read(WORD addr);
BYTE retroreplay_romh_read(WORD addr);
void retroreplay_roml_store(WORD addr, BYTE value);
// 1 when the cartridge took the byte, 0 when the computer's RAM is to get it.
int retroreplay_roml_no_ultimax_store(WORD addr, BYTE value);
int retroreplay_peek_mem(struct cart_export_lines_t *lines, WORD addr, BYTE *value);

#endif
