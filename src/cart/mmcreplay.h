#ifndef ZUVO_CART_MMCREPLAY_H
#define ZUVO_CART_MMCREPLAY_H

// MMC Replay (38): a Retro Replay style freezer with 512 KiB of Am29F040 flash, 512 KiB of RAM,
// an MMC/SD card on SPI and a serial EEPROM. It starts in its BIOS (banks 56-63); the BIOS
// switches it into cartridge mode, where the whole flash and RAM are banked.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int mmcreplay_resources_init(void);
void mmcreplay_resources_shutdown(void);
int mmcreplay_cmdline_options_init(void);

int mmcreplay_bin_attach(const char *filename, BYTE *rawcart);
int mmcreplay_crt_attach(FILE *fd, BYTE *rawcart, const char *filename);
void mmcreplay_config_setup(BYTE *rawcart);
void mmcreplay_config_init(void);
void mmcreplay_reset(void);
void mmcreplay_freeze(void);
int mmcreplay_freeze_allowed(void);
void mmcreplay_detach(void);
int mmcreplay_bin_save(const char *filename);
int mmcreplay_crt_save(const char *filename);
int mmcreplay_flush_image(void);
// Snapshots are not taken of it: both always fail.
int mmcreplay_snapshot_write_module(struct snapshot_s *s, int type);
int mmcreplay_snapshot_read_module(struct snapshot_s *s, int type, int apply);

BYTE mmcreplay_roml_read(WORD addr);
void mmcreplay_roml_store(WORD addr, BYTE value);
BYTE mmcreplay_romh_read(WORD addr);
void mmcreplay_romh_store(WORD addr, BYTE value);
BYTE mmcreplay_1000_7fff_read(WORD addr);
void mmcreplay_1000_7fff_store(WORD addr, BYTE value);
BYTE mmcreplay_a000_bfff_read(WORD addr);
void mmcreplay_a000_bfff_store(WORD addr, BYTE value);
BYTE mmcreplay_c000_cfff_read(WORD addr);
void mmcreplay_c000_cfff_store(WORD addr, BYTE value);
// -1: the VIC-II sees its own memory.
int mmcreplay_romh_phi1_read(WORD addr, BYTE *value);
int mmcreplay_romh_phi2_read(WORD addr, BYTE *value);

// The mapping the registers give, for tests.
typedef struct mmcreplay_map_s {
    int mode;  // the mode bits passed to the port
    int roml_bank, romh_bank;
    int lr, hr;  // ROML, ROMH read and write the RAM
    int raml_bank, ramh_bank;
    int de_window, df_window;
    int window_bank;
    int passthrough;  // ultimax accesses reach the computer
    int a000_bank;
} mmcreplay_map_t;
void mmcreplay_get_map(mmcreplay_map_t *map);

#endif
