/*
 * Declares the entry points of seven freezer cartridges together with a few helpers they share.
 * Each cartridge has the same core set: attaching from a raw or a CRT image, setting up and
 * initialising its configuration, freezing, detaching, and writing and reading a snapshot module.
 * Functions beyond that core, such as a reset or ROM reads, are declared only for some of them.
 * The image travels through a buffer owned by the caller, which the attach functions and the
 * configuration setup take as a parameter.
 */
#ifndef ZUVO_CART_ACCESSFREEZERS_H
#define ZUVO_CART_ACCESSFREEZERS_H

// Freezers without a data register, switched by mere accesses to their I/O pages: Freeze Frame
// (45), Freeze Machine (46), Game Killer (42), Snapshot 64 (47), Diashow-Maker (52), Action
// Replay MK2 (50) and KCS Power Cartridge (2).

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

// Only pointers to these structs appear below, so naming them is enough and their full definitions
// are not needed here.
struct snapshot_s;
struct cartmodule_chip_s;

// The CRT test of a single packet of bank 0.
long accessfreezer_place_bank0(const struct cartmodule_chip_s *chip);
// Page handlers shared by the members: a read of $DF00 itself switches the cartridge off (never
// driving the bus); a store that does nothing; a peek of 0.
BYTE accessfreezer_df00_off_read(WORD addr);
void accessfreezer_ignore_store(WORD addr, BYTE value);
BYTE accessfreezer_zero_peek(WORD addr);

// The raw form takes a file name, the CRT form a file that is already open. Neither takes a buffer
// length, so the caller has to provide room for the whole image.
int freezeframe_bin_attach(const char *filename, BYTE *rawcart);
int freezeframe_crt_attach(FILE *fd, BYTE *rawcart);
void freezeframe_config_setup(BYTE *rawcart);
void freezeframe_config_init(void);
void freezeframe_freeze(void);
void freezeframe_detach(void);
int freezeframe_snapshot_write_module(struct snapshot_s *s, int type);
int freezeframe_snapshot_read_module(struct snapshot_s *s, int type, int apply);

// Has a reset and a ROML read of its own in addition to the core set.
int freezemachine_bin_attach(const char *filename, BYTE *rawcart);
int freezemachine_crt_attach(FILE *fd, BYTE *rawcart);
void freezemachine_config_setup(BYTE *rawcart);
void freezemachine_config_init(void);
void freezemachine_reset(void);
void freezemachine_freeze(void);
void freezemachine_detach(void);
int freezemachine_snapshot_write_module(struct snapshot_s *s, int type);
int freezemachine_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE freezemachine_roml_read(WORD addr);

int gamekiller_bin_attach(const char *filename, BYTE *rawcart);
int gamekiller_crt_attach(FILE *fd, BYTE *rawcart);
void gamekiller_config_setup(BYTE *rawcart);
void gamekiller_config_init(void);
void gamekiller_freeze(void);
void gamekiller_detach(void);
int gamekiller_snapshot_write_module(struct snapshot_s *s, int type);
int gamekiller_snapshot_read_module(struct snapshot_s *s, int type, int apply);
// The byte comes back through the pointer, which leaves the return value free for a separate
// result.
int gamekiller_peek_mem(cart_export_lines_t *lines, WORD addr, BYTE *value);

int snapshot64_bin_attach(const char *filename, BYTE *rawcart);
int snapshot64_crt_attach(FILE *fd, BYTE *rawcart);
void snapshot64_config_setup(BYTE *rawcart);
void snapshot64_config_init(void);
void snapshot64_freeze(void);
void snapshot64_detach(void);
int snapshot64_snapshot_write_module(struct snapshot_s *s, int type);
int snapshot64_snapshot_read_module(struct snapshot_s *s, int type, int apply);
// ROML and ROMH have separate read functions here, so the two areas can be served differently.
BYTE snapshot64_roml_read(WORD addr);
BYTE snapshot64_romh_read(WORD addr);

int dsm_bin_attach(const char *filename, BYTE *rawcart);
int dsm_crt_attach(FILE *fd, BYTE *rawcart);
void dsm_config_setup(BYTE *rawcart);
void dsm_config_init(void);
void dsm_freeze(void);
void dsm_detach(void);
int dsm_snapshot_write_module(struct snapshot_s *s, int type);
int dsm_snapshot_read_module(struct snapshot_s *s, int type, int apply);

// The largest set in this header: the core functions, a reset, and reads for both ROM areas.
int actionreplay2_bin_attach(const char *filename, BYTE *rawcart);
int actionreplay2_crt_attach(FILE *fd, BYTE *rawcart);
void actionreplay2_config_setup(BYTE *rawcart);
void actionreplay2_config_init(void);
void actionreplay2_reset(void);
void actionreplay2_freeze(void);
void actionreplay2_detach(void);
int actionreplay2_snapshot_write_module(struct snapshot_s *s, int type);
int actionreplay2_snapshot_read_module(struct snapshot_s *s, int type, int apply);
BYTE actionreplay2_roml_read(WORD addr);
BYTE actionreplay2_romh_read(WORD addr);

// The core set alone, with neither a reset nor ROM reads.
int kcs_bin_attach(const char *filename, BYTE *rawcart);
int kcs_crt_attach(FILE *fd, BYTE *rawcart);
void kcs_config_setup(BYTE *rawcart);
void kcs_config_init(void);
void kcs_freeze(void);
void kcs_detach(void);
int kcs_snapshot_write_module(struct snapshot_s *s, int type);
int kcs_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
