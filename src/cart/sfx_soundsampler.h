/*
 * Turns bytes stored by the CPU into a level added to the sound output. The I/O store queues a
 * byte with the sound core, the sound machine store takes it as the level, and the sample
 * calculation mixes that in while the cartridge is enabled.
 */
#ifndef ZUVO_CART_SFX_SOUNDSAMPLER_H
#define ZUVO_CART_SFX_SOUNDSAMPLER_H

// SFX Sound Sampler (-107): one write-only 8-bit level in the I/O-1 page.

#include <cstdint>

#include "frame/types.h"

struct snapshot_s;

int sfx_soundsampler_resources_init(void);
void sfx_soundsampler_resources_shutdown(void);
int sfx_soundsampler_cmdline_options_init(void);

int sfx_soundsampler_cart_enabled(void);
int sfx_soundsampler_enable(void);
void sfx_soundsampler_detach(void);
void sfx_soundsampler_reset(void);
int sfx_soundsampler_set_enabled(int value);

void sfx_soundsampler_io_store(WORD addr, BYTE value);

void sfx_soundsampler_sound_machine_store(WORD addr, BYTE value);
BYTE sfx_soundsampler_sound_machine_read(WORD addr);
int sfx_soundsampler_sound_machine_init(void);
void sfx_soundsampler_sound_reset(void);
// Changes nr entries of pbuf, interleave apart, beginning with the first.
void sfx_soundsampler_sound_machine_calculate_samples(int16_t *pbuf, int nr, int interleave);

int sfx_soundsampler_snapshot_write_module(struct snapshot_s *s, int type);
int sfx_soundsampler_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
