/*
 * Declares the calls that load a Westermann image from a binary or CRT file, copy it into the ROM
 * banks, set its start mode, detach it and save its state.
 */
#ifndef ZUVO_CART_WESTERMANN_H
#define ZUVO_CART_WESTERMANN_H

// Westermann Learning (11): 16 KiB; reading $DF00 switches to 8K.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int westermann_bin_attach(const char *filename, BYTE *rawcart);
int westermann_crt_attach(FILE *fd, BYTE *rawcart);
void westermann_config_setup(BYTE *rawcart);
void westermann_config_init(void);
void westermann_detach(void);
int westermann_snapshot_write_module(struct snapshot_s *s, int type);
int westermann_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
