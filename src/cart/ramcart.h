#ifndef ZUVO_CART_RAMCART_H
#define ZUVO_CART_RAMCART_H

// RamCart: 64 or 128 KB of RAM seen through a 256-byte window at $DF00, its page chosen by two
// registers at $DE00/$DE01. It sits in slot 1 with EXROM asserted and, in its read-only mode,
// shows the current page at $8000-$80FF over the computer's RAM.

#include "frame/types.h"

struct snapshot_s;

// The switch setting; the memory handlers ask it on every access.
extern int ramcart_enabled;

void ramcart_init(void);
int ramcart_resources_init(void);
void ramcart_resources_shutdown(void);
int ramcart_cmdline_options_init(void);

int ramcart_cart_enabled(void);
int ramcart_enable(void);
void ramcart_detach(void);
int ramcart_bin_attach(const char *filename, BYTE *rawcart);
void ramcart_config_setup(BYTE *rawcart);
void ramcart_init_config(void);
int ramcart_bin_save(const char *filename);
int ramcart_flush_image(void);
const char *ramcart_get_file_name(void);
void ramcart_reset(void);
int ramcart_snapshot_write_module(struct snapshot_s *s, int type);
int ramcart_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE ramcart_roml_read(WORD addr);
void ramcart_roml_store(WORD addr, BYTE value);
int ramcart_peek_mem(WORD addr, BYTE *value);

#endif
