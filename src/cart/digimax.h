#ifndef ZUVO_CART_DIGIMAX_H
#define ZUVO_CART_DIGIMAX_H

// DigiMAX (-100): four 8-bit DACs at one of sixteen I/O bases, or on the userport through CIA2.

#include <cstdint>

#include "frame/types.h"

struct snapshot_s;
struct sound_s;

int digimax_resources_init(void);
void digimax_resources_shutdown(void);
int digimax_cmdline_options_init(void);

int digimax_cart_enabled(void);
int digimax_enable(void);
void digimax_detach(void);
void digimax_reset(void);
int digimax_set_enabled(int value);
// 0 for a base of the list, -1 (and the DigiMAX off) for any other.
int digimax_set_base(int base);

void digimax_io_store(WORD addr, BYTE value);
BYTE digimax_io_read(WORD addr);

void digimax_sound_machine_store(WORD addr, BYTE value);
BYTE digimax_sound_machine_read(WORD addr);
int digimax_sound_machine_init(void);
void digimax_sound_reset(void);
void digimax_sound_machine_calculate_samples(int16_t *pbuf, int nr, int interleave);

int digimax_snapshot_write_module(struct snapshot_s *s, int type);
int digimax_snapshot_read_module(struct snapshot_s *s, int type, int apply);

#endif
