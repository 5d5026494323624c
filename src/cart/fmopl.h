#ifndef ZUVO_CART_FMOPL_H
#define ZUVO_CART_FMOPL_H

// The Yamaha YM3526 (OPL) and YM3812 (OPL2) FM chips: two ports (0 index/status, 1 data), nine
// two-operator channels, rendered as 16-bit mono at the rate given to init. The YM3812 adds the
// four waveforms, switched on by bit 5 of register 1. The timers are never advanced.

#include <cstdint>

#include "frame/types.h"

typedef struct fm_opl_s fm_opl_t;

fm_opl_t *ym3526_init(unsigned int clock, unsigned int rate);
void ym3526_shutdown(fm_opl_t *chip);
void ym3526_reset_chip(fm_opl_t *chip);
void ym3526_write(fm_opl_t *chip, int port, BYTE value);
BYTE ym3526_read(fm_opl_t *chip, int port);
BYTE ym3526_peek(fm_opl_t *chip, int port);
void ym3526_update_one(fm_opl_t *chip, int16_t *buffer, int length);

fm_opl_t *ym3812_init(unsigned int clock, unsigned int rate);
void ym3812_shutdown(fm_opl_t *chip);
void ym3812_reset_chip(fm_opl_t *chip);
void ym3812_write(fm_opl_t *chip, int port, BYTE value);
BYTE ym3812_read(fm_opl_t *chip, int port);
BYTE ym3812_peek(fm_opl_t *chip, int port);
void ym3812_update_one(fm_opl_t *chip, int16_t *buffer, int length);

#endif
