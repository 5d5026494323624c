#ifndef ZUVO_CART_CARTSOUND_H
#define ZUVO_CART_CARTSOUND_H

// How a sound cartridge's sample y joins the SID output x already in the buffer: the two add, and
// where they have the same sign their product pulls the sum back towards full scale. The result
// wraps to 16 bits, as the cartridges' own mixers do.

#include <cstdint>

#include "sound/sound.h"

static inline int16_t cart_sound_mix(int x, int y)
{
    if (x == 0) {
        return (int16_t)y;
    }
    if (y == 0) {
        return (int16_t)x;
    }
    int64_t p = ((int64_t)x * y) >> 15;
    if (x > 0 && y > 0) {
        return (int16_t)(x + y - p);
    }
    if (x < 0 && y < 0) {
        return (int16_t)(x + y + p);
    }
    return (int16_t)(x + y);
}

// With two SIDs the sound core calls a chip's hooks once per SID; the first SID's call is the one
// that advances a chip with state.
static inline bool cart_sound_first_chip(struct sound_s *psid)
{
    return psid == sound_get_psid(0);
}

#endif
