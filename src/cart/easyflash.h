#ifndef ZUVO_CART_EASYFLASH_H
#define ZUVO_CART_EASYFLASH_H

// EasyFlash (32): two 512 KiB flash chips behind ROML and ROMH in 64 banks of 8 KiB, a bank and a
// control register at $DE00-$DE03, 256 bytes of RAM at $DF00. Its flash is written back in the
// form it was attached from.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int easyflash_resources_init(void);
void easyflash_resources_shutdown(void);
int easyflash_cmdline_options_init(void);

int easyflash_bin_attach(const char *filename, BYTE *rawcart);
int easyflash_crt_attach(FILE *fd, BYTE *rawcart, const BYTE *header, const char *filename);
void easyflash_config_setup(BYTE *rawcart);
void easyflash_config_init(void);
void easyflash_detach(void);
int easyflash_bin_save(const char *filename);
int easyflash_crt_save(const char *filename);
int easyflash_flush_image(void);
int easyflash_snapshot_write_module(struct snapshot_s *s, int type);
int easyflash_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE easyflash_roml_read(WORD addr);
void easyflash_roml_store(WORD addr, BYTE value);
BYTE easyflash_romh_read(WORD addr);
void easyflash_romh_store(WORD addr, BYTE value);

#endif
