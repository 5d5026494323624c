#ifndef ZUVO_CART_DQBB_H
#define ZUVO_CART_DQBB_H

// Double Quick Brown Box: 16 KB of RAM in slot 1 that shows as an 8 KB or 16 KB game at
// $8000-$BFFF, writable on request, set by one register at $DE00. Every store there also reaches
// the computer's RAM below.

#include "frame/types.h"

struct snapshot_s;

// The switch setting; the memory handlers ask it on every access.
extern int dqbb_enabled;

int dqbb_resources_init(void);
void dqbb_resources_shutdown(void);
int dqbb_cmdline_options_init(void);

int dqbb_cart_enabled(void);
int dqbb_enable(void);
void dqbb_detach(void);
int dqbb_bin_attach(const char *filename, BYTE *rawcart);
void dqbb_config_setup(BYTE *rawcart);
void dqbb_init_config(void);
int dqbb_bin_save(const char *filename);
int dqbb_flush_image(void);
const char *dqbb_get_file_name(void);
void dqbb_reset(void);
int dqbb_snapshot_write_module(struct snapshot_s *s, int type);
int dqbb_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE dqbb_roml_read(WORD addr);
BYTE dqbb_romh_read(WORD addr);
void dqbb_roml_store(WORD addr, BYTE value);
void dqbb_romh_store(WORD addr, BYTE value);
int dqbb_peek_mem(WORD addr, BYTE *value);

#endif
