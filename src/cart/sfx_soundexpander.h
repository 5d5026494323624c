#ifndef ZUVO_CART_SFX_SOUNDEXPANDER_H
#define ZUVO_CART_SFX_SOUNDEXPANDER_H

// SFX Sound Expander (-106): a YM3526 or YM3812 FM chip and a music keyboard port in I/O-2.

#include <cstdint>

#include "frame/types.h"

struct snapshot_s;
struct sound_s;

int sfx_soundexpander_resources_init(void);
void sfx_soundexpander_resources_shutdown(void);
int sfx_soundexpander_cmdline_options_init(void);

int sfx_soundexpander_cart_enabled(void);
int sfx_soundexpander_enable(void);
void sfx_soundexpander_detach(void);
void sfx_soundexpander_reset(void);
int sfx_soundexpander_set_enabled(int value);

void sfx_soundexpander_io_store(WORD addr, BYTE value);
BYTE sfx_soundexpander_io_read(WORD addr);
BYTE sfx_soundexpander_io_peek(WORD addr);
BYTE sfx_soundexpander_keyboard_read(WORD addr);

int sfx_soundexpander_sound_machine_init(int rate);
void sfx_soundexpander_sound_machine_close(void);
void sfx_soundexpander_sound_machine_store(WORD addr, BYTE value);
BYTE sfx_soundexpander_sound_machine_read(WORD addr);
void sfx_soundexpander_sound_reset(void);
// first: the first SID's call, which advances the chip; a second SID mixes the same samples.
void sfx_soundexpander_sound_machine_calculate_samples(int16_t *pbuf, int nr, int interleave, bool first);

int sfx_soundexpander_snapshot_write_module(struct snapshot_s *s, int type);
int sfx_soundexpander_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
