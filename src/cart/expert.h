#ifndef ZUVO_CART_EXPERT_H
#define ZUVO_CART_EXPERT_H

// Expert Cartridge (6, slot 1): 8 KiB of battery-backed RAM and a three-position switch. In
// program position the RAM is at $8000-$9FFF; in on position every NMI turns the CPU's map to
// ultimax with the RAM at $8000 and $E000, and reads of $DE00-$DE01 flip the high RAM.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int expert_resources_init(void);
void expert_resources_shutdown(void);
int expert_cmdline_options_init(void);

// Asked on every access to a cartridge area, so the flag is read in place.
extern int expert_enabled;
inline int expert_cart_enabled(void)
{
    return expert_enabled;
}
int expert_freeze_allowed(void);
int expert_enable(void);
void expert_detach(void);
int expert_bin_attach(const char *filename, BYTE *rawcart);
int expert_crt_attach(FILE *fd, BYTE *rawcart, const char *filename);
void expert_config_setup(BYTE *rawcart);
void expert_config_init(void);
void expert_reset(void);
void expert_freeze(void);
// The main CPU's NMI entry, before the vector is read; the framework's NMI trap calls it.
void expert_nmi_entry(void);
int expert_snapshot_write_module(struct snapshot_s *s, int type);
int expert_snapshot_read_module(struct snapshot_s *s, int type, int apply);
int expert_flush_image(void);
int expert_bin_save(const char *filename);
int expert_crt_save(const char *filename);
const char *expert_get_file_name(void);

BYTE expert_roml_read(WORD addr);
void expert_roml_store(WORD addr, BYTE value);
BYTE expert_romh_read(WORD addr);
int expert_romh_phi1_read(WORD addr, BYTE *value);
int expert_romh_phi2_read(WORD addr, BYTE *value);
int expert_peek_mem(WORD addr, BYTE *value);

#endif
