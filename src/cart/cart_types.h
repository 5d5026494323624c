#ifndef ZUVO_CART_CART_TYPES_H
#define ZUVO_CART_CART_TYPES_H

// The type modules whose functions the rows of cart_types.def name.

#include "c64/c64mem.h"
#include "cart/generic.h"
#include "cart/digimax.h"
#include "cart/sfx_soundexpander.h"
#include "cart/sfx_soundsampler.h"

#endif
