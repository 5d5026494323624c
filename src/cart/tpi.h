#ifndef ZUVO_CART_TPI_H
#define ZUVO_CART_TPI_H

// The IEEE-488 interface cartridge (id 41, slot 0): a 4 KiB ROM at $8000-$9FFF (seen twice) and a
// 6525 TPI at $DF00 whose ports are the computer's side of the IEEE-488 bus. The cartridges behind
// it pass through.

#include <cstdio>

#include "c64/c64hooks.h"
#include "frame/types.h"

struct machine_context_s;
struct snapshot_s;
struct tpi_context_s;

int tpi_resources_init(void);
void tpi_resources_shutdown(void);
int tpi_cmdline_options_init(void);

// Switches the cartridge on or off. from_setting: on attaches IEEE488Image (an empty name leaves it
// off); otherwise it registers the port user and I/O source around a ROM already copied in.
int ieee488_set_enabled(int value, int from_setting);

int tpi_bin_attach(const char *filename, BYTE *rawcart);
int tpi_crt_attach(FILE *fd, BYTE *rawcart);
void tpi_config_setup(BYTE *rawcart);
void tpi_config_init(cart_export_lines_t *lines);
void tpi_passthrough_changed(cart_export_lines_t *lines);
void tpi_reset(void);
int tpi_roml_read(WORD addr, BYTE *value);
int tpi_peek_mem(WORD addr, BYTE *value);

void tpi_setup_context(struct machine_context_s *machine_ctx);
void tpi_init(void);
void tpi_shutdown(void);

int tpi_snapshot_write_module(struct snapshot_s *s);
int tpi_snapshot_read_module(struct snapshot_s *s);
// The same as rows of the port snapshot: apply 0 only checks the module.
int tpi_snapshot_write_type(struct snapshot_s *s, int type);
int tpi_snapshot_read_type(struct snapshot_s *s, int type, int apply);

void tpi_enable(void);
void tpi_detach(void);
const char *tpi_get_file_name(void);
extern int tpi_ieee488_enabled;
inline int tpi_cart_enabled(void)
{
    return tpi_ieee488_enabled;
}
// The ROM while it answers at $8000-$9FFF, else null: what every ROML read asks first.
extern const BYTE *tpi_rom_visible;

// For tests and the monitor: the chip, and the state the ports left.
struct tpi_context_s *tpi_chip(void);
int tpi_rom_on(void);
int tpi_talking(void);
int tpi_device_role(void);

#endif
