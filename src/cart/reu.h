#ifndef ZUVO_CART_REU_H
#define ZUVO_CART_REU_H

// RAM Expansion Unit (1700/1764/1750 and larger): 128 KB to 16 MB of RAM behind a DMA controller
// at $DF00-$DF0A, mirrored every 32 bytes. A transfer runs inside the CPU store that starts it
// (or the next RAM store at $FF00 when armed), one cycle per byte, two per exchanged byte, with
// the VIC-II's due alarms run before each access, so its badlines lengthen a transfer as on the
// bus. Checked with tests/cart/asm/reutiming.s.

#include "frame/types.h"

struct snapshot_s;

void reu_init(void);
int reu_resources_init(void);
void reu_resources_shutdown(void);
int reu_cmdline_options_init(void);

int reu_cart_enabled(void);
const char *reu_get_file_name(void);
int reu_enable(void);
void reu_detach(void);
int reu_bin_attach(const char *filename, BYTE *rawcart);
void reu_config_setup(BYTE *rawcart);
int reu_bin_save(const char *filename);
int reu_flush_image(void);
void reu_reset(void);

// 0 arms the transfer for the next RAM store at $FF00, a negative mode is that store, a positive
// mode starts the transfer now.
void reu_dma(int mode);

int reu_write_snapshot_module(struct snapshot_s *s, int type);
// apply 0 only checks the module; a refused module changes nothing.
int reu_read_snapshot_module(struct snapshot_s *s, int type, int apply);

void reu_io_store(WORD addr, BYTE value);
BYTE reu_io_read(WORD addr);
BYTE reu_io_peek(WORD addr);

#endif
