#ifndef ZUVO_CART_FINALCART_H
#define ZUVO_CART_FINALCART_H

// The Final Cartridge (13), switched by accesses to its I/O pages; The Final Cartridge III (3),
// with its register at $DFFF; Final Cartridge Plus (29), which keeps the CPU in ultimax mode and
// lets the computer's memory answer wherever its ROM is off.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

int final_v1_bin_attach(const char *filename, BYTE *rawcart);
int final_v1_crt_attach(FILE *fd, BYTE *rawcart);
void final_v1_config_setup(BYTE *rawcart);
void final_v1_config_init(void);
void final_v1_freeze(void);
void final_v1_detach(void);
int final_v1_snapshot_write_module(struct snapshot_s *s, int type);
int final_v1_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE final_v1_roml_read(WORD addr);
BYTE final_v1_romh_read(WORD addr);

int final_v3_bin_attach(const char *filename, BYTE *rawcart);
int final_v3_crt_attach(FILE *fd, BYTE *rawcart);
void final_v3_config_setup(BYTE *rawcart);
void final_v3_config_init(void);
void final_v3_freeze(void);
void final_v3_detach(void);
int final_v3_snapshot_write_module(struct snapshot_s *s, int type);
int final_v3_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE final_v3_roml_read(WORD addr);

int final_plus_bin_attach(const char *filename, BYTE *rawcart);
int final_plus_crt_attach(FILE *fd, BYTE *rawcart);
void final_plus_config_setup(BYTE *rawcart);
void final_plus_config_init(void);
void final_plus_freeze(void);
void final_plus_detach(void);
int final_plus_snapshot_write_module(struct snapshot_s *s, int type);
int final_plus_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE final_plus_roml_read(WORD addr);
BYTE final_plus_a000_bfff_read(WORD addr);
BYTE final_plus_romh_read(WORD addr);
int final_plus_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);
int final_plus_romh_phi1_read(WORD addr, BYTE *value);
int final_plus_romh_phi2_read(WORD addr, BYTE *value);

#endif
