#ifndef ZUVO_CART_GEORAM_H
#define ZUVO_CART_GEORAM_H

// GEO-RAM: 64 KB to 4 MB of RAM seen through a 256-byte window at $DE00, the page and block of
// the window chosen by stores to $DF80-$DFFF, which are never read back. Its RAM lives in an
// optional image file.

#include "frame/types.h"

struct snapshot_s;

void georam_init(void);
int georam_resources_init(void);
void georam_resources_shutdown(void);
int georam_cmdline_options_init(void);

int georam_cart_enabled(void);
int georam_enable(void);
void georam_detach(void);
int georam_bin_attach(const char *filename, BYTE *rawcart);
void georam_config_setup(BYTE *rawcart);
int georam_bin_save(const char *filename);
int georam_flush_image(void);
const char *georam_get_file_name(void);
void georam_reset(void);
int georam_snapshot_write_module(struct snapshot_s *s, int type);
// apply 0 only checks the module; a refused module changes nothing.
int georam_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
