#ifndef ZUVO_CART_MMC64_H
#define ZUVO_CART_MMC64_H

// The MMC64 (id 37, slot 0): an 8 KiB BIOS at ROML, flashable with its jumper set, and the SPI
// card behind $DF10-$DF13. Software may hide the BIOS or switch the whole cartridge off, so that
// the cartridges behind it reach the computer unchanged.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct snapshot_s;

int mmc64_resources_init(void);
void mmc64_resources_shutdown(void);
int mmc64_cmdline_options_init(void);
void mmc64_init(void);

// from_setting: on attaches MMC64BIOSfilename (an empty name leaves it off); otherwise it
// switches on around a BIOS an attach is bringing.
int mmc64_set_enabled(int value, int from_setting);

int mmc64_bin_attach(const char *filename, BYTE *rawcart);
int mmc64_crt_attach(FILE *fd, BYTE *rawcart, const char *filename);
void mmc64_config_setup(BYTE *rawcart);
void mmc64_config_init(cart_export_lines_t *lines);
void mmc64_passthrough_changed(cart_export_lines_t *lines);
void mmc64_reset(void);
void mmc64_enable(void);
void mmc64_detach(void);
int mmc64_bin_save(const char *filename);
int mmc64_crt_save(const char *filename);
int mmc64_flush_image(void);
const char *mmc64_get_file_name(void);
int mmc64_snapshot_write_module(struct snapshot_s *s, int type);
int mmc64_snapshot_read_module(struct snapshot_s *s, int type, int apply);

void mmc64_roml_store(WORD addr, BYTE value);
int mmc64_roml_read(WORD addr, BYTE *value);
int mmc64_peek_mem(WORD addr, BYTE *value);
BYTE mmc64_register_peek(WORD addr);

extern int mmc64_enabled;
inline int mmc64_cart_enabled(void)
{
    return mmc64_enabled;
}
// The BIOS while it answers at $8000-$9FFF (on, neither disabled nor switched off), else null:
// what every ROML access asks first.
extern const BYTE *mmc64_rom_visible;
inline int mmc64_cart_active(void)
{
    return mmc64_rom_visible != nullptr;
}

// For tests: the clock-port enable bit and its register's address, the BIOS-changed flag.
int mmc64_clockport_enabled(void);
WORD mmc64_clockport_address(void);
int mmc64_bios_changed(void);

#endif
