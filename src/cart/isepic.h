#ifndef ZUVO_CART_ISEPIC_H
#define ZUVO_CART_ISEPIC_H

// ISEPIC (-103, slot 1): 2 KiB of RAM in eight pages and a switch. Turning the switch on asks for
// a freeze and puts the CPU into ultimax mode: the NMI vector comes from the page chosen by the
// address lines of the last $DE00-$DEFF access, which also shows in the empty ultimax areas and
// at $DF00.

#include <cstdio>

#include "frame/types.h"

struct snapshot_s;

int isepic_resources_init(void);
void isepic_resources_shutdown(void);
int isepic_cmdline_options_init(void);

// Asked on every access to a cartridge area, so the flags are read in place.
extern int isepic_enabled;
extern int isepic_switch;
inline int isepic_cart_enabled(void)
{
    return isepic_enabled;
}
// Enabled with the switch on: the ISEPIC is then the slot-1 cartridge.
inline int isepic_cart_active(void)
{
    return isepic_enabled & isepic_switch;
}
int isepic_freeze_allowed(void);
int isepic_enable(void);
void isepic_detach(void);
int isepic_bin_attach(const char *filename, BYTE *rawcart);
int isepic_crt_attach(FILE *fd, BYTE *rawcart, const char *filename);
void isepic_config_setup(BYTE *rawcart);
void isepic_config_init(void);
void isepic_reset(void);
void isepic_freeze(void);
int isepic_snapshot_write_module(struct snapshot_s *s, int type);
int isepic_snapshot_read_module(struct snapshot_s *s, int type, int apply);
int isepic_flush_image(void);
int isepic_bin_save(const char *filename);
int isepic_crt_save(const char *filename);
const char *isepic_get_file_name(void);

BYTE isepic_romh_read(WORD addr);
void isepic_romh_store(WORD addr, BYTE value);
BYTE isepic_page_read(WORD addr);
int isepic_romh_phi1_read(WORD addr, BYTE *value);
int isepic_romh_phi2_read(WORD addr, BYTE *value);
int isepic_peek_mem(WORD addr, BYTE *value);

#endif
